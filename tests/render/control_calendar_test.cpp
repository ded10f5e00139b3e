// The calendar over a whole program: the range it highlights and the page
// it moves to, the muted calendar's colours by day number (in several time
// zones, checked with python3's zoneinfo) and its pixels, the seconds of a
// picked day, a day's colour changed within the range, a pick waiting for
// its answer, and the flags.
#include "render/control_calendar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QTableView>
#include <QTextCharFormat>
#include <QTest>
#include <tuple>

#include "datefix.h"
#include "render/control.h"
#include "render/gui.h"
#include "support/guiapp.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr unsigned MUTED = 0x40000;

class ControlCalendarTest : public ControlProgramTest {};

Natural DayNumber(QDate date) { return Natural(QDate(1970, 1, 1).daysTo(date)); }

Control_CalendarWidgetInstance& Calendar(DateScene& scene, Natural n, unsigned flags) {
  scene.types[n] = 12;
  scene.flags[n] = flags;
  auto& calendar = static_cast<Control_CalendarWidgetInstance&>(scene.Create(n, 400, 300));
  scene.Settle();
  scene.calls.clear();
  return calendar;
}

void Range(DateScene& scene, Natural n, QDate from, QDate to) {
  scene.xminsize[n] = from.isValid() ? DayNumber(from) : 0;
  scene.yminsize[n] = to.isValid() ? DayNumber(to) : 0;
  scene.TouchAll(n);
  scene.Settle();
}

// Today is dark green and heavy; the range is highlighted in the palette's
// colours; with no day selected the page moves to a range that lies after
// or before it, and stays on one it shows.
TEST_F(ControlCalendarTest, TheRangeIsHighlightedAndShown) {
  ModelProgram_Run([](ModelProgram& p) {
    DateFix_Zone("UTC", "en_US");
    DateScene scene(p);
    p.Start();
    Control_CalendarWidgetInstance& calendar = Calendar(scene, 1, 0);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(calendar.selectedDate(), calendar.minimumDate());
    EXPECT_EQ(calendar.monthShown(), today.month());
    const QTextCharFormat mark = calendar.dateTextFormat(today);
    EXPECT_EQ(mark.foreground().color(), QColor(Qt::darkGreen));
    EXPECT_EQ(mark.fontWeight(), 900);

    const QDate later = today.addMonths(3);
    const QDate from(later.year(), later.month(), 10);
    Range(scene, 1, from, from.addDays(2));
    EXPECT_EQ(calendar.monthShown(), from.month());
    EXPECT_EQ(calendar.yearShown(), from.year());
    const QPalette& palette = calendar.focusProxy()->palette();
    for (int d = -1; d <= 3; d++) {
      const QTextCharFormat format = calendar.dateTextFormat(from.addDays(d));
      const bool inside = d >= 0 && d <= 2;
      EXPECT_EQ(format.background().color() == palette.color(QPalette::Active, QPalette::Highlight), inside)
          << d;
    }
    // A range before the page: its last month.
    const QDate earlier = today.addMonths(-14);
    Range(scene, 1, earlier.addMonths(-1), QDate(earlier.year(), earlier.month(), 1));
    EXPECT_EQ(calendar.monthShown(), earlier.month());
    // The page shows part of the range: it stays.
    Range(scene, 1, earlier.addMonths(-1), earlier.addMonths(1));
    EXPECT_EQ(calendar.monthShown(), earlier.month());
    // The old highlight is gone with the new range.
    EXPECT_FALSE(calendar.dateTextFormat(from).hasProperty(QTextFormat::BackgroundBrush));
    // A range of far-off day numbers is highlighted where the calendar
    // reaches, at once.
    Range(scene, 1, QDate(2036, 12, 30), QDate(9999, 12, 31));
    EXPECT_EQ(calendar.yearShown(), 2036);
    EXPECT_TRUE(calendar.dateTextFormat(QDate(2036, 12, 31)).hasProperty(QTextFormat::BackgroundBrush));
    // Without a range the page stays too.
    Range(scene, 1, QDate(), QDate());
    EXPECT_EQ(calendar.yearShown(), 2036);
    EXPECT_THAT(scene.Calls(), IsEmpty());
  });
}

