// The button kinds: their construction, what each shows of its record, and
// the keys their clicks and state changes send.
#include "render/control_button.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <algorithm>

#include "render/control_common.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/screen.h"
#include "util/autounlo.h"

namespace {

// The key each radio, push and tool button click sends; the three false arguments are the same for
// every click.
Key Space() { return Key(Key::SPACE, false, false, false); }

// The image the column names as an icon; false when it is the one shown.
bool IconChanged(QByteArray& shown, const String& data) {
  // Copies Length() bytes rather than stopping at a zero byte, so the whole image is compared, and
  // a null pointer is read as an empty string.
  const QByteArray bytes(data.Str() ? data.Str() : "", int(data.Length()));
  // Storing the new bytes before returning true means the next call with the same image returns
  // false, so the icon is not rebuilt at every update.
  if (bytes == shown) return false;
  shown = bytes;
  return true;
}

// The widget that has the keyboard focus loses and regains it: an editor
// that commits on focus loss hands its text over before a click's key.
void Refocus() {
  // With no focused widget, nothing is refocused and the click goes ahead alone.
  if (QWidget* focus = QApplication::focusWidget()) {
    focus->clearFocus();
    focus->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace

// ---------------------------------------------------------------- check box

Control_CheckBoxInstance::Control_CheckBoxInstance(const Recno_Ref& record, QWidget* parent)
    : QCheckBox(parent), Control_Instance(record) {
  // Qt emits stateChanged for setCheckState as well; VisibleUpdate makes that write inside a
  // Control_UserEdit::Writing scope of edit.
  connect(this, &QCheckBox::stateChanged, this, [this](int state) { StateChanged(state); });
  // Flag 0x8 allows the third, partial state for user clicks.
  setTristate((Flags() & 0x8) != 0);
}

Control_CheckBoxInstance::~Control_CheckBoxInstance() { BeforeDestruction(); }

bool Control_CheckBoxInstance::event(QEvent* event) {
  return Control_WhatsThisClicked(event) || QCheckBox::event(event);
}

QSize Control_CheckBoxInstance::minimumSizeHint() const { return sizeHint(); }

void Control_CheckBoxInstance::StateChanged(int state) {
  // Qt's state numbers are sent unchanged: 0 unchecked, 1 partial, 2 checked. VisibleUpdate maps
  // them back the same way, so a click that sends 2 is shown checked when the program answers 2.
  edit.Send(*this, Key(Key::MOUSEDEPRESS, state, 0, false, false, false, 0));
}

void Control_CheckBoxInstance::HiddenUpdate() {
  SetStyle();
  setText(Control_EvalText(*this, Control_state.label));
}

void Control_CheckBoxInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  setToolTip(Control_EvalText(*this, s.tooltip));
  if (edit.Settled()) {
    Control_UserEdit::Writing writing(edit);
    const Natural active = Eval(s.active).GetNaturalOrZero();
    // Any active value above 1 counts as checked: 2 and 5 both give Qt::Checked.
    setCheckState(active == 0 ? Qt::Unchecked : active == 1 ? Qt::PartiallyChecked : Qt::Checked);
  }
  setEnabled(Eval(s.enabled).GetBoolOrFalse());
  if (Screen::IsInWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
}

bool Control_CheckBoxInstance::Consume(const Key& key, bool wontretry) {
  // The foundry sees every key, but only MOUSEDEPRESS, the key StateChanged sends, is answered
  // through edit together with wontretry.
  const bool consumed = Control_state.foundry->CheckBoxBlindConsume(GetRecno(), key);
  if (!key.Equal(Key::MOUSEDEPRESS)) return consumed;
  return edit.Answer(*this, consumed, wontretry);
}

void Control_CheckBoxInstance::focusInEvent(QFocusEvent* event) {
  ProcessFocusEvent(true);
  QCheckBox::focusInEvent(event);
}

void Control_CheckBoxInstance::focusOutEvent(QFocusEvent* event) {
  ProcessFocusEvent(false);
  QCheckBox::focusOutEvent(event);
}

// AboutToShow runs before Qt's own show handling; every button kind here does the same.
void Control_CheckBoxInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  QCheckBox::showEvent(event);
}

// ---------------------------------------------------------------- radio button

Control_RadioButtonInstance::Control_RadioButtonInstance(const Recno_Ref& record, QWidget* parent)
    : QRadioButton(parent), Control_Instance(record) {
  // Qt emits clicked only for the user's activation or click(), not for setChecked, so
  // VisibleUpdate's writes send nothing.
  connect(this, &QRadioButton::clicked, this, [this](bool) { Clicked(); });
}

Control_RadioButtonInstance::~Control_RadioButtonInstance() { BeforeDestruction(); }

bool Control_RadioButtonInstance::event(QEvent* event) {
  return Control_WhatsThisClicked(event) || QRadioButton::event(event);
}

void Control_RadioButtonInstance::Clicked() {
  // The radio button does not go through edit.Send. It raises the pending count itself, then
  // processes Space directly.
  edit.pendingchanges++;
  Process(Space(), true);
}

void Control_RadioButtonInstance::HiddenUpdate() {
  SetStyle();
  setText(Control_EvalText(*this, Control_state.label));
}

void Control_RadioButtonInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  setToolTip(Control_EvalText(*this, s.tooltip));
  if (edit.Settled()) {
    const bool checked = Eval(s.isdefault).GetBoolOrFalse();
    // Qt keeps the checked button of an exclusive set checked: the
    // program's "none" must show as well.
    if (!checked && isChecked() && autoExclusive()) {
      setAutoExclusive(false);
      setChecked(false);
      setAutoExclusive(true);
    } else {
      setChecked(checked);
    }
  }
  setEnabled(Eval(s.enabled).GetBoolOrFalse());
  if (Screen::IsInWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
}

bool Control_RadioButtonInstance::Consume(const Key& key, bool wontretry) {
  // Only Space, the key Clicked sends, goes through edit.Answer; other keys return the foundry's
  // answer as it is.
  const bool consumed = Control_state.foundry->CommonBlindConsume(GetRecno(), key);
  if (!key.Equal(Key::SPACE)) return consumed;
  return edit.Answer(*this, consumed, wontretry);
}

void Control_RadioButtonInstance::focusInEvent(QFocusEvent* event) {
  ProcessFocusEvent(true);
  QRadioButton::focusInEvent(event);
}

void Control_RadioButtonInstance::focusOutEvent(QFocusEvent* event) {
  ProcessFocusEvent(false);
  QRadioButton::focusOutEvent(event);
}

void Control_RadioButtonInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  QRadioButton::showEvent(event);
}

// ---------------------------------------------------------------- push button

Control_PushButtonInstance::Control_PushButtonInstance(const Recno_Ref& record, QWidget* parent)
    : QPushButton(parent), Control_Instance(record) {
  connect(this, &QPushButton::clicked, this, [this] { Clicked(); });
  // In a dialog, an auto-default button becomes the default while it has the focus.
  setAutoDefault(true);
  // Applied once here; HiddenUpdate applies it again only after the label text has really changed.
  Control_ApplyShortcut(*this, GetRecno());
}

Control_PushButtonInstance::~Control_PushButtonInstance() { BeforeDestruction(); }

bool Control_PushButtonInstance::event(QEvent* event) {
  return Control_WhatsThisClicked(event) || QPushButton::event(event);
}

// No Refocus here, so the focus stays where it is.
void Control_PushButtonInstance::SilentClick() { Process(Space(), true); }

void Control_PushButtonInstance::Clicked() {
  // The order matters: the editor commits on losing focus before Space reaches the program.
  Refocus();
  SilentClick();
}

void Control_PushButtonInstance::HiddenUpdate() {
  SetStyle();
  const QString label = Control_EvalText(*this, Control_state.label);
  // Example: a label that evaluates to the current text returns at once, leaving the shortcut as
  // it was.
  if (label == text()) return;
  setText(label);
  Control_ApplyShortcut(*this, GetRecno());
}

void Control_PushButtonInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  setToolTip(Control_EvalText(*this, s.tooltip));
  setDefault(Eval(s.isdefault).GetBoolOrFalse());
  setEnabled(Eval(s.enabled).GetBoolOrFalse());
  // Without an icon expression, the button's icon is never touched.
  if (s.icon) {
    const String image = Eval(s.icon).GetStringOrEmpty();
    if (IconChanged(icon, image)) setIcon(QIcon(Screen_GetImage(image)));
  }
  if (Screen::IsInWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
}

void Control_PushButtonInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  QPushButton::showEvent(event);
}

