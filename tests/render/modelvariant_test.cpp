// Display values: "Variant" records as Qt values, their text forms, the
// day and moment naturals in every time zone from UTC-12 to UTC+11 (the
// expected dates and times computed with Python's datetime), and colours.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <QBrush>
#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QPixmap>
#include <string>
#include <vector>

#include "render/model.h"
#include "support/modelprog.h"
#include "type/numbers.h"
#include "type/strings_.h"

namespace {

// Fixture for the display-value tests; each test installs its fakes before p.Start() and parses
// variants after it.
class ModelVariantTest : public ModelProgramTest {};

// One "Variant" record: its type (0: none) and payloads (absent when 0,
// null or false).
struct Payload {
  Natural type;
  // Zero means no value: the natural column then returns an empty Recno_Ref, so a stored 0 cannot
  // be written this way, and day 0 is tested through absence instead.
  Natural natural = 0;
  // nullptr leaves the string column without a value; variant 15 checks what that parses to.
  const char* text = nullptr;
  // Only true is stored, and false reads as no value, so variant 17 covers both.
  bool truth = false;
  // Stored as Number(number, true); zero again means no value.
  int64_t number = 0;
};

// The payloads of the variants 1, 2, ...; ParseVariant of variant n.
class Variants {
 public:
  // Each of the five reserved columns is faked with a lambda that finds the record's Payload and
  // returns one field, or an empty Recno_Ref. The lambdas reach this object through at, so a
  // Variants must stay alive for as long as the program may read those columns. The tests keep it
  // on their stack across p.Start() and every Parse for that reason.
  Variants(ModelProgram& p, std::vector<Payload> list) : p(p), list(std::move(list)) {
    // Maps a record to its Payload by the record's natural: 3 gives list[2]. 0, or anything past
    // the list's size, gives nullptr, and every column then answers with no value.
    auto at = [this](const Recno_Ref& r) -> const Payload* {
      Natural n = r->GetNatural();
      // this->list names the member; the constructor's parameter of the same name has already been
      // moved from.
      return n >= 1 && n <= this->list.size() ? &this->list[n - 1] : nullptr;
    };
    // Type 0 produces no value here; variant 13 uses this for a record without a type.
    ReservedColumn& type = p.Fake(Model_typecolumn);
    type.value = [&type, at](const Recno_Ref& r) {
      const Payload* v = at(r);
      return v && v->type ? type.values->CreateNatural(v->type) : Recno_Ref();
    };
    ReservedColumn& natural = p.Fake(Model_naturalcolumn);
    natural.value = [&natural, at](const Recno_Ref& r) {
      const Payload* v = at(r);
      return v && v->natural ? natural.values->CreateNatural(v->natural) : Recno_Ref();
    };
    ReservedColumn& text = p.Fake(Model_stringcolumn);
    text.value = [&text, at](const Recno_Ref& r) {
      const Payload* v = at(r);
      return v && v->text ? text.values->CreateString(String(v->text)) : Recno_Ref();
    };
    ReservedColumn& truth = p.Fake(Model_boolcolumn);
    truth.value = [&truth, at](const Recno_Ref& r) {
      const Payload* v = at(r);
      return v && v->truth ? truth.values->CreateBool(true) : Recno_Ref();
    };
    ReservedColumn& number = p.Fake(Model_numbercolumn);
    number.value = [&number, at](const Recno_Ref& r) {
      const Payload* v = at(r);
      return v && v->number ? number.values->CreateNumber(Number(v->number, true)) : Recno_Ref();
    };
  }

  // Fetches variant n from the program and converts it with Model::ParseVariant. With text, the
  // tests expect display strings such as "24:00". With nounicode, a string payload comes back as a
  // QByteArray of its UTF-8 bytes.
  QVariant Parse(Natural n, bool text = false, bool nounicode = false) {
    return Model::ParseVariant(p.Variant(n), text, nounicode);
  }

