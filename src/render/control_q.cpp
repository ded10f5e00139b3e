// The control instance base: the update cycle with its pending state and the
// pending event of a root, style, font and size policy, the focus chain,
// the dependency segments of the built-ins, the commit hooks and the
// user-edit protocol. Broken invariants are fatal reports of reason 7.
#include "render/control_q.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QSplitter>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <string>

#include "error/errors.h"
#include "render/control.h"
#include "render/control_state.h"
#include "render/font.h"
#include "render/key.h"
#include "render/screen.h"
#include "util/autounlo.h"
#include "util/mainmode.h"

namespace {

// The argument is a fixed number that marks which check failed, such as 1610.
[[noreturn]] void Control_Fail(int line) { AssertFail(ERROR_INTERNAL, CONTROL_TAG, line); }

void PostponeParent(Control_Instance* parent) {
  // The parent's record is passed to its foundry's Postpone after a child's look or size policy
  // changed. A root, which has no parent, does nothing.
  if (parent) parent->Foundry().Postpone(parent->GetRecno());
}

}  // namespace

// Shared by every record that has no instance. 0 means the segment has not been made yet.
Depend_PrimarySegment Control_Instance::commonsizeprimary = 0;
Depend_PrimarySegment Control_Instance::commonfocusprimary = 0;
Depend_PrimarySegment Control_Instance::commonselectionprimary = 0;
Depend_PrimarySegment Control_Instance::commondirtyprimary = 0;
Depend_PrimarySegment Control_Instance::commonformatprimary = 0;

Control_Instance::Control_Instance(const Recno_Ref& record) : Visual_Instance(*Control_state.foundry, record) {
  // Signals each common segment, so computations that read a property before any instance existed
  // are recomputed now.
  for (Control_Segment kind : {Control_Segment::SIZE, Control_Segment::FOCUS, Control_Segment::SELECTION,
                               Control_Segment::DIRTY, Control_Segment::FORMAT})
    Signal(CommonSegment(kind));
}

Control_Instance::~Control_Instance() {
  // During a premature close, none of the cleanup below runs.
  if (Main_InPrematureClose()) return;
  if (Control_state.editor == this) Control_state.editor = nullptr;
  // Visible menus are deleted too, since the widget is going away.
  DropContextMenus(false);
  for (Depend_PrimarySegment segment :
       {sizeprimary, focusprimary, selectionprimary, dirtyprimary, formatprimary})
    Signal(segment);
}

void Control_Instance::Signal(Depend_PrimarySegment segment) {
  // Segment 0 has no readers.
  if (segment != 0) Depend::PrimaryChanged(segment);
}

// ---------------------------------------------------------------- visual instance

bool Control_Instance::Consume(const Key& key, bool) {
  // The key goes to the foundry's BlindConsume for this record; the second argument is unused.
  return Control_state.foundry->BlindConsume(GetRecno(), key);
}

void Control_Instance::BeforeFlush() {
  // Menus on screen survive the commit; the rest are made again on demand.
  DropContextMenus(true);
  Visual_Instance::BeforeFlush();
}

void Control_Instance::AfterFlush() {
  // The property exists only when a focus segment was made. Clearing it stops FocusTransferred
  // from signalling a forgotten segment.
  if (focusprimary != 0) Widget().setProperty(Control_FOCUSPROPERTY, QVariant());
  // Forgets the segments, so the next read makes new ones.
  sizeprimary = focusprimary = selectionprimary = dirtyprimary = formatprimary = 0;
  Visual_Instance::AfterFlush();
}

QWidget* Control_Instance::ParentWindow() { return Widget().window(); }

void Control_Instance::Update() {
  // Eval and EvalFor set newpending while HiddenUpdate runs, whenever a value they read is still
  // pending.
  newpending = false;
  HiddenUpdate();
  bool old = Pending();
  pending = newpending;
  // Passes a change of the pending state up to the ancestors.
  CheckPending(old);
  if (Widget().isVisible())
    VisibleUpdate();
  else
    needsupdate = true;
}

// A null Str() is read as empty. The explicit length keeps any zero bytes inside the text.
QString Control_QString(const String& s) { return QString::fromUtf8(s.Str() ? s.Str() : "", int(s.Length())); }

// ---------------------------------------------------------------- base operations

