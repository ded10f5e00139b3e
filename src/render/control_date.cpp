// The date/time edit kind: construction with its popup and buttons, what it
// reads of its record, text to value and back, stepping, and the keys and
// values it sends.
#include "render/control_date.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

#include "error/errors.h"
#include "render/control_calendar.h"
#include "render/control_common.h"
#include "render/control_line.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/model.h"
#include "render/screen.h"
#include "util/autounlo.h"

namespace {

// The last second of a day, 24 * 3600 - 1 = 86399. It caps the record's offset in VisibleUpdate
// and is the moment that "24:00" stands for in a time-only field.
constexpr int LASTSECOND = 86399;

// The whole text is a number of hours from 0 to 24; h set.
bool Hours(const QString& text, int& h) {
  // Only one or two digits pass, and the loop keeps signs and spaces away from toInt. "7" and "07"
  // give 7 and true, "24" gives 24 and true, "25" sets h to 25 but returns false, and "" or "007"
  // are refused.
  if (text.isEmpty() || text.size() > 2) return false;
  for (QChar c : text)
    if (c < u'0' || c > u'9') return false;
  h = text.toInt();
  return h <= 24;
}

// Only this exact text counts. textFromDateTime writes it for 23:59:59 in a time-only field, and
// dateTimeFromText reads it back as LASTSECOND past the minimum.
bool IsDayEnd(const QString& text) { return text == QStringLiteral("24:00"); }

// The button is made without a parent and gets one when PopupButtons adds it to the navigation
// layout. Its icon comes from the edit's style, drawn for the calendar widget.
QToolButton* PopupButton(QStyle::StandardPixmap icon, const QStyle& style, const QWidget& calendar) {
  auto* button = new QToolButton();
  button->setAutoRaise(true);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  button->setIcon(style.standardIcon(icon, nullptr, &calendar));
  return button;
}

}  // namespace

// ---------------------------------------------------------------- construction

Control_DateTimeEditInstance::Control_DateTimeEditInstance(const Recno_Ref& record, QWidget* parent)
    : Control_DateTimeEdit(parent), Control_DirtyInstance(record), flags(Flags()) {
  // The range and format below move the value: no user change.
  Control_UserEdit::Writing writing(edit);
  connect(this, &QDateTimeEdit::dateTimeChanged, this, &Control_DateTimeEdit::DateTimeChanged);
  connect(lineEdit(), &QLineEdit::textChanged, this, &Control_DateTimeEdit::TextChanged);
  connect(lineEdit(), &QLineEdit::selectionChanged, this, &Control_DateTimeEdit::EditSelectionChanged);
  // Without keyboard tracking, dateTimeChanged comes only when typed text is committed (Enter,
  // focus loss) or a step is taken, not for each typed character.
  setKeyboardTracking(false);
  // The minimum date-time of this range is the no-value moment. DateTimeChanged sends it as key
  // value 0, and textFromDateTime shows it as empty text.
  setDateRange(QDate(1900, 1, 1), QDate(2036, 12, 31));
  // The format depends on flags, which the initializer list has already set.
  setDisplayFormat(DateFormat());
  // A time-only field gets no popup, so calendar and the three buttons stay null.
  if (TimeOnly()) return;
  setCalendarPopup(true);
  calendar = new Control_CalendarWidget(false, nullptr);
  // The calendar reads the same flags before it is installed.
  calendar->InterpretFlags(flags);
  setCalendarWidget(calendar);
  // PopupButtons dereferences calendar, so it must come after calendar is created.
  PopupButtons();
}

