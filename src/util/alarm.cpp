// The monotonic clock, alarm events and the time zone in force.
#include "util/alarm.h"

void Alarm::RestoreLocalTimeZone() {}
