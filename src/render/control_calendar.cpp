// The calendar kind and the calendar widget: formats by today, range and
// day colours, the page adjustment, the size hint, the picks the calendar
// sends, and the local moments of dates.
#include "render/control_calendar.h"

#include <QBoxLayout>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLayout>
#include <QMetaObject>
#include <QPalette>
#include <QTextCharFormat>
#include <algorithm>

#include "error/errors.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/model.h"
#include "util/autounlo.h"

namespace {

constexpr qint64 DAY = 86400;
constexpr unsigned SUNDAY = 0x8;
constexpr unsigned GROWS = 0x1;
constexpr unsigned BARE = 0x2;
constexpr unsigned MUTED = 0x40000;
constexpr int HEAVY = 900;

// The local time of a count of seconds after the start of date's day
// (carried into the following days).
QDateTime LocalAt(const QDate& date, qint64 seconds) {
  return QDateTime(date.addDays(seconds / DAY), QTime::fromMSecsSinceStartOfDay(int(seconds % DAY) * 1000));
}

QTextCharFormat TodayFormat() {
  QTextCharFormat format;
  format.setForeground(QBrush(Qt::darkGreen, Qt::SolidPattern));
  format.setFontWeight(HEAVY);
  return format;
}

void MissingPart(const char* what) { WriteWarning("Calendar widget: Qt has no %s", what); }

}  // namespace

// ---------------------------------------------------------------- dates

QDate Control_DayDate(Natural n) {
  if (n == 0) return QDate();
  return QDateTime::fromSecsSinceEpoch(qint64(n) * DAY + DAY / 2).date();
}

QDateTime Control_LocalMoment(const QDate& date, const QTime& time) {
  QDateTime moment(date, time);
  if (moment.isValid() || !date.isValid() || !time.isValid()) return moment;
  if (time == QTime(0, 0)) return date.startOfDay();
  // In a gap: every local time from time to the gap's end is invalid, all
  // after it valid. A minute at a time to the first valid one, then back
  // to the gap's end by halving.
  const qint64 start = time.msecsSinceStartOfDay() / 1000;
  qint64 valid = start + 60;
  while (!LocalAt(date, valid).isValid()) {
    valid += 60;
    if (valid > start + 2 * DAY) return QDateTime();
  }
  qint64 invalid = std::max(start, valid - 60);
  while (valid - invalid > 1) {
    const qint64 middle = (valid + invalid) / 2;
    (LocalAt(date, middle).isValid() ? valid : invalid) = middle;
  }
  return LocalAt(date, valid);
}

// ---------------------------------------------------------------- Qt's parts

Control_CalendarParts Control_FindCalendarParts(QDateTimeEdit* edit, QCalendarWidget& calendar) {
  Control_CalendarParts parts;
  if (edit) {
    QObject* popup = edit->findChild<QObject*>(QStringLiteral("qt_datetimedit_calendar"));
    bool complete = popup != nullptr;
    for (const char* signal : CONTROL_POPUPSIGNALS)
      complete = complete && popup->metaObject()->indexOfSignal(signal) >= 0;
    if (complete)
      parts.popup = popup;
    else
      MissingPart("date/time edit popup \"qt_datetimedit_calendar\" with its date signals");
  }
  parts.view = calendar.findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
  if (!parts.view) MissingPart("day table \"qt_calendar_calendarview\"");
  QLayoutItem* first = calendar.layout() ? calendar.layout()->itemAt(0) : nullptr;
  QWidget* bar = first ? first->widget() : nullptr;
  parts.navigation = bar ? qobject_cast<QBoxLayout*>(bar->layout()) : nullptr;
  if (!parts.navigation) MissingPart("navigation bar as its layout's first item");
  return parts;
}

// ---------------------------------------------------------------- the widget

Control_CalendarWidget::Control_CalendarWidget(bool muted, QWidget* parent)
    : QCalendarWidget(parent), muted(muted) {
  connect(this, SIGNAL(selectionChanged()), this, SLOT(SelectionChanged()));
  if (!muted) return;
  // Days outside the date range are drawn disabled: in white they vanish.
  if (QWidget* view = Control_FindCalendarParts(nullptr, *this).view) {
    QPalette palette = view->palette();
    palette.setBrush(QPalette::Disabled, QPalette::Text, QBrush(Qt::white, Qt::SolidPattern));
    view->setPalette(palette);
  }
}

void Control_CalendarWidget::InterpretFlags(unsigned flags) {
  setFirstDayOfWeek(flags & SUNDAY ? Qt::Sunday : Qt::Monday);
}