void Control_DateTimeEditInstance::PopupButtons() {
  const Control_CalendarParts parts = Control_FindCalendarParts(this, *calendar);
  // With no popup part found, picks keep QDateTimeEdit's own handling.
  if (parts.popup) {
    // Picks go through SetDate, at the time of day of no value.
    for (const char* name : CONTROL_POPUPSIGNALS) {
      // "2" is the prefix that Qt's SIGNAL() macro puts in front of a signal signature, so the
      // string-based disconnect and connect treat name as a signal.
      const QByteArray signal = QByteArray("2") + name;
      // Every receiver of the signal is dropped first, so SetDate is the only one a pick reaches.
      disconnect(parts.popup, signal.constData(), nullptr, nullptr);
      connect(parts.popup, signal.constData(), this, SLOT(SetDate(QDate)));
    }
  }
  // Without a navigation bar, deletebutton stays null, and VisibleUpdate checks that before
  // touching any of the three buttons.
  if (!parts.navigation) return;
  deletebutton = PopupButton(QStyle::SP_DialogCancelButton, *style(), *calendar);
  plusbutton = PopupButton(QStyle::SP_ArrowDown, *style(), *calendar);
  minusbutton = PopupButton(QStyle::SP_ArrowUp, *style(), *calendar);
  // The buttons are added in the order delete, minus, plus. Plus carries the down arrow and minus
  // the up arrow.
  for (QToolButton* button : {deletebutton, minusbutton, plusbutton}) parts.navigation->addWidget(button);
  connect(deletebutton, &QToolButton::clicked, this, &Control_DateTimeEdit::DeleteClicked);
  connect(plusbutton, &QToolButton::clicked, this, &Control_DateTimeEdit::PlusClicked);
  connect(minusbutton, &QToolButton::clicked, this, &Control_DateTimeEdit::MinusClicked);
}

// BeforeDestruction runs here, while this derived object's members are still alive.
Control_DateTimeEditInstance::~Control_DateTimeEditInstance() { BeforeDestruction(); }

QString Control_DateTimeEditInstance::ShortDateFormat() {
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  // Only this exact locale pattern is relaxed. Day and month then show and read without a leading
  // zero, so day 5 is "5", not "05". Any other pattern is kept as the locale gives it.
  if (format == QStringLiteral("dd.MM.yy")) format = QStringLiteral("d.M.yy");
  return format;
}

QString Control_DateTimeEditInstance::DateFormat() const {
  if (TimeOnly()) return QStringLiteral("h:mm");
  if (DateOnly()) return ShortDateFormat();
  return ShortDateFormat() + QStringLiteral(" h:mm");
}

// ---------------------------------------------------------------- updates

void Control_DateTimeEditInstance::HiddenUpdate() {
  SetStyle();
  SetFont();
}

