// Object, the base of every loaded program object: non-owning handles (Re,
// Re2), the context vector that keys a column's run-times, the object statics
// that follow the phases from loading to shut-down and own the installed
// run-times, and the registry of Depletable objects.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "type/natural.h"
#include "util/distinct.h"
#include "util/fastmem.h"
#include "util/startup.h"  // Object_Context

// Anything a handle may point to.
class Re_ferencable : public Distinct {};

// A non-owning handle: one pointer, null when empty.
template <class I>
class Re2 {
 public:
  Re2() = default;

  void Install(I* pointer) { val = pointer; }
  I* Get() const { return val; }
  I* operator->() const { return val; }
  I& operator*() const { return *val; }
  bool Empty() const { return val == nullptr; }
  void Erase() { val = nullptr; }
  void Copy(const Re2& other) { val = other.val; }
  bool operator==(const Re2& other) const { return val == other.val; }
  // Deletes the pointee once and leaves the handle empty.
  void Destroy() {
    I* p = val;
    val = nullptr;
    delete p;
  }

 protected:
  I* val = nullptr;
};

// The handle passed by value between objects.
template <class I>
class Re : public Re2<I> {
 public:
  Re() = default;
  Re(I& object) { this->val = &object; }  // NOLINT: handles convert implicitly
  Re(const Re2<I>& other) { this->val = other.Get(); }
  // A handle to a derived class converts to a handle to its base.
  template <class J, class = std::enable_if_t<std::is_convertible_v<J*, I*> && !std::is_same_v<J, I>>>
  Re(const Re2<J>& other) {  // NOLINT
    this->val = other.Get();
  }
  static Re Of(I* pointer) {
    Re r;
    r.val = pointer;
    return r;
  }
};

class Object;
class Holder;
class Column;
class Bag;
class Method;

class Object : public Re_ferencable {
 public:
  explicit Object(std::string_view name);
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual Holder* ToHolder() { return nullptr; }
  virtual Column* ToColumn() { return nullptr; }
  virtual Bag* ToBag() { return nullptr; }
  virtual Method* ToMethod() { return nullptr; }
  // The part of context that can matter to this object's run-time.
  virtual Object_Context FilterAccessible(const Object_Context& context);

  const char* GetName() const { return objectname.c_str(); }

  // The phases, in the order the shell calls them.
  static void StopConstruction();
  static void InstallRunTime(Re_ferencable& runtime);
  static void StartDestruction();
  static void Stop();
  static void ReportStatistics();
  static void DestroyRunTimes();
  static void StopDestruction();

  // True between StopConstruction and StartDestruction.
  static bool Ready();
  static bool UnderConstruction();
  static bool UnderDestruction();
  // Counts one registered run-time (and one with a context when the flag is set).
  static void Register(bool withcontext);
  // The installed run-times (for tests and the shell): null before
  // StopConstruction and after DestroyRunTimes.
  static size_t InstalledRunTimes();

 private:
  StdString objectname;
};

// Objects that drop the references they hold to their implementations.
class Depletable : public Distinct {
 public:
  Depletable();
  ~Depletable() override;
  Depletable(const Depletable&) = delete;
  Depletable& operator=(const Depletable&) = delete;

  virtual void Deplete() = 0;

  // Creates and destroys the set; the objects themselves are not touched.
  static void Setup();
  static void Shutdown();
  // Deplete on every member, in address order.
  static void DepleteAll();
};
