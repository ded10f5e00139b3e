// The calendar built-ins: day numbers and calendar fields in UTC, local
// dates and times in a zone, and dates as texts of a language.
#include <climits>
#include <cstdint>
#include <ctime>

#include "util/alarm.h"

namespace {

constexpr int64_t SECONDSPERDAY = 86400;
constexpr uint32_t NOON = 43200;

// Day d stands for its noon; the sum is 32-bit, so days above 49,710 wrap.
time_t NoonOf(uint32_t day) { return (time_t)(uint32_t)(day * (uint32_t)SECONDSPERDAY + NOON); }

bool UtcDate(uint32_t day, struct tm& date) {
  time_t noon = NoonOf(day);
  return gmtime_r(&noon, &date) != nullptr;
}

// Whole days since 1970 of a time; 0 for a failed conversion, a time before
// 1970 or a day beyond the 32-bit range (none of them is a day number).
uint32_t DaysOf(time_t seconds) {
  if (seconds == (time_t)-1 || seconds < 0 || seconds / SECONDSPERDAY > (time_t)UINT32_MAX) return 0;
  return (uint32_t)(seconds / SECONDSPERDAY);
}

// The broken-down year of a calendar year, when it has one.
bool TmYear(int64_t year, int& tmyear) {
  if (year - 1900 > INT_MAX) return false;
  tmyear = (int)(year - 1900);
  return true;
}

// Runs compute with the zone in force and switches back to the local zone;
// 0 when the zone is refused.
template <typename Compute>
uint32_t InZone(const std::string& zone, Compute compute) {
  if (!Alarm_SwitchZone(zone)) return 0;
  uint32_t result = compute();
  Alarm_ReturnZone();
  return result;
}

}  // namespace

uint32_t Alarm::TimeToYear(uint32_t day) {
  struct tm date;
  return UtcDate(day, date) ? (uint32_t)(date.tm_year + 1900) : 0;
}

uint32_t Alarm::TimeToMonth(uint32_t day) {
  struct tm date;
  return UtcDate(day, date) ? (uint32_t)(date.tm_mon + 1) : 0;
}

uint32_t Alarm::TimeToWeek(uint32_t day) {
  struct tm date;
  if (!UtcDate(day, date)) return 0;
  return (uint32_t)((date.tm_yday + 6 - date.tm_wday) / 7 + 1);
}

uint32_t Alarm::TimeFromMonth(uint32_t year, uint32_t month) {
  if (year < 1970) return 0;
  // Months outside 1 to 12 roll into the neighbouring years.
  int64_t months = (int64_t)year * 12 + (int64_t)month - 1;
  struct tm first = {};
  if (!TmYear(months / 12, first.tm_year)) return 0;
  first.tm_mon = (int)(months % 12);
  first.tm_mday = 1;
  first.tm_hour = 12;
  first.tm_isdst = -1;
  return DaysOf(timegm(&first));
}

uint32_t Alarm::TimeFromWeek(uint32_t year, uint32_t week) {
  if (year < 1970) return 0;
  struct tm date = {};
  if (!TmYear(year, date.tm_year)) return 0;
  date.tm_mday = 1;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  if (timegm(&date) == (time_t)-1) return 0;
  // The Sunday that starts the week, counted as a day of January.
  int64_t mday = 7 * (int64_t)week - date.tm_wday - 6;
  if (mday > INT_MAX) return 0;
  date.tm_mon = 0;
  date.tm_mday = (int)mday;
  date.tm_isdst = -1;
  return DaysOf(timegm(&date));
}

uint32_t Alarm::StripDay(const std::string& zone, uint32_t time) {
  return InZone(zone, [time]() -> uint32_t {
    time_t moment = time;
    struct tm local;
    if (!localtime_r(&moment, &local)) return 0;
    local.tm_hour = 12;
    return DaysOf(timegm(&local));
  });
}

uint32_t Alarm::StripTime(const std::string& zone, uint32_t time) {
  return InZone(zone, [time]() -> uint32_t {
    time_t moment = time;
    struct tm local;
    if (!localtime_r(&moment, &local)) return 0;
    return (uint32_t)(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  });
}

uint32_t Alarm::TimeFromDay(const std::string& zone, uint32_t day) {
  return InZone(zone, [day]() -> uint32_t {
    time_t moment = NoonOf(day);
    struct tm local;
    if (!localtime_r(&moment, &local)) return 0;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    time_t midnight = mktime(&local);
    if (midnight == (time_t)-1 || midnight < 0 || midnight > (time_t)UINT32_MAX) return 0;
    return (uint32_t)midnight;
  });
}
