// The date/time edit over a whole program, in several time zones and
// locales: the seconds it sends for picked and typed dates (checked with
// python3's zoneinfo), the daylight-saving gap, the display formats, the
// two-digit years, no value and other values, moments before 1970, the
// dirty protocol with the program's writes and undo, and the popup's
// buttons on Qt's unnamed parts.
#include "render/control_date.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "datefix.h"
#include "render/control.h"
#include "render/control_calendar.h"
#include "render/gui.h"
#include "support/guiapp.h"
#include "support/warnlog.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr unsigned DATEONLY = 0x10;
constexpr unsigned TIMEONLY = 0x20;
constexpr unsigned ACCEPTNULL = 0x40;

class ControlDateTest : public ControlProgramTest {};

// The field of record n with its flags and offset, shown in an active
// window with the focus.
Control_DateTimeEditInstance& Field(DateScene& scene, Natural n, unsigned flags, Natural offset) {
  scene.types[n] = 11;
  scene.flags[n] = flags;
  scene.xoffset[n] = offset;
  auto& edit = static_cast<Control_DateTimeEditInstance&>(scene.Create(n, 300, 40));
  scene.WindowOf(edit).activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&scene.WindowOf(edit)));
  edit.setFocus();
  scene.Settle();
  scene.calls.clear();
  return edit;
}

// A pick in the popup, as its calendar signals it.
void Pick(Control_DateTimeEditInstance& edit, QDate date) {
  QObject* popup = edit.findChild<QObject*>(QStringLiteral("qt_datetimedit_calendar"));
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(popup, "newDateSelected", Q_ARG(QDate, date)));
}

std::string Change(Natural n, long long seconds) {
  return "Control_ChangeValue (" + std::to_string(n) + "," + std::to_string(seconds) + ")";
}

// Per zone and locale: the display format; a date-only pick at the offset
// 12:00 and a date-and-time pick at midnight (in Havana a midnight the
// switch to summer time skips: the first moment after it, 1:00); a day
// number shown as the local date of its 12:00 UTC (in Kiritimati, at
// UTC+14, the next date).
TEST_F(ControlDateTest, PicksSendTheSecondsOfTheLocalMoment) {
  struct Row {
    const char* zone;
    const char* locale;
    const char* format;
    QDate day19787;
  };
  for (Row row : {Row{"Europe/Berlin", "de_DE", "d.M.yy", QDate(2024, 3, 5)},
                  Row{"America/Havana", "en_US", "M/d/yy", QDate(2024, 3, 5)},
                  Row{"Pacific/Kiritimati", "en_GB", "dd/MM/yyyy", QDate(2024, 3, 6)},
                  Row{"UTC", "en_US", "M/d/yy", QDate(2024, 3, 5)}}) {
    SCOPED_TRACE(row.zone);
    const std::vector<long long> expected = DateFix_Seconds(
        {{row.zone, 2024, 3, 5, 12, 0}, {row.zone, 2024, 3, 10, 0, 0}, {row.zone, 2024, 3, 10, 1, 0}});
    ModelProgram_Run([&](ModelProgram& p) {
      DateFix_Zone(row.zone, row.locale);
      DateScene scene(p);
      p.Start();
      Control_DateTimeEditInstance& dateonly = Field(scene, 1, DATEONLY, 43200);
      EXPECT_EQ(dateonly.displayFormat(), row.format);
      Pick(dateonly, QDate(2024, 3, 5));
      scene.Settle();
      const std::vector<std::string> first = scene.Calls();
      Control_DateTimeEditInstance& both = Field(scene, 2, 0, 0);
      EXPECT_EQ(both.displayFormat(), QString(row.format) + " h:mm");
      Pick(both, QDate(2024, 3, 10));
      EXPECT_EQ(both.date(), QDate(2024, 3, 10));
      EXPECT_EQ(both.time(), std::string(row.zone) == "America/Havana" ? QTime(1, 0) : QTime(0, 0));
      scene.Settle();
      EXPECT_THAT(first, ElementsAre(Change(1, expected[0])));
      EXPECT_THAT(scene.Calls(), ElementsAre(Change(2, expected[1])));
      scene.calls.clear();
      if (std::string(row.zone) == "America/Havana") {
        EXPECT_EQ(expected[1], expected[2]);
      }

      // The program's moment and day values.
      scene.values[1] = {3, Natural(expected[0]), ""};
      scene.values[2] = {5, 19787, ""};
      scene.TouchAll(1);
      scene.TouchAll(2);
      scene.Settle();
      EXPECT_EQ(dateonly.dateTime().toSecsSinceEpoch(), expected[0]);
      EXPECT_EQ(both.date(), row.day19787);
      EXPECT_THAT(scene.Calls(), IsEmpty());
    });
  }
}

