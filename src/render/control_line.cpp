// The line edit kind: construction by flags, what it reads of its record,
// the keys it sends, its completer and side widgets, and the editing keys
// and context menu of every line edit of the controls.
#include "render/control_line.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <algorithm>

#include "error/errors.h"
#include "render/control_complete.h"
#include "render/control_layout.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/screen.h"
#include "util/autounlo.h"

namespace {

// Bits of the record's flag column, read once at construction through Flags(); HasCompleter reads
// the COMPLETER bit afresh. Each bit switches on one feature below.
constexpr unsigned PASSWORD = 0x4;
constexpr unsigned SIDEWIDGETS = 0x20;
constexpr unsigned SEARCH = 0x80;
constexpr unsigned OWNTIP = 0x100;
constexpr unsigned RIGHTUNFOCUSED = 0x200;
constexpr unsigned DARKEN = 0x400;
constexpr unsigned FRAMELESS = 0x800;
constexpr unsigned COMPLETER = 0x1000;
constexpr unsigned CLICKPOPUP = 0x2000;

// Caps on what the record can ask for: completer items per fill and side widgets per layout.
constexpr unsigned MAXITEMS = 500;
constexpr unsigned MAXSIDEWIDGETS = 150;
// The typing area's default width in advances of "x".
constexpr int DEFAULTCOLUMNS = 17;

// The width of one "x" in the given font, the unit for both minsize and DEFAULTCOLUMNS.
int XAdvance(const QFontMetrics& metrics) { return Control_StringWidth(metrics, QChar(u'x')); }

// Every white-space character but the plain space becomes one: the program
// keeps one line.
QString Flattened(QString text) {
  // The replacement is in place, one character for one, so the length stays the same and cursor
  // positions in the text still match the field's.
  for (QChar& c : text)
    if (c != u' ' && c.isSpace()) c = u' ';
  return text;
}

}  // namespace

bool Control_LineEditHidesFrame(const QWidget* widget) {
  // qobject_cast gives null for any widget that is not a Control_LineEdit, so those widgets, and
  // editable fields, keep their frame.
  const auto* edit = qobject_cast<const Control_LineEdit*>(widget);
  return edit && edit->darkenuneditable && edit->isReadOnly();
}

// ---------------------------------------------------------------- construction

Control_LineEditInstance::Control_LineEditInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent), flags(Flags()) {
  // textEdited fires only for user edits, not for setText, so the text the program writes in
  // VisibleUpdate is not sent back as a key.
  connect(this, &QLineEdit::textEdited, this, &Control_LineEdit::TextEdited);
  connect(this, &QLineEdit::selectionChanged, this, &Control_LineEdit::EditSelectionChanged);
  // Completer items carry a value only when the state has a valueat column; FillCompleter and
  // CompleterActivated both check this.
  valueat_supported = Control_state.valueat != nullptr;
  setEchoMode(flags & PASSWORD ? QLineEdit::Password : QLineEdit::Normal);
  // The field holds one space until VisibleUpdate writes the record's text.
  setText(QStringLiteral(" "));
  darkenuneditable = (flags & DARKEN) != 0;
  // Right alignment holds only while unfocused: focusInEvent switches to left and focusOutEvent
  // back.
  if (flags & RIGHTUNFOCUSED) setAlignment(Qt::AlignRight);
  if (flags & SEARCH) {
    setClearButtonEnabled(true);
    auto* action = new QAction(QIcon(QPixmap(QStringLiteral(":/search"))), QString(), this);
    // The leading search icon gets context menu 1 when GetContextMenu returns one; otherwise it is
    // a bare icon.
    if (QMenu* menu = GetContextMenu(1)) action->setMenu(menu);
    addAction(action, QLineEdit::LeadingPosition);
  }
  if (flags & FRAMELESS) {
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
  }
  // The flow layout is installed on the field itself. The spacer stands for the typing area and
  // stays its only item until SideWidgets runs.
  if (flags & SIDEWIDGETS) {
    sidewidgetflowlayout = new Control_FlowLayout(this, false, false);
    sidewidgetflowlayout->setSpacing(1);
    spacer = new QSpacerItem(0, 0);
    UpdateSpacer();
    sidewidgetflowlayout->addItem(spacer);
  }
}

