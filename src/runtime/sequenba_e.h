// The sequence bag's strategy (tag -11) and cursor: the ordered merge of
// several bags' groups at the same key, each element once. The cursor holds
// one sub-cursor per bag still running with its next undelivered element.
#pragma once

#include <utility>
#include <vector>

#include "objects/sequenba.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"

class SequenceBag_Cursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  // The next element not yet delivered (null once delivered) and its
  // sub-cursor, owned.
  typedef std::pair<Recno_Ref, BagRunTime_Cursor<Recno_Ref>*> Item;
  typedef std::vector<Item, MakeAllocator<Item, FastMemory<0>::Check<72>>> Items;

  Items items;

  explicit SequenceBag_Cursor(Items&& items) : items(std::move(items)) {}
  ~SequenceBag_Cursor() override;

  // The smallest pending element; every item holding it (or an equal one)
  // is marked delivered. Null when no item is left.
  Recno_Ref FindNext();
  // Stepping after the end is refused.
  Recno_Level StepNext(const Recno_Ref& start) override;
  // Each sub-cursor pushes its own split points, unsorted.
  void ParcelRest(BagRunTime_ParcelCallback& callback) override;
};

class SequenceBag_RunTime {
 public:
  using Bags = std::vector<BagRunTime_Base*, MakeAllocator<BagRunTime_Base*, FastMemory<100>::Check<24>>>;

  explicit SequenceBag_RunTime(SequenceBag& o);

  // Every bag's Find is asked and its level absorbed, empty ones too.
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);
  Cost GetMaxCost();
  void FlagDependencies(uint32_t flags) {
    for (BagRunTime_Base* bag : bags) bag->FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 private:
  const HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
  Bags bags;
};

template <>
struct SecondaryBag_Params<-11> {
  typedef SequenceBag_RunTime Evaluator;
};
