// The column view control over a whole program: its rows sorted by their
// first column (the program's order with flag 0x800), the program's current
// row not followed, the children of the current row shown as the next
// column when they arrive, activation as TRIGGER, its context menus, and
// the list's header kept out of sight.
#include "render/control_column.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListView>
#include <QTest>

#include "render/control_table.h"
#include "support/listfix.h"

namespace {

using testing::ElementsAre;

class ControlColumnTest : public ListProgramTest {};

std::vector<std::string> ColumnTexts(const QAbstractItemModel& model,
                                     const QModelIndex& parent = QModelIndex()) {
  std::vector<std::string> texts;
  for (int r = 0; r < model.rowCount(parent); r++)
    texts.push_back(model.index(r, 0, parent).data().toString().toStdString());
  return texts;
}

// The child list views the column view shows, left to right.
std::vector<QListView*> ColumnLists(QColumnView& view) {
  std::vector<QListView*> lists;
  for (QListView* list : view.findChildren<QListView*>())
    if (list->isVisible()) lists.push_back(list);
  std::sort(lists.begin(), lists.end(), [](QListView* a, QListView* b) { return a->x() < b->x(); });
  return lists;
}

// Sorted by the first column's sort values (the row numbers here) unless
// flag 0x800 leaves out the sort proxy. The program's current row is not
// taken over, where a table takes it.
TEST_F(ControlColumnTest, SortedAndNotFollowingTheCurrentRow) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    for (Natural n : {1, 2, 3}) {
      scene.rows[n] = {13, 11, 12};
      scene.count2[n] = 2;
      scene.currentrow[n] = 12;
    }
    scene.flags[2] = 0x800;
    auto& sorted = scene.View<Control_ColumnInstance>(1, 24);
    EXPECT_THAT(ColumnTexts(*sorted.model()), ElementsAre("110101", "120101", "130101"));
    EXPECT_FALSE(sorted.currentIndex().isValid());
    auto& unsorted = scene.View<Control_ColumnInstance>(2, 24);
    EXPECT_THAT(ColumnTexts(*unsorted.model()), ElementsAre("130101", "110101", "120101"));
    auto& table = scene.View<Control_TableInstance>(3, 10);
    EXPECT_EQ(table.currentIndex().row(), 2);
    // Nor later.
    scene.currentrow[1] = 13;
    scene.TouchList(1);
    scene.Settle();
    EXPECT_FALSE(sorted.currentIndex().isValid());
  });
}

// A row the user makes current shows its children as the next column,
// also children that arrive later; Enter there is TRIGGER.
TEST_F(ControlColumnTest, ChildrenAndActivation) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    auto tree = ModelCells_Tree(p);
    p.Start();
    scene.rows[1] = {11, 12};
    scene.count2[1] = 1;
    tree->children[12] = {21, 22};
    auto& view = scene.View<Control_ColumnInstance>(1, 24, 500, 200);
    std::vector<QListView*> lists = ColumnLists(view);
    ASSERT_EQ(lists.size(), 1u);
    QListView& first = *lists[0];
    QTest::mouseClick(first.viewport(), Qt::LeftButton, Qt::NoModifier,
                      first.visualRect(first.model()->index(1, 0, first.rootIndex())).center());
    scene.Settle();
    // The new column shows once the view's scrolling animation is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ColumnLists(view).size() == 2; }, 10000));
    lists = ColumnLists(view);
    EXPECT_THAT(ColumnTexts(*view.model(), lists[1]->rootIndex()), ElementsAre("210101", "220101"));

    // Children that come later.
    QTest::mouseClick(first.viewport(), Qt::LeftButton, Qt::NoModifier,
                      first.visualRect(first.model()->index(0, 0, first.rootIndex())).center());
    scene.Settle();
    tree->children[11] = {31};
    tree->Changed(p, 11);
    scene.Settle();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ColumnLists(view).size() == 2 && ColumnLists(view)[1]->rootIndex().row() == 0; },
        10000));
    lists = ColumnLists(view);
    EXPECT_THAT(ColumnTexts(*view.model(), lists[1]->rootIndex()), ElementsAre("310101"));

    scene.calls.clear();
    KeyPlay_Play(first, {KeyPlay_Key("Enter")});
    scene.Settle();
    EXPECT_THAT(scene.Calls(), testing::Contains("Control_Consume (1,TRIGGER)"));
  });
}

// Menu 1 over a row, 2 over the empty area; the list's header never
// shows, not even with flag 0x200000 and several columns.
TEST_F(ControlColumnTest, MenusAndNoHeader) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    std::vector<Natural>& asked = scene.menusasked;
    p.Start();
    scene.rows[1] = {11, 12};
    scene.count2[1] = 3;
    scene.flags[1] = 0x200000;
    auto& view = scene.View<Control_ColumnInstance>(1, 24, 500, 200);
    EXPECT_FALSE(view.myheader->isVisible() && view.myheader->width() > 0);
    QListView& first = *ColumnLists(view).at(0);
    struct Case {
      std::string what;
      QWidget* target;
      QPoint at;
      Natural menu;
    };
    const Case cases[] = {
        {"row", first.viewport(), first.visualRect(first.model()->index(0, 0, first.rootIndex())).center(),
         1},
        {"empty", view.viewport(), QPoint(view.viewport()->width() - 5, view.viewport()->height() - 5), 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      asked.clear();
      QContextMenuEvent event(QContextMenuEvent::Mouse, c.at, c.target->mapToGlobal(c.at));
      QApplication::sendEvent(c.target, &event);
      EXPECT_THAT(asked, ElementsAre(c.menu));
    }
  });
}

}  // namespace
