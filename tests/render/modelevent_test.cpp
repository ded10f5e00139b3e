// Row events: what the user does to rows reaches the program's reserved
// "Row_" methods with their argument records (one table of senders, keys,
// methods and arguments); a retried selection; the program's own current
// index; a method that merges its own row away; and a key no sender makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QItemSelection>
#include <QMimeData>
#include <QTest>
#include <csignal>

#include "render/gui.h"
#include "render/key.h"
#include "render/model_state.h"
#include "support/modelcells.h"

namespace {

using testing::Each;
using testing::ElementsAre;

class ModelEventTest : public ModelProgramTest {};

// The optional methods bound; the row 5 has the children 51, 52, 53.
std::string EventProgram(bool dropbefore) {
  std::string extra =
      "bind \"Row_Select1\" (NULL_METHOD row_natural)\n"
      "bind \"Row_Select2\" (NULL_METHOD row)\n"
      "bind \"Row_DragMoveBefore\" (NULL_METHOD row_natural_natural)\n"
      "bind \"Row_MakeCurrent1\" (NULL_METHOD row_natural)\n";
  if (dropbefore) extra += "bind \"Row_DropBefore\" (NULL_METHOD row_natural_natural)\n";
  return ModelProgram_Source(extra);
}

struct Methods {
  ReservedMethod *setexpanded, *select, *select1, *select2, *makecurrent, *makecurrent1, *drop, *dragmove;
  std::vector<std::string> All(const char* name) const;
};

Methods FakeMethods(ModelProgram& p, bool dropbefore) {
  Methods m;
  m.setexpanded = &p.Fake(Model_setexpandedmethod);
  m.select = &p.Fake(Model_selectmethod);
  m.select1 = &p.Fake(Model_select1method);
  m.select2 = &p.Fake(Model_select2method);
  m.makecurrent = &p.Fake(Model_makecurrentmethod);
  m.makecurrent1 = &p.Fake(Model_makecurrent1method);
  m.drop = &p.Fake(dropbefore ? Model_dropbeforemethod : Model_dropselectionbeforemethod);
  m.dragmove = &p.Fake(Model_dragmovebeforemethod);
  return m;
}

// A tree of row 5 (children 51, 52, 53) and row 6, every row read.
void Tree(ModelProgram& p) {
  ReservedColumn& count = p.Fake(Model_childrencountcolumn);
  count.value = [&count](const Recno_Ref& r) {
    return count.values->CreateNatural(r->GetNatural() == 5 ? 3 : 0);
  };
  ReservedColumn& child = p.Fake(Model_childatcolumn);
  child.value = [&child](const Recno_Ref& r) {
    return child.values->CreateNatural(50 + r->GetTail()->GetNatural());
  };
  ReservedColumn& expanded = p.Fake(Model_expandedcolumn);
  expanded.value = [&expanded](const Recno_Ref& r) {
    return expanded.values->CreateBool(r->GetNatural() == 5);
  };
}

TEST_F(ModelEventTest, EachActionCallsItsMethodWithItsArguments) {
  for (bool dropbefore : {true, false}) {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), EventProgram(dropbefore)));
    ModelProgram_Run([dropbefore](ModelProgram& p) {
      ModelCells_Fake(p);
      Tree(p);
      Methods methods = FakeMethods(p, dropbefore);
      p.Start();
      FakeList& list = ModelCells_List(p, {5, 6}, true, 3, false);
      p.Settle();
      Model& m = list.M();
      const QModelIndex five = m.index(0, 0);
      ASSERT_EQ(m.rowCount(five), 3);
      auto dropped = [&](int row, int column) {
        QMimeData data;
        data.setData("application/x-current-selection", QByteArray());
        EXPECT_TRUE(m.dropMimeData(&data, Qt::MoveAction, row, column, five));
      };
      struct Case {
        std::function<void()> action;
        ReservedMethod* method;
        std::vector<std::string> arguments;
      };
      QItemSelection two;
      two.select(m.index(0, 0, five), m.index(1, 0, five));
      two.select(m.index(2, 0, five), m.index(2, 0, five));
      const Case cases[] = {
          {[&] { m.ExpansionModified(five, false); }, methods.setexpanded, {"(5,false)"}},
          {[&] { m.ExpansionModified(five, true); }, methods.setexpanded, {"(5,true)"}},
          {[&] { m.MakeCurrent(five, 1, 2); }, methods.makecurrent, {"((5,2),3)"}},
          {[&] { m.MakeCurrent(five, 0, -1); }, methods.makecurrent, {"((5,1),1000000)"}},
          {[&] { m.MakeCurrent1(m.index(1, 2)); }, methods.makecurrent1, {"(6,3)"}},
          {[&] { dropped(-1, 0); }, methods.drop, {dropbefore ? "((5,1000000),1)" : "(5,1000000)"}},
          {[&] { dropped(1, -1); }, methods.drop, {dropbefore ? "((5,2),1000001)" : "(5,2)"}},
          {[&] { m.DragMove(2, -2, five); }, methods.dragmove, {"((5,3),1000002)"}},
          {[&] { m.DragMove(-1, 3, five); }, methods.dragmove, {"((5,1000000),4)"}},
          {[&] { m.Select(five, 3, 3, 5); }, methods.select, {"(((5,3),4),6)"}},
          {[&] { m.Select1(two, 7); }, methods.select1, {"(51,7)", "(52,8)", "(53,8)"}},
          {[&] { m.Select2(two); }, methods.select2, {"51", "52", "53"}},
      };
      for (const Case& c : cases) {
        c.method->calls.clear();
        c.action();
        ASSERT_TRUE(p.HandOver());
        EXPECT_EQ(c.method->calls, c.arguments) << (c.arguments.empty() ? "" : c.arguments[0]);
      }
      // The program moving the current index sends nothing; the user does.
      methods.makecurrent->calls.clear();
      m.SetCurrentIndex(m.index(1, 1, five), false);
      ASSERT_TRUE(p.HandOver());
      EXPECT_TRUE(methods.makecurrent->calls.empty());
      list.View().setCurrentIndex(m.index(2, 1, five));
      ASSERT_TRUE(p.HandOver());
      EXPECT_THAT(methods.makecurrent->calls, ElementsAre("((5,2),3)"));
    });
  }
}

