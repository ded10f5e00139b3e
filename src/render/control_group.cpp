// The group box and the space controls.
#include "render/control_group.h"

#include <QVBoxLayout>

#include "render/control_common.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/screen.h"

// ---------------------------------------------------------------- group box

Control_GroupInstance::Control_GroupInstance(const Recno_Ref& record, QWidget* parent)
    : QGroupBox(parent), Control_Instance(record) {
  // The groupbox's clicked signal, sent when the user toggles a checkable box, goes to Clicked.
  connect(this, &QGroupBox::clicked, this, [this](bool checked) { Clicked(checked); });
  setLayout(new QVBoxLayout);
  // The flags are read once, at construction. The alignment, flatness and checkability are not
  // updated afterwards.
  const unsigned flags = Flags();
  if (flags & 0x8) setAlignment(Qt::AlignHCenter);
  if (flags & 0x10) setFlat(true);
  if (flags & 0x20) setCheckable(true);
}

Control_GroupInstance::~Control_GroupInstance() { BeforeDestruction(); }

bool Control_GroupInstance::event(QEvent* event) {
  return Control_WhatsThisClicked(event) || QGroupBox::event(event);
}

void Control_GroupInstance::Clicked(bool checked) {
  // The change is counted in edit before the key is processed. Consume later answers this key
  // through edit, and VisibleUpdate sets the check state only while edit is settled.
  edit.pendingchanges++;
  Process(Key(Key::MOUSEDEPRESS, checked ? 0 : 1, 0, false, false, false, 0), true);
}

void Control_GroupInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  setTitle(Control_EvalText(*this, s.label));
  const Recno_Ref record = Eval(s.content2);
  // The current child's record is compared with an empty reference when there is no child. Only
  // when the record differs is the child removed, deleted and replaced, and only then is the
  // geometry updated.
  if (!Visual_RecnoEqual(record, control ? control->GetRecno() : Recno_Ref())) {
    if (control) {
      // The widget is taken out of the layout before its instance is deleted.
      layout()->removeWidget(&control->Widget());
      Control_Delete(control);
      control = nullptr;
    }
    if (record) {
      control = Control_CreateControl(record, false, nullptr, true);
      layout()->addWidget(&control->Widget());
      control->SetParentControl(this, false);
    }
    updateGeometry();
  }
  // Stretch and style are refreshed on every update, even when the child stays.
  UpdateSizePolicy();
  SetStyle();
}

void Control_GroupInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  if (Screen::IsInWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
  // The box is checked exactly when active evaluates to the natural 1. An uncheckable box, or one
  // whose click is still waiting, is left as it is.
  if (isCheckable() && edit.Settled()) setChecked(Eval(s.active).GetNaturalOrZero() == 1);
}

bool Control_GroupInstance::Consume(const Key& key, bool wontretry) {
  // The key goes through the checkbox rows of the handler table. Only MOUSEDEPRESS, the key
  // Clicked sends, has its answer passed through edit.
  const bool consumed = Control_state.foundry->CheckBoxBlindConsume(GetRecno(), key);
  if (!key.Equal(Key::MOUSEDEPRESS)) return consumed;
  return edit.Answer(*this, consumed, wontretry);
}

void Control_GroupInstance::UpdateSizePolicy() {
  QSizePolicy policy = sizePolicy();
  const QSizePolicy child = control ? control->Widget().sizePolicy() : QSizePolicy();
  policy.setHorizontalStretch(control ? child.horizontalStretch() : 0);
  policy.setVerticalStretch(control ? child.verticalStretch() : 0);
  SetSizePolicy(policy);
}

void Control_GroupInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  QGroupBox::showEvent(event);
}

// ---------------------------------------------------------------- space

Control_SpaceInstance::Control_SpaceInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent) {
  QSizePolicy policy;
  // Bit 0x1 makes the space vertical: a fixed width, growing down with stretch 1. Without it the
  // space grows across instead.
  if (Flags() & 0x1) {
    policy = QSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    policy.setVerticalStretch(1);
  } else {
    policy = QSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
  }
  SetSizePolicy(policy);
}
