// The list's selection over a whole program: codes by command, the reports
// a user selection sends (and the replacement that sends none), the
// program's selection shown under the sort proxy, a queued report that
// holds the program's selection back, the slave that follows its master
// without reports, and ranges of child rows sent to their parent row.
#include "render/control_listsel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include "render/gui.h"
#include "render/model.h"
#include "support/listfix.h"
#include "support/program.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using SM = QItemSelectionModel;

class ControlListSelTest : public ListProgramTest {};

TEST(ControlListSelCode, CodesByCommand) {
  struct Case {
    SM::SelectionFlags command;
    int code;
    bool empty;
  };
  const Case cases[] = {
      {SM::ClearAndSelect, 1, false},
      {SM::Clear | SM::Toggle, 1, false},
      {SM::Clear | SM::Deselect, 1, true},
      {SM::Clear, 1, true},
      {SM::Clear | SM::Select | SM::Deselect, 1, true},
      {SM::Toggle, 4, false},
      {SM::Toggle | SM::Current | SM::Rows, 7, false},
      {SM::Deselect, 3, false},
      {SM::Deselect | SM::Current, 6, false},
      {SM::Select, 2, false},
      {SM::SelectCurrent, 5, false},
      {SM::NoUpdate, 2, true},
      {SM::Current, 5, true},
  };
  for (const Case& c : cases) {
    bool empty = !c.empty;
    EXPECT_EQ(Control_SelectionCode(c.command, empty), c.code) << int(c.command);
    EXPECT_EQ(empty, c.empty) << int(c.command);
  }
}

// Rows 11 to 14 of three columns in list 1, selectable (extended).
TestListView& Rows(ListScene& scene, Natural n = 1, Natural flags = 0x100) {
  scene.rows[n] = {11, 12, 13, 14};
  scene.count2[n] = 3;
  scene.flags[n] = flags;
  scene.selectable.insert(n);
  scene.sizehints = {{{n, 1}, 60}, {{n, 2}, 60}, {{n, 3}, 60}};
  return scene.List(n);
}

QItemSelection RowsOf(const QAbstractItemModel& model, std::vector<std::pair<int, int>> ranges) {
  QItemSelection selection;
  for (auto [top, bottom] : ranges) selection.select(model.index(top, 0), model.index(bottom, 0));
  return selection;
}

// Each user selection reports its code and rows; two ranges go as the
// code and 8; a clear sends the closing Escape and clears the current
// cell; the counters come back to 0 once the program has the reports.
TEST_F(ControlListSelTest, UserSelectionsReportByCode) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    struct Case {
      std::vector<std::pair<int, int>> ranges;
      SM::SelectionFlags command;
      std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {{{1, 1}}, SM::Toggle | SM::Current | SM::Rows, {"Control_Select (((1,7),2),2)"}},
        {{{0, 1}}, SM::ClearAndSelect | SM::Rows, {"Control_Select (((1,1),1),2)"}},
        {{{0, 0}, {2, 3}}, SM::Select, {"Control_Select (((1,2),1),1)", "Control_Select (((1,8),3),4)"}},
        {{{3, 3}}, SM::Deselect | SM::Rows, {"Control_Select (((1,3),4),4)"}},
        {{}, SM::Clear, {"Control_Consume (1,Esc)"}},
        {{}, SM::SelectCurrent, {"Control_Consume (1,\"Ctrl%2BSpace\")"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(int(c.command));
      TestListView& list = Rows(scene);
      scene.calls.clear();
      list.selectionModel()->select(RowsOf(*list.model(), c.ranges), c.command);
      scene.Settle();
      EXPECT_EQ(scene.Calls(), c.calls);
      EXPECT_EQ(list.pendingselects, 0u);
      scene.windows.clear();
    }
    // The view's clear: the empty replacement and no current cell.
    TestListView& list = Rows(scene);
    list.setCurrentIndex(list.model()->index(2, 0));
    scene.Settle();
    scene.calls.clear();
    list.selectionModel()->clear();
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (1,Esc)", "Control_ClearCurrent 1"));
    EXPECT_FALSE(list.currentIndex().isValid());
  });
}