Control_LineEditInstance::~Control_LineEditInstance() {
  // The side controls are moved into a local vector first, so sidewidgetcontrols is already empty
  // while each Control_Delete runs.
  BeforeDestruction();
  std::vector<Control_Instance*> sides;
  sides.swap(sidewidgetcontrols);
  for (Control_Instance* side : sides) Control_Delete(side);
  delete popup;
}

// Example: with an x advance of 7 px, minsize 0 and a 90 px placeholder, width = max(91, 7 × 17 =
// 119) = 119. With a 16 px font and a 16 px icon metric, height = max(16, max(12, 12)) + 4 = 20.
void Control_LineEditInstance::UpdateSpacer() {
  if (!spacer) return;
  const QFontMetrics metrics(font());
  const int width = std::max(Control_StringWidth(metrics, placeholderText()) + 1,
                             XAdvance(metrics) * (minsize ? int(minsize) : DEFAULTCOLUMNS));
  const int icon = style()->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, this);
  const int height = std::max(metrics.height(), std::max(icon - 4, 12)) + 4;
  spacer->changeSize(width, height, QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The flow layout must measure the spacer's new size on its next pass.
  if (sidewidgetflowlayout) sidewidgetflowlayout->invalidate();
}

// ---------------------------------------------------------------- updates

void Control_LineEditInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  SetStyle();
  SetFont();
  // Both the spacer and sizeHint read minsize, so a change refreshes both.
  const unsigned wanted = Eval(s.xminsize).GetNaturalOrZero();
  if (wanted != minsize) {
    minsize = wanted;
    UpdateSpacer();
    updateGeometry();
  }
  const Natural weight = Eval(s.xweight).GetNaturalOrZero();
  QSizePolicy policy = sizePolicy();
  // A weight of 0 keeps Preferred; any other weight expands horizontally, with the stretch clamped
  // to 255 (so 1000 gives 255).
  policy.setHorizontalStretch(int(std::min<Natural>(weight, 255)));
  policy.setHorizontalPolicy(weight != 0 ? QSizePolicy::Expanding : QSizePolicy::Preferred);
  SetSizePolicy(policy);
  if (flags & SIDEWIDGETS) SideWidgets();
}

void Control_LineEditInstance::SideWidgets() {
  Control_State& s = Control_state;
  // n comes from the yweight column, capped at 150; left comes from xoffset, capped at n.
  const unsigned n = std::min<unsigned>(Eval(s.yweight).GetNaturalOrZero(), MAXSIDEWIDGETS);
  const unsigned left = std::min<unsigned>(Eval(s.xoffset).GetNaturalOrZero(), n);
  // The records in order, each once; left of them sit before the spacer.
  std::vector<Recno_Ref> wanted;
  // Content positions start at 1. Null records and records equal to an earlier one are skipped, so
  // wanted can be shorter than n. Example: n = 3, left = 2, records A, null, A give wanted = [A]
  // and leftcount = 1.
  for (unsigned k = 1; k <= n; k++) {
    Recno_Ref record = ContentAt(k);
    if (!record) continue;
    if (std::any_of(wanted.begin(), wanted.end(),
                    [&](const Recno_Ref& r) { return Visual_RecnoEqual(r, record); }))
      continue;
    wanted.push_back(record);
  }
  const size_t leftcount = std::min<size_t>(left, wanted.size());
  // The layout is laid anew below: its items go first.
  while (QLayoutItem* item = sidewidgetflowlayout->takeAt(0))
    if (item != spacer) delete item;
  std::vector<Control_Instance*> next(wanted.size(), nullptr);
  // A control whose record is still wanted keeps its place at that record's new index; the others
  // are deleted. A slot left null gets a new control below.
  for (Control_Instance* side : sidewidgetcontrols) {
    auto at = std::find_if(wanted.begin(), wanted.end(),
                           [&](const Recno_Ref& r) { return Visual_RecnoEqual(r, side->GetRecno()); });
    if (at == wanted.end()) {
      Control_Delete(side);
      continue;
    }
    next[size_t(at - wanted.begin())] = side;
  }
  // The layout in order: left widgets, the typing area, right widgets.
  for (size_t p = 0; p < wanted.size(); p++) {
    if (!next[p]) next[p] = Control_CreateControl(wanted[p], false, nullptr, true);
    if (p == leftcount) sidewidgetflowlayout->addItem(spacer);
    sidewidgetflowlayout->InsertWidget(sidewidgetflowlayout->count(), &next[p]->Widget(), Qt::AlignVCenter);
  }
  if (leftcount == wanted.size()) sidewidgetflowlayout->addItem(spacer);
  sidewidgetcontrols = next;
  // In chooser mode the flow squeezes its one line instead of wrapping at the spacer.
  sidewidgetflowlayout->dont_split_at_spacer = NoInput();
}