// A muted calendar asks a colour for each day of the page by the day
// number of its 12:00 local (in Kiritimati, at UTC+14, the day before the
// UTC date), highlights no range, and a picked day goes out as its first
// local moment (in Havana, 2024-03-10 begins at 1:00).
TEST_F(ControlCalendarTest, MutedColoursAndPicksFollowTheLocalDay) {
  for (const char* zone : {"Europe/Berlin", "America/Havana", "Pacific/Kiritimati", "UTC"}) {
    SCOPED_TRACE(zone);
    const std::vector<long long> s =
        DateFix_Seconds({{zone, 2024, 3, 5, 12, 0}, {zone, 2024, 3, 10, 0, 0}, {zone, 2024, 3, 20, 0, 0}});
    ModelProgram_Run([&](ModelProgram& p) {
      DateFix_Zone(zone, "en_US");
      DateScene scene(p);
      const Natural noon = Natural(s[0] / 86400);
      if (std::string(zone) == "Pacific/Kiritimati") {
        EXPECT_EQ(noon, DayNumber(QDate(2024, 3, 4)));
      }
      scene.sizehints[{1, noon}] = 0xFF0000;
      p.Start();
      Control_CalendarWidgetInstance& calendar = Calendar(scene, 1, MUTED);
      // The range's days (as the program counts them) show March 2024.
      scene.xminsize[1] = DayNumber(QDate(2024, 3, 4));
      scene.yminsize[1] = DayNumber(QDate(2024, 3, 6));
      scene.TouchAll(1);
      scene.Settle();
      ASSERT_EQ(calendar.monthShown(), 3);
      ASSERT_EQ(calendar.yearShown(), 2024);
      EXPECT_EQ(calendar.dateTextFormat(QDate(2024, 3, 5)).background().color(), QColor(Qt::red));
      int coloured = 0;
      const QMap<QDate, QTextCharFormat> formats = calendar.dateTextFormat();
      for (auto at = formats.begin(); at != formats.end(); ++at)
        if (at.value().hasProperty(QTextFormat::BackgroundBrush)) coloured++;
      EXPECT_EQ(coloured, 1);

      calendar.setSelectedDate(QDate(2024, 3, 10));
      calendar.setSelectedDate(QDate(2024, 3, 20));
      scene.Settle();
      EXPECT_THAT(scene.Calls(), ElementsAre("Control_ChangeValue (1," + std::to_string(s[1]) + ")",
                                             "Control_ChangeValue (1," + std::to_string(s[2]) + ")"));
      // Answered: no day is selected again.
      EXPECT_EQ(calendar.selectedDate(), calendar.minimumDate());
    });
  }
}

