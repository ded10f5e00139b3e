// The calendar built-ins against a table computed independently with
// Python's datetime and zoneinfo (data/calendar_cases.py), and their edge cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fakeclock.h"
#include "support/testdir.h"
#include "util/alarm.h"
#include "util/setup.h"

namespace {

std::vector<std::vector<std::string>> Cases(const std::string& kind) {
  std::ifstream in(VYL_SOURCE_DIR "/tests/util/data/calendar_cases.txt");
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

uint32_t N(const std::string& text) { return (uint32_t)std::stoul(text); }

class CalendarTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Setup::SetWorkingDirectory(Dir());
    setenv("TZ", "Europe/Berlin", 1);
    Alarm::Initialize();
  }
  // Stops a flood of messages when a whole table goes wrong.
  bool Budget() { return ++failures <= 20; }

  FakeClock clock{1000000, 1750000000};
  int failures = 0;
};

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

TEST_F(CalendarTest, LocalDayTimeAndMidnightInZones) {
  for (const auto& c : Cases("local")) {
    uint32_t time = N(c[2]);
    uint32_t day = Alarm::StripDay(c[1], time), seconds = Alarm::StripTime(c[1], time);
    if ((day != N(c[3]) || seconds != N(c[4])) && Budget())
      ADD_FAILURE() << "zone '" << c[1] << "' time " << time << ": day " << day << " seconds " << seconds
                    << ", expected " << c[3] << " " << c[4];
  }
  for (const auto& c : Cases("midnight")) {
    uint32_t got = Alarm::TimeFromDay(c[1], N(c[2]));
    if (got != N(c[3]) && Budget())
      ADD_FAILURE() << "zone '" << c[1] << "' day " << c[2] << ": midnight " << got << " not " << c[3];
  }
  EXPECT_EQ(getenv("TZ"), std::string("VYL-1VYL,M3.5.0,M10.5.0/3"));  // every call switched back
}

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
  EXPECT_EQ(Alarm::TimeFromWeek(2024, 1), DAY_2024_01_01 - 1);  // 31 December 2023
  EXPECT_EQ(Alarm::TimeFromWeek(2024, 2), DAY_2024_01_01 + 6);
}

TEST_F(CalendarTest, MonthsRollOverAndYearsBefore1970HaveNoDay) {
  EXPECT_EQ(Alarm::TimeFromMonth(2023, 13), DAY_2024_01_01);
  EXPECT_EQ(Alarm::TimeFromMonth(2024, 0), DAY_2024_01_01 - 31);
  EXPECT_EQ(Alarm::TimeFromMonth(2024, 1), DAY_2024_01_01);
  const uint32_t before[] = {0, 1899, 1900, 1950, 1969};
  for (uint32_t year : before) {
    EXPECT_EQ(Alarm::TimeFromMonth(year, 1), 0u) << year;
    EXPECT_EQ(Alarm::TimeFromMonth(year, 12), 0u) << year;
    EXPECT_EQ(Alarm::TimeFromWeek(year, 10), 0u) << year;
  }
  EXPECT_EQ(Alarm::TimeFromMonth(1970, 0), 0u);  // December 1969
  EXPECT_EQ(Alarm::TimeFromWeek(1970, 1), 0u);   // Sunday 28 December 1969
  EXPECT_EQ(Alarm::TimeFromWeek(1970, 2), 3u);
  EXPECT_EQ(Alarm::TimeFromMonth(4294967295u, 1), 0u);
  EXPECT_EQ(Alarm::TimeFromWeek(2024, 4294967295u), 0u);
}

TEST_F(CalendarTest, LocalTimeInAZoneTwoHoursEast) {
  const uint32_t t = 20000 * 86400 + 22 * 3600 + 30 * 60;  // 22:30 UTC
  EXPECT_EQ(Alarm::StripTime("-2", t), 1800u);
  EXPECT_EQ(Alarm::StripDay("-2", t), 20001u);
  EXPECT_EQ(Alarm::StripDay("", t), 20000u);
  EXPECT_EQ(Alarm::TimeFromDay("-2", 20001), 20000u * 86400 + 22 * 3600);
}

TEST_F(CalendarTest, RefusedZonesGiveNoValue) {
  const uint32_t t = 20000 * 86400 + 3600;
  EXPECT_EQ(Alarm::StripDay("/etc/localtime", t), 0u);
  EXPECT_EQ(Alarm::StripTime(":Europe/Berlin", t), 0u);
  EXPECT_EQ(Alarm::TimeFromDay("../zone", 20000), 0u);
  EXPECT_EQ(getenv("TZ"), std::string("Europe/Berlin"));
}

}  // namespace
