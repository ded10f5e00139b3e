// The list's test view and scene.
#include "support/listfix.h"

#include <QHeaderView>
#include <QScrollBar>

#include "render/control.h"
#include "render/control_common.h"
#include "render/toolkit.h"
#include "render/toolkit_b.h"
#include "runtime/permanco.h"
#include "support/program.h"
#include "type/change.h"
#include "util/autounlo.h"

// ---------------------------------------------------------------- view

TestListView::TestListView(const Recno_Ref& record, QWidget* parent)
    : QTreeView(parent), Control_ListInstance(record) {
  Init(false);
  setHeader(myheader);
  // No expand decorations, so rows start at the left edge as in a flat list.
  setRootIsDecorated(false);
  // The user's scrolling: a scroll the view makes itself is no report.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int) { SlotYOffsetChanged(verticalScrollBar()->sliderPosition()); });
}

// Runs while the QTreeView part is still whole, before the base destructors.
TestListView::~TestListView() { BeforeDestruction(); }

// Fills the option through QTreeView's protected initViewItemOption and returns it to callers
// outside the view.
QStyleOptionViewItem TestListView::ViewOptions() {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  return option;
}

// The instance hears of every change, but QTreeView's own handling runs only while
// ignorecurrentchange is off.
void TestListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  SlotCurrentChanged(current, previous);
  if (!ignorecurrentchange) QTreeView::currentChanged(current, previous);
}

// When ViewportEvent takes the event, its result is returned and QTreeView never sees it.
bool TestListView::viewportEvent(QEvent* event) {
  bool result = false;
  if (ViewportEvent(event, result)) return result;
  return QTreeView::viewportEvent(event);
}

// AboutToShow runs after QTreeView has handled the show.
void TestListView::showEvent(QShowEvent* event) {
  QTreeView::showEvent(event);
  AboutToShow();
}

// ---------------------------------------------------------------- scene

namespace {

// Keyed by (record, position) through KindFix_At; the set is held by reference, as in kindfix.cpp.
void BoolsAt(ReservedColumn* column, const std::set<KindAt>& values) {
  column->value = [column, &values](const Recno_Ref& r) {
    return column->values->CreateBool(values.count(KindFix_At(r)) > 0);
  };
}

void NaturalsAt(ReservedColumn* column, const std::map<KindAt, Natural>& values) {
  column->value = [column, &values](const Recno_Ref& r) {
    auto at = values.find(KindFix_At(r));
    return at == values.end() ? Recno_Ref() : column->values->CreateNatural(at->second);
  };
}

}  // namespace

// Kind 9 becomes the test list view. count answers with rows for list records and with children
// otherwise, so rows[3] = {5, 6, 7} gives count 3 for record 3.
ListScene::ListScene(ModelProgram& p) : WindowScene(p) {
  Control_SetKind(9, Control_MakeKind<TestListView>);
  cells = ModelCells_Fake(p);
  // Rows of a list record; children of the others.
  count->value = [this](const Recno_Ref& r) {
    auto list = rows.find(Number(r));
    if (list != rows.end()) return count->values->CreateNatural(Natural(list->second.size()));
    auto at = children.find(Number(r));
    return at == children.end() ? Recno_Ref() : count->values->CreateNatural(Natural(at->second.size()));
  };
  // Positions are 1-based: with rows[3] = {5, 6, 7}, (3, 2) gives p.Row(6), while (3, 0) and (3,
  // 4) give no value.
  rowat = &p.Fake(Control_rowatcolumn);
  rowat->value = [this, &p](const Recno_Ref& r) {
    const KindAt at = KindFix_At(r);
    auto list = rows.find(at.first);
    if (list == rows.end() || at.second == 0 || at.second > list->second.size()) return Recno_Ref();
    return p.Row(list->second[at.second - 1]);
  };
  // Editor controls by (list, column); children of the others.
  auto children_at = contentat->value;
  // children_at is the earlier function, copied before the replacement. List records answer only
  // from editors by (list, column), and a missing pair gives no value instead of falling back to
  // children.
  contentat->value = [this, children_at](const Recno_Ref& r) {
    if (rows.count(Number(r->GetHead()))) {
      auto at = editors.find(KindFix_At(r));
      return at == editors.end() ? Recno_Ref() : contentat->values->CreateNatural(at->second);
    }
    return children_at(r);
  };
  currentrowcolumn = &p.Fake(Control_currentrowcolumn);
  currentrowcolumn->value = [this, &p](const Recno_Ref& r) {
    auto at = currentrow.find(Number(r));
    return at == currentrow.end() ? Recno_Ref() : p.Row(at->second);
  };
  currentcolumncolumn = &p.Fake(Control_currentcolumncolumn);
  KindFix_Naturals(currentcolumncolumn, currentcolumn);
  selectablecolumn = &p.Fake(Control_selectablecolumn);
  KindFix_Bools(selectablecolumn, selectable);
  reordercolumn = &p.Fake(Control_canreordercolumnscolumn);
  KindFix_Bools(reordercolumn, reorder);
  vgridcolumn = &p.Fake(Control_showverticalgridcolumn);
  KindFix_Bools(vgridcolumn, vgrid);
  hgridcolumn = &p.Fake(Control_showhorizontalgridcolumn);
  KindFix_Bools(hgridcolumn, hgrid);
  positioncolumn = &p.Fake(Control_positionatcolumn);
  NaturalsAt(positioncolumn, positions);
  holidaycolumn = &p.Fake(Control_isholidayatcolumn);
  BoolsAt(holidaycolumn, holidays);
  caneditcolumn = &p.Fake(Control_caneditatcolumn);
  BoolsAt(caneditcolumn, editable);
  popupcolumn = &p.Fake(Control_popupeditoratcolumn);
  NaturalsAt(popupcolumn, popups);
  mastercolumn = &p.Fake(Control_mastercolumn);
  KindFix_Naturals(mastercolumn, master);
  maxcolumnscolumn = &p.Fake(Control_maxcolumnscolumn);
  KindFix_Naturals(maxcolumnscolumn, maxcolumns);
  maxrowscolumn = &p.Fake(Control_maxrowscolumn);
  KindFix_Naturals(maxrowscolumn, maxrows);
  scrollbarcolumn = &p.Fake(Control_scrollbarpolicycolumn);
  KindFix_Naturals(scrollbarcolumn, scrollbar);
  menucolumn = &p.Fake(Control_menucolumn);
  // Records each asked position in menusasked and gives no menu, so a test can see which menus
  // were asked for.
  menucolumn->value = [this](const Recno_Ref& r) {
    menusasked.push_back(r->GetTail()->GetNatural());
    return Recno_Ref();
  };
}