bool Control_Instance::FixCaptions() { return false; }

// The largest caption size among subcontrols that do not fix their own captions, searched
// recursively; 0 when there are none.
int Control_Instance::MaxCaptionSize() {
  int size = 0;
  for (unsigned i = 0, n = SubcontrolCount(); i < n; i++) {
    Control_Instance* sub = SubcontrolAt(i);
    if (sub && !sub->FixCaptions()) size = std::max(size, sub->MaxCaptionSize());
  }
  return size;
}

void Control_Instance::UpdateCaptions() {
  for (unsigned i = 0, n = SubcontrolCount(); i < n; i++)
    if (Control_Instance* sub = SubcontrolAt(i)) sub->UpdateCaptions();
}

// These defaults do nothing or return empty values, so a built-in applied to a kind without that
// feature has no effect.
Control_CustomInstance* Control_Instance::Custom() { return nullptr; }
Control_ComboBoxInstance* Control_Instance::ComboBox() { return nullptr; }
Control_ListInstance* Control_Instance::List() { return nullptr; }
void Control_Instance::ShowToolTip(unsigned, unsigned, const QString&) {}
void Control_Instance::SelectAll() {}
void Control_Instance::ClearFormat() {}
void Control_Instance::PasteAsPlainText() {}
void Control_Instance::Edit(int) {}
void Control_Instance::SetCurrentIndent(int) {}
void Control_Instance::SetCurrentFont(const String&) {}
void Control_Instance::SetCurrentForeground(const String&) {}
void Control_Instance::SetCurrentBackground(const String&) {}
void Control_Instance::SetCurrentAlignment(const String&) {}
void Control_Instance::SetCurrentAnchorHref(const String&) {}
void Control_Instance::SetCurrentListStyle(const String&) {}
void Control_Instance::Find(const QString&, unsigned) {}
void Control_Instance::InsertImage(const String&) {}
void Control_Instance::GoTo(const Recno_Ref&, Natural) {}
bool Control_Instance::HasSelection() { return false; }
bool Control_Instance::IsDirty() { return false; }
Natural Control_Instance::CurrentIndent() { return 0; }
String Control_Instance::CurrentFont() { return String(); }
String Control_Instance::CurrentForeground() { return String(); }
String Control_Instance::CurrentBackground() { return String(); }
String Control_Instance::CurrentAlignment() { return String(); }
String Control_Instance::CurrentAnchorHref() { return String(); }
String Control_Instance::CurrentListStyle() { return String(); }

// ---------------------------------------------------------------- reads

void Control_Instance::AboutToShow() {
  // Only runs when a hidden Update left work behind, and only once per such Update.
  if (!needsupdate) return;
  needsupdate = false;
  AutoUnlocker<String> frame;
  Start();
  VisibleUpdate();
  Stop();
}

unsigned Control_Instance::Flags() {
  // Read directly, 0 when unset. Bit 0x400 is used by the list views and bits 2 and 4 by
  // SetSpacing.
  return Control_Direct(Control_state.flags, GetRecno(), true).GetNaturalOrZero();
}

namespace {

// Clamps n to max, so 500 with max 100 gives 100.
unsigned Limited(Natural n, unsigned max) { return n < max ? unsigned(n) : max; }

}  // namespace

unsigned Control_Instance::Count(unsigned max, bool evalpending) {
  ColumnRunTime_Base* column = Control_state.count;
  // Without evalpending the value is read by Get and does not affect newpending.
  if (!evalpending) return Limited(Get(*column).GetNaturalOrZero(), max);
  return Limited(Eval(column).GetNaturalOrZero(), max);
}

unsigned Control_Instance::Count2(unsigned max, bool evalpending) {
  ColumnRunTime_Base* column = Control_state.count2;
  if (!evalpending) return Limited(Get(*column).GetNaturalOrZero(), max);
  return Limited(Eval(column).GetNaturalOrZero(), max);
}

Recno_Ref Control_Instance::Eval(ColumnRunTime_Base* column) {
  Recno_Level value = GetFor0(*column, GetRecno());
  // A pending value marks the whole update pending.
  if (value.second.Pending()) newpending = true;
  return value.first;
}

