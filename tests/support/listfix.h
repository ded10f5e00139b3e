// Test support for the list base: a test-only view (a QTreeView with the
// list instance, the abstract operations and the hooks every view makes:
// the current index, the vertical scroll and the viewport's mouse) as the
// kind of code 9, and the scene of the windows and control kinds with the list's
// reserved columns as plain maps: rows by record, cells from the item
// model's scripted values.
#pragma once

#include <QTreeView>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/control_listinst.h"
#include "support/modelcells.h"
#include "support/windowfix.h"

class ColumnRunTime_Base;
class QScrollBar;

class TestListView : public QTreeView, public Control_ListInstance {
 public:
  TestListView(const Recno_Ref& record, QWidget* parent);
  ~TestListView() override;

  QAbstractItemView* ToAbstractItemView() override { return this; }
  const QAbstractItemView* ToAbstractItemViewConst() const override { return this; }
  QStyleOptionViewItem ViewOptions() override;
  void UpdateGeometries() override { updateGeometries(); }
  void ProcessDown() override { downs++; }
  // "Control_CurrentRow" applied by the item model.
  using QTreeView::setCurrentIndex;

  int downs = 0;

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  bool viewportEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

class ListScene : public WindowScene {
 public:
  // Before the program starts; kind 9 is the test view.
  explicit ListScene(ModelProgram& program);

  // "Control_Count" and "Control_RowAt" of a list record: row numbers.
  std::map<Natural, std::vector<Natural>> rows;
  std::map<Natural, Natural> currentrow, currentcolumn, maxcolumns, maxrows, master, scrollbar;
  std::set<Natural> selectable, reorder, vgrid, hgrid;
  std::map<KindAt, Natural> positions, popups, editors;
  std::set<KindAt> holidays, editable;
  std::shared_ptr<ModelCells> cells;
  // The indexes "Control_Menu" was read at, in order; it gives no menu.
  std::vector<Natural> menusasked;

  ReservedColumn *rowat, *currentrowcolumn, *currentcolumncolumn, *selectablecolumn, *positioncolumn,
      *holidaycolumn, *mastercolumn, *popupcolumn, *maxcolumnscolumn, *maxrowscolumn, *scrollbarcolumn,
      *caneditcolumn, *reordercolumn, *vgridcolumn, *hgridcolumn, *menucolumn;

  // The list of record n (code 9) in a new window of w x h, settled.
  TestListView& List(Natural n, int w = 400, int h = 300);
  // The real list view of kind code (10 the table, 24 the column view) for
  // record n in a new window of w x h, settled.
  template <class V>
  V& View(Natural n, Natural code, int w = 400, int h = 300) {
    types[n] = code;
    auto& view = dynamic_cast<V&>(Create(n, w, h));
    Settle();
    return view;
  }
  // Every column of record n read again.
  void TouchList(Natural n);
  // The display text of cell (row, column + 1) as the scripted cells give
  // it.
  static std::string Text(Natural row, Natural column);
};

// The windows' program (support/windowfix.h) with more bindings.
std::string ListProgram(const std::string& extra);

// A fresh directory with the windows' program (support/windowfix.h), so
// that lists can open pop-up editor windows.
class ListProgramTest : public ControlProgramTest {
 protected:
  void SetUp() override;
};

// The user drags the scroll bar to value.
void ListFix_Drag(QScrollBar& bar, int value);
// Stores n as the value of key in a permanent column of the pane toolkit.
void ListFix_Store(ColumnRunTime_Base* column, const Recno_Ref& key, Natural n);
// Row numbers 1 to n.
std::vector<Natural> ListFix_Rows(Natural n);
// The control's record read again now, as after a change of its columns.
void ListFix_Reread(Control_Instance& list);
// The calls that contain part, in order.
std::vector<std::string> ListFix_Matching(const std::vector<std::string>& calls, const std::string& part);