void Control_LineEditInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  setEnabled(Eval(s.enabled).GetBoolOrFalse());
  // A focusable field is editable with strong focus. Otherwise it is read-only but still takes
  // focus on a click.
  if (Eval(s.focusable).GetBoolOrFalse()) {
    setReadOnly(false);
    if (flags & FRAMELESS) setAttribute(Qt::WA_MacShowFocusRect, false);
    SetFocusPolicy(Qt::StrongFocus);
  } else {
    setReadOnly(true);
    SetFocusPolicy(Qt::ClickFocus);
  }
  if (Screen::IsInWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
  setToolTip(Control_EvalText(*this, s.tooltip));
  const QString placeholder = Control_EvalText(*this, s.label);
  // The spacer and sizeHint both measure the placeholder's width, so they are refreshed only when
  // it changes.
  if (placeholder != placeholderText()) {
    setPlaceholderText(placeholder);
    UpdateSpacer();
    updateGeometry();
  }
  // While edit is not Settled, the record's text is not written over the field.
  if (edit.Settled()) {
    const QString wanted = Control_QString(EvalAt(s.labelat, 1).GetStringOrEmpty());
    if (wanted != text()) {
      // The cursor position and a whole-text selection survive the rewrite. If all of "abc" was
      // selected and the program sends "abcd", all of "abcd" ends up selected. The Writing guard
      // covers the whole block.
      const bool allselected = !text().isEmpty() && selectedText() == text();
      const int cursor = cursorPosition();
      Control_UserEdit::Writing writing(edit);
      setText(wanted);
      setCursorPosition(cursor);
      if (allselected) selectAll();
    }
  }
  if (flags & COMPLETER) FillCompleter();
}

void Control_LineEditInstance::FillCompleter() {
  Control_State& s = Control_state;
  // The model (one column, child of this) and its completer are built on the first fill only. The
  // unfiltered popup shows the items exactly as the program computed them.
  if (!popup) {
    popup = new QStandardItemModel(0, 1, this);
    auto* completer = new QCompleter(popup, this);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCompletionRole(CONTROL_COMPLETIONROLE);
    completer->setMaxVisibleItems(30);
    completer->popup()->setMinimumWidth(200);
    completer->popup()->setItemDelegate(new Control_CompleterItemDelegate(completer->popup()));
    setCompleter(completer);
    Control_LineEditConnectCompleter(this);
  }
  const unsigned n = Count(MAXITEMS, false);
  // special is Count2 clamped to n.
  const unsigned special = std::min(n, Count2(MAXITEMS, false));
  QAbstractItemView* view = completer()->popup();
  // The current row (-1 if none) is remembered so it can be restored after the refill.
  const int r0 = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
  std::vector<Control_CompleterItem> items(n);
  std::vector<String> images(n);
  for (unsigned e = 0; e < n; e++) {
    Control_CompleterItem& item = items[e];
    // Item e's label is read at position e + 2; its image and value are read at e + 1.
    item.label = Control_QString(GetFor(*s.labelat, At(e + 2)).GetStringOrEmpty());
    const Recno_Ref image = GetFor(*s.helpat, At(e + 1));
    if (image) {
      images[e] = image.GetStringOrEmpty();
      item.image = Control_QString(images[e]);
    }
    if (valueat_supported) {
      const String value = GetFor(*s.valueat, At(e + 1)).GetStringOrEmpty();
      // A null Str() is replaced by "", so the byte array is built from a valid pointer.
      item.value = QByteArray(value.Str() ? value.Str() : "", qsizetype(value.Length()));
    }
  }
  // images stays alive for the call, so the icon lambda can look up each item by its index; the
  // result tells whether the model changed.
  const bool changed = Control_FillCompleter(
      *popup, specials, valueat_supported, items, special, completer()->completionPrefix(),
      [&images](unsigned e) { return QIcon(Screen_GetImage(images[e])); });
  // Only while the field is focused and the popup is visible: the saved row (row 0 if none)
  // becomes current again, and a changed model reopens the popup.
  if (hasFocus() && view->isVisible()) {
    view->setCurrentIndex(completer()->completionModel()->index(r0 < 0 ? 0 : r0, 0));
    if (changed) Complete();
  }
}

