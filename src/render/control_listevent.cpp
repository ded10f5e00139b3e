// The list's interaction: the current cell reported to the program and
// the program's current row shown without a report, vertical scroll
// reports, the keys the list sent coming back to Consume (with their
// counters kept until processed), clicks and hovers on cells for the
// delegate, pane tool tips and the cell editors.
#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QWhatsThis>

#include "events/depend.h"
#include "render/control.h"
#include "render/control_combo.h"
#include "render/control_listinst.h"
#include "render/control_listsel.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "render/key.h"
#include "render/model.h"
#include "render/window.h"
#include "runtime/methodrt.h"
#include "util/autounlo.h"

namespace {

// Mouse keys of a view position, button 2 for the right one.
Key CellKey(int code, const QPoint& pos, bool right) {
  return Key(code, pos.x(), pos.y(), false, false, false, right ? 2 : 1);
}

// A key for "Control_MakeCurrent": a view column and row, -1, -1 for none.
Key CurrentKey(int x, int y) { return Key(Key::CONTEXTMENU, x, y, false, false, false, 1); }

}  // namespace

// ---------------------------------------------------------------- current cell

void Control_ListInstance::SlotCurrentChanged(const QModelIndex& current, const QModelIndex& old) {
  const QModelIndex now = ToModel(current);
  basemodel->CurrentChanged(now, ToModel(old));
  if (ignorecurrentchange || ignorechange) return;
  if (!now.isValid())
    Send(CurrentKey(-1, -1));
  else if (Model::SupportsMakeCurrent1())
    basemodel->MakeCurrent1(now);
  else if (now.parent().isValid())
    basemodel->MakeCurrent(now.parent(), now.column(), now.row());
  else
    Send(CurrentKey(now.column() + int(Offset()), now.row()));
}

void Control_ListInstance::SetCurrentIndex(const QModelIndex& index, bool dontscroll) {
  if (columnview || !myselection) return;
  QScopedValueRollback<bool> raised(ignorecurrentchange, true);
  const bool autoscroll = view->hasAutoScroll();
  if (dontscroll && autoscroll) view->setAutoScroll(false);
  myselection->setCurrentIndex(ToView(index), QItemSelectionModel::NoUpdate);
  if (dontscroll && autoscroll) view->setAutoScroll(true);
}

void Control_ListInstance::ShowCurrent() {
  const QModelIndex current = view->currentIndex();
  if (!current.isValid()) return;
  QScrollBar& bar = *view->verticalScrollBar();
  const int before = bar.value();
  view->scrollTo(current);
  if (bar.value() != before) SlotYOffsetChanged(bar.value());
}

void Control_ListInstance::SlotYOffsetChanged(int value) {
  if (isslave || ignorechange) return;
  pendingyoffset++;
  PrepareY2Write(value);
  Send(Key(Key::DOUBLECLICK, 0, value, false, false, false, 2));
}

// ---------------------------------------------------------------- keys coming back

bool Control_ListInstance::Consume(const Key& key, bool wontretry) {
  const int code = key.GetKey();
  if ((code == Key::CLICK || code == Key::TOOLTIP) && !key.Alted()) {
    // A cell's click or hover queued while the program could not answer.
    const QPoint pos(key.GetX(), key.GetY());
    const QModelIndex index = view->indexAt(pos);
    if (!mydelegate || !Parts().mouseevent || !index.isValid()) return true;
    return Parts().mouseevent(*mydelegate, pos, index, code == Key::CLICK, key.Button() == 2) != 0;
  }
  if (code == Key::DOWN) {
    // The next row once the program has caught up with the edit.
    if (!Depend::Empty() || !Control::Empty() || !Model::Empty()) return false;
    ProcessDown();
    return true;
  }
  const bool consumed = Control_state.foundry->ListBlindConsume(GetRecno(), key);
  const bool counted = code == Key::DOUBLECLICK || code == Key::MOUSEMOVE || code == Key::TRIPLECLICK ||
                       code == Key::ESCAPE || code == Key::SPACE;
  // Not processed yet: the counters wait for the retry.
  if (counted && !consumed && !wontretry) return false;
  if (code == Key::DOUBLECLICK) {
    if (key.Button() != 1 && pendingyoffset > 0) pendingyoffset--;
  } else if (code == Key::MOUSEMOVE) {
    if (enlargecolcount != 0) UpdateColumnSize();
  } else if (code == Key::TRIPLECLICK || code == Key::ESCAPE || code == Key::SPACE) {
    SelectProcessed();
  }
  return consumed;
}

