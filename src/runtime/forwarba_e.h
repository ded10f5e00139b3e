// The forward bag's strategies: ForwardBag_Null, the empty bag of an
// unbound forward bag, and ForwardBag_RunTime (tag -6), which passes every
// Find to the implementation's run-time, found by the activation pass once
// every run-time exists.
#pragma once

#include "error/errors.h"
#include "objects/forwarba.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"
#include "util/startup.h"

// A forward bag strategy used before its activation, or activated with an
// object that is not a bound forward bag: fatal.
[[noreturn]] void ForwardBag_NotActive();

// The forward bag object behind an activation, or a fatal report.
ForwardBag& ForwardBag_Of(Object* object);

template <int N>
class ForwardBag_Null;

template <>
class ForwardBag_Null<-1> {
 public:
  const HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;

  explicit ForwardBag_Null(ForwardBag& o) : type(*o.Base()->RunTime()), holder(*o.HolderOf()->RunTime()) {}

  BagRunTime_Found Find(const Recno_Ref&, const Recno_Ref&) {
    return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
  }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

template <int N>
class ForwardBag_RunTime;

template <>
class ForwardBag_RunTime<-1> : public Recursive, public ForwardBag_Null<-1> {
 public:
  // The implementation's run-time; null until activated.
  BagRunTime_Base* source = nullptr;

  explicit ForwardBag_RunTime(ForwardBag& o) : ForwardBag_Null<-1>(o) { ActivateLater(&o, Object_Context()); }

  // The implementation's run-time in the empty context, whatever context
  // was queued.
  void Activate(Object* object, const Object_Context&) override {
    source = ForwardBag_Of(object).implementation->RunTime().Get();
  }

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) { return Source().Find(key, start); }
  // Expensive without looking at the implementation, which may reach this
  // bag again.
  Cost GetMaxCost() { return Cost(32); }
  // Each bit passes around a cycle once.
  void FlagDependencies(uint32_t flags) {
    if (flags == 0 || IsFlagged(flags)) return;
    Source().FlagDependencies(flags);
  }

 private:
  BagRunTime_Base& Source() {
    if (!source) ForwardBag_NotActive();
    return *source;
  }
};

template <>
struct SecondaryBag_Params<-6> {
  typedef ForwardBag_RunTime<-1> Evaluator;
};