// Replacing the selection exactly by the rows already selected reports
// nothing; the view shows it all the same. Selections show as whole rows.
TEST_F(ControlListSelTest, TheSameReplacementIsNotReported) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    TestListView& list = Rows(scene);
    QItemSelectionModel& model = *list.selectionModel();
    model.select(RowsOf(*list.model(), {{1, 2}}), SM::ClearAndSelect);
    scene.Settle();
    EXPECT_TRUE(model.isRowSelected(1, {}) && model.isRowSelected(2, {}));
    scene.calls.clear();
    model.select(RowsOf(*list.model(), {{1, 2}}), SM::ClearAndSelect);
    scene.Settle();
    EXPECT_THAT(scene.Calls(), IsEmpty());
    // Other rows, or another command, report again.
    model.select(RowsOf(*list.model(), {{1, 2}}), SM::ClearAndSelect | SM::Rows);
    model.select(RowsOf(*list.model(), {{2, 3}}), SM::ClearAndSelect);
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Select (((1,1),2),3)", "Control_Select (((1,1),3),4)"));
    EXPECT_FALSE(model.isRowSelected(1, {}));
    EXPECT_TRUE(model.isRowSelected(3, {}));
  });
}

// "Row_Selected" of the program shows in the view (through the sort
// proxy, whole rows) without a report; while a report of the user's waits
// in the queue, the program's changes are not shown.
TEST_F(ControlListSelTest, TheProgramsSelectionShows) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    std::set<Natural> selected;
    ReservedColumn& column = p.Fake(Model_selectedcolumn);
    column.value = [&](const Recno_Ref& r) {
      return column.values->CreateBool(selected.count(r->GetNatural()) > 0);
    };
    p.Start();
    TestListView& list = Rows(scene);
    ASSERT_NE(list.proxymodel, nullptr);
    QItemSelectionModel& model = *list.selectionModel();
    scene.calls.clear();
    selected.insert(12);
    column.Changed(p.Row(12));
    scene.Settle();
    EXPECT_TRUE(model.isRowSelected(1, {}));
    EXPECT_EQ(model.selectedIndexes().size(), 3);
    EXPECT_THAT(scene.Calls(), IsEmpty());
    // A report waits: the program's next change does not show.
    scene.methods["Control_Select"]->refuse = true;
    model.select(RowsOf(*list.model(), {{0, 0}}), SM::Select | SM::Rows);
    scene.Settle();
    EXPECT_EQ(list.pendingselects, 1u);
    EXPECT_GE(Gui::FailedEvents(), 1u);
    selected.insert(14);
    column.Changed(p.Row(14));
    scene.Settle();
    EXPECT_FALSE(model.isRowSelected(3, {}));
    EXPECT_EQ(list.pendingselects, 1u);
    scene.methods["Control_Select"]->refuse = false;
    scene.Settle();
    EXPECT_EQ(list.pendingselects, 0u);
    selected.erase(12);
    column.Changed(p.Row(12));
    scene.Settle();
    EXPECT_FALSE(model.isRowSelected(1, {}));
  });
}

// The master's selection shows in the slave by row position, with no
// report for the slave; the slave's user selection is its own report and
// shows in the master.
TEST_F(ControlListSelTest, TheSlaveFollowsItsMaster) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    TestListView& master = Rows(scene, 1);
    scene.master[2] = 1;
    TestListView& slave = Rows(scene, 2, 0x100 | 0x800);
    ASSERT_EQ(master.sibling, &slave);
    scene.calls.clear();
    master.selectionModel()->select(RowsOf(*master.model(), {{1, 2}}), SM::ClearAndSelect | SM::Rows);
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Select (((1,1),2),3)"));
    for (int r = 0; r < 4; r++)
      EXPECT_EQ(slave.selectionModel()->isRowSelected(r, {}), r == 1 || r == 2) << r;
    scene.calls.clear();
    slave.selectionModel()->select(RowsOf(*slave.model(), {{3, 3}}), SM::ClearAndSelect | SM::Rows);
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Select (((2,1),4),4)"));
    for (int r = 0; r < 4; r++) EXPECT_EQ(master.selectionModel()->isRowSelected(r, {}), r == 3) << r;
  });
}

