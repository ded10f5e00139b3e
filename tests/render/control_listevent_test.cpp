// The list's events over a whole program: the current cell reported with
// absolute one-based numbers (and the program's current row shown without
// a report), counters that wait for refused methods, the editor's next-row
// key that waits for an idle program, clicks on cells the delegate cannot
// answer yet, the tool tip of a text that shows whole, the editor
// controls, and a commit with rows, an editor and a queued key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

#include "render/control.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "render/key.h"
#include "render/model.h"
#include "render/window_inst.h"
#include "support/listfix.h"
#include "util/autounlo.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class ControlListEventTest : public ListProgramTest {};

// A column window from 200: column 3 of row 2 is "Control_MakeCurrent"
// ((1, 204), 2); no cell is "Control_ClearCurrent". The program's current
// row is shown without a report.
TEST_F(ControlListEventTest, TheCurrentCell) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.rows[1] = {11, 12, 13};
    scene.count2[1] = 500;
    scene.yminsize[1] = 100;
    scene.xoffset[1] = 300;
    scene.currentrow[1] = 13;
    TestListView& list = scene.List(1);
    ASSERT_EQ(list.Offset(), 200u);
    EXPECT_EQ(list.currentIndex().row(), 2);
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "Current"), IsEmpty());
    list.setCurrentIndex(list.model()->index(1, 3));
    scene.Settle();
    list.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    scene.Settle();
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "Current"),
                ElementsAre("Control_MakeCurrent ((1,204),2)", "Control_ClearCurrent 1"));
  });
}

// A refused method keeps its counter until the key is processed: the
// vertical scroll report waits in the queue with pendingyoffset 1. A
// slave reports no scrolling.
TEST_F(ControlListEventTest, CountersWaitForTheProgram) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    const std::vector<Natural> rows = ListFix_Rows(60);
    scene.rows[1] = rows;
    scene.count2[1] = 2;
    TestListView& list = scene.List(1);
    ReservedMethod& method = *scene.methods["Control_YOffsetChanged"];
    method.refuse = true;
    ListFix_Drag(*list.verticalScrollBar(), 40);
    scene.Settle();
    EXPECT_EQ(list.pendingyoffset, 1u);
    EXPECT_GE(Gui::FailedEvents(), 1u);
    method.refuse = false;
    scene.Settle();
    EXPECT_EQ(list.pendingyoffset, 0u);
    // Each attempt calls the method; the refused ones did not take place.
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "YOffset"), testing::Each("Control_YOffsetChanged (1,41)"));
    // A slave's scrolling goes nowhere.
    scene.rows[2] = rows;
    scene.count2[2] = 2;
    scene.master[2] = 1;
    TestListView& slave = scene.List(2);
    scene.calls.clear();
    ListFix_Drag(*slave.verticalScrollBar(), 30);
    scene.Settle();
    EXPECT_EQ(slave.pendingyoffset, 0u);
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "YOffset"), IsEmpty());
  });
}

// The editor's next-row key waits while a control waits for its update,
// and runs once the program is idle.
TEST_F(ControlListEventTest, TheNextRowWaitsForAnIdleProgram) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.count2[1] = 2;
    TestListView& list = scene.List(1);
    const Key down(Key::DOWN, false, false, false);
    list.Foundry().Postpone(list.GetRecno());
    EXPECT_FALSE(list.Consume(down, false));
    EXPECT_EQ(list.downs, 0);
    scene.Settle();
    ASSERT_TRUE(Control::Empty());
    EXPECT_TRUE(list.Consume(down, false));
    EXPECT_EQ(list.downs, 1);
  });
}

// What the delegate answers for a cell: the test delegate's answers in
// order, then -1; every question recorded.
struct Answers {
  std::vector<int> next;
  std::vector<std::string> asked;
};
Answers answers;

void InstallDelegate() {
  Control_ListParts parts;
  parts.delegate = [](Control_ListInstance& list) {
    return new QStyledItemDelegate(list.ToAbstractItemView());
  };
  parts.mouseevent = [](QStyledItemDelegate&, const QPoint& point, const QModelIndex& index, bool single,
                        bool right) {
    answers.asked.push_back(std::to_string(point.x()) + "," + std::to_string(point.y()) + " row " +
                            std::to_string(index.row()) + (single ? " click" : " hover") +
                            (right ? " right" : ""));
    if (answers.next.empty()) return -1;
    const int answer = answers.next.front();
    answers.next.erase(answers.next.begin());
    return answer;
  };
  Control_ListInstance::SetParts(parts);
}

