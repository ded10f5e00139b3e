// The calendar built-ins against a table computed independently with
// Python's datetime and zoneinfo (data/calendar_cases.py), and their edge cases.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "util/clocktest.h"
#include "support/testpaths.h"

namespace {

// Reads the shared data file line by line, splits each line on tabs and keeps the lines whose
// first field equals kind, so fields[0] is the kind and the case values start at index 1. Both
// checks are non-fatal: a missing file only records a failure and yields no rows, and the
// empty-result check then names the kind that found nothing.
std::vector<std::vector<std::string>> Cases(const std::string& kind) {
  std::ifstream in(TestPaths_SourceDir() + "/tests/util/data/calendar_cases.txt");
  EXPECT_TRUE(in.good());
  std::vector<std::vector<std::string>> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) fields.push_back(field);
    if (!fields.empty() && fields[0] == kind) cases.push_back(fields);
  }
  EXPECT_FALSE(cases.empty()) << kind;
  return cases;
}

// std::stoul throws on text that is not a number, which the test framework reports as a failure of
// the running test; the cast keeps the low 32 bits of larger values.
uint32_t N(const std::string& text) { return (uint32_t)std::stoul(text); }

class CalendarTest : public ClockTest {
 protected:
  CalendarTest() : ClockTest("Europe/Berlin") {}

  // Stops a flood of messages when a whole table goes wrong.
  bool Budget() { return ++failures <= 20; }

  // Counts every mismatch, including those past the limit of 20, so only the first 20 are
  // reported; all loops in one test share it, and each test gets a new fixture starting at zero.
  int failures = 0;
};

// Day rows hold the day number, year, month and week in fields 1 to 4, and all three results must
// match for the row to pass.
TEST_F(CalendarTest, YearMonthAndWeekOfDayNumbers) {
  for (const auto& c : Cases("day")) {
    uint32_t day = N(c[1]);
    bool ok = Alarm::TimeToYear(day) == N(c[2]) && Alarm::TimeToMonth(day) == N(c[3]) &&
              Alarm::TimeToWeek(day) == N(c[4]);
    if (!ok && Budget())
      ADD_FAILURE() << "day " << day << ": " << Alarm::TimeToYear(day) << "-" << Alarm::TimeToMonth(day) << " week "
                    << Alarm::TimeToWeek(day) << ", expected " << c[2] << "-" << c[3] << " week " << c[4];
  }
}

// Month rows hold year, month and the day number of that month's first day; week rows hold year,
// week and the day number of that week's Sunday.
TEST_F(CalendarTest, FirstDayOfMonthAndSundayOfWeek) {
  for (const auto& c : Cases("month")) {
    uint32_t got = Alarm::TimeFromMonth(N(c[1]), N(c[2]));
    if (got != N(c[3]) && Budget()) ADD_FAILURE() << "month " << c[1] << " " << c[2] << ": " << got << " not " << c[3];
  }
  for (const auto& c : Cases("week")) {
    uint32_t got = Alarm::TimeFromWeek(N(c[1]), N(c[2]));
    if (got != N(c[3]) && Budget()) ADD_FAILURE() << "week " << c[1] << " " << c[2] << ": " << got << " not " << c[3];
  }
}

// Local rows hold zone, UTC seconds, local day and seconds since local midnight; midnight rows
// hold zone, local day and the UTC seconds of that day's midnight.
TEST_F(CalendarTest, LocalDayTimeAndMidnightInZones) {
  for (const auto& c : Cases("local")) {
    uint32_t time = N(c[2]);
    uint32_t day = Alarm::StripDay(S(c[1]), time);
    uint32_t seconds = Alarm::StripTime(S(c[1]), time);
    if ((day != N(c[3]) || seconds != N(c[4])) && Budget())
      ADD_FAILURE() << "zone '" << c[1] << "' time " << time << ": day " << day << " seconds " << seconds
                    << ", expected " << c[3] << " " << c[4];
  }
  for (const auto& c : Cases("midnight")) {
    uint32_t got = Alarm::TimeFromDay(S(c[1]), N(c[2]));
    if (got != N(c[3]) && Budget())
      ADD_FAILURE() << "zone '" << c[1] << "' day " << c[2] << ": midnight " << got << " not " << c[3];
  }
  // The rows use many zones, yet TZ must end as this fixed rule string and not as the last row's
  // zone; RefusedZonesGiveNoValue below instead finds the fixture's name untouched, since no zone
  // there was accepted.
  EXPECT_EQ(TZ(), std::string("VYL-1VYL,M3.5.0,M10.5.0/3"));  // every call switched back
}

