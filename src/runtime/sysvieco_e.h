// The system view columns' evaluators: for bool, Natural and String values
// (tags -32, -33, -77) the native of the whole record, called at every
// evaluation and keeping nothing (the natives register their own reads with
// the control or window they ask); for Number values (tag -76) a dummy.
#pragma once

#include "objects/sysvieco.h"
#include "runtime/holderrt.h"
#include "runtime/opvalue.h"
#include "runtime/seccol.h"
#include "runtime/systabs.h"

// A static value asked of a system column: an internal error.
[[noreturn]] void SystemColumn_Fatal(const char* file, int line);

template <class R, int N>
class SystemViewColumn_RunTime;

template <class R>
class SystemViewColumn_RunTime<R, -1> {
 public:
  typedef SystemViewColumn_Traits<R> Traits;
  HolderRunTime_Base& holder;
  HolderRunTime_Base& type;
  typename Traits::Function function;

  explicit SystemViewColumn_RunTime(SystemViewColumn<R>& o)
      : holder(*o.holder->RunTime()),
        type(*o.resultholder->RunTime()),
        function(Traits::GetFunction(o.function)) {}

  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) { SystemColumn_Fatal("runtime/sysvieco_e", 167); }
  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    return Recno_Level(OperatorColumn_Result<R>(type, function(record)), Level(1));
  }
  // Only a global holder answers; the domain of a view never is one.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return holder.CreateGlobal(); }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

template <int N>
class SystemViewColumn_Dummy;

template <>
class SystemViewColumn_Dummy<-1> {
 public:
  HolderRunTime_Base& holder;
  HolderRunTime_Base& type;

  template <class R>
  explicit SystemViewColumn_Dummy(SystemViewColumn<R>& o)
      : holder(*o.holder->RunTime()), type(*o.resultholder->RunTime()) {}

  Recno_Ref GetStatic(const Recno_Ref&, Shareable_Values*) { return Recno_Ref(); }
  Recno_Level Get(const Recno_Ref&, Shareable_Values*) { return Recno_Level(Recno_Ref(), Level(1)); }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return holder.CreateGlobal(); }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

template <>
struct SecondaryColumn_Params<-76> {
  typedef SystemViewColumn_Dummy<-1> Evaluator;
};

#define SYSTEMVIEW_TAG(R)                                         \
  template <>                                                     \
  struct SecondaryColumn_Params<SystemViewColumn_Traits<R>::ID> { \
    typedef SystemViewColumn_RunTime<R, -1> Evaluator;            \
  };
SYSTEMVIEW_TAG(bool)
SYSTEMVIEW_TAG(Natural)
SYSTEMVIEW_TAG(String)
#undef SYSTEMVIEW_TAG