void Control_CalendarWidget::UpdateFormats(Control_Instance& instance) {
  Control_State& s = Control_state;
  const QDate today = QDate::currentDate();
  const QDate from = Control_DayDate(instance.Eval(s.xminsize).GetNaturalOrZero());
  const QDate to = Control_DayDate(instance.Eval(s.yminsize).GetNaturalOrZero());
  const bool moved = today != currentdate || from != highlightfrom || to != highlightto;
  if (moved) {
    currentdate = today;
    highlightfrom = from;
    highlightto = to;
    // The page follows the range first: its days are the ones coloured.
    if (from.isValid() && to.isValid()) SelectionChanged();
  }
  // Muted, the page's colours are read at every update, so that a change
  // of any one of them brings the update back, and rebuilds the formats.
  std::vector<std::pair<QDate, Natural>> colours;
  if (muted) {
    const QDate first(yearShown(), monthShown(), 1);
    for (QDate d = first; d.isValid() && d.month() == first.month(); d = d.addDays(1)) {
      const qint64 noon = Control_LocalMoment(d, QTime(12, 0)).toSecsSinceEpoch();
      if (noon < 0) continue;
      const Natural c = instance.EvalAt(s.sizehintat, Natural(noon / DAY)).GetNaturalOrZero();
      if (c != 0) colours.emplace_back(d, c);
    }
  }
  if (!moved && colours == daycolours) return;
  daycolours = colours;
  setDateTextFormat(QDate(), QTextCharFormat());
  const QTextCharFormat todayformat = TodayFormat();
  setDateTextFormat(today, todayformat);
  if (!muted && from.isValid() && to.isValid()) {
    const QWidget* proxy = focusProxy() ? focusProxy() : this;
    const QPalette& palette = proxy->palette();
    QTextCharFormat format;
    format.setBackground(palette.brush(QPalette::Active, QPalette::Highlight));
    format.setForeground(palette.color(QPalette::Active, QPalette::HighlightedText));
    // Only days the calendar can show: a range of far-off day numbers
    // costs nothing.
    const QDate last = std::min(highlightto, maximumDate());
    for (QDate d = std::max(highlightfrom, minimumDate()); d <= last; d = d.addDays(1))
      setDateTextFormat(d, format);
  }
  for (const auto& [d, c] : daycolours) {
    QTextCharFormat format = d == today ? todayformat : QTextCharFormat();
    format.setBackground(QBrush(Model::ParseColor(c), Qt::SolidPattern));
    setDateTextFormat(d, format);
  }
}

void Control_CalendarWidget::SelectionChanged() {
  if (selectedDate() != minimumDate()) return;
  if (!highlightfrom.isValid() || !highlightto.isValid()) {
    showToday();
    return;
  }
  const QDate first(yearShown(), monthShown(), 1);
  if (highlightto < first)
    setCurrentPage(highlightto.year(), highlightto.month());
  else if (highlightfrom >= first.addMonths(1))
    setCurrentPage(highlightfrom.year(), highlightfrom.month());
}

QSize Control_CalendarWidget::minimumSizeHint() const {
  if (cached_size_hint_extra < 0) {
    QTextCharFormat heavy;
    heavy.setFontWeight(HEAVY);
    const QFontMetrics plain(QTextCharFormat().font().resolve(font()));
    const QFontMetrics bold(heavy.font().resolve(font()));
    int largest = 0;
    for (int n = 1; n <= 53; n++) {
      const QString number = QString::number(n);
      largest = std::max(largest, bold.horizontalAdvance(number) - plain.horizontalAdvance(number));
    }
    cached_size_hint_extra = 8 * largest;
  }
  QSize hint = QCalendarWidget::minimumSizeHint();
  hint.setWidth(hint.width() + cached_size_hint_extra);
  return hint;
}

// ---------------------------------------------------------------- the kind

namespace {

unsigned StaticFlags(const Recno_Ref& record) {
  AutoUnlocker<String> frame;
  return Control_Direct(Control_state.flags, record, true).GetNaturalOrZero();
}

}  // namespace

Control_CalendarWidgetInstance::Control_CalendarWidgetInstance(const Recno_Ref& record, QWidget* parent)
    : Control_CalendarWidget((StaticFlags(record) & MUTED) != 0, parent), Control_Instance(record) {
  // A selection the range moves is no pick.
  Control_UserEdit::Writing writing(edit);
  const unsigned flags = Flags();
  InterpretFlags(flags);
  setDateRange(QDate(1972, 1, 1), QDate(2036, 12, 31));
  QSizePolicy policy(QSizePolicy::MinimumExpanding,
                     flags & GROWS ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed);
  policy.setHorizontalStretch(1);
  SetSizePolicy(policy);
  if (flags & BARE) {
    setHorizontalHeaderFormat(QCalendarWidget::NoHorizontalHeader);
    setNavigationBarVisible(false);
  }
}

Control_CalendarWidgetInstance::~Control_CalendarWidgetInstance() { BeforeDestruction(); }

void Control_CalendarWidgetInstance::VisibleUpdate() {
  if (!edit.Settled()) return;
  Control_UserEdit::Writing writing(edit);
  // The program shows its value by the highlight and the colours: no day
  // is selected. (Qt shows the selection's month again even when it stays.)
  if (selectedDate() != minimumDate()) setSelectedDate(minimumDate());
  UpdateFormats(*this);
}

void Control_CalendarWidgetInstance::SelectionChanged() {
  Control_CalendarWidget::SelectionChanged();
  const QDate picked = selectedDate();
  if (picked == minimumDate() || edit.ignorechange) return;
  const qint64 seconds = Control_LocalMoment(picked, QTime(0, 0)).toSecsSinceEpoch();
  edit.Send(*this, Key(Key::MOUSEDEPRESS, int(uint32_t(seconds)), 0, false, false, false, 0));
}

bool Control_CalendarWidgetInstance::Consume(const Key& key, bool wontretry) {
  const bool consumed = Control_state.foundry->CalendarWidgetBlindConsume(GetRecno(), key);
  if (!key.Equal(Key::MOUSEDEPRESS)) return consumed;
  return edit.Answer(*this, consumed, wontretry);
}

void Control_CalendarWidgetInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  Control_CalendarWidget::showEvent(event);
}
