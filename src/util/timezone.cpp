// The local time-zone rule in POSIX form and the switching of the process's
// time zone (the TZ variable) between the local zone and zones the program names.
#include "util/timezone.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "error/errors.h"

namespace {

constexpr time_t FIRST_STEP = 2419200;  // 28 days
constexpr int MAX_ITERATIONS = 100;
constexpr uint32_t DEFAULT_TIME = 120;  // a transition at 2:00 needs no time in the rule

struct ZoneState {
  bool initialized = false;
  std::string localzone;
  bool haslast = false;  // no zone is in force before Initialize
  std::string lastzone;
  std::map<std::string, std::string> zonecache;  // zone text -> TZ value
};

ZoneState& State() {
  static ZoneState state;
  return state;
}

bool LocalTime(time_t t, struct tm& out) { return localtime_r(&t, &out) != nullptr; }

}  // namespace

Alarm_ZoneDate Alarm_FindTransfer(time_t& pivot, bool state) {
  time_t step = FIRST_STEP;
  for (int i = 0; i < MAX_ITERATIONS; ++i) {
    struct tm probe;
    if (!LocalTime(pivot + step, probe)) break;
    if ((probe.tm_isdst > 0) == state) {
      pivot += step;
      continue;
    }
    if (step != 1) {
      step /= 2;
      continue;
    }
    // pivot is the last second of the old state.
    struct tm last;
    if (!LocalTime(pivot, last)) break;
    Alarm_ZoneDate date;
    uint32_t minutes = last.tm_hour * 60 + last.tm_min + 1;
    uint32_t zeroday;
    date.month = last.tm_mon + 1;
    if (minutes == 1440) {  // a change at midnight belongs to the next day
      date.dayofweek = (last.tm_wday + 1) % 7;
      zeroday = last.tm_mday;
      minutes = 0;
    } else {
      date.dayofweek = last.tm_wday;
      zeroday = last.tm_mday - 1;
    }
    date.day = zeroday >= 21 && zeroday <= 27 ? 5 : zeroday / 7 + 1;
    date.time = minutes;
    pivot += 1;
    return date;
  }
  return Alarm_ZoneDate();
}

std::string Alarm_ZoneDateStr(const Alarm_ZoneDate& date) {
  char text[64];
  int n = snprintf(text, sizeof text, ",M%u.%u.%u", date.month, date.day, date.dayofweek);
  if (date.time != DEFAULT_TIME) {
    n += snprintf(text + n, sizeof text - n, "/%u", date.time / 60);
    if (date.time % 60) snprintf(text + n, sizeof text - n, ":%02u", date.time % 60);
  }
  return text;
}

std::string Alarm_BiasStr(long minuteswest) {
  char text[32];
  unsigned long size = minuteswest < 0 ? 0UL - (unsigned long)minuteswest : (unsigned long)minuteswest;
  int n = snprintf(text, sizeof text, "%c%lu", minuteswest < 0 ? '-' : '+', size / 60);
  if (size % 60) snprintf(text + n, sizeof text - n, ":%02lu", size % 60);
  return text;
}

std::string Alarm_BuildLocalRule(time_t now) {
  tzset();
  std::string bias = Alarm_BiasStr(timezone / 60);
  if (!daylight) return bias;

  // The transitions of the year that holds now, found from its first noon.
  struct tm today;
  if (!LocalTime(now, today)) return bias;
  struct tm noon = {};
  noon.tm_year = today.tm_year;
  noon.tm_mday = 1;
  noon.tm_hour = 12;
  noon.tm_isdst = 0;
  time_t pivot = mktime(&noon);
  struct tm before;
  if (pivot == (time_t)-1 || !LocalTime(pivot, before)) return bias;
  bool state = before.tm_isdst > 0;

  Alarm_ZoneDate first = Alarm_FindTransfer(pivot, state);
  if (first.month == 0) return bias;
  struct tm between;
  if (!LocalTime(pivot, between)) return bias;
  Alarm_ZoneDate second = Alarm_FindTransfer(pivot, !state);
  if (second.month == 0) return bias;

  // Daylight saving time is the half of the year further east of UTC. A few
  // zones flag their winter time as the daylight one; a rule written from
  // the flag alone would then move their winter an hour the wrong way.
  bool firstisstart = !state;
  if (before.tm_gmtoff != between.tm_gmtoff) {
    firstisstart = between.tm_gmtoff > before.tm_gmtoff;
    long standard = firstisstart ? before.tm_gmtoff : between.tm_gmtoff;
    bias = Alarm_BiasStr(-standard / 60);
  }
  const Alarm_ZoneDate& start = firstisstart ? first : second;
  const Alarm_ZoneDate& end = firstisstart ? second : first;
  return bias + Alarm_ZoneDateStr(start) + Alarm_ZoneDateStr(end);
}

std::string Alarm_ZoneValue(const std::string& zone) {
  std::string value = zone;
  size_t p = value.find_first_of("+-01234567890,");
  if (p == std::string::npos) return value;
  size_t q = value.find_first_not_of("+-0123456789:", p);
  if (q != std::string::npos && value[q] == ',') value.insert(q, "VYL");
  if (p == 0) value.insert(0, "VYL");
  return value;
}

bool Alarm_ZoneRefused(const std::string& zone) {
  return (!zone.empty() && (zone[0] == ':' || zone[0] == '/')) || zone.find("..") != std::string::npos;
}

void Alarm_InitializeZones(time_t now) {
  ZoneState& state = State();
  state.localzone = Alarm_BuildLocalRule(now);
  state.lastzone = state.localzone;
  state.haslast = true;
  state.initialized = true;
  // Zones may switch from now on: a log line returns to the local one first.
  Errors_SetLocalZone(Alarm::RestoreLocalTimeZone);
}

bool Alarm_SwitchZone(const std::string& zone) {
  if (Alarm_ZoneRefused(zone)) {
    WriteWarning("Time zone refused: %s", zone.c_str());
    return false;
  }
  ZoneState& state = State();
  if (!state.initialized) Alarm::Initialize();
  if (state.haslast && zone == state.lastzone) return true;
  state.lastzone = zone;
  state.haslast = true;
  auto found = state.zonecache.find(zone);
  if (found == state.zonecache.end()) found = state.zonecache.emplace(zone, Alarm_ZoneValue(zone)).first;
  setenv("TZ", found->second.c_str(), 1);
  tzset();
  return true;
}

void Alarm_ReturnZone() { Alarm_SwitchZone(State().localzone); }

void Alarm::RestoreLocalTimeZone() {
  ZoneState& state = State();
  if (state.haslast && state.lastzone != state.localzone) Alarm_ReturnZone();
}

String Alarm::LocalTimeZone(Natural) {
  const std::string& rule = State().localzone;
  return String(rule.data(), (uint32_t)rule.size());
}