void Control_DateTimeEditInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  // The help text is evaluated only while what's-this mode is on.
  if (Screen::IsInWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
  setToolTip(Control_EvalText(*this, s.tooltip));
  // A missing or false "enabled" value makes the field read-only, not disabled, so it can still
  // take focus and show its text.
  setReadOnly(!Eval(s.enabled).GetBoolOrFalse());
  {
    // As in the constructor, the writes inside this block count as no user change for the signals
    // they trigger.
    Control_UserEdit::Writing writing(edit);
    if (!TimeOnly()) {
      // Seconds beyond the day are its last second.
      const int t = int(std::min<Natural>(Eval(s.xoffset).GetNaturalOrZero(), LASTSECOND));
      // The seconds split into hours, minutes and seconds. For example, 3725 gives 1:02:05, and
      // 90000 is capped to 86399, which gives 23:59:59.
      const QTime offset(t / 3600, (t / 60) % 60, t % 60);
      // The minimum is reset only when the offset differs. This moves the no-value moment to that
      // time of day, which SetDate and DateAtOffset use as well.
      if (offset != minimumTime()) setMinimumDateTime(Control_LocalMoment(minimumDate(), offset));
    }
    // The record's value never overwrites typed text that is not yet committed (IsDirty), and it
    // is not written until edit reports settled.
    if (!IsDirty() && edit.Settled()) {
      const Recno_Ref record = Eval(s.value);
      // isnull makes keyPressEvent clear the placeholder space on the first printable key.
      isnull = !record;
      const QVariant value = record ? Model::ParseVariant(record, false, false) : QVariant();
      QString special;
      // A full date-time is shown as it is. A bare date keeps the field's current time of day.
      if (value.typeId() == QMetaType::QDateTime) {
        setDateTime(value.toDateTime());
      } else if (value.typeId() == QMetaType::QDate) {
        setDateTime(Control_LocalMoment(value.toDate(), time()));
      } else {
        // Shown in place of a date: one space for no value, else the
        // value's text.
        special = record ? Model::ParseVariant(record, true, false).toString() : QStringLiteral(" ");
        // Other values set the minimum. QDateTimeEdit shows the special value text in place of the
        // minimum.
        setDateTime(minimumDateTime());
      }
      // For a date or date-time value, special is empty, which clears any earlier placeholder.
      setSpecialValueText(special);
      // Writing the value may have changed the text alone: nothing typed.
      SetChanged(false);
    }
  }
  // In a time-only field, neither the calendar nor the buttons exist.
  if (TimeOnly()) return;
  if (deletebutton) {
    // Delete shows by "candropselectionbefore" at index 1. Plus and minus both show when either is
    // allowed, and each is enabled by its own value, so a disallowed one appears greyed beside the
    // other.
    deletebutton->setVisible(EvalAt(s.candropselectionbefore, 1).GetBoolOrFalse());
    const bool plus = Eval(s.showverticalgrid).GetBoolOrFalse();
    const bool minus = Eval(s.showhorizontalgrid).GetBoolOrFalse();
    plusbutton->setVisible(plus || minus);
    minusbutton->setVisible(plus || minus);
    plusbutton->setEnabled(plus);
    minusbutton->setEnabled(minus);
  }
  calendar->UpdateFormats(*this);
}

// ---------------------------------------------------------------- values

void Control_DateTimeEditInstance::DateTimeChanged(const QDateTime& value) {
  // Writes made by the program itself send nothing. The no-value moment sends the value key with
  // 0.
  if (!edit.ignorechange) {
    if (value == minimumDateTime()) {
      edit.Send(*this, Key(Key::MOUSEDEPRESS, 0, 0, false, false, false, 0));
    } else if (const qint64 seconds = value.toSecsSinceEpoch(); seconds < 0) {
      // The program counts from 1970 in 32 bits: an earlier moment would
      // reach it as one after 2038. Its own value shows again.
      AutoUnlocker<String> frame;
      const String record = GetRecno()->ToString();
      WriteWarning("Date before 1970 not sent: %s for %.*s", value.toString(Qt::ISODate).toUtf8().constData(),
                   int(record.Length()), record.Str() ? record.Str() : "");
      Foundry().Postpone(GetRecno());
    } else {
      // The seconds pass through uint32_t into the key's int. For example, 100 seconds after 1970
      // UTC sends 100, and larger counts keep their low 32 bits.
      edit.Send(*this, Key(Key::MOUSEDEPRESS, int(uint32_t(seconds)), 0, false, false, false, 0));
    }
  }
  // After any change of value, the text no longer counts as typed.
  SetChanged(false);
}

void Control_DateTimeEditInstance::TextChanged(const QString&) {
  // The program's own writes are no typing.
  if (!edit.ignorechange) SetChanged(true);
}

void Control_DateTimeEditInstance::EditSelectionChanged() { Control_Instance::SelectionChanged(); }

bool Control_DateTimeEditInstance::HasSelection() { return lineEdit()->hasSelectedText(); }

QDateTime Control_DateTimeEditInstance::DateAtOffset(const QString& text) const {
  // The date format is read alone, so a date-and-time field also accepts a bare date. The result
  // sits at the time of day of the no-value moment.
  const QDate date = QLocale().toDate(text, ShortDateFormat());
  if (!date.isValid()) return QDateTime();
  return Control_LocalMoment(date, minimumTime());
}