// The muted calendar's pixels below its navigation bar: the coloured day's
// red, the other months' days in white (grey on a plain calendar), and no
// highlight of the range, which a plain calendar shows.
TEST_F(ControlCalendarTest, AMutedCalendarsPixels) {
  ModelProgram_Run([](ModelProgram& p) {
    DateFix_Zone("UTC", "en_US");
    DateScene scene(p);
    for (Natural n : {1, 2}) scene.sizehints[{n, DayNumber(QDate(2024, 3, 5))}] = 0xFF0000;
    p.Start();
    Control_CalendarWidgetInstance& muted = Calendar(scene, 1, MUTED);
    Control_CalendarWidgetInstance& plain = Calendar(scene, 2, 0);
    for (Natural n : {1, 2}) {
      scene.xminsize[n] = DayNumber(QDate(2024, 3, 3));
      scene.yminsize[n] = DayNumber(QDate(2024, 3, 12));
      scene.TouchAll(n);
    }
    scene.Settle();
    ASSERT_EQ(muted.monthShown(), 3);
    ASSERT_EQ(plain.monthShown(), 3);
    const QImage shot = muted.grab().toImage();
    const QImage other = plain.grab().toImage();
    ASSERT_TRUE(shot.save("muted.png"));
    ASSERT_TRUE(other.save("plain.png"));
    const int bar = Control_FindCalendarParts(nullptr, plain).navigation->parentWidget()->height();
    const QPalette& palette = plain.focusProxy()->palette();
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor grey = palette.color(QPalette::Disabled, QPalette::Text);
    auto count = [bar](const QImage& image, QColor colour) {
      int n = 0;
      for (int y = bar; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
          if (image.pixelColor(x, y) == colour) n++;
      return n;
    };
    // A day's cell of red; weekend numbers are red text on both.
    EXPECT_GT(count(shot, Qt::red), count(other, Qt::red) + 300);
    EXPECT_EQ(count(shot, highlight), 0);
    EXPECT_GT(count(other, highlight), 2000);
    // (A few grey pixels are edges of dark glyphs.)
    EXPECT_GT(count(other, grey), 5 * count(shot, grey) + 20);
  });
}

// A day's colour changed by the program within the same range shows at the
// next update, which the change itself brings through the calendar's read
// dependencies: the day's cell is red, then blue, then back to the base
// colour, each seen in a grab.
TEST_F(ControlCalendarTest, AChangedDayColourShowsAtOnce) {
  ModelProgram_Run([](ModelProgram& p) {
    DateFix_Zone("UTC", "en_US");
    DateScene scene(p);
    const QDate day(2024, 3, 5);
    const std::string key = "(1," + std::to_string(DayNumber(day)) + ")";
    scene.sizehints[{1, DayNumber(day)}] = 0xFF0000;
    p.Start();
    Control_CalendarWidgetInstance& calendar = Calendar(scene, 1, MUTED);
    Range(scene, 1, QDate(2024, 3, 3), QDate(2024, 3, 12));
    ASSERT_EQ(calendar.monthShown(), 3);
    // The day's cell: the 5 among the first weeks' rows of the day table.
    auto* table = qobject_cast<QTableView*>(Control_FindCalendarParts(nullptr, calendar).view);
    ASSERT_NE(table, nullptr);
    QModelIndex cell;
    for (int row = 1; row <= 3 && !cell.isValid(); row++)
      for (int column = 0; column < table->model()->columnCount(); column++) {
        const QModelIndex index = table->model()->index(row, column);
        if (table->model()->data(index).toString() == "5") cell = index;
      }
    ASSERT_TRUE(cell.isValid());
    // A corner of the cell, away from the number.
    const QPoint at = table->viewport()->mapTo(&calendar, table->visualRect(cell).topLeft() + QPoint(3, 3));
    auto shown = [&](const char* png) {
      const QImage shot = calendar.grab().toImage();
      EXPECT_TRUE(shot.save(png));
      return shot.pixelColor(at);
    };
    EXPECT_EQ(shown("red.png").name(), QColor(Qt::red).name());
    const QColor base = table->palette().color(QPalette::Active, QPalette::Base);
    for (const auto& [colour, expected, png] : {std::tuple{Natural(0x0000FF), QColor(Qt::blue), "blue.png"},
                                               std::tuple{Natural(0), base, "none.png"}}) {
      scene.sizehints[{1, DayNumber(day)}] = colour;
      scene.sizehintcolumn->Changed(key);
      scene.Settle();
      EXPECT_EQ(shown(png).name(), expected.name()) << png;
    }
    EXPECT_THAT(scene.Calls(), IsEmpty());
  });
}

// A pick waits for its answer: the program's update keeps the selection
// until the method took it.
TEST_F(ControlCalendarTest, APickWaitsForItsAnswer) {
  ModelProgram_Run([](ModelProgram& p) {
    DateFix_Zone("UTC", "en_US");
    DateScene scene(p);
    p.Start();
    Control_CalendarWidgetInstance& calendar = Calendar(scene, 1, 0);
    scene.methods["Control_ChangeValue"]->refuse = true;
    calendar.setSelectedDate(QDate(2024, 3, 5));
    EXPECT_EQ(calendar.edit.pendingchanges, 1u);
    Range(scene, 1, QDate(2024, 3, 1), QDate(2024, 3, 2));
    EXPECT_EQ(calendar.selectedDate(), QDate(2024, 3, 5));
    scene.methods["Control_ChangeValue"]->refuse = false;
    scene.Settle();
    EXPECT_EQ(calendar.edit.pendingchanges, 0u);
    EXPECT_EQ(calendar.selectedDate(), calendar.minimumDate());
    EXPECT_EQ(scene.Calls().back(),
              "Control_ChangeValue (1," + std::to_string(DayNumber(QDate(2024, 3, 5)) * 86400) + ")");
  });
}

// Flags: 0x1 grows vertically, 0x2 drops the header and the navigation
// bar, 0x8 starts weeks on Sunday; the range is 1972 to 2036; the minimum
// width leaves room for heavy day numbers.
TEST_F(ControlCalendarTest, FlagsShapeTheCalendar) {
  ModelProgram_Run([](ModelProgram& p) {
    DateFix_Zone("UTC", "en_US");
    DateScene scene(p);
    p.Start();
    Control_CalendarWidgetInstance& plain = Calendar(scene, 1, 0);
    Control_CalendarWidgetInstance& shaped = Calendar(scene, 2, 0x1 | 0x2 | 0x8);
    EXPECT_EQ(plain.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(shaped.sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(plain.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(plain.sizePolicy().horizontalStretch(), 1);
    EXPECT_TRUE(plain.isNavigationBarVisible());
    EXPECT_FALSE(shaped.isNavigationBarVisible());
    EXPECT_EQ(plain.horizontalHeaderFormat(), QCalendarWidget::ShortDayNames);
    EXPECT_EQ(shaped.horizontalHeaderFormat(), QCalendarWidget::NoHorizontalHeader);
    EXPECT_EQ(plain.firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(shaped.firstDayOfWeek(), Qt::Sunday);
    EXPECT_EQ(plain.minimumDate(), QDate(1972, 1, 1));
    EXPECT_EQ(plain.maximumDate(), QDate(2036, 12, 31));
    EXPECT_GT(plain.cached_size_hint_extra, 0);
    EXPECT_EQ(plain.minimumSizeHint().width(),
              plain.QCalendarWidget::minimumSizeHint().width() + plain.cached_size_hint_extra);
  });
}

}  // namespace