// Day numbers count from day 0, Thursday 1 January 1970 (see DayStamp of 0 below): 19358 mod 7 = 3
// lands on a Sunday, and 19723 mod 7 = 4 on a Monday.
constexpr uint32_t DAY_2023_01_01 = 19358;  // a Sunday
constexpr uint32_t DAY_2024_01_01 = 19723;  // a Monday

TEST_F(CalendarTest, WeeksStartOnSundayAndWeekOneHoldsTheFirstOfJanuary) {
  EXPECT_EQ(Alarm::TimeToWeek(DAY_2023_01_01), 1u);
  EXPECT_EQ(Alarm::TimeToWeek(DAY_2023_01_01 + 6), 1u);
  EXPECT_EQ(Alarm::TimeToWeek(DAY_2023_01_01 + 7), 2u);
  EXPECT_EQ(Alarm::TimeToWeek(DAY_2024_01_01), 1u);
  EXPECT_EQ(Alarm::TimeToWeek(DAY_2024_01_01 + 5), 1u);  // Saturday
  EXPECT_EQ(Alarm::TimeToWeek(DAY_2024_01_01 + 6), 2u);  // the first Sunday after
  EXPECT_EQ(Alarm::TimeFromWeek(2023, 1), DAY_2023_01_01);
  // Week 1 of 2024 begins on the Sunday before Monday 1 January, day 19722, and week 2 six days
  // after the first of January, on 19729.
  EXPECT_EQ(Alarm::TimeFromWeek(2024, 1), DAY_2024_01_01 - 1);  // 31 December 2023
  EXPECT_EQ(Alarm::TimeFromWeek(2024, 2), DAY_2024_01_01 + 6);
}

TEST_F(CalendarTest, MonthsRollOverAndYearsBefore1970HaveNoDay) {
  // Month 13 rolls into January of the next year and month 0 into December of the year before:
  // 19723 - 31 = 19692, which is 1 December 2023.
  EXPECT_EQ(Alarm::TimeFromMonth(2023, 13), DAY_2024_01_01);
  EXPECT_EQ(Alarm::TimeFromMonth(2024, 0), DAY_2024_01_01 - 31);
  EXPECT_EQ(Alarm::TimeFromMonth(2024, 1), DAY_2024_01_01);
  // Years before 1970 give 0 for every month and week, the same value as day 0 itself.
  const uint32_t before[] = {0, 1899, 1900, 1950, 1969};
  for (uint32_t year : before) {
    EXPECT_EQ(Alarm::TimeFromMonth(year, 1), 0u) << year;
    EXPECT_EQ(Alarm::TimeFromMonth(year, 12), 0u) << year;
    EXPECT_EQ(Alarm::TimeFromWeek(year, 10), 0u) << year;
  }
  EXPECT_EQ(Alarm::TimeFromMonth(1970, 0), 0u);  // December 1969
  // Week 1 of 1970 starts on Sunday 28 December 1969, before day 0, so it gives 0; week 2 starts
  // on Sunday 4 January 1970, day 3.
  EXPECT_EQ(Alarm::TimeFromWeek(1970, 1), 0u);   // Sunday 28 December 1969
  EXPECT_EQ(Alarm::TimeFromWeek(1970, 2), 3u);
  // The largest uint32_t year or week gives 0 rather than a wrapped day.
  EXPECT_EQ(Alarm::TimeFromMonth(4294967295u, 1), 0u);
  EXPECT_EQ(Alarm::TimeFromWeek(2024, 4294967295u), 0u);
}

TEST_F(CalendarTest, LocalTimeInAZoneTwoHoursEast) {
  const uint32_t t = 20000 * 86400 + 22 * 3600 + 30 * 60;  // 22:30 UTC
  // Zone "-2" is two hours east, so 22:30 UTC on day 20000 is 00:30 on local day 20001, 1800
  // seconds past local midnight; the empty zone gives the UTC day, and local midnight of day 20001
  // is 22:00 UTC the day before.
  EXPECT_EQ(Alarm::StripTime(S("-2"), t), 1800u);
  EXPECT_EQ(Alarm::StripDay(S("-2"), t), 20001u);
  EXPECT_EQ(Alarm::StripDay(S(""), t), 20000u);
  EXPECT_EQ(Alarm::TimeFromDay(S("-2"), 20001), 20000u * 86400 + 22 * 3600);
}

