// The free bag's run-time: a permanent bag whose real changes go to the open
// export files (or, with protocol tracing on, to the warning log), changed by
// insert and remove methods and by imported lines.
#pragma once

#include "runtime/permanba.h"
#include "runtime/secbag.h"

class FreeBag;

class FreeBag_Base : public PermanentBag {
 public:
  explicit FreeBag_Base(FreeBag& o);

  bool IsFree() override { return true; }
  void Inserted(const Recno_Ref& element, const Recno_Ref& key) override;
  void Removed(const Recno_Ref& element, const Recno_Ref& key) override;
  // Imported lines give the key first.
  void SetValue(const Recno_Ref& key, const Recno_Ref& element, bool remove) override {
    InsertRemove(element, key, remove);
  }
};

template <int tag>
class FreeBag_RunTime;

// The strategy of the changeable adaptor of free bags.
template <>
class FreeBag_RunTime<-1> : public FreeBag_Base {
 public:
  explicit FreeBag_RunTime(FreeBag& o);

  void Insert(const Recno_Ref& element, const Recno_Ref& key) { InsertRemove(element, key, false); }
  void Remove(const Recno_Ref& element, const Recno_Ref& key) { InsertRemove(element, key, true); }
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start);
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return *BaseOf(); }
  const HolderRunTime_Base& HolderOf() { return *Engine::HolderOf(); }
};