// ---------------------------------------------------------------- tool button

Control_ToolButtonInstance::Control_ToolButtonInstance(const Recno_Ref& record, QWidget* parent)
    : QToolButton(parent), Control_Instance(record) {
  connect(this, &QToolButton::clicked, this, [this] { Clicked(); });
  Control_ApplyShortcut(*this, GetRecno());
  // Flag 0x20 makes a press open the menu at once. The same flag makes HiddenUpdate show the label
  // as text.
  if (Flags() & 0x20) setPopupMode(QToolButton::InstantPopup);
}

Control_ToolButtonInstance::~Control_ToolButtonInstance() { BeforeDestruction(); }

bool Control_ToolButtonInstance::event(QEvent* event) {
  return Control_WhatsThisClicked(event) || QToolButton::event(event);
}

void Control_ToolButtonInstance::Clicked() {
  Refocus();
  Process(Space(), true);
}

void Control_ToolButtonInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  SetStyle();
  // In text mode the icon and icon size are left as they are.
  if (Flags() & 0x20) {
    setText(Control_EvalText(*this, s.label));
    return;
  }
  const String image = Eval(s.label).GetStringOrEmpty();
  if (IconChanged(icon, image)) setIcon(QIcon(Screen_GetImage(image)));
  // Example: x and y minimum sizes of 16 and 24 give a 16×24 icon. Missing values give 0.
  setIconSize(QSize(int(Eval(s.xminsize).GetNaturalOrZero()), int(Eval(s.yminsize).GetNaturalOrZero())));
}