// ---------------------------------------------------------------- user input

bool Control_LineEditInstance::HasCompleter() {
  AutoUnlocker<String> frame;
  // Reads the flag column afresh through Control_Direct, not the flags taken at construction.
  return (Control_Direct(Control_state.flags, GetRecno(), true).GetNaturalOrZero() & COMPLETER) != 0;
}

void Control_LineEditInstance::UrlEntered(const QByteArray& bytes) {
  // Each report raises edit.pendingchanges before Process. A link goes out as key kind 1 with its
  // bytes; typed text goes out as kind 0 with the flattened UTF-8.
  edit.pendingchanges++;
  Process(Key(1, bytes.toStdString()), true);
}

void Control_LineEditInstance::TextEdited(const QString&) {
  edit.pendingchanges++;
  Process(Key(0, Flattened(text()).toUtf8().toStdString()), true);
}

void Control_LineEditInstance::EditSelectionChanged() { SelectionChanged(); }

void Control_LineEditInstance::CompleterActivated(const QModelIndex& index) {
  if (!popup || !index.isValid()) return;
  const int r = index.row();
  if (valueat_supported) {
    const QByteArray value = popup->index(r, 0).data(CONTROL_VALUEROLE).toByteArray();
    // A row with a non-empty value is sent like an entered link. Otherwise the row is mapped to an
    // item index, taking specials into account.
    if (!value.isEmpty()) {
      UrlEntered(value);
      return;
    }
  }
  const int e = Control_CompleterItemIndex(r, specials, popup->rowCount(), valueat_supported);
  // A negative index means the row maps to no item, so nothing is sent.
  if (e < 0) return;
  edit.pendingchanges++;
  Process(Key(Key::MOUSEDEPRESS, e, 0, false, false, false, 0), true);
}

bool Control_LineEditInstance::ReadBool(ColumnRunTime_Base* column) {
  AutoUnlocker<String> frame;
  Start();
  // Start and Stop bracket the read; a null column reads as false.
  const bool value = column ? Eval(column).GetBoolOrFalse() : false;
  Stop();
  return value;
}

bool Control_LineEditInstance::NoInput() { return ReadBool(Control_state.customtab); }

void Control_LineEditInstance::Complete() {
  // A chooser without side widgets shows the full-width popup; anything else opens the completer's
  // own.
  if (NoInput() && sidewidgetcontrols.empty()) {
    Control_LineEditShowFullPopup(this);
  } else if (QCompleter* c = completer()) {
    c->complete();
  }
}

void Control_LineEditInstance::mouseReleaseEvent(QMouseEvent* event) {
  Control_LineEdit::mouseReleaseEvent(event);
  // The base class handles the release first; then a left-button release with CLICKPOPUP opens the
  // popup.
  if (event->button() == Qt::LeftButton && (flags & CLICKPOPUP)) Complete();
}