  // Held by reference, so the ModelProgram must outlive this object.
  ModelProgram& p;
  std::vector<Payload> list;
};

TEST_F(ModelVariantTest, EveryTypeGivesItsQtValue) {
  ModelProgram_Run([](ModelProgram& p) {
    // The German locale and UTC0 fix every date and time conversion below, so the expected values
    // do not depend on the machine's settings.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setenv("TZ", "UTC0", 1);
    tzset();
    // The n-th entry is variant n, as numbered in the comments; Parse(n) reads that variant.
    Variants v(p, {
                      {1, 0, "Grüße"},                   // 1
                      {2, 4000000000u},                  // 2
                      {4, 0, "SS12B"},                   // 3
                      {6, 86400},                        // 4
                      {6, 3600},                         // 5
                      {6, 90000},                        // 6: past a day
                      {7, 4294967295u},                  // 7
                      {8, 0, nullptr, true},             // 8
                      {9, 0, nullptr, true},             // 9
                      {9},                               // 10
                      {10, 0xFF8000},                    // 11
                      {12, 0, nullptr, false, 1500000},  // 12
                      {0, 86400},                        // 13: no type
                      {13, 86400},                       // 14: unknown type
                      {1},                               // 15: no text
                      {12},                              // 16: no number
                      {8},                               // 17: no bool
                  });
    p.Start();
    // A null record parses to an invalid QVariant rather than to an empty value of some type.
    EXPECT_FALSE(Model::ParseVariant(Recno_Ref(), false, false).isValid());
    EXPECT_EQ(v.Parse(1).toString(), QString::fromUtf8("Grüße"));
    // The literal is split after \x9f because a hex escape would otherwise swallow the following e
    // as one more hex digit.
    EXPECT_EQ(v.Parse(1, false, true), QVariant(QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                           "e")));
    // 4000000000 is beyond a signed 32-bit int, and it must come back as an unsigned value.
    EXPECT_EQ(v.Parse(2), QVariant(4000000000u));
    QFont font = v.Parse(3).value<QFont>();
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.pointSize(), 12);
    // Type 6 with 86400, a full day: the QTime value stops at 23:59:59, while the text form below
    // shows 24:00.
    EXPECT_EQ(v.Parse(4), QVariant(QTime(23, 59, 59)));
    EXPECT_EQ(v.Parse(4, true), QVariant(QString("24:00")));
    // 3600 seconds read as 1:00, with no leading zero on the hour.
    EXPECT_EQ(v.Parse(5, true), QVariant(QString("1:00")));
    // 90000 is 86400 + 3600, so a value past a day wraps to 01:00.
    EXPECT_EQ(v.Parse(6), QVariant(QTime(1, 0)));
    // 4294967295 has all 32 bits set, so as a signed int it reads -1.
    EXPECT_EQ(v.Parse(7), QVariant(-1));
    EXPECT_EQ(v.Parse(8), QVariant(true));
    // Type 9 maps true to 2 and its absence to 0, the values of Qt::Checked and Qt::Unchecked.
    EXPECT_EQ(v.Parse(9), QVariant(2));
    EXPECT_EQ(v.Parse(10), QVariant(0));
    // 0xFF8000 splits into red 0xFF, green 0x80 and blue 0x00, that is (255, 128, 0), given as a
    // solid brush.
    QBrush brush = v.Parse(11).value<QBrush>();
    EXPECT_EQ(brush.style(), Qt::SolidPattern);
    EXPECT_EQ(brush.color(), QColor(255, 128, 0));
    EXPECT_EQ(v.Parse(12), QVariant(qlonglong(1500000)));
    // A record without a type and one of unknown type 13 both come out as a date. Under UTC0,
    // 86400 gives 1970-01-02, one day's worth of seconds after the epoch.
    EXPECT_EQ(v.Parse(13), QVariant(QDate(1970, 1, 2)));
    EXPECT_EQ(v.Parse(14), QVariant(QDate(1970, 1, 2)));
    // Typed records without a payload give the type's empty value, not an invalid QVariant.
    EXPECT_EQ(v.Parse(15), QVariant(QString()));
    EXPECT_EQ(v.Parse(16), QVariant(qlonglong(0)));
    EXPECT_EQ(v.Parse(17), QVariant(false));
    // The top byte of 0xFF123456 does not make the colour transparent: alpha stays 255.
    EXPECT_EQ(Model::ParseColor(0), QColor(0, 0, 0));
    EXPECT_EQ(Model::ParseColor(0x123456), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(Model::ParseColor(0xFF123456).alpha(), 255);
  });
}