// With the rows' own selection methods bound they get the rows: "Row_Select2"
// every row, then the closing key (Alt for a removal, with Shift for a
// toggle); "Row_Select1" a range it takes ends the report.
TEST_F(ControlListSelTest, RowLevelMethodsComeFirst) {
  for (const char* bound : {"Row_Select2", "Row_Select1"}) {
    SCOPED_TRACE(bound);
    const bool two = std::string(bound) == "Row_Select2";
    ASSERT_TRUE(
        WriteProgram(PathOf("DEFAULT.tier"), ListProgram(std::string("bind \"") + bound + "\" (NULL_METHOD " +
                                                         (two ? "row" : "row_natural") + ")\n")));
    ModelProgram_Run([two](ModelProgram& p) {
      ListScene scene(p);
      ReservedMethod& method = p.Fake(two ? Model_select2method : Model_select1method);
      p.Start();
      TestListView& list = Rows(scene);
      scene.calls.clear();
      list.selectionModel()->select(RowsOf(*list.model(), {{1, 2}}), SM::ClearAndSelect | SM::Rows);
      scene.Settle();
      list.selectionModel()->select(RowsOf(*list.model(), {{0, 0}}), SM::Toggle | SM::Rows);
      scene.Settle();
      list.selectionModel()->select(RowsOf(*list.model(), {{0, 0}}), SM::Deselect | SM::Rows);
      scene.Settle();
      if (two) {
        EXPECT_THAT(method.calls, ElementsAre("12", "13", "11", "11"));
        EXPECT_THAT(scene.Calls(),
                    ElementsAre("Control_Consume (1,Esc)", "Control_Consume (1,\"Alt%2BShift%2BSpace\")",
                                "Control_Consume (1,\"Alt%2BSpace\")"));
      } else {
        EXPECT_EQ(method.calls.size(), 4u) << testing::PrintToString(method.calls);
        EXPECT_THAT(scene.Calls(), IsEmpty());
      }
      EXPECT_EQ(list.pendingselects, 0u);
    });
  }
}

// Rows 1 and 3 of the three children of row 11, selected by the user:
// each range goes to its parent row's method, the first with its code,
// the next with 8; the list's count of selections in flight comes back to
// 0, and the list reports nothing itself.
TEST_F(ControlListSelTest, ChildRangesGoToTheirParentRow) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ReservedColumn& childcount = p.Fake(Model_childrencountcolumn);
    childcount.value = [&childcount](const Recno_Ref& r) {
      return childcount.values->CreateNatural(r->GetNatural() == 11 ? 3 : 0);
    };
    ReservedColumn& child = p.Fake(Model_childatcolumn);
    child.value = [&child](const Recno_Ref& r) {
      return child.values->CreateNatural(110 + r->GetTail()->GetNatural());
    };
    ReservedColumn& expanded = p.Fake(Model_expandedcolumn);
    expanded.value = [&expanded](const Recno_Ref& r) {
      return expanded.values->CreateBool(r->GetNatural() == 11);
    };
    ReservedMethod& select = p.Fake(Model_selectmethod);
    p.Start();
    TestListView& list = Rows(scene);
    const QModelIndex parent = list.model()->index(0, 0);
    ASSERT_EQ(list.model()->rowCount(parent), 3);
    scene.calls.clear();
    QItemSelection children;
    for (int row : {0, 2})
      children.select(list.model()->index(row, 0, parent), list.model()->index(row, 0, parent));
    list.selectionModel()->select(children, SM::Select | SM::Rows);
    scene.Settle();
    EXPECT_THAT(select.calls, ElementsAre("(((11,2),1),1)", "(((11,8),3),3)"));
    EXPECT_THAT(scene.Calls(), IsEmpty());
    EXPECT_EQ(list.pendingselects, 0u);
  });
}

}  // namespace
