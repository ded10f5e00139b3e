// The list views, what the table and the column view share as Qt views of the
// list base: the list's view operations, activation as TRIGGER, vertical scroll
// reports, and their event handling (what's-this links, the size segment before
// a resize, the skipped update before a show, focus keys and the wheel policy
// of limited rows, a double click where there is no cell, the context menus of
// cells and of the empty area, mouse on cells and the current cell).
#pragma once

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QWheelEvent>

#include "render/control_common.h"
#include "render/control_listinst.h"

// A horizontal scroll reported to the program (with fitted columns: the
// column mostly in view at the left edge).
void Control_ListXOffsetChanged(Control_ListInstance& list, int value);
// A double click at pos where there is no cell: TRIGGER with flag 0x400
// (true when sent).
bool Control_ListEmptyDoubleClick(Control_ListInstance& list, const QPoint& pos);
// Menu 1 over a cell, 2 elsewhere, at the event's global position.
void Control_ListContextMenu(Control_ListInstance& list, QContextMenuEvent& event);
// A header section clicked: MOUSEPRESS with the absolute column.
void Control_ListSectionClicked(Control_ListInstance& list, int logical);
// Menu section + 3 of the header's section at pos (header coordinates),
// when there is one.
void Control_ListHeaderMenu(Control_ListInstance& list, const QPoint& pos);
// A list of limited rows scrolls only once focused: until then the wheel
// is left to what holds it (true: the event was ignored).
bool Control_ListWheelLeftToParent(Control_ListInstance& list, QWheelEvent& event);
// Readers of the control's size are recalculated.
void Control_ListResized(Control_ListInstance& list);
// The program hears of the activation of a cell.
void Control_ListActivated(Control_ListInstance& list);

// V: the view's Qt class with the slots Activated() and YOffsetChanged(int).
template <class V>
class Control_ListView : public V, public Control_ListInstance {
 public:
  Control_ListView(const Recno_Ref& record, QWidget* parent) : V(parent), Control_ListInstance(record) {}
  ~Control_ListView() override { BeforeDestruction(); }

  QAbstractItemView* ToAbstractItemView() override { return this; }
  const QAbstractItemView* ToAbstractItemViewConst() const override { return this; }
  QStyleOptionViewItem ViewOptions() override {
    QStyleOptionViewItem option;
    V::initViewItemOption(&option);
    return option;
  }
  void FinishEditing() override { V::setState(QAbstractItemView::NoState); }
  void UpdateGeometries() override { V::updateGeometries(); }

  void Activated() override { Control_ListActivated(*this); }
  void YOffsetChanged(int value) override { SlotYOffsetChanged(value); }

 protected:
  bool event(QEvent* event) override { return Control_WhatsThisClicked(event) || V::event(event); }
  void resizeEvent(QResizeEvent* event) override {
    Control_ListResized(*this);
    V::resizeEvent(event);
  }
  void showEvent(QShowEvent* event) override {
    AboutToShow();
    V::showEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    if (maxrows != 0) UpdateWheelPolicy(maxrows, true);
    ProcessFocusEvent(true);
    V::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    if (maxrows != 0) UpdateWheelPolicy(maxrows, false);
    ProcessFocusEvent(false);
    V::focusOutEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (!Control_ListEmptyDoubleClick(*this, event->position().toPoint())) V::mouseDoubleClickEvent(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override { Control_ListContextMenu(*this, *event); }
  bool viewportEvent(QEvent* event) override {
    bool result = false;
    if (ViewportEvent(event, result)) return result;
    return V::viewportEvent(event);
  }
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    SlotCurrentChanged(current, previous);
    if (!ignorecurrentchange) V::currentChanged(current, previous);
  }
};