// A click the delegate cannot answer yet (0) is queued for the record and
// offered to the delegate again when it comes back; a right press goes
// too. Without the delegate's module nothing reaches a delegate.
TEST_F(ControlListEventTest, ClicksTheDelegateCannotAnswerYetAreQueued) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    InstallDelegate();
    scene.rows[1] = {11, 12, 13};
    scene.count2[1] = 2;
    scene.sizehints = {{{1, 1}, 80}, {{1, 2}, 80}};
    TestListView& list = scene.List(1);
    ASSERT_NE(list.mydelegate, nullptr);
    EXPECT_EQ(list.itemDelegate(), list.mydelegate);
    const QPoint at = list.visualRect(list.model()->index(1, 0)).center();
    const std::string where = std::to_string(at.x()) + "," + std::to_string(at.y()) + " row 1";
    answers.next = {0, 7};
    ASSERT_TRUE(scene.HandOver());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_THAT(answers.asked, ElementsAre(where + " click", where + " click"));
    answers.asked.clear();
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, at);
    EXPECT_THAT(answers.asked, ElementsAre(where + " click right"));
    scene.windows.clear();
    Control_ListInstance::SetParts({});
    TestListView& plain = scene.List(1);
    EXPECT_EQ(plain.mydelegate, nullptr);
    bool result = true;
    QMouseEvent release(QEvent::MouseButtonRelease, at, plain.viewport()->mapToGlobal(at), Qt::LeftButton, {},
                        {});
    EXPECT_FALSE(plain.ViewportEvent(&release, result));
  });
}

// A cell whose tool tip is its display text shows no tip while the text
// fits; in a column too narrow for it the view's own handling runs.
TEST_F(ControlListEventTest, NoToolTipForTextThatFits) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    scene.cells->payload = [](Natural row, Natural column, Natural code) {
      return code == 7 ? row * 10000 + column * 100 + 1 : 0;
    };
    p.Start();
    InstallDelegate();
    scene.rows[1] = {11, 12};
    scene.count2[1] = 2;
    scene.sizehints = {{{1, 1}, 150}, {{1, 2}, 8}};
    TestListView& list = scene.List(1);
    for (int column : {0, 1}) {
      const QModelIndex index = list.model()->index(0, column);
      ASSERT_EQ(index.data(Qt::ToolTipRole), index.data(Qt::DisplayRole));
      const QPoint at = list.visualRect(index).center();
      QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
      bool result = true;
      const bool handled = list.ViewportEvent(&help, result);
      EXPECT_EQ(handled, column == 0) << column;
      if (handled) EXPECT_FALSE(result);
    }
  });
}

// The editor of a column is the program's control for it, kept as the
// module's cell editor; a pop-up editor window of the same column wins
// over the control; a column without either has none.
TEST_F(ControlListEventTest, EditorControls) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.rows[1] = {11, 12};
    scene.count2[1] = 4;
    scene.types[5] = 23;
    scene.types[6] = 23;
    scene.editors = {{{1, 2}, 5}, {{1, 4}, 6}};
    scene.popups = {{{1, 4}, 3}};
    TestListView& list = scene.List(1);
    QWidget* editor = list.CreateEditor(list.viewport(), list.model()->index(0, 1));
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    EXPECT_EQ(Control_state.editor, ControlScene::Find(5));
    EXPECT_EQ(editor->parentWidget(), list.viewport());
    EXPECT_EQ(list.CreateEditor(list.viewport(), list.model()->index(0, 2)), nullptr);
    delete editor;
    EXPECT_EQ(Control_state.editor, nullptr);
    QWidget* popup = list.CreateEditor(list.viewport(), list.model()->index(1, 3));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isWindow());
    ASSERT_NE(WindowScene::Find(3), nullptr);
    EXPECT_EQ(popup, WindowScene::Find(3)->Widget());
    EXPECT_EQ(ControlScene::Find(6), nullptr);
    EXPECT_EQ(Control_state.editor, nullptr);
  });
}

