// The clocks, the alarm events woken by the main loop, the day watch per
// time zone, the local time-zone rule and the calendar built-ins.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "type/natural.h"
#include "type/strings_.h"
#include "util/distinct.h"

// Anything the clock can wake. The clock does not own its events: a
// registered event lives until Alarm::Stop.
class Alarm_Event : public Distinct {
 public:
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
  // Removes the registrations of an event that goes away before Stop.
  static void Unregister(Alarm_Event* event);
  // Raises the classes in the bits of -classes for the next step.
  static void Force(int32_t classes);
  // The main loop's tick; true when an event woke. The main loop neither ends
  // its step on the answer nor counts it as work.
  static bool Step();

  // The monotonic clock in milliseconds, wrapping at 2^32.
  static Natural Now2();
  // Seconds since 1970-01-01 00:00 UTC.
  static Natural EpochNow();
  // Installs the clock source; null goes back to the system's clocks.
  static void SetClock(Alarm_Clock* clock);

  // Switches back to the local zone when another zone is in force.
  static void RestoreLocalTimeZone();
  // The local zone rule, such as "-1,M3.5.0,M10.5.0/3"; the argument is not used.
  static String LocalTimeZone(Natural unused);
  // The current day number in a zone; the zone is watched from then on.
  static Natural Today(String zone);

  // Calendar of day numbers (days since 1970-01-01, day d meaning its noon in UTC).
  static Natural TimeToYear(Natural day);
  static Natural TimeToMonth(Natural day);
  static Natural TimeToWeek(Natural day);
  static Natural TimeFromMonth(Natural year, Natural month);
  static Natural TimeFromWeek(Natural year, Natural week);

  // Local time in a zone.
  static Natural StripDay(String zone, Natural time);
  static Natural StripTime(String zone, Natural time);
  static Natural TimeFromDay(String zone, Natural day);

  // Texts for a language word (and, for the time stamps, a zone after its
  // first two characters).
  static Natural DayFromStr(String language, String text);
  static String DayStamp(String language, Natural day);
  static String ShortDayStamp(String language, Natural day);
  static String Timestamp(String languagezone, Natural time);
  static String ShortTimeStamp(String languagezone, Natural time);
  static String MonthStamp(String language, Natural month);
  static String ShortMonthStamp(String language, Natural month);
};

// Makes a zone the process's time zone. A zone text that would make the C
// library open a file of the program's choosing (starting with ":" or "/",
// or holding "..") is refused with a warning: false.
bool Alarm_SwitchZone(const std::string& zone);
// Makes the local zone the process's time zone again.
void Alarm_ReturnZone();
// The day number of now in a zone; 0 for a refused zone.
Natural Alarm_Today0(const std::string& zone);
// The bytes of a string (none for the null string).
std::string Alarm_Text(String text);
