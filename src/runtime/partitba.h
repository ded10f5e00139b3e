// PartitionedBag_Base: the branches of a bag whose groups fall into
// partitions, one branch run-time per partition, with the cost walk that
// stays finite when a branch leads back to the bag itself. PartitionedBag
// adds the element and group holders and the Find that asks the branch a
// kind picks for a group.
#pragma once

#include <utility>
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

// T, H: the run-times of the element and group holders.
template <class T, class H>
class PartitionedBag : public PartitionedBag_Base {
 public:
  const T& type;
  const H& holder;

  PartitionedBag(unsigned n, const T& type, const H& holder)
      : PartitionedBag_Base(n), type(type), holder(holder) {}
  PartitionedBag(const PartitionedBag&) = delete;
  PartitionedBag& operator=(const PartitionedBag&) = delete;
  virtual ~PartitionedBag() = default;

  // The partition of a group and the group its branch is asked for.
  virtual std::pair<unsigned, Recno_Ref> GetLocal(const Recno_Ref& group) = 0;

  // The branch's answer; an empty one keeps its level and has no cursor, a
  // present one's cursor is wrapped as a cursor over the element holder.
  BagRunTime_Found Find(const Recno_Ref& group, const Recno_Ref& start) {
    std::pair<unsigned, Recno_Ref> local = GetLocal(group);
    BagRunTime_Found found = FindLocal(local.first, local.second, start);
    if (!found.first.first) {
      delete found.second;
      found.second = nullptr;
    } else if (found.second) {
      found.second = new BagRunTime_RecnoRefToRecnoCursor<T>(type, *found.second);
    }
    return found;
  }
  const T& TypeOf() { return type; }
  const H& HolderOf() { return holder; }
};
