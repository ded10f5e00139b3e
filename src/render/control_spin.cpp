// The spin box kind: the program's special values below 1, its range and
// value written only when they differ from the widget's, the keys a chosen
// value sends, and the dirty state of typed text.
#include "render/control_spin.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "render/control_common.h"
#include "render/control_line.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/model.h"

namespace {

constexpr unsigned MAXSPECIALVALUES = 500;
// The mark of a special value's key in its y: the box sent it, so it is no
// character typed into the field.
constexpr int SPINOWNKEY = 1;

bool SpinEditKey(const Key& key) {
  return key.Equal(Key::CUT) || key.Equal(Key::COPY) || key.Equal(Key::PASTE) || key.Equal(Key::SELECTALL) ||
         key.Equal(Key::UNDO);
}

bool SpinOwnKey(const Key& key) {
  return key.GetKey() < 256 && key.GetY() == SPINOWNKEY && key.Button() == 0;
}

// A program value as an int: beyond the range it saturates (a natural of
// 3,000,000,000 is the largest int, not a negative special value).
int SpinSaturated(const QVariant& value) {
  const qlonglong n = value.toLongLong();
  return int(std::clamp<qlonglong>(n, INT_MIN, INT_MAX));
}

}  // namespace

// ---------------------------------------------------------------- construction

Control_SpinBoxInstance::Control_SpinBoxInstance(const Recno_Ref& record, QWidget* parent)
    : Control_SpinBox(parent), Control_DirtyInstance(record) {
  connect(this, &QSpinBox::valueChanged, this, &Control_SpinBox::ValueChanged);
  connect(lineEdit(), &QLineEdit::textChanged, this, &Control_SpinBox::TextChanged);
  connect(lineEdit(), &QLineEdit::selectionChanged, this, &Control_SpinBox::EditSelectionChanged);
  setKeyboardTracking(false);
  Control_UserEdit::Writing writing(edit);
  setRange(1, 1);
}

Control_SpinBoxInstance::~Control_SpinBoxInstance() { BeforeDestruction(); }

bool Control_SpinBoxInstance::HasSelection() { return lineEdit()->hasSelectedText(); }

// ---------------------------------------------------------------- update

void Control_SpinBoxInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  specialvalues.clear();
  const unsigned k = Count2(MAXSPECIALVALUES, false);
  for (unsigned i = 1; i <= k; i++)
    specialvalues.append(Control_QString(EvalAt(s.labelat, i).GetStringOrEmpty()));
  const int low = 1 - int(specialvalues.size());
  const int high = int(Count(unsigned(INT_MAX), false));
  QLineEdit& line = *lineEdit();
  const bool allselected = !line.text().isEmpty() && line.selectedText() == line.text();
  if (low != minimum() || high != maximum()) {
    Control_UserEdit::Writing writing(edit);
    setRange(low, high);
    if (allselected) selectAll();
  }
  if (!IsDirty() && edit.Settled()) {
    const QVariant value = Model::ParseVariant(Eval(s.value), false, false);
    // A text names a special value; one not among them is 1.
    const int v = value.typeId() == QMetaType::QString ? -int(specialvalues.indexOf(value.toString()))
                                                       : SpinSaturated(value);
    const int shown = std::clamp(v, minimum(), maximum());
    // The text too: special texts may have changed, or typed text been
    // undone while the value stayed.
    if (shown != this->value() || line.text() != textFromValue(shown)) {
      Control_UserEdit::Writing writing(edit);
      setValue(shown);
      if (allselected) selectAll();
    }
  }
  Control_ShowCommon(*this);
}

// ---------------------------------------------------------------- text and value

int Control_SpinBoxInstance::SpecialIndex(const QString& text) const {
  return int(specialvalues.indexOf(text.toUpper()));
}

QValidator::State Control_SpinBoxInstance::validate(QString& text, int& pos) const {
  if (SpecialIndex(text) >= 0) return QValidator::Acceptable;
  // A special value is typed letter by letter.
  const QString upper = text.toUpper();
  if (!upper.isEmpty() && std::any_of(specialvalues.begin(), specialvalues.end(),
                                      [&](const QString& v) { return v.startsWith(upper); }))
    return QValidator::Intermediate;
  return Control_SpinBox::validate(text, pos);
}

int Control_SpinBoxInstance::valueFromText(const QString& text) const {
  const int index = SpecialIndex(text);
  if (index >= 0) return -index;
  return Control_SpinBox::valueFromText(text);
}

QString Control_SpinBoxInstance::textFromValue(int value) const {
  if (value >= 1) return Control_SpinBox::textFromValue(value);
  const qsizetype index = -qsizetype(value);
  return index < specialvalues.size() ? specialvalues[index] : QString();
}

// ---------------------------------------------------------------- user input

void Control_SpinBoxInstance::ValueChanged(int value) {
  if (value >= 1) {
    edit.Send(*this, Key(Key::MOUSEDEPRESS, value, 0, false, false, false, 0));
  } else {
    const qsizetype index = -qsizetype(value);
    const QString text = index < specialvalues.size() ? specialvalues[index] : QString();
    const int code = text.isEmpty() ? Key::SPACE : (text[0].unicode() & 0xFF);
    edit.Send(*this, Key(code, 0, SPINOWNKEY, false, false, false, 0));
  }
  // Every value change, the program's too, ends the typed state.
  SetChanged(false);
}

void Control_SpinBoxInstance::TextChanged(const QString&) {
  if (!IsDirty()) SetChanged(true);
}

void Control_SpinBoxInstance::EditSelectionChanged() { SelectionChanged(); }

bool Control_SpinBoxInstance::Consume(const Key& key, bool wontretry) {
  if (SpinEditKey(key)) {
    Control_LineEditConsume(*lineEdit(), key);
    if (key.Equal(Key::UNDO)) {
      // The typed text gives way to the program's value.
      SetChanged(false);
      if (edit.Settled()) Foundry().Postpone(GetRecno());
    }
    return true;
  }
  const bool consumed = Control_Instance::Consume(key, wontretry);
  if (key.Equal(Key::MOUSEDEPRESS)) return edit.Answer(*this, consumed, wontretry);
  if (SpinOwnKey(key)) return edit.Answer(*this, consumed, wontretry);
  // A key the program posted takes effect in the text.
  Control_LineEditConsume(*lineEdit(), key);
  if (key.IsChar()) edit.Answer(*this, consumed, wontretry);
  return consumed;
}

// ---------------------------------------------------------------- events

bool Control_SpinBoxInstance::event(QEvent* event) {
  if (Control_WhatsThisClicked(event)) return true;
  // The window keeps the undo shortcut.
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo))
    return false;
  return Control_SpinBox::event(event);
}

void Control_SpinBoxInstance::wheelEvent(QWheelEvent* event) { event->accept(); }

void Control_SpinBoxInstance::focusInEvent(QFocusEvent* event) {
  ProcessFocusEvent(true);
  Control_SpinBox::focusInEvent(event);
}

void Control_SpinBoxInstance::focusOutEvent(QFocusEvent* event) {
  ProcessFocusEvent(false);
  // Commits the typed text, which may report a value.
  Control_SpinBox::focusOutEvent(event);
  if (IsDirty()) {
    // Text that made no value: the program's value shows again.
    SetChanged(false);
    Foundry().Postpone(GetRecno());
  }
}

void Control_SpinBoxInstance::contextMenuEvent(QContextMenuEvent* event) {
  Control_LineEditContextMenuEvent(*lineEdit(), *event);
}

void Control_SpinBoxInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  Control_SpinBox::showEvent(event);
}
