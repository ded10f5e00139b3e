// The "Control::" built-ins: the views that read a live property of a
// control through its dependency segments, the actions on a control's
// instance, focus, tool tips and posted keys, the focus transfer that
// invalidates the focus views, and their hooks in the built-in tables.
#include <QApplication>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "render/control.h"
#include "render/control_q.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "render/gui_shell.h"
#include "render/key.h"
#include "runtime/sysops.h"
#include "runtime/systabs.h"

namespace {

// Null when there is no foundry, the record is null, or the record is not shown. Otherwise the
// control form of the shown visual instance.
Control_Instance* Instance(const Recno_Ref& record) {
  Control_Foundry* foundry = Control_state.foundry.get();
  if (!foundry || !record) return nullptr;
  Visual_Instance* shown = foundry->Get(record);
  return shown ? shown->ToControl() : nullptr;
}

// The running computation comes to depend on the record's segment of the
// kind (its instance's, or the common one without instance), made on the
// first read; the instance, if any.
Control_Instance* Read(const Recno_Ref& record, Control_Segment kind) {
  Control_Instance* instance = Instance(record);
  Depend_PrimarySegment& segment =
      instance ? instance->Segment(kind) : Control_Instance::CommonSegment(kind);
  if (segment == 0) {
    // The new segment is stored through the reference, so the next read reuses it.
    segment = Depend::PutPrimary(true);
    if (instance && kind == Control_Segment::FOCUS)
      instance->Widget().setProperty(Control_FOCUSPROPERTY, QVariant(uint(segment)));
  }
  // Registers the running computation as a reader even when there is no instance.
  Depend::SegmentRead(segment);
  return instance;
}


// One getter per Current pointer, all depending on the FORMAT segment. Without an instance they
// return an empty string.
template <String (Control_Instance::*Current)()>
String Format(const Recno_Ref& control) {
  Control_Instance* instance = Read(control, Control_Segment::FORMAT);
  return instance ? (instance->*Current)() : String();
}

// Actions read no segment, so nothing depends on them. A record without an instance does nothing.
template <void (Control_Instance::*Act)()>
void Action(const Recno_Ref& control) {
  if (Control_Instance* instance = Instance(control)) (instance->*Act)();
}

template <void (Control_Instance::*Set)(const String&)>
void Setter(const Recno_Ref& control, const String& value) {
  if (Control_Instance* instance = Instance(control)) (instance->*Set)(value);
}

// A key queued for the record, delivered by the key protocol once it can:
// only a run that pictures retries the queue, so another queues nothing.
void Queue(const Recno_Ref& control, const Key& key) {
  // Queued only when there is a foundry and a record and a picturing run is in progress; otherwise
  // the key is dropped.
  Control_Foundry* foundry = Control_state.foundry.get();
  if (foundry && control && GuiShell_Picturing()) Gui::PostponeVisual(*foundry, nullptr, control, key, false);
}

}  // namespace

// ---------------------------------------------------------------- views

Natural Control::Width(const Recno_Ref& control) {
  Control_Instance* instance = Read(control, Control_Segment::SIZE);
  // 0 without an instance, yet recomputed when one appears or is resized.
  return instance ? Natural(instance->Widget().width()) : 0;
}

Natural Control::Height(const Recno_Ref& control) {
  Control_Instance* instance = Read(control, Control_Segment::SIZE);
  return instance ? Natural(instance->Widget().height()) : 0;
}

bool Control::HasFocus(const Recno_Ref& control) {
  Control_Instance* instance = Read(control, Control_Segment::FOCUS);
  if (!instance) return false;
  QWidget& widget = instance->Widget();
  QWidget* focus = QApplication::focusWidget();
  // True also when focus is on a descendant widget, such as a field inside a box.
  return widget.hasFocus() || (focus && widget.isAncestorOf(focus));
}

bool Control::HasSelection(const Recno_Ref& control) {
  Control_Instance* instance = Read(control, Control_Segment::SELECTION);
  return instance && instance->HasSelection();
}

bool Control::IsDirty(const Recno_Ref& control) {
  Control_Instance* instance = Read(control, Control_Segment::DIRTY);
  return instance && instance->IsDirty();
}

Natural Control::CurrentIndent(const Recno_Ref& control) {
  Control_Instance* instance = Read(control, Control_Segment::FORMAT);
  return instance ? instance->CurrentIndent() : 0;
}

String Control::CurrentFont(const Recno_Ref& c) { return Format<&Control_Instance::CurrentFont>(c); }
String Control::CurrentForeground(const Recno_Ref& c) { return Format<&Control_Instance::CurrentForeground>(c); }
String Control::CurrentBackground(const Recno_Ref& c) { return Format<&Control_Instance::CurrentBackground>(c); }
String Control::CurrentAlignment(const Recno_Ref& c) { return Format<&Control_Instance::CurrentAlignment>(c); }
String Control::CurrentAnchorHref(const Recno_Ref& c) { return Format<&Control_Instance::CurrentAnchorHref>(c); }
String Control::CurrentListStyle(const Recno_Ref& c) { return Format<&Control_Instance::CurrentListStyle>(c); }

