// The time-zone switch: the local time-zone rule in POSIX form and the
// switching of the process's time zone (the TZ variable) between the local zone
// and zones the program names.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "util/alarm.h"

// Searches, from a pivot time in daylight state `state`, the next moment
// the local daylight flag changes. On success the pivot is the first second
// of the new state; on failure the result has month 0.
Alarm_ZoneDate Alarm_FindTransfer(time_t& pivot, bool state);
// ",Mm.w.d" with "/h" or "/h:mm" when the transition is not at 2:00.
std::string Alarm_ZoneDateStr(const Alarm_ZoneDate& date);
// The offset part of a rule for a bias in minutes west of UTC: "+5", "-5:30", "+0".
std::string Alarm_BiasStr(long minuteswest);
// The local rule of the process's current zone for the year that holds `now`.
std::string Alarm_BuildLocalRule(time_t now);
// The TZ value for a zone text: "VYL" names added where the text has none.
std::string Alarm_ZoneValue(const std::string& zone);
// True when a zone text may not be given to the C library (it would read a file
// of the program's choosing).
bool Alarm_ZoneRefused(const std::string& zone);

// Builds the local rule for the year that holds now and makes the local zone
// the zone in force (Alarm::Initialize).
void Alarm_InitializeZones(time_t now);