// Evaluated for the record at position p of this control.
Recno_Ref Control_Instance::EvalAt(ColumnRunTime_Base* column, Natural p) { return EvalFor(column, At(p)); }

Recno_Ref Control_Instance::EvalFor(ColumnRunTime_Base* column, const Recno_Ref& argument) {
  Recno_Level value = GetFor0(*column, argument);
  if (value.second.Pending()) newpending = true;
  return value.first;
}

Recno_Ref Control_Instance::At(Natural p) { return Control_state.foundry->At(GetRecno(), p); }

Recno_Ref Control_Instance::ContentAt(Natural i) { return EvalAt(Control_state.contentat, i); }

bool Control_Instance::ConsumesEnter() { return Eval(Control_state.consumesenter).GetBoolOrFalse(); }

bool Control_Instance::ConsumesEscape() {
  ColumnRunTime_Base* escape = Control_state.consumesescape;
  // Without an escape column, the enter column decides.
  return Eval(escape ? escape : Control_state.consumesenter).GetBoolOrFalse();
}

// ---------------------------------------------------------------- look

void Control_Instance::SetStyle() {
  String style = Eval(Control_state.style).GetStringOrEmpty();
  // A control that never had a style is left alone while its style is empty. Once one has been
  // set, an empty style is applied so it is cleared.
  if (!styleset && style.Length() == 0) return;
  QString text = Control_QString(style);
  QWidget& widget = Widget();
  // "##" becomes "#" plus the object name, so the sheet selects this widget alone. The name is
  // given only once.
  if (text.contains(QLatin1String("##"))) {
    // The instance's address: unique among live instances.
    const QString name = QString::number(quintptr(this));
    if (!objectnameset) {
      widget.setObjectName(name);
      objectnameset = true;
    }
    text.replace(QLatin1String("##"), QLatin1Char('#') + name);
  }
  // Compared first, so an unchanged sheet is not set again.
  if (widget.styleSheet() != text) widget.setStyleSheet(text);
  widget.updateGeometry();
  PostponeParent(parentcontrol);
  styleset = true;
}

void Control_Instance::SetFont() {
  ColumnRunTime_Base* column = Control_state.font;
  // Without a font column the font is never touched.
  if (!column) return;
  String code = Eval(column).GetStringOrEmpty();
  if (!fontset && code.Length() == 0) return;
  QWidget& widget = Widget();
  QFont font = Screen_TranslateFont(true, Font(code));
  if (widget.font() != font) widget.setFont(font);
  widget.updateGeometry();
  PostponeParent(parentcontrol);
  fontset = true;
}

void Control_Instance::SetSizePolicy(QSizePolicy policy) {
  std::pair<int, int> stretch(policy.horizontalStretch(), policy.verticalStretch());
  // The requested stretch is remembered even when a splitter overrides it, so a change of stretch
  // alone still postpones the parent.
  bool stretched = stretch != hiddenstretch;
  hiddenstretch = stretch;
  QWidget& widget = Widget();
  // A splitter keeps the stretches it gave its panes.
  if (qobject_cast<QSplitter*>(widget.parentWidget())) {
    policy.setHorizontalStretch(widget.sizePolicy().horizontalStretch());
    policy.setVerticalStretch(widget.sizePolicy().verticalStretch());
  }
  if (policy != widget.sizePolicy()) {
    widget.setSizePolicy(policy);
    widget.updateGeometry();
    PostponeParent(parentcontrol);
  } else if (stretched) {
    PostponeParent(parentcontrol);
  }
}

void Control_Instance::SetSpacing(QLayout& layout) {
  // Bits 2 and 4 of Flags: 2 gives spacing 0, 4 gives 1, and 0 or 6 give -1, the style's default.
  switch (Flags() & 6) {
    case 2:
      layout.setSpacing(0);
      break;
    case 4:
      layout.setSpacing(1);
      break;
    default:
      layout.setSpacing(-1);
      break;
  }
}

// ---------------------------------------------------------------- focus

bool Control_Instance::AcceptsTabFocus() { return (Widget().focusPolicy() & Qt::TabFocus) != 0; }

void Control_Instance::SetParentControl(Control_Instance* parent, bool nofocus) {
  // A control gets its parent once; a second call is fatal.
  if (parentcontrol) Control_Fail(1610);
  parentcontrol = parent;
  // Passes up a pending state the control had before it had a parent.
  CheckPending(false);
  // nofocus leaves the tab order as it is.
  if (!nofocus) FixTabOrder();
}