void Control_LineEditInstance::keyPressEvent(QKeyEvent* event) {
  const int k = event->key();
  // The keypad modifier is dropped, so keypad Enter counts the same as Return.
  const Qt::KeyboardModifiers m = event->modifiers() & ~Qt::KeypadModifier;
  bool passes = false;
  if ((k == Qt::Key_Return || k == Qt::Key_Enter) && m == Qt::NoModifier) {
    // Enter goes to the program only when consumesenter holds. Otherwise it continues to the base
    // class, and passes lets it through even in no-input mode.
    if (ReadBool(Control_state.consumesenter)) {
      event->accept();
      Process(Key(Key::ENTER, false, false, false), true);
      return;
    }
    passes = true;
  }
  if (k == Qt::Key_Escape && m == Qt::NoModifier) {
    ColumnRunTime_Base* escape = Control_state.consumesescape;
    // Escape falls back to the consumesenter column when the state has no consumesescape column.
    if (ReadBool(escape ? escape : Control_state.consumesenter)) {
      event->accept();
      Process(Key(Key::ESCAPE, false, false, false), true);
      return;
    }
    passes = true;
  }
  if (event->matches(QKeySequence::Undo)) {
    // The window's undo takes it.
    event->ignore();
    WriteWarning("Line edit undo");
    return;
  }
  // Backspace with the cursor at the start is sent to the program as BACKSPACE rather than edited
  // in the field.
  if (cursorPosition() == 0 && k == Qt::Key_Backspace) {
    Process(Key(Key::BACKSPACE, false, false, false), true);
    return;
  }
  // In no-input mode, every key except an unconsumed Enter or Escape is dropped.
  if (NoInput() && !passes) {
    WriteWarning("No input allowed - skipping keypress");
    return;
  }
  Control_LineEdit::keyPressEvent(event);
}

void Control_LineEditInstance::focusInEvent(QFocusEvent* event) {
  Control_Leaf::focusInEvent(event);
  if (flags & RIGHTUNFOCUSED) setAlignment(Qt::AlignLeft);
  // Reconnecting on each focus-in adds no duplicates, because the connection is unique.
  if (flags & COMPLETER) Control_LineEditConnectCompleter(this);
}

void Control_LineEditInstance::focusOutEvent(QFocusEvent* event) {
  Control_Leaf::focusOutEvent(event);
  if (flags & RIGHTUNFOCUSED) setAlignment(Qt::AlignRight);
}

void Control_LineEditInstance::contextMenuEvent(QContextMenuEvent* event) {
  Control_LineEditContextMenuEvent(*this, *event);
}

bool Control_LineEditInstance::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WhatsThisClicked:
      return Control_WhatsThisClicked(event);
    case QEvent::ToolTip:
      // In what's-this mode the tooltip event falls through to the base class.
      if (Screen::IsInWhatsThisMode()) break;
      ToolTipEvent(*static_cast<QHelpEvent*>(event));
      return true;
    case QEvent::ShortcutOverride:
      // The window keeps the undo shortcut.
      if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) return false;
      break;
    case QEvent::Polish:
      // The base class polishes first. The flow's margins then match the style's contents
      // rectangle; for example, width 200 with a contents right edge of 196 gives a right margin
      // of 3.
      if (sidewidgetflowlayout) {
        const bool done = Control_LineEdit::event(event);
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        sidewidgetflowlayout->setContentsMargins(r.left(), r.top(), (width() - 1) - r.right(),
                                                 (height() - 1) - r.bottom());
        return done;
      }
      break;
    default:
      break;
  }
  return Control_LineEdit::event(event);
}

void Control_LineEditInstance::ToolTipEvent(QHelpEvent& event) {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  // What the field shows: a password field's mask, not its text.
  const QString shown = displayText();
  // The text counts as clipped when it is wider than the contents rectangle minus 4 px and the
  // text margins.
  const bool clipped = !shown.isEmpty() && Control_StringWidth(fontMetrics(), shown) >
                                               r.width() - 4 - margins.left() - margins.right();
  const QString tip = toolTip();
  const bool own = (flags & OWNTIP) != 0;
  QString text;
  // Clipped with OWNTIP: the tip alone. Clipped without it: the shown text, or "tip: text". Not
  // clipped: the tip, or nothing with OWNTIP. An empty result hides any tooltip.
  if (clipped)
    text = own ? tip : tip.isEmpty() ? shown : tip + QStringLiteral(": ") + shown;
  else if (!own)
    text = tip;
  if (text.isEmpty()) {
    QToolTip::hideText();
    event.ignore();
    return;
  }
  QToolTip::showText(event.globalPos(), text, this);
  event.accept();
}