void Control_ToolButtonInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  Control_ShowCommon(*this);
  // The menu is set again at every visible update, so it follows the program's menu 1.
  setMenu(GetContextMenu(1));
  const Natural active = Eval(s.active).GetNaturalOrZero();
  // Example: active 0 means not checkable; 1 means checkable and unchecked; 2 means checked; 3
  // means checkable and unchecked.
  setCheckable(active != 0);
  if (active != 0) setChecked(active == 2);
}

void Control_ToolButtonInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  QToolButton::showEvent(event);
}

// ---------------------------------------------------------------- button box

Control_ButtonBoxInstance::Control_ButtonBoxInstance(const Recno_Ref& record, QWidget* parent)
    : QDialogButtonBox(parent), Control_Instance(record) {
  // Flag 0x1 stacks the buttons vertically; flag 0x8 centres them.
  const unsigned flags = Flags();
  const bool vertical = (flags & 0x1) != 0;
  setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
  setCenterButtons((flags & 0x8) != 0);
  QSizePolicy policy = sizePolicy();
  // The stretch goes along the box's orientation only.
  if (vertical)
    policy.setVerticalStretch(1);
  else
    policy.setHorizontalStretch(1);
  SetSizePolicy(policy);
}

Control_ButtonBoxInstance::~Control_ButtonBoxInstance() {
  BeforeDestruction();
  // Qt would delete them after this instance part is gone, while they still
  // name it as their parent control.
  std::vector<Control_PushButtonInstance*> buttons;
  // Swapping first empties controls, so anything reaching the list while a button is destroyed
  // finds it empty.
  buttons.swap(controls);
  for (Control_PushButtonInstance* button : buttons) delete button;
}

bool Control_ButtonBoxInstance::event(QEvent* event) {
  // The box has no showEvent override, so AboutToShow is called here. The What's This check is
  // skipped for Show.
  if (event->type() == QEvent::Show) {
    AboutToShow();
    return QWidget::event(event);
  }
  return Control_WhatsThisClicked(event) || QDialogButtonBox::event(event);
}

void Control_ButtonBoxInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  SetStyle();
  // The push buttons wanted, in order, with their roles.
  struct Wanted {
    Recno_Ref record;
    ButtonRole role;
  };
  std::vector<Wanted> wanted;
  const unsigned n = Count(150, true);
  for (unsigned p = 1; p <= n; p++) {
    Recno_Ref record = ContentAt(p);
    // Empty positions are skipped.
    if (!record) continue;
    bool repeated = false;
    // Example: a list A, B, A keeps A and B. The first occurrence wins, along with its role.
    for (const Wanted& w : wanted) repeated = repeated || Visual_RecnoEqual(w.record, record);
    if (repeated) continue;
    if (Control_Direct(s.type, record, true).GetNaturalOrZero() != 18) continue;
    // Qt leaves a button of any other role unplaced.
    const Natural role = Control_Direct(s.flags, record, true).GetNaturalOrZero() & 0x1f;
    if (role > 8) continue;
    wanted.push_back({record, ButtonRole(role)});
  }
  // Buttons no longer wanted go; those still wanted stay as they are.
  std::vector<Control_PushButtonInstance*> kept;
  for (Control_PushButtonInstance* button : controls) {
    // A matched entry is erased, so what remains in wanted afterwards are only new buttons. A kept
    // button keeps the role it was first added with.
    auto at = std::find_if(wanted.begin(), wanted.end(),
                           [&](const Wanted& w) { return Visual_RecnoEqual(w.record, button->GetRecno()); });
    if (at == wanted.end()) {
      // The button leaves the box's layout before Control_Delete, so the box no longer refers to
      // it.
      removeButton(button);
      Control_Delete(button);
      continue;
    }
    wanted.erase(at);
    kept.push_back(button);
  }
  // Kept buttons stay in their old order, and new ones are appended after them.
  controls = kept;
  for (const Wanted& w : wanted) {
    auto* button = new Control_PushButtonInstance(w.record, this);
    button->StartUpdateStop();
    addButton(button, w.role);
    controls.push_back(button);
    // Counted when pending; no stop of the tab chain (no subcontrol).
    button->SetParentControl(this, true);
  }
}

// ---------------------------------------------------------------- construction

Control_Instance* Control_MakeCheckBox(const Recno_Ref& record, bool, QWidget* parent, bool) {
  // The two bool arguments are unused by every button maker. Each one only builds its instance on
  // the record and parent.
  return new Control_CheckBoxInstance(record, parent);
}

Control_Instance* Control_MakeRadioButton(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_RadioButtonInstance(record, parent);
}

Control_Instance* Control_MakePushButton(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_PushButtonInstance(record, parent);
}

Control_Instance* Control_MakeButtonBox(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_ButtonBoxInstance(record, parent);
}

Control_Instance* Control_MakeToolButton(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_ToolButtonInstance(record, parent);
}