// A local time a daylight-saving gap skips is the gap's end (in Berlin
// 2:30 on 2024-03-31 is 3:00, in Havana 0:30 on 2024-03-10 is 1:00);
// others are as written.
TEST_F(ControlDateTest, ATimeInAGapIsTheGapsEnd) {
  struct Row {
    const char* zone;
    QDate date;
    QTime time;
    QTime after;
  };
  for (const Row& row : {Row{"Europe/Berlin", QDate(2024, 3, 31), QTime(2, 30), QTime(3, 0)},
                         Row{"Europe/Berlin", QDate(2024, 3, 31), QTime(1, 59, 59), QTime(1, 59, 59)},
                         Row{"America/Havana", QDate(2024, 3, 10), QTime(0, 30), QTime(1, 0)},
                         Row{"America/Havana", QDate(2024, 3, 10), QTime(0, 0), QTime(1, 0)}}) {
    SCOPED_TRACE(std::string(row.zone) + " " + row.time.toString().toStdString());
    const long long expected = DateFix_Seconds({{row.zone, row.date.year(), row.date.month(), row.date.day(),
                                                 row.after.hour(), row.after.minute()}})[0] +
                               row.after.second();
    ModelProgram_Run([&](ModelProgram&) {
      DateFix_Zone(row.zone, "en_US");
      const QDateTime moment = Control_LocalMoment(row.date, row.time);
      EXPECT_EQ(moment.toSecsSinceEpoch(), expected);
      EXPECT_EQ(moment.time(), row.after);
    });
  }
}

// Typed text committed with Enter, in Berlin with de_DE: what each field
// reads and sends (two-digit years to 1971 are moved a century on, 1972
// stays; a date alone in a date-and-time field takes the offset's time of
// day; an emptied field with flag 0x40 clears). A field without value
// shows one space until the first typed character.
TEST_F(ControlDateTest, TypedTextIsReadWhenCommitted) {
  const std::vector<long long> s = DateFix_Seconds({{"Europe/Berlin", 2024, 3, 5, 0, 0},
                                                    {"Europe/Berlin", 1972, 3, 5, 0, 0},
                                                    {"Europe/Berlin", 2024, 3, 5, 12, 0},
                                                    {"Europe/Berlin", 2036, 12, 31, 0, 0}});
  ModelProgram_Run([&](ModelProgram& p) {
    DateFix_Zone("Europe/Berlin", "de_DE");
    DateScene scene(p);
    p.Start();
    struct Row {
      unsigned flags;
      Natural offset;
      bool hasvalue;
      const char* typed;
      const char* shown;
      std::string sent;
    };
    Natural n = 0;
    for (const Row& row : {
             Row{DATEONLY, 0, false, "5.3.24", "5.3.24", Change(1, s[0])},
             Row{DATEONLY, 0, false, "5.3.72", "5.3.72", Change(2, s[1])},
             Row{DATEONLY, 0, false, "31.12.36", "31.12.36", Change(3, s[3])},
             Row{0, 43200, false, "5.3.24", "5.3.24 12:00", Change(4, s[2])},
             Row{DATEONLY | ACCEPTNULL, 0, true, "", "", "Control_ClearValue 5"},
         }) {
      n++;
      SCOPED_TRACE(row.typed);
      if (row.hasvalue) scene.values[n] = {5, 19787, ""};
      Control_DateTimeEditInstance& edit = Field(scene, n, row.flags, row.offset);
      EXPECT_EQ(edit.text(), row.hasvalue ? "5.3.24" : " ");
      if (row.hasvalue) {
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
      }
      QTest::keyClicks(&edit, row.typed);
      EXPECT_TRUE(edit.IsDirty() || !*row.typed);
      QTest::keyClick(&edit, Qt::Key_Return);
      EXPECT_FALSE(edit.IsDirty());
      EXPECT_EQ(edit.text(), row.shown);
      scene.Settle();
      EXPECT_THAT(scene.Calls(), ElementsAre(row.sent));
    }
  });
}

