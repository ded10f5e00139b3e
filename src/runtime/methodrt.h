// The method run-time interface (MethodRunTime_Base), the registered
// run-time of one method (MethodRunTime) and the adaptor that builds a
// kind's run-time from its evaluator; the actions invoking yields; and the
// executor that runs one method call for one event source: it finishes
// pending recalculation, invokes under the time slice and decides whether
// the action executes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "objects/method.h"
#include "objects/runnable.h"
#include "type/recno.h"
#include "util/distinct.h"
#include "util/fastmem.h"

class HolderRunTime_Base;

// Base of all actions: executing one makes the change an invocation
// computed. Actions come from the general pool and live for one executor
// call; an action holding others owns them.
class MethodRunTime_Action : public Distinct {
 public:
  virtual void Execute() = 0;
  // True when the action may run only once nothing is left to recalculate
  // or update.
  virtual bool IsCallback() = 0;

  static void* operator new(size_t size);
  static void operator delete(void* action, size_t size);
};

// Actions collected by a composite action, in the general pool.
using MethodRunTime_Actions =
    std::vector<MethodRunTime_Action*, MakeAllocator<MethodRunTime_Action*, FastMemory<0>::Check<19>>>;

// What an invocation gives: the action (null for none) and the flags
// pending (something read was not available yet) and remote (the action
// changes a server tier's data).
struct MethodRunTime_Invoked {
  MethodRunTime_Action* action = nullptr;
  bool pending = false;
  bool remote = false;
};

// H: the run-time of the holder whose records the method takes.
template <class H>
class MethodRunTime_TypedBase {
 public:
  virtual MethodRunTime_Invoked Invoke(const Recno_Ref& record) = 0;
  // Marks this run-time and everything it reads with one executor's bits.
  virtual void FlagDependencies(uint32_t flags) = 0;
  // Null only for a sequence of no methods.
  virtual H* HolderOf() = 0;

 protected:
  ~MethodRunTime_TypedBase() = default;
};

class MethodRunTime_Base : public MethodRunTime_TypedBase<HolderRunTime_Base> {
 protected:
  ~MethodRunTime_Base() = default;
};

// The registered run-time of one method, entered under the empty context of
// its method (a second one is fatal).
class MethodRunTime : public Runnable_RunTime<MethodRunTime>, public MethodRunTime_Base {
 public:
  MethodRunTime(const char* name, Method& method)
      : Runnable_RunTime<MethodRunTime>(Object_Context(), *this, name, method) {}
};

// A kind's run-time: the bits already passed on and the kind's evaluator E.
template <class E>
class MethodRunTime_Adaptor : public MethodRunTime {
 public:
  uint32_t flags = 0;
  E evaluator;

  template <class... Args>
  MethodRunTime_Adaptor(Method& method, Args&&... args)
      : MethodRunTime(method.GetName(), method), evaluator(static_cast<Args&&>(args)...) {}

  MethodRunTime_Invoked Invoke(const Recno_Ref& record) override { return evaluator.Invoke(record); }
  // A bit seen before stops the walk, even beside new bits; no bits mark nothing.
  void FlagDependencies(uint32_t f) override {
    if (f == 0 || (flags & f) != 0) return;
    flags |= f;
    evaluator.FlagDependencies(f);
  }
  HolderRunTime_Base* HolderOf() override { return evaluator.HolderOf(); }
};

// The event sources' flag bits: each marks the dependency graph of one
// source's executors.
enum MethodRunTime_Flag : uint32_t {
  METHOD_MAIN = 0x1,                     // the application's main method
  METHOD_PANEMOUSE = 0x2,                // the toolkit's pane mouse method
  METHOD_CONTROLCONSUME = 0x4,           // key and mouse input on a control
  METHOD_MENUCONSUME = 0x8,              // menu consume
  METHOD_PANEMOUSE2 = 0x10,              // the toolkit's second pane mouse method
  METHOD_IDLE = 0x20,                    // the application's idle method
  METHOD_WINDOWCLOSE = 0x40,             // window close requested
  METHOD_WINDOWIDLE = 0x80,              // window idle
  METHOD_REMOTEINVOKE = 0x100,           // remote invocation
  METHOD_FILEDIALOG = 0x200,             // file dialog completed; image upload
  METHOD_SPLITTERMOVED = 0x400,          // control splitter moved
  METHOD_ACTIVECHANGED = 0x800,          // control active changed
  METHOD_ROWSELECT = 0x1000,             // row select
  METHOD_ROWDROPBEFORE = 0x2000,         // row drop (selection) before
  METHOD_CONTROLDROPBEFORE = 0x4000,     // control drop (selection) before
  METHOD_ROWSETEXPANDED = 0x8000,        // row set expanded
  METHOD_CONTROLMOVEDAT = 0x10000,       // control moved at
  METHOD_XOFFSETCHANGED = 0x20000,       // control x offset changed
  METHOD_YOFFSETCHANGED = 0x40000,       // control y offset changed
  METHOD_TOGGLEAT = 0x80000,             // control toggle at
  METHOD_ROWMAKECURRENT = 0x100000,      // row make current
  METHOD_CONTROLMAKECURRENT = 0x200000,  // control make current
  METHOD_CLEARCURRENT = 0x400000,        // control clear current
  METHOD_CONTROLSELECT = 0x800000,       // control select
  METHOD_CLEARVALUE = 0x1000000,         // control clear value
  METHOD_CHANGEVALUE = 0x2000000,        // control change value
  METHOD_CHANGETEXT = 0x4000000,         // control change text
  METHOD_API = 0x8000000,                // application programming interface call
  METHOD_TRAYMESSAGE = 0x10000000,       // system tray message clicked
  METHOD_ROWDRAGMOVE = 0x20000000,       // row drag move before
  METHOD_POSITION = 0x40000000,          // position reports; control drag, leave drag, insert remove
};

// The binding of one method run-time to one event source.
class MethodRunTime_Executor {
 public:
  MethodRunTime_Base& method;
  uint32_t flags;

  // Marks the method's graph with the flags at once; no flags is fatal.
  MethodRunTime_Executor(MethodRunTime_Base& method, uint32_t flags);

  // One call on record: true when it finished (its action executed, or it
  // had none), false when it did not take place and may be tried again.
  bool PrepareInvokeExecute(const Recno_Ref& record, bool checkcallback, bool force);

  // The last call of any executor stopped because time ran out or a
  // callback was not allowed to run.
  static bool WasOff();
  // The last call stopped because a callback was not allowed to run.
  static bool WasCallback();
  // No executor sets it: evaluators that ask never report pending reads.
  static bool ReportPending();
  static void Erase() {}
};

extern bool MethodRunTime_wasoff;
extern bool MethodRunTime_wascallback;
extern bool MethodRunTime_reportpending;