// Per zone offset in hours: the local dates of days 0, 19000, 49709 and
// 49710 (its noon beyond 32 bits wraps to 1970), and the local times of the
// moments 0, 86399, 1700000000 and 4294967295. From Python's datetime.
struct Zone {
  // Offset from UTC in whole hours, with east positive.
  int hours;
  const char* days[4];
  const char* moments[4];
};
// Day 49710's noon is 49710 × 86400 + 43200 = 4294987200 seconds. That wraps past 2^32 to 19904
// seconds, 05:31 UTC on 1970-01-01. Zones −6 and west therefore expect 1969-12-31, and zones −5
// and east expect 1970-01-01.
const Zone ZONES[] = {
    {-12,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1969-12-31"},
     {"1969-12-31 12:00", "1970-01-01 11:59", "2023-11-14 10:13", "2106-02-06 18:28"}},
    {-11,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1969-12-31"},
     {"1969-12-31 13:00", "1970-01-01 12:59", "2023-11-14 11:13", "2106-02-06 19:28"}},
    {-10,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1969-12-31"},
     {"1969-12-31 14:00", "1970-01-01 13:59", "2023-11-14 12:13", "2106-02-06 20:28"}},
    {-9,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1969-12-31"},
     {"1969-12-31 15:00", "1970-01-01 14:59", "2023-11-14 13:13", "2106-02-06 21:28"}},
    {-8,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1969-12-31"},
     {"1969-12-31 16:00", "1970-01-01 15:59", "2023-11-14 14:13", "2106-02-06 22:28"}},
    {-7,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1969-12-31"},
     {"1969-12-31 17:00", "1970-01-01 16:59", "2023-11-14 15:13", "2106-02-06 23:28"}},
    {-6,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1969-12-31"},
     {"1969-12-31 18:00", "1970-01-01 17:59", "2023-11-14 16:13", "2106-02-07 00:28"}},
    {-5,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1969-12-31 19:00", "1970-01-01 18:59", "2023-11-14 17:13", "2106-02-07 01:28"}},
    {-4,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1969-12-31 20:00", "1970-01-01 19:59", "2023-11-14 18:13", "2106-02-07 02:28"}},
    {-3,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1969-12-31 21:00", "1970-01-01 20:59", "2023-11-14 19:13", "2106-02-07 03:28"}},
    {-2,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1969-12-31 22:00", "1970-01-01 21:59", "2023-11-14 20:13", "2106-02-07 04:28"}},
    {-1,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1969-12-31 23:00", "1970-01-01 22:59", "2023-11-14 21:13", "2106-02-07 05:28"}},
    {0,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 00:00", "1970-01-01 23:59", "2023-11-14 22:13", "2106-02-07 06:28"}},
    {1,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 01:00", "1970-01-02 00:59", "2023-11-14 23:13", "2106-02-07 07:28"}},
    {2,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 02:00", "1970-01-02 01:59", "2023-11-15 00:13", "2106-02-07 08:28"}},
    {3,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 03:00", "1970-01-02 02:59", "2023-11-15 01:13", "2106-02-07 09:28"}},
    {4,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 04:00", "1970-01-02 03:59", "2023-11-15 02:13", "2106-02-07 10:28"}},
    {5,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 05:00", "1970-01-02 04:59", "2023-11-15 03:13", "2106-02-07 11:28"}},
    {6,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 06:00", "1970-01-02 05:59", "2023-11-15 04:13", "2106-02-07 12:28"}},
    {7,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 07:00", "1970-01-02 06:59", "2023-11-15 05:13", "2106-02-07 13:28"}},
    {8,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 08:00", "1970-01-02 07:59", "2023-11-15 06:13", "2106-02-07 14:28"}},
    {9,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 09:00", "1970-01-02 08:59", "2023-11-15 07:13", "2106-02-07 15:28"}},
    {10,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 10:00", "1970-01-02 09:59", "2023-11-15 08:13", "2106-02-07 16:28"}},
    {11,
     {"1970-01-01", "2022-01-08", "2106-02-06", "1970-01-01"},
     {"1970-01-01 11:00", "1970-01-02 10:59", "2023-11-15 09:13", "2106-02-07 17:28"}},
};

TEST_F(ModelVariantTest, DaysAndMomentsInEveryZone) {
  ModelProgram_Run([](ModelProgram& p) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 49709 is the last day whose noon, 4294900800 seconds, still fits in 32 bits; 49710 is the
    // first day whose noon does not.
    const Natural days[] = {0, 19000, 49709, 49710};
    const Natural moments[] = {0, 86399, 1700000000u, 4294967295u};
    std::vector<Payload> list;
    // Variants 1 to 4 are the days (type 5), 5 to 8 are the moments (type 3), and 9 is a day with
    // no natural.
    for (Natural d : days) list.push_back({5, d});
    for (Natural m : moments) list.push_back({3, m});
    list.push_back({5});  // day 0 by absence
    Variants v(p, list);
    p.Start();
    for (const Zone& zone : ZONES) {
      // POSIX counts west of Greenwich positive.
      std::string tz = "VYL" + std::to_string(-zone.hours);
      setenv("TZ", tz.c_str(), 1);
      // tzset makes the C library reread TZ before the next conversion.
      tzset();
      for (int i = 0; i < 4; i++) {
        QDate date = QDate::fromString(zone.days[i], Qt::ISODate);
        EXPECT_EQ(v.Parse(Natural(i + 1)), QVariant(date)) << zone.hours << " day " << days[i];
        // The text form is compared with Qt's own short rendering of the expected date, so the
        // test never spells out the German format.
        EXPECT_EQ(v.Parse(Natural(i + 1), true), QVariant(QLocale().toString(date, QLocale::ShortFormat)))
            << zone.hours;
        QDateTime moment = v.Parse(Natural(i + 5)).toDateTime();
        EXPECT_EQ(moment.toString("yyyy-MM-dd HH:mm").toStdString(), zone.moments[i])
            << zone.hours << " moment " << moments[i];
        // The expected moment is parsed back to build its text form: the short date, a space, then
        // the time as h:mm.
        QDateTime expected = QDateTime::fromString(zone.moments[i], "yyyy-MM-dd HH:mm");
        EXPECT_EQ(v.Parse(Natural(i + 5), true).toString(),
                  QLocale().toString(expected.date(), QLocale::ShortFormat) + ' ' + expected.toString("h:mm"))
            << zone.hours;
      }
      // Day 0 given by absence is 1970-01-01 in every zone, the same as an explicit 0.
      EXPECT_EQ(v.Parse(9), QVariant(QDate(1970, 1, 1))) << zone.hours;
    }
  });
}

}  // namespace