// ---------------------------------------------------------------- mouse on cells

bool Control_ListInstance::MouseEvent2(const QPoint& pos, bool single, bool right) {
  if (!mydelegate || !Parts().mouseevent) return false;
  const QModelIndex index = view->indexAt(pos);
  if (!index.isValid()) return false;
  const int answer = Parts().mouseevent(*mydelegate, pos, index, single, right);
  if (answer != 0) return answer != -1;
  Gui::PostponeVisual(Foundry(), this, GetRecno(), CellKey(single ? Key::CLICK : Key::TOOLTIP, pos, right),
                      MethodRunTime_Executor::WasCallback());
  return true;
}

bool Control_ListInstance::ViewportEvent(QEvent* event, bool& result) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->modifiers() == Qt::NoModifier && mouse->button() == Qt::RightButton)
        MouseEvent2(mouse->position().toPoint(), true, true);
      return false;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->modifiers() != Qt::NoModifier || mouse->button() != Qt::LeftButton) return false;
      result = false;
      return MouseEvent2(mouse->position().toPoint(), true, false);
    }
    case QEvent::ToolTip: {
      if (QWhatsThis::inWhatsThisMode()) return false;
      const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
      tooltip_shown = false;
      if (MouseEvent2(pos, false, false)) {
        if (tooltip_shown) {
          event->accept();
        } else {
          event->ignore();
          QToolTip::hideText();
        }
        result = true;
        return true;
      }
      // No tip for a text that shows whole.
      const QModelIndex index = view->indexAt(pos);
      if (!index.isValid()) return false;
      if (index.data(Qt::ToolTipRole) != index.data(Qt::DisplayRole)) return false;
      QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
      QStyleOptionViewItem option = ViewOptions();
      option.rect = view->visualRect(index);
      if (!delegate || view->visualRect(index).width() < delegate->sizeHint(option, index).width())
        return false;
      result = false;
      return true;
    }
    default:
      return false;
  }
}

void Control_ListInstance::ShowToolTip(unsigned xpos, unsigned ypos, const QString& qtext) {
  tooltip_shown = true;
  if (qtext.isEmpty()) {
    QToolTip::hideText();
    return;
  }
  const QString text =
      Qt::mightBeRichText(qtext) ? qtext : Qt::convertFromPlainText(qtext, Qt::WhiteSpaceNormal);
  const QPoint at = tooltip_offset + QPoint(int(xpos), int(ypos));
  QToolTip::showText(view->viewport()->mapToGlobal(at), text, view);
}

// ---------------------------------------------------------------- cell editors

QWidget* Control_ListInstance::CreateEditor(QWidget* parent, const QModelIndex& index) {
  Control_State& s = Control_state;
  AutoUnlocker<String> frame;
  const Recno_Ref at = At(Natural(index.column()) + Offset() + 1);
  if (const Recno_Ref window = Control_Direct(s.popupeditorat, at, false))
    return Window::Create(window, 1000000, 1000000, 1000000, 1000000, 0, parent ? parent->window() : nullptr);
  if (const Recno_Ref control = Control_Direct(s.contentat, at, false)) {
    Control_Instance* editor = Control_CreateControl(control, false, parent, false);
    s.editor = editor;
    // Opened by the tree's delayed-edit timer: the box drops its list as
    // soon as the loop runs, not after its own wait.
    if (intimerevent)
      if (Control_ComboBoxInstance* combo = editor->ComboBox()) combo->StartPopupTimer();
    return &editor->Widget();
  }
  return nullptr;
}
