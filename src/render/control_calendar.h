// The calendar control (kind 12), with the calendar widget it shares with the
// date/time edit's popup: today in dark green and bold, the program's range
// of days highlighted (or, muted, its colours per day and the days outside
// the date range invisible), the page moved to the range while no day is
// selected. Also the local moments of dates as the program counts them, and
// the one place that looks up the unnamed parts of Qt's calendar widgets.
#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <utility>
#include <vector>

#include "render/control_common.h"
#include "render/control_q.h"

class QBoxLayout;
class QDateTimeEdit;

// ------------------------------------------------------------ dates

// The local date of day n: the moment n x 86400 + 43200 seconds after
// 1970-01-01 00:00 UTC; invalid for 0.
QDate Control_DayDate(Natural n);
// The local moment of a date and time; one that a daylight-saving gap
// skips is the first moment after the gap.
QDateTime Control_LocalMoment(const QDate& date, const QTime& time);

// ------------------------------------------------------------ Qt's unnamed parts

// The parts of Qt's widgets the controls reach by their object names; each
// is null, with a warning, when this Qt build lacks it.
struct Control_CalendarParts {
  // The date/time edit's popup ("qt_datetimedit_calendar") when it has the
  // three date signals the edit takes over.
  QObject* popup = nullptr;
  // The calendar's day table ("qt_calendar_calendarview").
  QWidget* view = nullptr;
  // The layout of the calendar's navigation bar (its layout's first item).
  QBoxLayout* navigation = nullptr;
};
// The popup is looked for under edit (when given), the others in calendar.
Control_CalendarParts Control_FindCalendarParts(QDateTimeEdit* edit, QCalendarWidget& calendar);
// The popup's signals the edit connects to its "SetDate".
inline constexpr const char* CONTROL_POPUPSIGNALS[] = {"newDateSelected(QDate)", "hidingCalendar(QDate)",
                                                       "activated(QDate)"};

// ------------------------------------------------------------ the calendar widget

class Control_CalendarWidget : public QCalendarWidget {
  Q_OBJECT
 public:
  // Muted: days outside the date range are white, the range is not
  // highlighted, and days take the program's colours.
  Control_CalendarWidget(bool muted, QWidget* parent);

  // Flag 0x8: weeks begin on Sunday, else on Monday.
  void InterpretFlags(unsigned flags);
  // Today's format, the range of "Control_XMinSize" to "Control_YMinSize"
  // and, muted, the day colours of "Control_SizeHintAt" on the page shown,
  // read for instance; nothing is rebuilt while today, the range and the
  // colours are unchanged.
  void UpdateFormats(Control_Instance& instance);
  // Wide enough for day numbers in today's heavy weight.
  QSize minimumSizeHint() const override;

  QDate currentdate;
  QDate highlightfrom;
  QDate highlightto;
  // Muted: the days with a colour at the last format update, and theirs.
  std::vector<std::pair<QDate, Natural>> daycolours;
  const bool muted;
  mutable int cached_size_hint_extra = -1;

 public Q_SLOTS:
  // While no day is selected (the selection is the minimum date), the page
  // shows the range, or today without one.
  virtual void SelectionChanged();
};

// ------------------------------------------------------------ the calendar kind

class Control_CalendarWidgetInstance : public Control_CalendarWidget, public Control_Instance {
 public:
  Control_CalendarWidgetInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_CalendarWidgetInstance() override;

  // The page adjustment; then a day the user picked goes to the program as
  // the seconds of its first local moment.
  void SelectionChanged() override;
  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  void HiddenUpdate() override { SetStyle(); }
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  Control_UserEdit edit;

 protected:
  void showEvent(QShowEvent* event) override;
};
