// A clock that tests set by hand, installed for the lifetime of the object:
// the monotonic milliseconds and the wall time move only when told to.
#pragma once

#include <cstdint>
#include <ctime>

#include "util/alarm.h"

class FakeClock : public Alarm_Clock {
 public:
  explicit FakeClock(uint64_t ms = 0, time_t wall = 0) : ms_(ms), wall_(wall) { Alarm::SetClock(this); }
  ~FakeClock() override { Alarm::SetClock(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  bool MonotonicMs(uint64_t& ms) override {
    if (monotonicfails_) return false;
    ms = ms_;
    return true;
  }
  time_t WallSeconds() override { return wall_; }

  // Moves both clocks forward.
  void Advance(uint64_t ms) {
    ms_ += ms;
    wall_ += (time_t)(ms / 1000);
  }
  void SetMs(uint64_t ms) { ms_ = ms; }
  void SetWall(time_t wall) { wall_ = wall; }
  uint64_t Ms() const { return ms_; }
  time_t Wall() const { return wall_; }
  // Makes the monotonic clock unreadable (the wall clock fails with SetWall(-1)).
  void FailMonotonic() { monotonicfails_ = true; }

 private:
  uint64_t ms_;
  time_t wall_;
  bool monotonicfails_ = false;
};