void Control::FocusTransferred(QWidget* widget) {
  // Walks from the focused widget up through its parents. Each widget with a focus segment gets
  // that segment signalled, so HasFocus is recomputed for every enclosing control.
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    const uint segment = w->property(Control_FOCUSPROPERTY).toUInt();
    if (segment != 0) Depend::PrimaryChanged(Depend_PrimarySegment(segment));
  }
}

// ---------------------------------------------------------------- actions

void Control::SelectAll(const Recno_Ref& c) { Action<&Control_Instance::SelectAll>(c); }
void Control::ClearFormat(const Recno_Ref& c) { Action<&Control_Instance::ClearFormat>(c); }
void Control::PasteAsPlainText(const Recno_Ref& c) { Action<&Control_Instance::PasteAsPlainText>(c); }
void Control::SetCurrentFont(const Recno_Ref& c, const String& v) {
  Setter<&Control_Instance::SetCurrentFont>(c, v);
}
void Control::SetCurrentForeground(const Recno_Ref& c, const String& v) {
  Setter<&Control_Instance::SetCurrentForeground>(c, v);
}
void Control::SetCurrentBackground(const Recno_Ref& c, const String& v) {
  Setter<&Control_Instance::SetCurrentBackground>(c, v);
}
void Control::SetCurrentAlignment(const Recno_Ref& c, const String& v) {
  Setter<&Control_Instance::SetCurrentAlignment>(c, v);
}
void Control::SetCurrentAnchorHref(const Recno_Ref& c, const String& v) {
  Setter<&Control_Instance::SetCurrentAnchorHref>(c, v);
}
void Control::SetCurrentListStyle(const Recno_Ref& c, const String& v) {
  Setter<&Control_Instance::SetCurrentListStyle>(c, v);
}
void Control::InsertImage(const Recno_Ref& c, const String& v) { Setter<&Control_Instance::InsertImage>(c, v); }

void Control::Edit(const Recno_Ref& control, Natural column) {
  // The program's column is 1-based and the instance's 0-based, so column 1 becomes 0.
  if (Control_Instance* instance = Instance(control)) instance->Edit(int(column) - 1);
}

void Control::SetCurrentIndent1(const Recno_Ref& control, Natural indent) {
  // Indent shifted down by one, like the column in Edit.
  if (Control_Instance* instance = Instance(control)) instance->SetCurrentIndent(int(indent) - 1);
}

void Control::Find(const Recno_Ref& control, const String& text, Natural flags) {
  // Flags are passed shifted down by one.
  if (Control_Instance* instance = Instance(control)) instance->Find(Control_QString(text), unsigned(flags - 1));
}

void Control::GoTo(const Recno_Ref& control, const Recno_Ref& row, Natural column) {
  if (Control_Instance* instance = Instance(control)) instance->GoTo(row, column);
}

void Control::Postpone(const Recno_Ref& control, const String& name) { Queue(control, Key(name)); }

// Without an instance, a FOCUS key is queued through Queue so it reaches the control once that can
// happen.
void Control::Focus(const Recno_Ref& control) {
  if (Control_Instance* instance = Instance(control))
    instance->SetFocus();
  else
    Queue(control, Key(Key::FOCUS, false, false, false));
}

void Control::ShowToolTip(const Recno_Ref& control, Natural x, Natural y, const String& text) {
  // The coordinates and text go to the instance unchanged.
  if (Control_Instance* instance = Instance(control)) instance->ShowToolTip(x, y, Control_QString(text));
}

// ---------------------------------------------------------------- hooks

void Control_InstallNatives() {
  // The brace lists fill the hook tables by position, so each order must follow the order of the
  // tables' members. Focus and ShowToolTip are in neither table.
  SystemViewColumn_controlhooks = {Control::Width,
                                   Control::Height,
                                   Control::CurrentIndent,
                                   Control::HasFocus,
                                   Control::HasSelection,
                                   Control::IsDirty,
                                   Control::CurrentFont,
                                   Control::CurrentForeground,
                                   Control::CurrentBackground,
                                   Control::CurrentAlignment,
                                   Control::CurrentAnchorHref,
                                   Control::CurrentListStyle};
  SystemMethod_controlhooks = {Control::SelectAll,
                               Control::ClearFormat,
                               Control::PasteAsPlainText,
                               Control::Postpone,
                               Control::SetCurrentFont,
                               Control::SetCurrentForeground,
                               Control::SetCurrentBackground,
                               Control::SetCurrentAlignment,
                               Control::SetCurrentAnchorHref,
                               Control::SetCurrentListStyle,
                               Control::InsertImage,
                               Control::Edit,
                               Control::SetCurrentIndent1,
                               Control::Find,
                               Control::GoTo};
}

void Control_RemoveNatives() {
  // Puts back default-constructed hook tables, replacing the control hooks.
  SystemViewColumn_controlhooks = SystemViewColumn_ControlHooks();
  SystemMethod_controlhooks = SystemMethod_ControlHooks();
}