void Control_Instance::SetFocusPolicy(Qt::FocusPolicy policy) {
  QWidget& widget = Widget();
  if (widget.focusPolicy() == policy) return;
  widget.setFocusPolicy(policy);
  // Re-chained only when the policy now takes tab focus and there is a parent to chain within.
  if (parentcontrol && (policy & Qt::TabFocus)) FixTabOrder();
}

bool Control_Instance::SetFocus() {
  QWidget& widget = Widget();
  // Enabled first, and focus cleared before it is set, so the focus is set afresh.
  if (widget.focusPolicy() != Qt::NoFocus) {
    widget.setEnabled(true);
    widget.clearFocus();
    widget.setFocus(Qt::OtherFocusReason);
    return true;
  }
  // A control without focus gives it to the first subcontrol that takes it, depth first. False
  // when none does.
  for (unsigned i = 0, n = SubcontrolCount(); i < n; i++) {
    Control_Instance* sub = SubcontrolAt(i);
    if (sub && sub->SetFocus()) return true;
  }
  return false;
}

// Subcontrols are searched before the control itself, which comes last.
Control_Instance* Control_Instance::FirstFocusableControl() {
  for (unsigned i = 0, n = SubcontrolCount(); i < n; i++) {
    Control_Instance* sub = SubcontrolAt(i);
    if (!sub) continue;
    if (Control_Instance* first = sub->FirstFocusableControl()) return first;
  }
  return AcceptsTabFocus() ? this : nullptr;
}

Control_Instance* Control_Instance::SubcontrolIndex(Control_Instance* child, unsigned& index) {
  for (unsigned i = 0, n = SubcontrolCount(); i < n; i++) {
    if (SubcontrolAt(i) == child) {
      index = i;
      return child;
    }
  }
  return nullptr;
}

Control_Instance* Control_Instance::LastFocusableControl(Control_Instance* before) {
  unsigned end = SubcontrolCount();
  // With before given, only subcontrols below it are searched. A before that is not a subcontrol
  // is fatal.
  if (before && !SubcontrolIndex(before, end)) Control_Fail(1640);
  for (unsigned i = end; i-- > 0;) {
    Control_Instance* sub = SubcontrolAt(i);
    if (!sub) continue;
    if (Control_Instance* last = sub->LastFocusableControl(nullptr)) return last;
  }
  return AcceptsTabFocus() ? this : nullptr;
}

// A control without focus chains its subcontrols in order, passing along the last one chained.
// Focus proxies are followed to the end, so setTabOrder links the widgets that actually get focus.
// Returns the last control chained.
Control_Instance* Control_Instance::ChainFocusable(Control_Instance* after) {
  if (Widget().focusPolicy() == Qt::NoFocus) {
    for (unsigned i = 0, n = SubcontrolCount(); i < n; i++)
      if (Control_Instance* sub = SubcontrolAt(i)) after = sub->ChainFocusable(after);
    return after;
  }
  if (!after) return this;
  QWidget* first = &after->Widget();
  while (first->focusProxy()) first = first->focusProxy();
  QWidget* second = &Widget();
  while (second->focusProxy()) second = second->focusProxy();
  QWidget::setTabOrder(first, second);
  return this;
}

void Control_Instance::FixTabOrder() {
  Control_Instance* node = this;
  // Walks up the ancestors. At each level the nearest earlier sibling with a focusable control
  // decides what this control follows; otherwise the ancestor does if it takes tab focus.
  for (Control_Instance* p = parentcontrol; p; node = p, p = p->parentcontrol) {
    unsigned at = 0;
    if (!p->SubcontrolIndex(node, at)) Control_Fail(1660);
    while (at-- > 0) {
      Control_Instance* sibling = p->SubcontrolAt(at);
      if (!sibling) continue;
      if (Control_Instance* last = sibling->LastFocusableControl(nullptr)) {
        ChainFocusable(last);
        return;
      }
    }
    if (p->AcceptsTabFocus()) {
      ChainFocusable(p);
      return;
    }
  }
  // Nothing before it anywhere: the whole tree is chained again.
  node->ChainFocusable(nullptr);
}