// A time-only field reads "24:00" as the last second of the day and shows
// it back so, and a bare hour as that hour; no popup, no buttons.
TEST_F(ControlDateTest, ATimeOfDayReadsHoursAndTheDaysEnd) {
  ModelProgram_Run([](ModelProgram& p) {
    DateFix_Zone("UTC", "en_US");
    DateScene scene(p);
    p.Start();
    Control_DateTimeEditInstance& edit = Field(scene, 1, TIMEONLY, 0);
    EXPECT_EQ(edit.displayFormat(), "h:mm");
    EXPECT_EQ(edit.calendar, nullptr);
    EXPECT_EQ(edit.deletebutton, nullptr);
    EXPECT_FALSE(edit.calendarPopup());
    const QDateTime none = edit.minimumDateTime();
    struct Row {
      const char* text;
      QDateTime value;
      const char* shown;
    };
    for (const Row& row :
         {Row{"24:00", none.addSecs(86399), "24:00"}, Row{"7", none.addSecs(7 * 3600), "7:00"},
          Row{"0", none, "0:00"}, Row{"13:45", none.addSecs(13 * 3600 + 45 * 60), "13:45"}}) {
      SCOPED_TRACE(row.text);
      QString text = row.text;
      int pos = 0;
      EXPECT_EQ(edit.validate(text, pos), QValidator::Acceptable);
      EXPECT_EQ(edit.dateTimeFromText(row.text), row.value);
      EXPECT_EQ(edit.textFromDateTime(row.value), row.shown);
    }
    // Not an hour: never refused, repaired when committed.
    QString late = "25";
    int pos = 0;
    EXPECT_EQ(edit.validate(late, pos), QValidator::Intermediate);
  });
}

// A value that is no date shows as its text over the earliest date-time;
// a step from it starts there. Moments before 1970 (that step, a pick in
// 1950) are not sent: a warning, and the program's value shows again.
TEST_F(ControlDateTest, MomentsBefore1970AreNotSent) {
  ModelProgram_Run([](ModelProgram& p) {
    DateFix_Zone("Europe/Berlin", "de_DE");
    DateScene scene(p);
    scene.values[1] = {1, 0, "unknown"};
    p.Start();
    Control_DateTimeEditInstance& edit = Field(scene, 1, DATEONLY, 0);
    EXPECT_EQ(edit.text(), "unknown");
    EXPECT_EQ(edit.dateTime(), edit.minimumDateTime());
    unlink("warnings.log");
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.date().year(), 1900);
    EXPECT_NE(edit.dateTime(), edit.minimumDateTime());
    Pick(edit, QDate(1950, 1, 1));
    EXPECT_EQ(edit.date(), QDate(1950, 1, 1));
    scene.Settle();
    EXPECT_THAT(scene.Calls(), IsEmpty());
    EXPECT_EQ(edit.text(), "unknown");
    const std::vector<std::string> warnings = LoggedWarnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_THAT(warnings[1], testing::StartsWith("Date before 1970 not sent: 1950-01-01T00:00:00"));
    // 1970 itself goes.
    Pick(edit, QDate(1970, 1, 2));
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre(Change(1, 86400 - 3600)));
  });
}

// Typing makes the field dirty and keeps the program's writes out; undo
// (a key the program posts) and leaving the field end it, and the
// program's value shows again. A program write of a new value ends clean.
TEST_F(ControlDateTest, TypedTextWaitsUntilCommittedOrUndone) {
  ModelProgram_Run([](ModelProgram& p) {
    DateFix_Zone("UTC", "de_DE");
    DateScene scene(p);
    scene.values[1] = {5, 19787, ""};
    p.Start();
    Control_DateTimeEditInstance& edit = Field(scene, 1, DATEONLY, 0);
    EXPECT_EQ(edit.text(), "5.3.24");
    EXPECT_FALSE(edit.IsDirty());
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClicks(&edit, "1");
    const QString typed = edit.text();
    EXPECT_NE(typed, "5.3.24");
    EXPECT_TRUE(edit.IsDirty());
    scene.values[1] = {5, 19788, ""};
    scene.TouchAll(1);
    scene.Settle();
    EXPECT_EQ(edit.text(), typed);
    EXPECT_TRUE(Control::IsDirty(scene.Record(1)));
    {
      AutoUnlocker<String> frame;
      edit.Process(Key(Key::UNDO, false, false, false), true);
    }
    scene.Settle();
    EXPECT_FALSE(edit.IsDirty());
    EXPECT_EQ(edit.text(), "6.3.24");

    // Leaving an emptied field (no value is not allowed) sends nothing and shows the value again.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), "");
    EXPECT_TRUE(edit.IsDirty());
    edit.clearFocus();
    scene.Settle();
    EXPECT_FALSE(edit.IsDirty());
    EXPECT_EQ(edit.text(), "6.3.24");
    EXPECT_THAT(scene.Calls(), IsEmpty());

    scene.values[1] = {3, 19790 * 86400 + 3600, ""};
    scene.TouchAll(1);
    scene.Settle();
    EXPECT_EQ(edit.text(), "8.3.24");
    EXPECT_FALSE(edit.IsDirty());
    EXPECT_THAT(scene.Calls(), IsEmpty());
  });
}