// An absolute path, a name with a leading colon and a relative path with ".." are all refused:
// each call gives 0 and TZ keeps the fixture's zone.
TEST_F(CalendarTest, RefusedZonesGiveNoValue) {
  const uint32_t t = 20000 * 86400 + 3600;
  EXPECT_EQ(Alarm::StripDay(S("/etc/localtime"), t), 0u);
  EXPECT_EQ(Alarm::StripTime(S(":Europe/Berlin"), t), 0u);
  EXPECT_EQ(Alarm::TimeFromDay(S("../zone"), 20000), 0u);
  EXPECT_EQ(TZ(), std::string("Europe/Berlin"));
}

// --- texts ---

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search restarts one byte after each match, so overlapping matches each count: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

constexpr uint32_t DAY_2024_01_02 = 19724;  // a Tuesday
constexpr uint32_t DAY_2069_01_02 = 36161;
constexpr uint32_t DAY_2069_12_31 = 36524;

TEST_F(CalendarTest, DayStampsUseTheLanguagesLongAndShortDateFormats) {
  struct Case {
    const char* language;
    const char* stamp;
    const char* shortstamp;
  };
  const Case cases[] = {
      {"english", "Tuesday, January 2, 2024", "1/2/24"},
      {"deutsch", "Dienstag, 2. Januar 2024", "02.01.24"},
      {"french", "mardi 2 janvier 2024", "02/01/2024"},
      {"czech", "\u00fater\u00fd 2. ledna 2024", "02.01.24"},
      {"japanese", "2024\u5e741\u67082\u65e5\u706b\u66dc\u65e5", "2024/01/02"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(T(Alarm::DayStamp(S(c.language), DAY_2024_01_02)), c.stamp);
    EXPECT_EQ(T(Alarm::ShortDayStamp(S(c.language), DAY_2024_01_02)), c.shortstamp);
  }
  EXPECT_EQ(T(Alarm::DayStamp(S("english"), 0)), "Thursday, January 1, 1970");
  // 49711 * 86400 + 43200 = 4295073600, which is 106304 past 2^32 and so falls in day 1, 2 January
  // 1970.
  EXPECT_EQ(T(Alarm::ShortDayStamp(S("english"), 49711)), "1/2/70");  // noon of day 49,711 wraps
}

TEST_F(CalendarTest, DayFromTextReadsTheShortFormatWithTwoDigitYearsUpTo2069) {
  struct Case {
    const char* language;
    const char* text;
    uint32_t day;
    bool invalid;  // "Value invalid" was written
  };
  // Two-digit years up to 69 read as 20xx and from 70 as 19xx, so "1/2/69" is day 36161 and
  // "1/2/70" day 1; a month of 13, 29 February in a non-leap year, empty text, a word and another
  // language's format each give 0 and write one warning.
  const Case cases[] = {
      {"english", "1/2/69", DAY_2069_01_02, false},
      {"english", "12/31/69", DAY_2069_12_31, false},
      {"english", "1/2/70", 1, false},
      {"english", "1/1/70", 0, false},  // day 0 is no value, but the text was fine
      {"english", "1/2/24", DAY_2024_01_02, false},
      {"deutsch", "02.01.69", DAY_2069_01_02, false},
      {"french", "02/01/1969", DAY_2069_01_02, false},  // any year before 1970 counts by its last two digits
      {"french", "02/01/2024", DAY_2024_01_02, false},
      {"english", "13/1/24", 0, true},
      {"english", "2/29/23", 0, true},
      {"english", "", 0, true},
      {"english", "yesterday", 0, true},
      {"deutsch", "1/2/24", 0, true},
  };
  for (const Case& c : cases) {
    // Only the warnings from this one call are counted: the log is read before it, and the part
    // past the old length is what the call appended.
    std::string before = ReadFileText(PathOf("warnings.log"));
    EXPECT_EQ(Alarm::DayFromStr(S(c.language), S(c.text)), c.day) << c.language << " " << c.text;
    std::string written = ReadFileText(PathOf("warnings.log")).substr(before.size());
    EXPECT_EQ(Count(written, " : Value invalid\n"), c.invalid ? 1u : 0u) << c.language << " " << c.text;
  }
}

TEST_F(CalendarTest, ShortDayStampReadsBackAsTheSameDayThrough2069) {
  const char* languages[] = {"english", "deutsch", "french", "czech", "japanese", "russian", "dutch",
                             "slovenian", "chinese", "korean", "thai", "hebrew", "arabic", "greek"};
  for (const char* language : languages) {
    // A stride of 89 days from day 1 visits 411 days up to 36491, spread over months, weekdays and
    // years through 2069, for every language; the empty log at the end shows no stamp was read
    // back as invalid.
    for (uint32_t day = 1; day <= DAY_2069_12_31; day += 89) {
      String text = Alarm::ShortDayStamp(S(language), day);
      uint32_t back = Alarm::DayFromStr(S(language), text);
      if (back != day && Budget()) ADD_FAILURE() << language << " day " << day << " '" << T(text) << "' read " << back;
    }
  }
  EXPECT_EQ(ReadFileText(PathOf("warnings.log")), "");
}

TEST_F(CalendarTest, TimeStampsInTheZoneAfterTheLanguagesTwoLetters) {
  const uint32_t t = 1719828309;  // 2024-07-01 10:05:09 UTC
  struct Case {
    const char* languagezone;
    const char* stamp;
    const char* shortstamp;
  };
  const Case cases[] = {
      {"en-1,M3.5.0,M10.5.0/3", "Monday, July 1, 2024 12:05", "7/1/24 12:05"},
      {"en+5", "Monday, July 1, 2024 5:05", "7/1/24 5:05"},
      {"de", "Montag, 1. Juli 2024 10:05", "01.07.24 10:05"},
      {"deAmerica/New_York", "Montag, 1. Juli 2024 6:05", "01.07.24 6:05"},
      {"en-14", "Tuesday, July 2, 2024 0:05", "7/2/24 0:05"},
      {"e", "", ""},
      {"", "", ""},
  };
  // The first two characters pick the language and the rest is the zone: "en-1,M3.5.0,M10.5.0/3"
  // is one hour east with summer time in July, so 10:05 UTC shows as 12:05; "de" with no zone
  // shows UTC; "en-14" reaches 00:05 on the next day; with fewer than two characters both stamps
  // are empty.
  for (const Case& c : cases) {
    EXPECT_EQ(T(Alarm::Timestamp(S(c.languagezone), t)), c.stamp) << c.languagezone;
    EXPECT_EQ(T(Alarm::ShortTimeStamp(S(c.languagezone), t)), c.shortstamp) << c.languagezone;
  }
  EXPECT_EQ(TZ(), std::string("VYL-1VYL,M3.5.0,M10.5.0/3"));
  // A refused zone after the language gives an empty stamp and exactly one "Time zone refused"
  // warning.
  EXPECT_EQ(T(Alarm::Timestamp(S("en/etc/localtime"), t)), "");
  EXPECT_EQ(Count(ReadFileText(PathOf("warnings.log")), "Time zone refused: /etc/localtime"), 1u);
}

TEST_F(CalendarTest, MonthNamesFromTheProcessLocaleOfTheLanguage) {
  // glibc's locale data, as Python's locale.nl_langinfo reads it.
  struct Case {
    const char* language;
    uint32_t month;
    const char* name;
    const char* abbreviation;
  };
  const Case cases[] = {
      {"english", 1, "January", "Jan"},
      {"english", 12, "December", "Dec"},
      {"deutsch", 3, "M\u00e4rz", "M\u00e4r"},
      {"french", 12, "d\u00e9cembre", "d\u00e9c."},
      {"czech", 3, "b\u0159ezna", "b\u0159e"},
      {"russian", 1, "\u044f\u043d\u0432\u0430\u0440\u044f", "\u044f\u043d\u0432"},
      {"japanese", 3, "3\u6708", " 3\u6708"},
      {"finnish", 12, "joulukuu", "joulu"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(T(Alarm::MonthStamp(S(c.language), c.month)), c.name) << c.language << c.month;
    EXPECT_EQ(T(Alarm::ShortMonthStamp(S(c.language), c.month)), c.abbreviation) << c.language << c.month;
  }
  // Months outside 1 to 12, including 0 and the largest uint32_t, give an empty text in both
  // forms.
  for (uint32_t month : {0u, 13u, 4294967295u}) {
    EXPECT_TRUE(Alarm::MonthStamp(S("english"), month).IsEmpty()) << month;
    EXPECT_TRUE(Alarm::ShortMonthStamp(S("english"), month).IsEmpty()) << month;
  }
}

}  // namespace
