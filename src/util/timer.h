// The evaluation time slice (Timer), the work-unit counts that decide what
// is worth keeping in caches (Counter), small cost estimates (Cost) and the
// process's short sleeps.
#pragma once

#include <cstdint>

struct Timer_Data {
  bool isoff = false;     // the slice was switched off
  uint32_t baseline = 0;  // clock at the start of the outermost slice; 0 when none runs
  uint32_t started = 0;   // nesting depth of Start
  bool strict = false;    // the flag of the latest Start
};
inline Timer_Data Timer_data;

class Timer {
 public:
  static void Setup();
  // Opens a slice; only the outermost one starts the clock and the counters.
  static void Start(bool strict);
  // Closes a slice; the outermost one folds the counts and clears the switch.
  static void Stop();
  static bool IsOff() { return Timer_data.isoff; }
  // Milliseconds since the outermost Start; 0 when no slice runs or the
  // difference is beyond belief.
  static uint32_t Elapsed();
  static bool ShouldBeOff();
  static bool ShouldReallyBeOff();
  // Switches a running slice off and asks the main loop to come back at once.
  static void CheckOff();
  // The main loop's call to come back at once (the shell installs it).
  static void SetSpeedUp(void (*speedup)());
  static void Report() {}
};

struct Counter_Data {
  uint32_t counter = 0;  // units of the slice not saved in a cache
  uint32_t all = 0;      // units of the slice whose results were saved
  uint64_t stored = 0;   // the run's total of all over finished slices
  uint64_t lost = 0;     // the run's total of counter over finished slices
};
inline Counter_Data Counter_data;

// Made on the stack by one evaluation: the work it costs is what was
// counted since it was made.
class Counter {
 public:
  Counter() : mark(Counter_data.counter) {}

  static void Setup() {}
  static void Start();
  static void Stop();
  static void Increase() { ++Counter_data.counter; }
  static void Increase(uint32_t n) { Counter_data.counter += n; }

  uint32_t Cost() const { return Counter_data.counter - mark; }
  // True when the work since the mark is worth keeping (or force): moves
  // it to the saved count and may switch the slice off.
  bool IsTooBigReset(bool force);

  static uint32_t Saved() { return Counter_data.all; }
  static uint32_t Wasted() { return Counter_data.counter; }
  static void Statistics() {}
  static void Asked() {}

 private:
  uint32_t mark;
};

// The static estimate of what evaluating a column or bag costs.
class Cost {
 public:
  static constexpr uint32_t TooBig = 32;
  static constexpr uint32_t Unknown = 999999999;

  constexpr Cost(uint32_t value = 0) : cost(value) {}
  constexpr uint32_t Value() const { return cost; }
  constexpr bool IsTooBig() const { return cost >= TooBig; }
  constexpr Cost Add(Cost other) const {
    return cost > TooBig - 1 || other.cost >= TooBig ? Cost(TooBig) : Cost(cost + other.cost);
  }
  constexpr Cost Max(Cost other) const { return cost >= other.cost ? *this : other; }

 private:
  uint32_t cost;
};

// Sleeps one second.
void Wait();
// Sleeps one millisecond.
void MilliWait();
// Sleeps ms milliseconds, going on after a signal with the time that remained.
void TimedWait(uint32_t ms);
void Wait_AddSocket(int socket, uint32_t flags);
void Wait_RemoveSocket(int socket, uint32_t flags);
