// The monotonic clock, alarm events and the time zone in force.
#pragma once

class Alarm {
 public:
  // Switches back to the local time zone when the application switched it.
  static void RestoreLocalTimeZone();
};