QDateTime Control_DateTimeEditInstance::dateTimeFromText(const QString& text) const {
  // Blank text in a field that accepts no value reads as the no-value moment.
  if (text.trimmed().isEmpty() && AcceptNull()) return minimumDateTime();
  QDateTime value;
  int h = 0;
  if (TimeOnly()) {
    // In a time-only field, "24:00" is LASTSECOND past the minimum. "7" is 7 * 3600 = 25200
    // seconds past it.
    if (IsDayEnd(text))
      value = minimumDateTime().addSecs(LASTSECOND);
    else if (Hours(text, h))
      value = minimumDateTime().addSecs(h * 3600);
  } else if (!DateOnly()) {
    value = DateAtOffset(text);
  }
  // Qt's own parse of the display format is the fallback. Every result then passes the century
  // step: a year of 1950 becomes 2050, and 1972 stays.
  if (!value.isValid()) value = QDateTimeEdit::dateTimeFromText(text);
  // Two-digit years up to 71 are this century's.
  if (!TimeOnly() && value.isValid() && value.date().year() <= 1971)
    value = Control_LocalMoment(value.date().addYears(100), value.time());
  return value;
}

QString Control_DateTimeEditInstance::textFromDateTime(const QDateTime& value) const {
  // This mirrors dateTimeFromText. The minimum writes as empty text, and 23:59:59 in a time-only
  // field writes as "24:00".
  if (AcceptNull() && value == minimumDateTime()) return QString();
  if (TimeOnly() && value.time() == QTime(23, 59, 59)) return QStringLiteral("24:00");
  return QDateTimeEdit::textFromDateTime(value);
}

QValidator::State Control_DateTimeEditInstance::validate(QString& text, int& pos) const {
  // Blank text, a bare hour count and "24:00" pass outright, since the "h:mm" format alone would
  // not accept them.
  if (text.trimmed().isEmpty() && AcceptNull()) return QValidator::Acceptable;
  int h = 0;
  if (TimeOnly() && (IsDayEnd(text) || Hours(text, h))) return QValidator::Acceptable;
  const QValidator::State standard = QDateTimeEdit::validate(text, pos);
  // Qt's Acceptable or Intermediate verdict stands.
  if (standard != QValidator::Invalid) return standard;
  // Never refused: what cannot be read is repaired when committed.
  if (!TimeOnly() && !DateOnly() && DateAtOffset(text).isValid()) return QValidator::Acceptable;
  // Intermediate lets typing go on, and dateTimeFromText decides at commit.
  return QValidator::Intermediate;
}

void Control_DateTimeEditInstance::stepBy(int steps) {
  // The step applies to the section under the cursor through QDateTime arithmetic, so it carries
  // into the outer section: minute 59 plus one step gives minute 0 of the next hour.
  const Section section = currentSection();
  QDateTime value = dateTime();
  switch (section) {
    case AmPmSection:
      // Am/pm always moves by 12 hours toward the other half of the day, whatever the step count
      // or its sign.
      value = value.addSecs(value.time().hour() < 12 ? 12 * 3600 : -12 * 3600);
      break;
    case MSecSection:
      value = value.addMSecs(steps);
      break;
    case SecondSection:
      value = value.addSecs(steps);
      break;
    case MinuteSection:
      // The qint64 cast keeps steps * 60 and steps * 3600 from overflowing int.
      value = value.addSecs(qint64(steps) * 60);
      break;
    case HourSection:
      value = value.addSecs(qint64(steps) * 3600);
      break;
    case DaySection:
      value = value.addDays(steps);
      break;
    case MonthSection:
      value = value.addMonths(steps);
      break;
    case YearSection:
      value = value.addYears(steps);
      break;
    default:
      // Any other section leaves the value and the selection untouched.
      return;
  }
  setDateTime(value);
  // Selecting the stepped section again lets repeated steps continue in it.
  setSelectedSection(section);
}

