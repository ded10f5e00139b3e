// The partitioned bags' shared branches and cost walk.
#include "runtime/partitba.h"

#include <algorithm>

#include "error/errors.h"

void PartitionedBag_Base::SetBranch(unsigned i, BagRunTime_Base* runtime) {
  // An index at or past the number of branches given to the constructor is an internal error.
  if (i >= sources.size()) AssertFail(ERROR_INTERNAL, "runtime/partitba", 8);
  sources[i] = runtime;
}

void PartitionedBag_Base::FlagDependencies(uint32_t flags) {
  for (BagRunTime_Base* branch : sources)
    if (branch) branch->FlagDependencies(flags);
}

Cost PartitionedBag_Base::GetMaxCost() {
  // Before Prepare, shortcut is raised only around the walk, so a branch that reaches this bag
  // again gets 32 at once instead of recursing.
  if (shortcut) return Cost(32);
  if (!prepared) shortcut = true;
  uint32_t cost = 0;
  for (BagRunTime_Base* branch : sources) {
    if (!branch) continue;
    cost = std::max(cost, branch->GetMaxCost().Value());
    // With branch costs 5 and then 40, the loop stops at 40, which is already above 31.
    if (cost > 31) break;
  }
  if (!prepared) shortcut = false;
  return Cost(cost);
}

void PartitionedBag_Base::Prepare() {
  // If Prepare finds a cost above 31, shortcut stays raised and every later call answers 32
  // without walking.
  if (GetMaxCost().Value() > 31) shortcut = true;
  prepared = true;
}

BagRunTime_Found PartitionedBag_Base::FindLocal(unsigned partition, const Recno_Ref& group,
                                                const Recno_Ref& start) {
  if (partition < sources.size() && sources[partition]) return sources[partition]->Find(group, start);
  return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
}