// The wheel changes nothing; the popup's buttons show and enable by their
// columns and send their keys for the program; the clear button closes the
// popup first. A field not enabled is read-only.
TEST_F(ControlDateTest, ThePopupsButtonsSendKeys) {
  ModelProgram_Run([](ModelProgram& p) {
    DateFix_Zone("UTC", "de_DE");
    DateScene scene(p);
    scene.values[1] = {5, 19787, ""};
    p.Start();
    Control_DateTimeEditInstance& edit = Field(scene, 1, DATEONLY, 0);
    QWheelEvent wheel(QPointF(5, 5), edit.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&edit, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(edit.text(), "5.3.24");
    ASSERT_NE(edit.deletebutton, nullptr);
    struct Row {
      bool clear, plus, minus;
    };
    for (Row row : {Row{false, false, false}, Row{true, true, false}, Row{false, false, true}}) {
      row.clear ? (void)scene.clearable.insert(1) : (void)scene.clearable.erase(1);
      row.plus ? (void)scene.plus.insert(1) : (void)scene.plus.erase(1);
      row.minus ? (void)scene.minus.insert(1) : (void)scene.minus.erase(1);
      scene.TouchAll(1);
      scene.Settle();
      EXPECT_EQ(edit.deletebutton->isVisibleTo(edit.calendar), row.clear);
      EXPECT_EQ(edit.plusbutton->isVisibleTo(edit.calendar), row.plus || row.minus);
      EXPECT_EQ(edit.minusbutton->isVisibleTo(edit.calendar), row.plus || row.minus);
      EXPECT_EQ(edit.plusbutton->isEnabled(), row.plus);
      EXPECT_EQ(edit.minusbutton->isEnabled(), row.minus);
    }
    scene.calls.clear();
    edit.plusbutton->setEnabled(true);
    edit.plusbutton->click();
    edit.minusbutton->click();
    // The arrow at the right opens the popup.
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit.width() - 6, edit.height() / 2));
    ASSERT_TRUE(edit.calendar->window()->isVisible());
    edit.deletebutton->click();
    EXPECT_FALSE(edit.calendar->window()->isVisible());
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (1,\"%2B\")", "Control_Consume (1,-)",
                                           "Control_Consume (1,Delete)"));
    // Not enabled: read-only, yet enabled for Qt (its text can be copied).
    scene.disabled.insert(1);
    scene.TouchAll(1);
    scene.Settle();
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_TRUE(edit.isEnabled());
  });
}

// The unnamed parts of Qt's widgets the field and the calendar reach, as
// this Qt has them: found, without a warning.
TEST_F(ControlDateTest, QtsUnnamedPartsAreFound) {
  ModelProgram_Run([](ModelProgram&) {
    EXPECT_THAT(qVersion(), testing::StartsWith("6.4."));
    unlink("warnings.log");
    QDateTimeEdit edit;
    auto* calendar = new QCalendarWidget();
    edit.setCalendarPopup(true);
    edit.setCalendarWidget(calendar);
    const Control_CalendarParts parts = Control_FindCalendarParts(&edit, *calendar);
    EXPECT_NE(parts.popup, nullptr);
    EXPECT_NE(parts.view, nullptr);
    ASSERT_NE(parts.navigation, nullptr);
    EXPECT_EQ(parts.navigation->parentWidget()->objectName(), "qt_calendar_navigationbar");
    EXPECT_THAT(LoggedWarnings(), IsEmpty());
    // A plain calendar widget has no popup to find, nor a bar when a layout
    // is missing: each lack is a warning.
    QCalendarWidget bare;
    delete bare.layout();
    const Control_CalendarParts none = Control_FindCalendarParts(&edit, bare);
    EXPECT_EQ(none.navigation, nullptr);
    EXPECT_EQ(LoggedWarnings().size(), 1u);
  });
}

}  // namespace