QAbstractSpinBox::StepEnabled Control_DateTimeEditInstance::stepEnabled() const {
  // Nothing steps from the no-value moment.
  if (AcceptNull() && dateTime() == minimumDateTime()) return StepNone;
  // The outermost section (year, or hour in a time-only field) keeps Qt's limits. Inner sections
  // always allow both directions, since they carry outward.
  if (currentSection() == (TimeOnly() ? HourSection : YearSection)) return QDateTimeEdit::stepEnabled();
  return StepUpEnabled | StepDownEnabled;
}

// ---------------------------------------------------------------- popup

void Control_DateTimeEditInstance::SetDate(const QDate& date) {
  // A pick takes the no-value moment's time of day, the same one that DateAtOffset uses.
  setDateTime(Control_LocalMoment(date, minimumTime()));
}

void Control_DateTimeEditInstance::Send(const Key& key) { Process(key, true); }

void Control_DateTimeEditInstance::PlusClicked() { Send(Key(static_cast<unsigned char>('+'))); }

void Control_DateTimeEditInstance::MinusClicked() { Send(Key(static_cast<unsigned char>('-'))); }

void Control_DateTimeEditInstance::DeleteClicked() {
  // The popup window closes before the Delete key is sent.
  if (calendar) calendar->window()->close();
  Send(Key(Key::DEL, false, false, false));
}

// ---------------------------------------------------------------- events

bool Control_DateTimeEditInstance::event(QEvent* event) {
  // What's-this clicks are consumed before anything else sees them.
  if (Control_WhatsThisClicked(event)) return true;
  // The window keeps the undo shortcut.
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo))
    return false;
  return Control_DateTimeEdit::event(event);
}

// Wheel events are accepted and ignored, so scrolling over the field neither steps it nor reaches
// the parent.
void Control_DateTimeEditInstance::wheelEvent(QWheelEvent* event) { event->accept(); }

void Control_DateTimeEditInstance::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // While there is no value, printable keys go straight to QAbstractSpinBox's handling, past
  // QDateTimeEdit's.
  if (isnull && !text.isEmpty() && text.at(0).isPrint()) {
    // The space that stands for no value goes with the first typed character.
    if (lineEdit()->text() == QStringLiteral(" ")) lineEdit()->clear();
    QAbstractSpinBox::keyPressEvent(event);
    return;
  }
  Control_DateTimeEdit::keyPressEvent(event);
}

void Control_DateTimeEditInstance::focusInEvent(QFocusEvent* event) {
  ProcessFocusEvent(true);
  Control_DateTimeEdit::focusInEvent(event);
}

void Control_DateTimeEditInstance::focusOutEvent(QFocusEvent* event) {
  ProcessFocusEvent(false);
  // Commits the typed text, which may send a value.
  Control_DateTimeEdit::focusOutEvent(event);
  // If the text is still dirty after the commit, DateTimeChanged did not clear it, so nothing was
  // sent. The record is postponed, as for a date before 1970.
  if (IsDirty()) {
    SetChanged(false);
    Foundry().Postpone(GetRecno());
  }
}

void Control_DateTimeEditInstance::contextMenuEvent(QContextMenuEvent* event) {
  // The context menu is the inner line edit's.
  Control_LineEditContextMenuEvent(*lineEdit(), *event);
}

void Control_DateTimeEditInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  Control_DateTimeEdit::showEvent(event);
}

bool Control_DateTimeEditInstance::Consume(const Key& key, bool wontretry) {
  // The foundry sees every key first. Non-character keys also go to the line edit.
  bool consumed = Control_state.foundry->DateTimeEditBlindConsume(GetRecno(), key);
  if (!key.IsChar()) Control_LineEditConsume(*lineEdit(), key);
  // The value key, the one DateTimeChanged sends, has its answer settled through edit.
  if (key.Equal(Key::MOUSEDEPRESS)) {
    consumed = edit.Answer(*this, consumed, wontretry);
  } else if (key.Equal(Key::UNDO)) {
    SetChanged(false);
    // Undo drops typed text, and once edit is settled the record is postponed.
    if (edit.Settled()) Foundry().Postpone(GetRecno());
  }
  return consumed;
}