// What a plain tree view sees of the user, played with QTest: collapsing
// and expanding by key, and a click on a child's cell.
TEST_F(ModelEventTest, AUsersKeysAndClicksReachTheRowsMethods) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    Tree(p);
    ReservedMethod& setexpanded = p.Fake(Model_setexpandedmethod);
    ReservedMethod& makecurrent = p.Fake(Model_makecurrentmethod);
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6}, true, 2, false);
    QTreeView& view = static_cast<QTreeView&>(list.View());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    p.Settle();
    Model& m = list.M();
    const QModelIndex five = m.index(0, 0);
    ASSERT_TRUE(view.isExpanded(five));  // the program's "Row_Expanded"
    view.setFocus();
    view.selectionModel()->setCurrentIndex(five, QItemSelectionModel::NoUpdate);
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Right);
    ASSERT_TRUE(p.HandOver());
    EXPECT_THAT(setexpanded.calls, ElementsAre("(5,false)", "(5,true)"));
    const QRect cell = view.visualRect(m.index(1, 1, five));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_TRUE(p.HandOver());
    EXPECT_THAT(makecurrent.calls, ElementsAre("((5,2),2)"));
  });
}

TEST_F(ModelEventTest, ARetriedSelectionKeepsItsCountUntilItRuns) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    Tree(p);
    ReservedMethod& select = p.Fake(Model_selectmethod);
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6}, true, 3, false);
    p.Settle();
    Model& m = list.M();
    for (int i = 0; i < 3; i++) m.SelectInitiated();
    select.refuse = true;
    m.Select(m.index(0, 0), 0, 0, 1);
    EXPECT_EQ(list.selections, 1);  // two ended at once, the row's waits
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    select.refuse = false;
    // Its retry may be refused too on a loaded machine.
    ASSERT_TRUE(p.HandOver());
    EXPECT_EQ(list.selections, 0);
    // The refused try reaches the method unless a loaded step refused it
    // first; then the one that ran.
    ASSERT_FALSE(select.calls.empty());
    EXPECT_LE(select.calls.size(), 2u);
    EXPECT_THAT(select.calls, Each(select.calls.back()));
    // Without the parent's instance all three end at once.
    for (int i = 0; i < 3; i++) m.SelectInitiated();
    m.Select(m.index(9, 0, m.index(1, 0)), 0, 0, 1);
    EXPECT_EQ(list.selections, 0);
  });
}

// The method of a row's key makes the program go to a child of the row's
// parent, whose new rows no longer hold the consuming row.
TEST_F(ModelEventTest, AMethodMayMergeItsOwnRowAway) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    std::vector<Natural> children = {51, 52};
    ReservedColumn& count = p.Fake(Model_childrencountcolumn);
    count.value = [&](const Recno_Ref& r) {
      return count.values->CreateNatural(r->GetNatural() == 5    ? Natural(children.size())
                                         : r->GetNatural() == 51 ? 1
                                                                 : 0);
    };
    ReservedColumn& child = p.Fake(Model_childatcolumn);
    child.value = [&](const Recno_Ref& r) {
      Natural parent = r->GetHead()->GetNatural(), i = r->GetTail()->GetNatural();
      if (parent == 51) return child.values->CreateNatural(511);
      return i <= children.size() ? child.values->CreateNatural(children[i - 1]) : Recno_Ref();
    };
    ReservedColumn& expanded = p.Fake(Model_expandedcolumn);
    expanded.value = [&](const Recno_Ref& r) { return expanded.values->CreateBool(r->GetNatural() < 100); };
    ReservedMethod& makecurrent = p.Fake(Model_makecurrentmethod);
    makecurrent.during = [&](const Recno_Ref& record) {
      makecurrent.calls.push_back(ModelProgram_Text(record));
      children = {52};
      Model::GoTo(p.Row(5), p.Row(52), 1);
    };
    p.Start();
    FakeList& list = ModelCells_List(p, {5}, true, 2, false);
    p.Settle();
    Model& m = list.M();
    const QModelIndex fiftyone = m.index(0, 0, m.index(0, 0));
    ASSERT_EQ(m.rowCount(fiftyone), 1);
    m.MakeCurrent(fiftyone, 0, 0);  // 51 consumes the key, and goes
    ASSERT_TRUE(p.HandOver());
    EXPECT_THAT(makecurrent.calls, ElementsAre("((51,1),1)"));
    EXPECT_EQ(m.RowAt(0)->RowCount(), 1u);
    EXPECT_EQ(FakeList_Number(m.RowAt(0)->rows[0].recno), 52u);
  });
}

TEST_F(ModelEventTest, AKeyNoSenderMakesIsFatal) {
  ModelProgram_Die(
      [](ModelProgram& p) {
        ModelCells_Fake(p);
        p.Start();
        FakeList& list = ModelCells_List(p, {5});
        Model_RowInstance* row = list.M().RowAt(0);
        // A drag without "Row_DragMoveBefore" is taken as done.
        if (!row || !row->Consume(Key(Key::DRAGMOVE, 1, 2, false, false, false, 1), false)) _exit(2);
        row->Consume(Key(Key::CLICK, 0, 0, false, false, false, 1), false);
      },
      "Error #7mo1310");
}

}  // namespace
