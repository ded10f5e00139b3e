// The local zone rule derived from tzdata, and the switching of the
// process's zone between the local rule and zones the program names.
#include "util/timezone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "util/clocktest.h"

namespace {

// Noon UTC on 1 July of a year.
time_t MidYear(int year) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = 6;
  t.tm_mday = 1;
  t.tm_hour = 12;
  return timegm(&t);
}

class ZoneTest : public ClockTest {
 protected:
  ZoneTest() : ClockTest("UTC") {}

  // The local rule of a zone of the system's zone database in a year.
  std::string RuleOf(const std::string& zone, int year) {
    clock.SetWall(MidYear(year));
    setenv("TZ", zone.c_str(), 1);
    Alarm::Initialize();
    return T(Alarm::LocalTimeZone(0));
  }
};

struct RuleCase {
  const char* zone;
  const char* rule;
};

// Zones whose daylight saving is one hour ahead of standard time, or who have none.
const RuleCase kRules2025[] = {
    {"Europe/Berlin", "-1,M3.5.0,M10.5.0/3"},
    {"UTC", "+0"},
    {"Asia/Kolkata", "-5:30"},
    {"Asia/Kathmandu", "-5:45"},
    {"Asia/Tokyo", "-9"},
    {"America/Sao_Paulo", "+3"},
    {"America/New_York", "+5,M3.2.0,M11.1.0"},
    {"America/St_Johns", "+3:30,M3.2.0,M11.1.0"},
    {"America/Santiago", "+4,M9.1.0/0,M4.1.0/0"},
    {"Australia/Sydney", "-10,M10.1.0,M4.1.0/3"},
    {"Pacific/Auckland", "-12,M9.5.0,M4.1.0/3"},
    {"Pacific/Chatham", "-12:45,M9.5.0/2:45,M4.1.0/3:45"},
    {"Europe/London", "+0,M3.5.0/1,M10.5.0"},
    // Flags its winter time as daylight saving; the rule still has winter as standard.
    {"Europe/Dublin", "+0,M3.5.0/1,M10.5.0"},
    {"Africa/Cairo", "-2,M4.5.5/0,M10.5.5/0"},
};

TEST_F(ZoneTest, LocalRuleOfZoneDatabaseZones) {
  for (const RuleCase& c : kRules2025) EXPECT_EQ(RuleOf(c.zone, 2025), c.rule) << c.zone;
}

TEST_F(ZoneTest, LocalRuleFollowsTheCurrentYearsTransitions) {
  EXPECT_EQ(RuleOf("America/New_York", 2006), "+5,M4.1.0,M10.5.0");
  EXPECT_EQ(RuleOf("America/New_York", 2007), "+5,M3.2.0,M11.1.0");
  EXPECT_EQ(RuleOf("America/Sao_Paulo", 2018), "+3,M11.1.0/0,M2.3.0/0");
}

// Offsets from UTC at every hour of a year.
std::vector<long> HourlyOffsets(int year) {
  struct tm first = {};
  first.tm_year = year - 1900;
  first.tm_mday = 1;
  time_t t = timegm(&first);
  std::vector<long> offsets;
  for (int hour = 0; hour < 366 * 24; ++hour, t += 3600) {
    struct tm local;
    localtime_r(&t, &local);
    offsets.push_back(local.tm_gmtoff);
  }
  return offsets;
}

TEST_F(ZoneTest, LocalRuleGivesTheZoneDatabasesOffsetsAllYear) {
  for (int year : {2025, 2026}) {
    for (const RuleCase& c : kRules2025) {
      std::string rule = RuleOf(c.zone, year);
      setenv("TZ", c.zone, 1);
      tzset();
      std::vector<long> expected = HourlyOffsets(year);
      Alarm_SwitchZone("");
      Alarm_ReturnZone();
      ASSERT_NE(TZ(), c.zone);
      EXPECT_EQ(HourlyOffsets(year), expected) << c.zone << " " << year << " " << rule;
    }
  }
}