QSize Control_LineEditInstance::sizeHint() const {
  // QLineEdit's hint counts 17 x advances; they are swapped for minsize or the placeholder.
  // Example: ax 7, minsize 10 and a 50 px placeholder give hint − 119 + max(70, 51).
  QSize hint = Control_LineEdit::sizeHint();
  const QFontMetrics metrics(font());
  const QString placeholder = placeholderText();
  if (minsize != 0 || !placeholder.isEmpty()) {
    const int ax = XAdvance(metrics);
    hint.setWidth(hint.width() - DEFAULTCOLUMNS * ax +
                  std::max(int(minsize) * ax, Control_StringWidth(metrics, placeholder) + 1));
  }
  if (sidewidgetflowlayout) {
    // Measured in test mode at a width of a million, so all side widgets fit on one line.
    const QSize laid = sidewidgetflowlayout->DoLayout(QRect(0, 0, 1000000, 0), true);
    hint = hint.expandedTo(laid);
  }
  return hint;
}

QSize Control_LineEditInstance::minimumSizeHint() const {
  // Once minsize or a placeholder is set, the minimum equals the full hint.
  if (minsize == 0 && placeholderText().isEmpty()) return Control_LineEdit::minimumSizeHint();
  return sizeHint();
}

bool Control_LineEditInstance::Consume(const Key& key, bool wontretry) {
  // The foundry's result holds unless the key is TEXT or MOUSEDEPRESS, which edit.Answer decides,
  // or FOCUS, which is always consumed. Editing keys are applied afterwards without changing the
  // result.
  bool consumed = Control_state.foundry->LineEditBlindConsume(GetRecno(), key);
  if (key.Equal(Key::TEXT) || key.Equal(Key::MOUSEDEPRESS)) {
    consumed = edit.Answer(*this, consumed, wontretry);
  } else if (key.Equal(Key::FOCUS)) {
    SetFocus();
    consumed = true;
  }
  Control_LineEditConsume(*this, key);
  return consumed;
}

// ---------------------------------------------------------------- shared

bool Control_LineEditConsume(QLineEdit& edit, const Key& key) {
  if (key.Equal(Key::CUT)) {
    edit.cut();
  } else if (key.Equal(Key::COPY)) {
    edit.copy();
  } else if (key.Equal(Key::PASTE)) {
    edit.paste();
  } else if (key.Equal(Key::SELECTALL)) {
    edit.selectAll();
  } else if (key.Equal(Key::END)) {
    edit.end(false);
  } else if (key.IsChar()) {
    // Inserts the key's code as one UTF-16 unit at the cursor, replacing any selection.
    edit.insert(QString(QChar(char16_t(key.GetKey()))));
  } else {
    return false;
  }
  return true;
}

void Control_LineEditContextMenuEvent(QLineEdit& edit, const QContextMenuEvent& event) {
  QMenu* menu = edit.createStandardContextMenu();
  if (!edit.isReadOnly()) {
    // Undo, redo and the separator after them: the field keeps no history
    // of its own.
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < 3 && i < actions.size(); i++) menu->removeAction(actions[i]);
  }
  // The menu pops up without blocking and deletes itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event.globalPos());
}

void Control_LineEditConnectCompleter(const QLineEdit* edit) {
  QCompleter* completer = edit->completer();
  if (!completer) return;
  // The string-based connect resolves the slot on the actual object, since the slot is declared in
  // Control_LineEdit, not QLineEdit. Queued, so the slot runs after the completer's own handling.
  QObject::connect(completer, SIGNAL(activated(QModelIndex)), edit, SLOT(CompleterActivated(QModelIndex)),
                   Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void Control_LineEditShowFullPopup(const QLineEdit* edit) {
  QCompleter* completer = edit->completer();
  if (!completer) return;
  Control_LineEditConnectCompleter(edit);
  const QWidget* parent = edit->parentWidget();
  if (!parent) {
    completer->complete();
    return;
  }
  // The parent's corners are mapped into the edit's coordinates. An edit at (10, 40) in a 300×200
  // parent gives the rectangle (−10, −40) to (289, 159).
  const QPoint topleft = edit->mapFrom(parent, QPoint(0, 0));
  const QPoint bottomright = edit->mapFrom(parent, QPoint(parent->width() - 1, parent->height() - 1));
  completer->complete(QRect(topleft, bottomright));
}
