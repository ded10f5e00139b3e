// The progress bar, scroll bar and custom popup button controls.
#include "render/control_bar.h"

#include <QLineEdit>
#include <QWhatsThis>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "render/control_common.h"
#include "render/control_state.h"
#include "render/key.h"

namespace {

// Clamps a Natural to what Qt's int setters accept, so 3000000000 becomes INT_MAX (2147483647)
// instead of wrapping negative.
int Int(Natural n) { return int(std::min<Natural>(n, INT_MAX)); }

}  // namespace

// ---------------------------------------------------------------- progress bar

Control_ProgressBarInstance::Control_ProgressBarInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent) {}

void Control_ProgressBarInstance::HiddenUpdate() { SetStyle(); }

void Control_ProgressBarInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  // The bar runs from 0 to "Control_Count" and shows "Control_Active"; an unset value reads as
  // zero.
  setRange(0, Int(Eval(s.count).GetNaturalOrZero()));
  setValue(Int(Eval(s.active).GetNaturalOrZero()));
}

// ---------------------------------------------------------------- scroll bar

Control_ScrollBarInstance::Control_ScrollBarInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent) {
  // Bit 0x1 of the flags selects a vertical bar; any other flags give a horizontal one.
  const bool vertical = (Flags() & 0x1) != 0;
  setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
  connect(this, &QScrollBar::valueChanged, this, [this](int value) { ValueChanged(value); });
  setSingleStep(1);
  // The page step is only provisional here; VisibleUpdate sets it from "Control_XOffset".
  setPageStep(1);
  setMinimum(0);
  Control_MainStretch(*this, vertical);
}

bool Control_ScrollBarInstance::event(QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
    // Ties go to vertical: a delta of (120, 120) or (0, 120) counts as vertical, and (120, 0) as
    // horizontal.
    const Qt::Orientation dominant =
        std::abs(delta.x()) <= std::abs(delta.y()) ? Qt::Vertical : Qt::Horizontal;
    if (dominant != orientation()) {
      // Ignoring the event and returning false lets the wheel propagate to the parent.
      event->ignore();
      return false;
    }
  }
  return QScrollBar::event(event);
}

void Control_ScrollBarInstance::ValueChanged(int value) {
  // The user's value is sent as the y of a MOUSEDEPRESS key; value 7 becomes Key(MOUSEDEPRESS, 0,
  // 7, …).
  edit.Send(*this, Key(Key::MOUSEDEPRESS, 0, value, false, false, false, 0));
}

void Control_ScrollBarInstance::HiddenUpdate() { SetStyle(); }

void Control_ScrollBarInstance::VisibleUpdate() {
  // While the user's value has not been answered, the program's older value is not written back
  // over it.
  if (!edit.Settled()) return;
  Control_State& s = Control_state;
  // The setters below emit valueChanged, so they run inside the Writing scope of edit.
  Control_UserEdit::Writing writing(edit);
  const Natural page = Eval(s.xoffset).GetNaturalOrZero();
  const Natural total = Eval(s.count).GetNaturalOrZero();
  setPageStep(Int(page));
  // The maximum leaves room for one page: count 100 with page 10 gives 90, while count 5 with page
  // 10 gives 0 rather than a negative value.
  setMaximum(total < page ? 0 : Int(total - page));
  setValue(Int(Eval(s.yoffset).GetNaturalOrZero()));
}

bool Control_ScrollBarInstance::Consume(const Key& key, bool wontretry) {
  // The foundry always sees the key first; only MOUSEDEPRESS keys, the user's scroll values, are
  // answered through edit.
  const bool consumed = Control_state.foundry->ScrollBarBlindConsume(GetRecno(), key);
  if (!key.Equal(Key::MOUSEDEPRESS)) return consumed;
  return edit.Answer(*this, consumed, wontretry);
}

// ---------------------------------------------------------------- custom popup button

Control_CustomPopupButtonInstance::Control_CustomPopupButtonInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent) {}

bool Control_CustomPopupButtonInstance::event(QEvent* event) {
  // A what's-this click is handled first; any other event goes to the base button.
  return Control_WhatsThisClicked(event) || CustomPopupButton::event(event);
}

bool Control_CustomPopupButtonInstance::HasSelection() { return lineEdit()->hasSelectedText(); }

void Control_CustomPopupButtonInstance::ClearFormat() { closePopup(); }

void Control_CustomPopupButtonInstance::HiddenUpdate() {
  SetStyle();
  SetFont();
}

void Control_CustomPopupButtonInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  if (QWhatsThis::inWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
  setToolTip(Control_EvalText(*this, s.tooltip));
  setReadOnly(!Eval(s.enabled).GetBoolOrFalse());
  setText(Control_EvalText(*this, s.label));
  const Recno_Ref content = Eval(s.content2);
  // The same content record as the current popup returns early, so the popup is not rebuilt on
  // every update.
  if (Visual_RecnoEqual(content, popup_content ? popup_content->GetRecno() : Recno_Ref())) return;
  if (!content) {
    // Given no widget the popup would keep showing the old content.
    Control_Delete(popup_content);
    popup_content = nullptr;
    closePopup();
    return;
  }
  // The popup deletes the previous content with its instance.
  popup_content = Control_CreateControl(content, false, nullptr, true);
  setPopupWidget(&popup_content->Widget());
}

bool Control_CustomPopupButtonInstance::Consume(const Key& key, bool) {
  return Control_state.foundry->CommonBlindConsume(GetRecno(), key);
}