TEST_F(ZoneTest, TransitionDateText) {
  struct Case {
    Alarm_ZoneDate date;
    const char* text;
  };
  const Case cases[] = {
      {{3, 0, 5, 120}, ",M3.5.0"},      {{10, 0, 5, 180}, ",M10.5.0/3"},
      {{4, 6, 1, 0}, ",M4.1.6/0"},      {{9, 0, 5, 165}, ",M9.5.0/2:45"},
      {{11, 2, 3, 1439}, ",M11.3.2/23:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(Alarm_ZoneDateStr(c.date), c.text);
  EXPECT_EQ(Alarm_BiasStr(-60), "-1");
  EXPECT_EQ(Alarm_BiasStr(330), "+5:30");
  EXPECT_EQ(Alarm_BiasStr(-345), "-5:45");
  EXPECT_EQ(Alarm_BiasStr(0), "+0");
}

TEST_F(ZoneTest, ZoneTextsGetVylNamesWhereTheyHaveNone) {
  const RuleCase cases[] = {
      {"-1,M3.5.0,M10.5.0/3", "VYL-1VYL,M3.5.0,M10.5.0/3"},
      {"+3", "VYL+3"},
      {"-5:30", "VYL-5:30"},
      {"+3:30,M3.2.0,M11.1.0", "VYL+3:30VYL,M3.2.0,M11.1.0"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3"},
      {"Europe/Berlin", "Europe/Berlin"},
      {"", ""},
  };
  for (const RuleCase& c : cases) EXPECT_EQ(Alarm_ZoneValue(c.zone), c.rule) << c.zone;
}

TEST_F(ZoneTest, SwitchingSetsTzOncePerChangeAndReturnsToTheLocalRule) {
  RuleOf("Europe/Berlin", 2025);
  EXPECT_EQ(TZ(), "Europe/Berlin");  // Initialize leaves the environment's zone alone
  Alarm::RestoreLocalTimeZone();
  EXPECT_EQ(TZ(), "Europe/Berlin");  // the local zone is in force: nothing to do

  ASSERT_TRUE(Alarm_SwitchZone("+3"));
  EXPECT_EQ(TZ(), "VYL+3");
  setenv("TZ", "marker", 1);
  ASSERT_TRUE(Alarm_SwitchZone("+3"));
  EXPECT_EQ(TZ(), "marker");  // the same zone again changes nothing
  Alarm_ReturnZone();
  EXPECT_EQ(TZ(), "VYL-1VYL,M3.5.0,M10.5.0/3");

  ASSERT_TRUE(Alarm_SwitchZone(""));
  EXPECT_EQ(TZ(), "");
  ASSERT_TRUE(Alarm_SwitchZone("CET-1CEST,M3.5.0,M10.5.0/3"));
  EXPECT_EQ(TZ(), "CET-1CEST,M3.5.0,M10.5.0/3");
  Alarm::RestoreLocalTimeZone();
  EXPECT_EQ(TZ(), "VYL-1VYL,M3.5.0,M10.5.0/3");
}

TEST_F(ZoneTest, ZoneTextsThatNameFilesAreRefused) {
  RuleOf("Europe/Berlin", 2025);
  ASSERT_TRUE(Alarm_SwitchZone("+3"));
  const char* refused[] = {":/etc/passwd", "/etc/localtime", "../../../tmp/zone", "Europe/../../x", ":UTC"};
  for (const char* zone : refused) EXPECT_FALSE(Alarm_SwitchZone(zone)) << zone;
  std::string log = ReadFileText(PathOf("warnings.log"));
  for (const char* zone : refused)
    EXPECT_NE(log.find(std::string("Time zone refused: ") + zone + "\n"), std::string::npos) << zone;
  // No file was named; writing the warning switched the local zone back in.
  EXPECT_EQ(TZ(), "VYL-1VYL,M3.5.0,M10.5.0/3");
  EXPECT_TRUE(Alarm_SwitchZone("America/New_York"));
  EXPECT_EQ(TZ(), "America/New_York");
  EXPECT_TRUE(Alarm_SwitchZone("-1,M3.5.0,M10.5.0/3"));
}

}  // namespace
