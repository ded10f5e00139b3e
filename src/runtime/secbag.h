// The bag strategies, with their factory. Per kind tag (a negative number
// that only separates template instances) SecondaryBag_Params<tag>::Evaluator
// names the kind's strategy; the wrappers hold it by value:
// - static: cost 0, whatever the operands;
// - simple: the cost asked of the strategy once (by the set-up's prepare
//   pass or on first use) and kept.
// BagRunTime_Adaptor is the registered run-time around one wrapper; it
// passes executor bits on once per bit. SecondaryBag<tag>::Create chooses.
#pragma once

#include "runtime/bagrt.h"
#include "util/startup.h"

template <int tag>
struct SecondaryBag_Params;

template <int tag>
class SecondaryBag_Static {
 public:
  typedef typename SecondaryBag_Params<tag>::Evaluator Evaluator;
  Evaluator evaluator;

  template <class X>
  explicit SecondaryBag_Static(X& o) : evaluator(o) {}

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) { return evaluator.Find(key, start); }
  Cost GetMaxCost() { return Cost(0); }
  // Unlike static columns, static bags pass marks on.
  void FlagDependencies(uint32_t flags) { evaluator.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return evaluator.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return evaluator.HolderOf(); }
};

template <int tag>
class SecondaryBag_Simple : public Preparable, public SecondaryBag_Static<tag> {
 public:
  using SecondaryBag_Static<tag>::evaluator;
  bool prepared = false;
  Cost maxcost = Cost(Cost::Unknown);

  template <class X>
  explicit SecondaryBag_Simple(X& o) : SecondaryBag_Static<tag>(o) {}
  ~SecondaryBag_Simple() = default;

  Cost GetMaxCost() {
    if (prepared || maxcost.Value() != Cost::Unknown) return maxcost;
    maxcost = evaluator.GetMaxCost();
    return maxcost;
  }
  void Prepare() override {
    if (!prepared && maxcost.Value() == Cost::Unknown) maxcost = evaluator.GetMaxCost();
    prepared = true;
  }
};

template <class E>
class BagRunTime_Adaptor : public BagRunTime {
 public:
  uint32_t flags = 0;
  E evaluator;

  template <class X>
  explicit BagRunTime_Adaptor(X& o) : BagRunTime(o.GetName(), o), evaluator(o) {}

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) override {
    return evaluator.Find(key, start);
  }
  Cost GetMaxCost() override { return evaluator.GetMaxCost(); }
  // A bit seen before stops the walk, even beside new bits; no bits mark nothing.
  void FlagDependencies(uint32_t f) override {
    if (f == 0 || (flags & f) != 0) return;
    flags |= f;
    evaluator.FlagDependencies(f);
  }
  const HolderRunTime_Base& TypeOf() override { return evaluator.TypeOf(); }
  const HolderRunTime_Base& HolderOf() override { return evaluator.HolderOf(); }
};

// The run-time of a bag whose sets methods change.
template <class E>
class BagRunTime_ChangableAdaptor : public BagRunTime_Adaptor<E> {
 public:
  using BagRunTime_Adaptor<E>::evaluator;

  template <class X>
  explicit BagRunTime_ChangableAdaptor(X& o) : BagRunTime_Adaptor<E>(o) {}

  void Insert(const Recno_Ref& element, const Recno_Ref& key) override { evaluator.Insert(element, key); }
  void Remove(const Recno_Ref& element, const Recno_Ref& key) override { evaluator.Remove(element, key); }
};

template <int tag>
class SecondaryBag {
 public:
  // Static wrapper for a static bag, else the simple one (enrolled for the
  // prepare pass).
  template <class X>
  static BagRunTime& Create(X& o) {
    if (o.Static()) return *new BagRunTime_Adaptor<SecondaryBag_Static<tag>>(o);
    return *new BagRunTime_Adaptor<SecondaryBag_Simple<tag>>(o);
  }
};