// A combo-box editor opened from the tree's delayed-edit timer drops its
// list as soon as the loop runs; one opened otherwise (a key, a double
// click) stays closed.
TEST_F(ControlListEventTest, AComboEditorFromTheTimerDropsItsList) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.rows[1] = {11, 12};
    scene.count2[1] = 3;
    scene.types[5] = 13;
    scene.types[6] = 13;
    scene.children[5] = {0, 0, 0};
    scene.children[6] = {0, 0, 0};
    scene.labelat = [](Natural, Natural d) { return "i" + std::to_string(d); };
    scene.editors = {{{1, 2}, 5}, {{1, 3}, 6}};
    TestListView& list = scene.List(1);
    auto* plain = dynamic_cast<QComboBox*>(list.CreateEditor(list.viewport(), list.model()->index(0, 1)));
    list.intimerevent = true;
    auto* timed = dynamic_cast<QComboBox*>(list.CreateEditor(list.viewport(), list.model()->index(0, 2)));
    list.intimerevent = false;
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(timed, nullptr);
    EXPECT_FALSE(timed->view()->isVisible())
        << "the list drops from the loop, not from the editor's creation";
    plain->show();
    timed->show();
    scene.Settle();
    ASSERT_EQ(timed->count(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timed->view()->isVisible(); }, 10000));
    // Both boxes' zero timers would have run by now.
    EXPECT_FALSE(plain->view()->isVisible());
    timed->hidePopup();
    delete timed;
    delete plain;
  });
}

// The keys of a toggle and a drop, with absolute columns
// (the window from 200) and one-based rows; a moved current cell that
// scrolls is reported as the user's scroll.
TEST_F(ControlListEventTest, ToggleDropAndTheScrollToTheCurrentRow) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    const std::vector<Natural> rows = ListFix_Rows(60);
    scene.rows[1] = rows;
    scene.count2[1] = 500;
    scene.yminsize[1] = 100;
    scene.xoffset[1] = 300;
    TestListView& list = scene.List(1);
    ASSERT_EQ(list.Offset(), 200u);
    scene.calls.clear();
    list.ToggleColumn(2);
    list.DropSelectionBefore(4, 0);
    list.DragMoveBefore(5, -3);
    scene.Settle();
    // The program binds no "Control_DragMoveBefore": the drag goes nowhere.
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ToggleAt (1,203)", "Control_DropSelectionBefore (1,5)"));
    scene.calls.clear();
    list.SetCurrentIndex(list.basemodel->index(50, 0), true);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    list.ShowCurrent();
    scene.Settle();
    const int value = list.verticalScrollBar()->value();
    EXPECT_GT(value, 0);
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_YOffsetChanged (1," + std::to_string(value + 1) + ")"));
  });
}

// A commit while rows show, an editor is open and a selection report
// waits: nothing of the list points into the pool across it, and rows,
// editor and the queued report work on.
TEST_F(ControlListEventTest, ACommitWithRowsAnEditorAndAQueuedKey) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.rows[1] = {11, 12, 13};
    scene.count2[1] = 2;
    scene.flags[1] = 0x100;
    scene.selectable.insert(1);
    scene.types[5] = 23;
    scene.editors = {{{1, 1}, 5}};
    TestListView& list = scene.List(1);
    QWidget* editor = list.CreateEditor(list.viewport(), list.model()->index(0, 0));
    ASSERT_NE(editor, nullptr);
    scene.methods["Control_Select"]->refuse = true;
    list.selectionModel()->select(list.model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
    scene.Settle();
    ASSERT_EQ(list.pendingselects, 1u);
    p.Commit();
    scene.Settle();
    EXPECT_EQ(list.model()->index(1, 0).data().toString().toStdString(), ListScene::Text(12, 1));
    scene.methods["Control_Select"]->refuse = false;
    scene.Settle();
    EXPECT_EQ(list.pendingselects, 0u);
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "Control_Select"), Contains("Control_Select (((1,1),3),3)"));
    EXPECT_EQ(Control_state.editor, ControlScene::Find(5));
    EXPECT_EQ(&Control_state.editor->Widget(), editor);
    delete editor;
  });
}

}  // namespace
