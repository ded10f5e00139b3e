// The tree's keyboard and editing: cell-by-cell navigation that skips
// hidden and read-only columns, the keys that open an editor, typing handed
// to the program, the editable flag granted only while Qt opens or closes
// an editor, and the next row after an editor left with Enter.
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include "render/control_listsel.h"
#include "render/control_tree.h"
#include "render/gui.h"
#include "render/key.h"

void Control_TreeInstance::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    // The editor receives the key; without one the key goes on.
    event->setAccepted(edit(currentIndex(), AnyKeyPressed, event));
    return;
  }
  QTreeView::keyPressEvent(event);
}

void Control_TreeInstance::keyboardSearch(const QString& search) {
  if (!(Flags() & 0x4000)) {
    QTreeView::keyboardSearch(search);
    return;
  }
  if (!search.isEmpty()) Send(Key(search.at(0).unicode(), false, false, false));
}

QModelIndex Control_TreeInstance::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (!enhanceactivecolumn) return QTreeView::moveCursor(action, modifiers);
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return enlargecolcount != 0 ? current : QTreeView::moveCursor(action, modifiers);
  if (action != MoveLeft && action != MoveRight && action != MoveNext && action != MovePrevious)
    return QTreeView::moveCursor(action, modifiers);

  const int step = action == MoveLeft || action == MovePrevious ? -1 : 1;
  const bool tab = action == MoveNext || action == MovePrevious;
  const QHeaderView& h = *header();
  const int n = model()->columnCount(current.parent());
  for (int v = h.visualIndex(current.column()) + step; v >= 0 && v < n; v += step) {
    const int column = h.logicalIndex(v);
    if (isColumnHidden(column)) continue;
    if (tab && !CanEditColumn0(column)) continue;
    return current.sibling(current.row(), column);
  }
  if (!tab) return current;
  // On to the next (previous) row's first (last) visible column, editable
  // or not.
  const QModelIndex row = step > 0 ? indexBelow(current) : indexAbove(current);
  if (!row.isValid()) return current;
  const int m = model()->columnCount(row.parent());
  for (int v = step > 0 ? 0 : m - 1; v >= 0 && v < m; v += step) {
    const int column = h.logicalIndex(v);
    if (!isColumnHidden(column)) return row.sibling(row.row(), column);
  }
  return current;
}

void Control_TreeInstance::ProcessDown() {
  const QModelIndex target = moveCursor(MoveDown, Qt::NoModifier);
  if (target.isValid()) myselection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
}

bool Control_TreeInstance::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // The item model grants the editable flag only while Qt decides.
  checkeditableflag++;
  const bool opened = QTreeView::edit(index, trigger, event);
  checkeditableflag--;
  return opened;
}

void Control_TreeInstance::Edit(int column) {
  {
    QScopedValueRollback<bool> raised(ignorecurrentchange, true);
    const QModelIndex current = currentIndex();
    myselection->setCurrentIndex(current.isValid() ? current.sibling(current.row(), column) : QModelIndex(),
                                 QItemSelectionModel::NoUpdate);
  }
  edit(currentIndex(), AllEditTriggers, nullptr);
}

void Control_TreeInstance::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // What the editor raises while it closes queues behind it.
  Gui::StartPostponedProcess();
  checkeditableflag++;
  QTreeView::closeEditor(editor, hint);
  checkeditableflag--;
  if (hint == QAbstractItemDelegate::SubmitModelCache) Send(Key(Key::DOWN, false, false, false));
  Gui::StopPostponedProcess();
}

void Control_TreeInstance::focusInEvent(QFocusEvent* event) {
  if (maxrows != 0) UpdateWheelPolicy(maxrows, true);
  ProcessFocusEvent(true);
  checkeditableflag++;
  QTreeView::focusInEvent(event);
  checkeditableflag--;
}

void Control_TreeInstance::focusOutEvent(QFocusEvent* event) {
  if (maxrows != 0) UpdateWheelPolicy(maxrows, false);
  ProcessFocusEvent(false);
  QTreeView::focusOutEvent(event);
}
