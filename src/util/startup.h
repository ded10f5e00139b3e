// Start-up registries: objects that finish their construction in passes
// after every run-time exists (Recursive, then Preparable) and objects that
// restart on request (Startable). Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "util/distinct.h"
#include "util/fastmem.h"

class Object;

// The enclosing shared sub-columns of a run-time, outermost first; as a map
// key it orders lexicographically by pointer value (std::vector's ordering).
using Object_Context = std::vector<Object*, MakeAllocator<Object*, FastMemory<400>::Check<1>>>;

class Startable : public Distinct {
 public:
  using Set = std::set<Startable*, std::less<Startable*>, MakeAllocator<Startable*, FastMemory<100>::Check<16>>>;

  Startable();
  Startable(const Startable&) = delete;
  Startable& operator=(const Startable&) = delete;
  ~Startable() override;
  virtual void Start() = 0;

  // Asks for a start of every registered object at the next Step.
  static void StartAll();
  // Carries a requested start out, once for every object registered when the
  // pass begins; objects destroyed during the pass are skipped.
  static void Step();
  static bool StartRequested();

 private:
  static Set& all();
};

class Preparable {
 public:
  Preparable();
  Preparable(const Preparable&) = delete;
  Preparable& operator=(const Preparable&) = delete;
  virtual void Prepare() = 0;

  // Prepares every registered object in registration order, those
  // registered during the pass included, and forgets them.
  static void PrepareAll();

 protected:
  ~Preparable();
};

class Recursive {
 public:
  Recursive() = default;
  Recursive(const Recursive&) = delete;
  Recursive& operator=(const Recursive&) = delete;
  virtual void Activate(Object* object, const Object_Context& context) = 0;

  // True when a walk already passed flag bits shared with f; otherwise marks
  // them as passed.
  bool IsFlagged(uint32_t f) {
    if (flagged & f) return true;
    flagged |= f;
    return false;
  }
  // Activation once every run-time exists (ActivateAll).
  void ActivateLater(Object* object, const Object_Context& context);
  // Passes over the waiting activations until none is left.
  static void ActivateAll();

 protected:
  ~Recursive();
  uint32_t flagged = 0;
};