void Control_Instance::ProcessFocusEvent(bool in) {
  Process(Key(in ? Key::FOCUSIN : Key::FOCUSOUT, false, false, false), true);
}

// ---------------------------------------------------------------- pending state

void Control_Instance::CheckPending(bool old) {
  // Walks up while the pending state keeps changing. Each parent counts its pending subcontrols,
  // so its own state flips only on the first increment or the last decrement.
  Control_Instance* instance = this;
  for (;;) {
    const bool now = instance->Pending();
    if (now == old) return;
    Control_Instance* parent = instance->parentcontrol;
    if (!parent) {
      // The root flipped: its window hears it at once. The sender owns the
      // event.
      QEvent event(QEvent::Type(Control_state.pendingevent));
      // Sent synchronously, so the window knows before this returns.
      QCoreApplication::sendEvent(instance->Widget().window(), &event);
      return;
    }
    if (now) {
      old = parent->Pending();
      // For example, a parent with count 0 goes to 1, and the walk continues if that flips the
      // parent.
      parent->pendingsubcontrols++;
    } else {
      // Guards against counting below zero.
      if (parent->pendingsubcontrols == 0) return;
      parent->pendingsubcontrols--;
      old = true;
    }
    instance = parent;
  }
}

void Control_Instance::BeforeDestruction() {
  if (Main_InPrematureClose()) return;
  // Takes this control out of its parent's count, and lets the parent pass on its own change.
  if (Pending() && parentcontrol && parentcontrol->pendingsubcontrols != 0) {
    parentcontrol->pendingsubcontrols--;
    parentcontrol->CheckPending(true);
  }
  pending = false;
  pendingsubcontrols = 0;
  parentcontrol = nullptr;
  // Qt deletes the children's widgets after this instance is gone: they
  // must not reach back to it.
  for (unsigned i = 0, n = SubcontrolCount(); i < n; i++)
    if (Control_Instance* sub = SubcontrolAt(i)) sub->parentcontrol = nullptr;
}

// ---------------------------------------------------------------- segments

Depend_PrimarySegment& Control_Instance::Segment(Control_Segment kind) {
  // FORMAT, and any value not listed, give formatprimary.
  switch (kind) {
    case Control_Segment::SIZE:
      return sizeprimary;
    case Control_Segment::FOCUS:
      return focusprimary;
    case Control_Segment::SELECTION:
      return selectionprimary;
    case Control_Segment::DIRTY:
      return dirtyprimary;
    case Control_Segment::FORMAT:
      break;
  }
  return formatprimary;
}

Depend_PrimarySegment& Control_Instance::CommonSegment(Control_Segment kind) {
  switch (kind) {
    case Control_Segment::SIZE:
      return commonsizeprimary;
    case Control_Segment::FOCUS:
      return commonfocusprimary;
    case Control_Segment::SELECTION:
      return commonselectionprimary;
    case Control_Segment::DIRTY:
      return commondirtyprimary;
    case Control_Segment::FORMAT:
      break;
  }
  return commonformatprimary;
}

void Control_Instance::ResetCommonSegments() {
  // Forgets the common segments without signalling them.
  commonsizeprimary = commonfocusprimary = commonselectionprimary = commondirtyprimary =
      commonformatprimary = 0;
}

// ---------------------------------------------------------------- dirty flag and edits

void Control_DirtyInstance::SetChanged(bool now) {
  // DirtyChanged fires only when the flag really changes.
  if (changed == now) return;
  changed = now;
  DirtyChanged();
}

bool Control_UserEdit::Send(Control_Instance& instance, const Key& key) {
  // While ignorechange is set nothing is sent and the edit is not counted.
  if (ignorechange) return false;
  // Counts edits sent and not yet answered.
  pendingchanges++;
  instance.Process(key, true);
  return true;
}

bool Control_UserEdit::Answer(Control_Instance& instance, bool consumed, bool wontretry) {
  // The record is postponed when the last outstanding edit is consumed or will not be retried. For
  // example, after two sends the first answer leaves 1 and only the second postpones.
  if ((consumed || wontretry) && pendingchanges > 0 && --pendingchanges == 0)
    instance.Foundry().Postpone(instance.GetRecno());
  return consumed;
}
