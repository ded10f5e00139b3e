// The clocks, the alarm events woken by the main loop, the day watch per
// time zone, the local time-zone rule and the calendar built-ins.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Anything the clock can wake. The clock does not own its events: a
// registered event lives until Alarm::Stop.
class Alarm_Event {
 public:
  virtual ~Alarm_Event() = default;
  virtual void WakeUp() = 0;
};

// Where the clock reads the time. The system's clocks serve unless another
// source is installed (tests install one they control).
class Alarm_Clock {
 public:
  virtual ~Alarm_Clock() = default;
  // Milliseconds of a clock that never goes back; false when it cannot be read.
  virtual bool MonotonicMs(uint64_t& ms) = 0;
  // Seconds since 1970-01-01 00:00 UTC, or (time_t)-1 when unknown.
  virtual time_t WallSeconds() = 0;
};

// One daylight-saving transition as the month, week and weekday of a zone rule.
struct Alarm_ZoneDate {
  uint32_t month = 0;      // 1 to 12; 0 when no transition was found
  uint32_t dayofweek = 0;  // 0 (Sunday) to 6
  uint32_t day = 0;        // week of the month 1, 2, 3 or 5 (the last)
  uint32_t time = 0;       // minutes after local midnight
};

class Alarm {
 public:
  // Builds the local zone rule from the process's zone; once at start,
  // before anything formats local time.
  static void Initialize();

  static void Setup() {}
  static void Shutdown() {}
  static void Suspend() {}
  static void Resume() {}
  static void Flush() {}
  // Removes every registration.
  static void Stop();

  // Period > 0: woken when more than period seconds passed since it last
  // woke; 0: never; < 0: woken by a force of a class in the bits of -period.
  static void Register(Alarm_Event* event, int32_t period);
  // Raises the classes in the bits of -classes for the next step.
  static void Force(int32_t classes);
  // The main loop's tick; true when an event woke.
  static bool Step();

  // The monotonic clock in milliseconds, wrapping at 2^32.
  static uint32_t Now2();
  // Seconds since 1970-01-01 00:00 UTC.
  static uint32_t EpochNow();
  // Installs the clock source; null goes back to the system's clocks.
  static void SetClock(Alarm_Clock* clock);

  // Switches back to the local zone when another zone is in force.
  static void RestoreLocalTimeZone();
  // The local zone rule, such as "-1,M3.5.0,M10.5.0/3"; the argument is not used.
  static std::string LocalTimeZone(uint32_t unused);
  // The current day number in a zone; the zone is watched from then on.
  static uint32_t Today(const std::string& zone);

  // Calendar of day numbers (days since 1970-01-01, day d meaning its noon in UTC).
  static uint32_t TimeToYear(uint32_t day);
  static uint32_t TimeToMonth(uint32_t day);
  static uint32_t TimeToWeek(uint32_t day);
  static uint32_t TimeFromMonth(uint32_t year, uint32_t month);
  static uint32_t TimeFromWeek(uint32_t year, uint32_t week);

  // Local time in a zone.
  static uint32_t StripDay(const std::string& zone, uint32_t time);
  static uint32_t StripTime(const std::string& zone, uint32_t time);
  static uint32_t TimeFromDay(const std::string& zone, uint32_t day);

  // Texts for a language word (and, for the time stamps, a zone after its
  // first two characters).
  static uint32_t DayFromStr(const std::string& language, const std::string& text);
  static std::string DayStamp(const std::string& language, uint32_t day);
  static std::string ShortDayStamp(const std::string& language, uint32_t day);
  static std::string Timestamp(const std::string& languagezone, uint32_t time);
  static std::string ShortTimeStamp(const std::string& languagezone, uint32_t time);
  static std::string MonthStamp(const std::string& language, uint32_t month);
  static std::string ShortMonthStamp(const std::string& language, uint32_t month);
};

// Makes a zone the process's time zone. A zone text that would make the C
// library open a file of the program's choosing (starting with ":" or "/",
// or holding "..") is refused with a warning: false.
bool Alarm_SwitchZone(const std::string& zone);
// Makes the local zone the process's time zone again.
void Alarm_ReturnZone();
// The day number of now in a zone; 0 for a refused zone.
uint32_t Alarm_Today0(const std::string& zone);