// The type is set before Create so the scene makes kind 9, which the static_cast depends on;
// Settle then lets the list take in its data.
TestListView& ListScene::List(Natural n, int w, int h) {
  types[n] = 9;
  auto& list = static_cast<TestListView&>(Create(n, w, h));
  Settle();
  return list;
}

// Adds the list's columns to Touch's; caneditcolumn, popupcolumn and the holder cells are not
// marked.
void ListScene::TouchList(Natural n) {
  Touch(n);
  for (ReservedColumn* column : {rowat, currentrowcolumn, currentcolumncolumn, selectablecolumn,
                                 positioncolumn, holidaycolumn, mastercolumn, maxcolumnscolumn, maxrowscolumn,
                                 scrollbarcolumn, reordercolumn, vgridcolumn, hgridcolumn, sizehintcolumn})
    Changed(*column, n);
}

// Row 3, column 2 gives "30201"; texts stay distinct while column is below 100.
std::string ListScene::Text(Natural row, Natural column) {
  return std::to_string(row * 10000 + column * 100 + 1);
}

// Only the first occurrence is replaced, which makes the window holder a natural holder.
std::string ListProgram(const std::string& extra) {
  std::string text = ControlProgram_InProcess("bind \"Control_Icon\" (NULL_COLUMN control string)\n" + extra);
  ReplaceOnce(text, "window: FREE_HOLDER \"Window\"", "window: NATURAL_HOLDER");
  return text;
}

// ASSERT_TRUE ends SetUp at a failed write, and gtest then skips the test body.
void ListProgramTest::SetUp() {
  ControlProgramTest::SetUp();
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), WindowProgram()));
}

// setSliderPosition, not setValue, so actionTriggered fires and the view's connection reports it
// as the user's scroll.
void ListFix_Drag(QScrollBar& bar, int value) {
  // With tracking on this is a slider move action.
  bar.setSliderPosition(value);
}

// version starts as NOVERSION and is passed to Apply as a variable; the change replaces the key's
// value with n.
void ListFix_Store(ColumnRunTime_Base* column, const Recno_Ref& key, Natural n) {
  Natural version = PermanentColumn::NOVERSION;
  Change change(Change::REPLACE, Toolkit_runtimes.natural->CreateNatural(n));
  column->Apply(key, version, change);
}

// Row numbers 1 to n in order; n 0 gives an empty list.
std::vector<Natural> ListFix_Rows(Natural n) {
  std::vector<Natural> rows;
  for (Natural r = 1; r <= n; r++) rows.push_back(r);
  return rows;
}

// Keeps the calls that contain part anywhere, in their order; an empty part keeps all of them.
std::vector<std::string> ListFix_Matching(const std::vector<std::string>& calls, const std::string& part) {
  std::vector<std::string> kept;
  for (const std::string& call : calls)
    if (call.find(part) != std::string::npos) kept.push_back(call);
  return kept;
}

// frame lives through the whole StartUpdateStop call and is destroyed when this function returns.
void ListFix_Reread(Control_Instance& list) {
  AutoUnlocker<String> frame;
  list.StartUpdateStop();
}
