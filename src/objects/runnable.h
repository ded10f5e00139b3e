// Runnable<R>: an object that keeps its run-times by context and creates one
// on the first request; Runnable_RunTime<R>: the base of every run-time
// class R, which registers the run-time under its object and context.
//
// The run-time classes derive from Runnable_RunTime of themselves:
//   class HolderRunTime : public Runnable_RunTime<HolderRunTime>, ... {
//     HolderRunTime(const char* name, Holder& holder)
//         : Runnable_RunTime<HolderRunTime>(Object_Context(), *this, name, holder) {}
//   };
// and likewise ColumnRunTime (with a context), BagRunTime, MethodRunTime.
#pragma once

#include <map>
#include <string_view>

#include "objects/object.h"

class HolderRunTime;
class ColumnRunTime;
class BagRunTime;
class MethodRunTime;

// Reports a run-time kind whose maker the process has not installed (its
// module is not set up, or not linked in, as the web view outside vyl): a
// warning naming the class and the object, then a fatal report. Only asked
// for when a run-time is requested, never while loading.
[[noreturn]] void Runnable_NotInstalled(const char* classname, const Object& object);
// The same report for something that is not an object (a kind of record).
[[noreturn]] void Runnable_NotInstalled(const char* classname, std::string_view name);

// Reports a second registration under an equal context.
[[noreturn]] void Runnable_Duplicate();

template <class R>
class Runnable : public Object {
 public:
  explicit Runnable(std::string_view name) : Object(name) {}

  // The run-time for context, created on the first request.
  Re<R> RunTime(const Object_Context& context) {
    Object_Context filtered = FilterAccessible(context);
    auto it = runtimes.find(filtered);
    if (it != runtimes.end()) return Re<R>(it->second);
    RunWithContext(filtered);
    return Re<R>(runtimes[filtered]);
  }
  Re<R> RunTime() { return RunTime(Object_Context()); }

  // Makes the run-time of the empty context; every concrete class overrides it.
  virtual void Run();
  // Makes the run-time of a context; only the empty one is accepted here.
  virtual void RunWithContext(const Object_Context& context);

  // Enters a run-time; only Runnable_RunTime's constructor calls it.
  void Install(const Object_Context& context, R& runtime) {
    Re2<R> handle;
    handle.Install(&runtime);
    if (!runtimes.emplace(context, handle).second) Runnable_Duplicate();
    Object::Register(!context.empty());
  }

  // Number of contexts with a run-time (for tests).
  size_t RunTimeCount() const { return runtimes.size(); }
  // Calls f with the run-time of every context (for tests, which own their
  // objects and free the run-times at their end as the shell does).
  template <class F>
  void ForEachRunTime(F f) const {
    for (const auto& entry : runtimes) f(entry.second.Get());
  }

 private:
  using Map = std::map<Object_Context, Re2<R>, std::less<Object_Context>,
                       MakeAllocator<std::pair<const Object_Context, Re2<R>>, FastMemory<400>::Check<2>>>;
  Map runtimes;
};

// Reports the template's Run and a context a kind does not support.
[[noreturn]] void Runnable_NoRun();
[[noreturn]] void Runnable_NoContext();

template <class R>
void Runnable<R>::Run() {
  Runnable_NoRun();
}

template <class R>
void Runnable<R>::RunWithContext(const Object_Context& context) {
  if (!context.empty()) Runnable_NoContext();
  Run();
}

template <class R>
class Runnable_RunTime : public Re_ferencable {
 public:
  // The name is not kept.
  Runnable_RunTime(const Object_Context& context, R& runtime, const char* /*name*/, Runnable<R>& object) {
    object.Install(context, runtime);
  }
};
