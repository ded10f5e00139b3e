// The evaluation time slice, the work-unit counts and the short sleeps.
#include "util/timer.h"

#include <cerrno>
#include <ctime>

#include "error/errors.h"
#include "util/alarm.h"

namespace {

constexpr uint32_t OFF_AFTER = 500;           // ms before a slice may be switched off
constexpr uint32_t REALLY_OFF_AFTER = 1000;   // ms before a lenient slice must end
constexpr uint32_t BEYOND_BELIEF = 1000000000;
constexpr uint32_t WORTH_KEEPING = 32;        // units above which a result is kept

void (*Timer_speedup)() = nullptr;

}  // namespace

// Clears the off switch, the clock baseline and the nesting depth; no slice is running afterwards.
void Timer::Setup() {
  Timer_data.isoff = false;
  Timer_data.baseline = 0;
  Timer_data.started = 0;
}

void Timer::Start(bool strict) {
  // Only the outermost Start finds a depth of 0; it requires that no baseline is left and the
  // switch is not on from an earlier slice.
  if (Timer_data.started == 0) {
    if (Timer_data.baseline != 0 || Timer_data.isoff) AssertFail(ERROR_INTERNAL, "util/timer", 53);
    uint32_t now = Alarm::Now2();
    // A baseline of 0 means no slice is running, so a clock reading of exactly 0 is stored as 1.
    Timer_data.baseline = now ? now : 1;
    Counter::Start();
  }
  // Every Start, nested ones included, overwrites strict, and Stop does not put back the outer
  // value.
  Timer_data.strict = strict;
  ++Timer_data.started;
}

void Timer::Stop() {
  if (Timer_data.started == 0) AssertFail(ERROR_INTERNAL, "util/timer", 74);
  // A nested Stop only lowers the depth. The outermost one, reaching 0, also folds the counts and
  // ends the slice.
  if (--Timer_data.started != 0) return;
  if (Timer_data.baseline == 0) AssertFail(ERROR_INTERNAL, "util/timer", 76);
  Counter::Stop();
  Timer_data.baseline = 0;
  Timer_data.isoff = false;
}

uint32_t Timer::Elapsed() {
  if (Timer_data.baseline == 0) return 0;
  // The subtraction is unsigned. If the clock reads behind the baseline (2000 then 1990), it wraps
  // to 4294967286, which is beyond BEYOND_BELIEF, so Elapsed gives 0.
  uint32_t elapsed = Alarm::Now2() - Timer_data.baseline;
  return elapsed > BEYOND_BELIEF ? 0 : elapsed;
}

bool Timer::ShouldBeOff() { return Elapsed() > OFF_AFTER; }

// A strict slice never reports this, however long it has run.
bool Timer::ShouldReallyBeOff() { return Elapsed() > REALLY_OFF_AFTER && !Timer_data.strict; }

void Timer::CheckOff() {
  // Outside a slice there is nothing to switch off, and the speed-up is not called.
  if (Timer_data.baseline == 0) return;
  Timer_data.isoff = true;
  if (Timer_speedup) Timer_speedup();
}

void Timer::SetSpeedUp(void (*speedup)()) { Timer_speedup = speedup; }

void Counter::Start() {
  Counter_data.counter = 0;
  Counter_data.all = 0;
}

void Counter::Stop() {
  // The slice's counts are added to the run totals but not cleared here; the next Counter::Start
  // clears them.
  Counter_data.stored += Counter_data.all;
  Counter_data.lost += Counter_data.counter;
}

bool Counter::IsTooBigReset(bool force) {
  // Worked example: mark 10 and counter 50 give 40 units, which is more than 32, so all grows by
  // 40 and counter drops back to 10. With force set, even 0 units are moved.
  bool toobig = Counter_data.counter - mark > WORTH_KEEPING || force;
  if (!toobig) return false;
  Counter_data.all += Counter_data.counter - mark;
  Counter_data.counter = mark;
  // The slice is switched off only after 500 ms, and only while ten times this counter's mark is
  // below the saved total.
  if (Timer::ShouldBeOff() && mark * 10 < Counter_data.all) Timer::CheckOff();
  return true;
}

void TimedWait(uint32_t ms) {
  // Worked example: 1500 ms becomes 1 second and 500000000 ns. The loop on the next line sleeps
  // again for what remained whenever a signal cuts the sleep short.
  struct timespec interval = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  struct timespec remaining;
  while (nanosleep(&interval, &remaining) != 0 && errno == EINTR) interval = remaining;
}

void Wait() { TimedWait(1000); }

void MilliWait() { TimedWait(1); }

void Wait_AddSocket(int, uint32_t) {}

void Wait_RemoveSocket(int, uint32_t) {}
