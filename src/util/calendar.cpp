// The calendar built-ins: day numbers and calendar fields in UTC, local
// dates and times in a zone, and dates as texts of a language.
#include <langinfo.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>
#include <climits>
#include <cstdint>
#include <ctime>
#include <cwchar>

#include "error/errors.h"
#include "platform/locales.h"
#include "util/alarm.h"

namespace {

constexpr int64_t SECONDSPERDAY = 86400;
constexpr uint32_t NOON = 43200;

// Day d stands for its noon; the sum is 32-bit, so days above 49,710 wrap.
time_t NoonOf(Natural day) { return (time_t)(uint32_t)(day * (uint32_t)SECONDSPERDAY + NOON); }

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
Natural InZone(const std::string& zone, Compute compute) {
  if (!Alarm_SwitchZone(zone)) return 0;
  Natural result = compute();
  Alarm_ReturnZone();
  return result;
}

// The day number of the local date of a time in a zone.
Natural LocalDay(const std::string& zone, Natural time) {
  return InZone(zone, [time]() -> Natural {
    time_t moment = time;
    struct tm local;
    if (!localtime_r(&moment, &local)) return 0;
    local.tm_hour = 12;
    return DaysOf(timegm(&local));
  });
}

// A language word as the locale services take it.
const char* Word(const String& language) { return language.Str(); }

// The UTC date of a day number as a text of the language's date format.
String DateText(String language, Natural day, QLocale::FormatType format) {
  struct tm date;
  if (!UtcDate(day, date)) return String();
  QDate qdate(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
  return String(Locale_Qt(Word(language)).toString(qdate, format));
}

// The local date and time of a time in the zone after the first two
// characters, in the language of those two, as the date format and " h:mm".
String TimeText(String languagezone, Natural time, QLocale::FormatType format) {
  std::string text = Alarm_Text(languagezone);
  if (text.size() < 2) return String();
  std::string language = text.substr(0, 2);
  struct tm local;
  bool ok = false;
  InZone(text.substr(2), [&]() -> Natural {
    time_t moment = time;
    ok = localtime_r(&moment, &local) != nullptr;
    return 0;
  });
  if (!ok) return String();
  QLocale locale = Locale_Qt(language.c_str());
  // The fields are the zone's wall-clock time already: formatted as UTC, Qt
  // moves none of them through a daylight-saving gap of its own zone.
  QDateTime when(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                 QTime(local.tm_hour, local.tm_min, local.tm_sec), Qt::UTC);
  return String(locale.toString(when, locale.dateFormat(format) + QStringLiteral(" h:mm")));
}

// A month's name from the process locale of the language; first is MON_1
// or ABMON_1.
String MonthText(String language, Natural month, nl_item first) {
  if (month < 1 || month > 12) return String();
  Locales_Set(Word(language));
  const char* name = nl_langinfo((nl_item)(first + (int)month - 1));
  constexpr size_t MAXCHARACTERS = 80;
  wchar_t wide[MAXCHARACTERS];
  mbstate_t state = {};
  size_t count = mbsrtowcs(wide, &name, MAXCHARACTERS, &state);
  if (count == (size_t)-1 || count == 0) return String();
  return String(QString::fromWCharArray(wide, (qsizetype)count));
}

}  // namespace

Natural Alarm::TimeToYear(Natural day) {
  struct tm date;
  return UtcDate(day, date) ? (uint32_t)(date.tm_year + 1900) : 0;
}

Natural Alarm::TimeToMonth(Natural day) {
  struct tm date;
  return UtcDate(day, date) ? (uint32_t)(date.tm_mon + 1) : 0;
}

Natural Alarm::TimeToWeek(Natural day) {
  struct tm date;
  if (!UtcDate(day, date)) return 0;
  return (uint32_t)((date.tm_yday + 6 - date.tm_wday) / 7 + 1);
}

Natural Alarm::TimeFromMonth(Natural year, Natural month) {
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

Natural Alarm::TimeFromWeek(Natural year, Natural week) {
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

Natural Alarm::StripDay(String zone, Natural time) { return LocalDay(Alarm_Text(zone), time); }

Natural Alarm::StripTime(String zone, Natural time) {
  return InZone(Alarm_Text(zone), [time]() -> Natural {
    time_t moment = time;
    struct tm local;
    if (!localtime_r(&moment, &local)) return 0;
    return (uint32_t)(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  });
}

Natural Alarm::TimeFromDay(String zone, Natural day) {
  return InZone(Alarm_Text(zone), [day]() -> Natural {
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

Natural Alarm::DayFromStr(String language, String text) {
  QDate date = Locale_Qt(Word(language)).toDate(text.Q(), QLocale::ShortFormat);
  if (!date.isValid()) {
    WriteWarning("Value invalid");
    return 0;
  }
  if (date.year() < 1970) {  // a two-digit year: 70 to 99 in the 1900s, 0 to 69 in the 2000s
    int year = (date.year() % 100 + 100) % 100;
    date = QDate(year < 70 ? 2000 + year : 1900 + year, date.month(), date.day());
  }
  qint64 days = QDate(1970, 1, 1).daysTo(date);
  return date.isValid() && days > 0 && days <= (qint64)UINT32_MAX ? (Natural)days : 0;
}

String Alarm::DayStamp(String language, Natural day) { return DateText(language, day, QLocale::LongFormat); }

String Alarm::ShortDayStamp(String language, Natural day) { return DateText(language, day, QLocale::ShortFormat); }

String Alarm::Timestamp(String languagezone, Natural time) {
  return TimeText(languagezone, time, QLocale::LongFormat);
}

String Alarm::ShortTimeStamp(String languagezone, Natural time) {
  return TimeText(languagezone, time, QLocale::ShortFormat);
}

String Alarm::MonthStamp(String language, Natural month) { return MonthText(language, month, MON_1); }

String Alarm::ShortMonthStamp(String language, Natural month) { return MonthText(language, month, ABMON_1); }

Natural Alarm_Today0(const std::string& zone) { return LocalDay(zone, Alarm::EpochNow()); }

std::string Alarm_Text(String text) { return text.IsNull() ? std::string() : std::string(text.Str(), text.Length()); }
