// The clocks, the alarm events woken by the main loop and the day watch per
// time zone.
#include "util/alarm.h"

#include <map>
#include <vector>

#include "error/errors.h"
#include "util/fastmem.h"
#include "util/timezone.h"

namespace {

// The system's clocks.
class Alarm_SystemClock : public Alarm_Clock {
 public:
  // Whole milliseconds are the seconds times 1000 plus the millisecond part of the nanoseconds. A
  // failing clock call gives false, which Now2 turns into an assertion failure.
  bool MonotonicMs(uint64_t& ms) override {
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    ms = (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
    return true;
  }
  time_t WallSeconds() override { return time(nullptr); }
};

// A positive period wakes the event when more than period seconds have passed since its last
// wake-up. A negative period's magnitude is a bit mask of forced classes. A period of 0 never
// wakes.
struct Alarm_State {
  Alarm_Event* event;
  int32_t period;
  uint32_t alarm;  // the clock second of the last periodic wake-up
};

Alarm_SystemClock systemclock;
// SetClock replaces this clock, and passing null restores the system clock.
Alarm_Clock* clocksource = &systemclock;

using Alarm_Events = std::vector<Alarm_State, MakeAllocator<Alarm_State, FastMemory<100>::Check<13>>>;

Alarm_Events& Events() {
  static Alarm_Events events;
  return events;
}

// The class bits of all Force calls since the last Step, all consumed by the next Step.
uint32_t Alarm_forced = 0;
// The clock second of the last unforced step.
uint32_t Alarm_lastalarm = 0;

std::map<std::string, uint32_t>& TodayCache() {
  static std::map<std::string, uint32_t> cache;
  return cache;
}

// Wakes what the step's kind and current second call for; true when something woke.
bool WakeEvents(bool forced, uint32_t current) {
  bool woke = false;
  Alarm_Events& events = Events();
  // By index: a woken event may register others.
  for (size_t i = 0; i < events.size(); ++i) {
    Alarm_State& state = events[i];
    Alarm_Event* event = state.event;
    if (forced) {
      // The event wakes when its negated period shares a bit with the forced classes: period -6
      // (bits 2 and 4) wakes for Force(-4).
      if (state.period >= 0 || !((0U - (uint32_t)state.period) & current)) continue;
    } else {
      // The test uses unsigned subtraction. With period 5, an event last woken at second 100 wakes
      // next at 106. As alarm starts at 0, a new event wakes on the first unforced step whose
      // second exceeds period.
      if (state.period <= 0 || current - state.alarm <= (uint32_t)state.period) continue;
      state.alarm = current;
    }
    event->WakeUp();
    woke = true;
  }
  return woke;
}

// Looks at the day of every watched zone; true when one changed.
bool CheckDays() {
  bool changed = false;
  // Entries are taken by reference, so the new day is stored in the cache.
  for (auto& [zone, day] : TodayCache()) {
    uint32_t now = Alarm_Today0(zone);
    if (now == day) continue;
    day = now;
    WriteWarning("Today changed for zone %s", zone.c_str());
    changed = true;
  }
  return changed;
}

}  // namespace

void Alarm::Initialize() {
  TodayCache().clear();
  Alarm_InitializeZones((time_t)EpochNow());
}

// Swapping with an empty temporary frees the vector's storage, not just its contents.
void Alarm::Stop() { Alarm_Events().swap(Events()); }

void Alarm::Register(Alarm_Event* event, int32_t period) { Events().push_back({event, period, 0}); }

void Alarm::Unregister(Alarm_Event* event) {
  Alarm_Events& events = Events();
  // Every entry for the event is removed, including duplicates from repeated Register calls.
  std::erase_if(events, [event](const Alarm_State& state) { return state.event == event; });
}

void Alarm::Force(int32_t classes) {
  // Only negative values set bits. The negation is done in 64 bits, so INT32_MIN does not
  // overflow.
  if (classes < 0) Alarm_forced |= (uint32_t)(-(int64_t)classes);
}

bool Alarm::Step() {
  // A pending force is handled alone, and the periodic pass waits for a later Step.
  if (Alarm_forced) {
    uint32_t current = Alarm_forced;
    Alarm_forced = 0;
    return WakeEvents(true, current);
  }
  uint32_t current = Now2() / 1000;
  // At most one periodic pass runs per clock second.
  if (current == Alarm_lastalarm) return false;
  Alarm_lastalarm = current;
  // Force only records class 4, so a day change wakes those events on the next Step.
  if (CheckDays()) Force(-4);
  return WakeEvents(false, current);
}

Natural Alarm::Now2() {
  uint64_t ms;
  if (!clocksource->MonotonicMs(ms)) AssertFail(ERROR_SYSTEMCALL, "util/alarm", 162);
  return (Natural)ms;
}

Natural Alarm::EpochNow() {
  time_t now = clocksource->WallSeconds();
  if (now == (time_t)-1) AssertFail(ERROR_SYSTEMCALL, "util/alarm", 578);
  return (Natural)now;
}

void Alarm::SetClock(Alarm_Clock* clock) { clocksource = clock ? clock : &systemclock; }

Natural Alarm::Today(String text) {
  std::string zone = Alarm_Text(text);
  auto found = TodayCache().find(zone);
  if (found != TodayCache().end()) return found->second;
  // A refused zone is computed on every call and never cached, so CheckDays watches only accepted
  // zones.
  if (Alarm_ZoneRefused(zone)) return Alarm_Today0(zone);
  Natural day = Alarm_Today0(zone);
  TodayCache().emplace(zone, day);
  return day;
}
