// PartitionedBag_Base: the branches of a bag whose groups fall into
// partitions, one branch run-time per partition, with the cost walk that
// stays finite when a branch leads back to the bag itself.
#pragma once

#include <vector>

#include "runtime/bagrt.h"

class PartitionedBag_Base {
 public:
  // One branch per partition; null where there is none.
  std::vector<BagRunTime_Base*> sources;
  bool prepared = false;
  // While the cost is being computed: the walk is running higher up. After
  // Prepare: the cost is above 31.
  bool shortcut = false;

  explicit PartitionedBag_Base(unsigned n) : sources(n, nullptr) {}

  // Sets branch i; i must be below the number of branches.
  void SetBranch(unsigned i, BagRunTime_Base* runtime);
  void FlagDependencies(uint32_t flags);
  // The highest branch cost, stopping above 31; 32 inside its own walk.
  Cost GetMaxCost();
  void Prepare();
  // The group of a partition: its branch's Find, or empty without a branch.
  BagRunTime_Found FindLocal(unsigned partition, const Recno_Ref& group, const Recno_Ref& start);
};
