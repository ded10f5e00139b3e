// Test support for the date/time edit and the calendar over a whole
// program: the kinds' scene (kindfix.h) with the value record as a
// "Variant" of a map, the popup buttons' columns as sets, the time zone and
// default locale of the test process, and the seconds of local moments as
// Debian's python3 computes them from zoneinfo.
#pragma once

#include <QDate>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/kindfix.h"

// A "Variant" value: its type code (1 text, 3 moment, 5 day, 6 time of
// day) and payload.
struct DateValue {
  Natural type = 0;
  Natural n = 0;
  std::string text;
};

class DateScene : public KindScene {
 public:
  // Before the program starts; codes 11 and 12 are the real kinds.
  explicit DateScene(ModelProgram& program);

  // "Control_Value" of record n (none when absent).
  std::map<Natural, DateValue> values;
  // "Control_CanDropSelectionBefore" at (n, 1), "Control_ShowVerticalGrid"
  // and "Control_ShowHorizontalGrid" of n.
  std::set<Natural> clearable, plus, minus;

  ReservedColumn *valuecolumn, *clearcolumn, *pluscolumn, *minuscolumn;

  // Marks every column of record n changed and has it read again.
  void TouchAll(Natural n);
};

// The test process's time zone (TZ) and default locale, for the rest of
// its run.
void DateFix_Zone(const char* zone, const char* locale);

// A local moment in a zone: the date and time of day as written.
struct DateMoment {
  const char* zone;
  int year, month, day, hour, minute;
};
// Seconds since 1970-01-01 00:00 UTC of each moment, by python3's zoneinfo
// (a time a gap skips is read with the offset before it, the moment the
// gap ends).
std::vector<long long> DateFix_Seconds(const std::vector<DateMoment>& moments);
