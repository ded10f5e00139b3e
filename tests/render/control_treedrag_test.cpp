// The tree's drop positions without a drag: the pointer comes through the
// tree's seam, the program's permissions from scripted columns that log
// every candidate they are asked about (support/treedropfix.h). Rows are 20
// pixels high, so a quarter is 5.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>

#include "render/control.h"
#include "render/model.h"
#include "support/program.h"
#include "support/treedropfix.h"
#include "support/treefix.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

class ControlTreeDragTest : public ListProgramTest {
 protected:
  void SetUp() override {
    ListProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TreeDrop_Program()));
  }
};

// Row 2 has the children 21 and 22 and is expanded; the others have none.
void DragChildren(ModelProgram& p) {
  ReservedColumn& count = p.Fake(Model_childrencountcolumn);
  count.value = [&count](const Recno_Ref& r) {
    return count.values->CreateNatural(r->GetNatural() == 2 ? 2 : 0);
  };
  ReservedColumn& child = p.Fake(Model_childatcolumn);
  child.value = [&child](const Recno_Ref& r) {
    return child.values->CreateNatural(r->GetHead()->GetNatural() * 10 + r->GetTail()->GetNatural());
  };
  ReservedColumn& expanded = p.Fake(Model_expandedcolumn);
  expanded.value = [&expanded](const Recno_Ref& r) {
    return expanded.values->CreateBool(r->GetNatural() == 2);
  };
}

// The row of the item model at a view index, as the program numbers it.
std::string DragRowOf(Control_TreeInstance& tree, const QModelIndex& parent) {
  if (!parent.isValid()) return "-";
  return std::to_string(tree.basemodel->index(parent.row(), 0, parent.parent()).row()) + "@" +
         (parent.parent().isValid() ? std::to_string(parent.parent().row()) : "top");
}

// The geometry of the readings: pointer y offsets inside a row, the
// program's refusals, and the candidates asked in order. Displayed rows:
// 1, 2, 21, 22, 3, 4 (row 2 expanded), each 20 pixels from y = 0. The
// press was at x 100 and the pointer is at x 150: the top level reads 50
// pixels, a row's children 25 hundredths of column 0's 200 pixels.
TEST_F(ControlTreeDragTest, ThreeReadingsOfTheRowUnderThePointer) {
  struct Case {
    const char* what;
    int y;  // viewport y
    std::set<std::string> refused;
    std::vector<std::string> asked;
    bool allowed;
    int row;                            // of the item model
    const char* parent;                 // row of the parent in the item model, "-" at the top level
    int indicatortop, indicatorheight;  // droprect; height -1 for none
  };
  const std::string before1 = "((1,1),51)", onto1 = "((1,1000000),26)", after1 = "((1,2),51)",
                    end = "((1,1000000),51)";
  const Case cases[] = {
      {"4 px below the top: before", 4, {}, {before1}, true, 0, "-", 0, 0},
      {"5 px below the top: onto", 5, {}, {onto1}, true, -1, "0@top", 0, 20},
      {"in the lower quarter: after", 15, {}, {after1}, true, 1, "-", 19, 0},
      {"before refused: onto from the second reading",
       4,
       {before1},
       {before1, onto1},
       true,
       -1,
       "0@top",
       0,
       20},
      {"before and onto refused: the end of the list",
       4,
       {before1, onto1},
       {before1, onto1, end},
       true,
       -1,
       "-",
       0,
       -1},
      {"onto refused in the upper half: before", 8, {onto1}, {onto1, before1}, true, 0, "-", 0, 0},
      {"onto refused in the lower half: after", 11, {onto1}, {onto1, after1}, true, 1, "-", 19, 0},
      {"nothing allowed", 4, {before1, onto1, end}, {before1, onto1, end}, false, -1, "-", 0, -1},
      {"the lower quarter of an expanded row: onto it",
       36,
       {},
       {"((2,1000000),26)"},
       true,
       -1,
       "1@top",
       20,
       20},
      {"before a child: the row's own column", 44, {}, {"((2,1),26)"}, true, 0, "1@top", 40, 0},
      {"after the last child", 75, {}, {"((2,3),26)"}, true, 2, "1@top", 79, 0},
      {"below the last row: three times the end", 130, {end}, {end, end, end}, false, -1, "-", 0, -1},
  };
  ModelProgram_Run([&cases](ModelProgram& p) {
    TreeScene scene(p);
    TreeDrop_Script script(p);
    DragChildren(p);
    p.Start();
    TreeDrop_TwentyPixelRows();
    scene.rows[1] = {1, 2, 3, 4};
    scene.count2[1] = 2;
    Control_TreeInstance& tree = scene.Tree(1, 400, 300);
    tree.header()->resizeSection(0, 200);
    scene.Settle();
    ASSERT_EQ(tree.model()->rowCount(tree.model()->index(1, 0)), 2);
    ASSERT_TRUE(tree.isExpanded(tree.model()->index(1, 0)));
    ASSERT_EQ(tree.visualRect(tree.model()->index(0, 0)).height(), 20);
    ASSERT_EQ(tree.visualRect(tree.model()->index(3, 0)).top(), 100);
    tree.pressedpos = QPoint(100, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tree.pointer = [&tree, &c] { return tree.viewport()->mapToGlobal(QPoint(150, c.y)); };
      script.refused = c.refused;
      script.asked.clear();
      int row = 7, xdelta = 7;
      QModelIndex parent;
      EXPECT_EQ(tree.DropPosition(QPoint(150, c.y), row, xdelta, parent), c.allowed);
      EXPECT_THAT(script.asked, ElementsAreArray(c.asked));
      if (!c.allowed) {
        EXPECT_TRUE(tree.droprect.isNull());
        continue;
      }
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(DragRowOf(tree, parent), c.parent);
      EXPECT_EQ(parent.model(), parent.isValid() ? tree.basemodel : nullptr);
      if (c.indicatorheight < 0) {
        EXPECT_TRUE(tree.droprect.isNull());
      } else {
        // The whole row's width, up to the header's end.
        const int width = std::min(tree.viewport()->width(), tree.header()->length()) - 1;
        EXPECT_EQ(tree.droprect, QRect(0, c.indicatortop, width, c.indicatorheight));
      }
    }
  });
}

// The horizontal offset: hundredths of the parent's column toward zero,
// pixels at the top level, from the press in content coordinates (the
// press 30 pixels scrolled sideways counts from the content's x).
TEST_F(ControlTreeDragTest, TheHorizontalOffset) {
  struct Case {
    int pointerx, pressx;
    const char* onto;    // asked for a drop onto row 5, the first (8 px into it)
    const char* before;  // then before it (onto refused)
  };
  const Case cases[] = {
      {150, 100, "((5,1000000),26)", "((1,1),51)"},           // +25 and +50 pixels
      {50, 100, "((5,1000000),1000025)", "((1,1),1000050)"},  // -25 and -50
      {101, 100, "((5,1000000),1)", "((1,1),2)"},             // 1 pixel: 0 hundredths
      {99, 100, "((5,1000000),1)", "((1,1),1000001)"},        // toward zero on the left too
      {-50, 100, "((5,1000000),1000075)", "((1,1),1000150)"},
  };
  ModelProgram_Run([&cases](ModelProgram& p) {
    TreeScene scene(p);
    TreeDrop_Script script(p);
    p.Start();
    TreeDrop_TwentyPixelRows();
    scene.rows[1] = {5, 6};
    scene.count2[1] = 2;
    Control_TreeInstance& tree = scene.Tree(1, 400, 300);
    tree.header()->resizeSection(0, 200);
    scene.Settle();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pointerx);
      tree.pressedpos = QPoint(c.pressx, 0);
      tree.pointer = [&tree, &c] { return tree.viewport()->mapToGlobal(QPoint(c.pointerx, 10)); };
      script.refused = {c.onto};
      script.asked.clear();
      int row, xdelta;
      QModelIndex parent;
      ASSERT_TRUE(tree.DropPosition(QPoint(100, 8), row, xdelta, parent));
      EXPECT_THAT(script.asked, ElementsAre(c.onto, c.before));
    }
    // A tree column without width (hidden) counts in pixels rather than
    // dividing by zero.
    tree.header()->resizeSection(1, 100);
    tree.setColumnHidden(0, true);
    tree.pressedpos = QPoint(100, 0);
    tree.pointer = [&tree] { return tree.viewport()->mapToGlobal(QPoint(150, 10)); };
    script.refused.clear();
    script.asked.clear();
    int row, xdelta;
    QModelIndex parent;
    ASSERT_TRUE(tree.DropPosition(QPoint(10, 8), row, xdelta, parent));
    EXPECT_THAT(script.asked, ElementsAre("((5,1000000),51)"));
  });
}

// Sorted by the program's column, descending: the rows 2, 5, 1, 4, 3 show
// as 5, 4, 3, 2, 1. Before the third displayed row is before row 3 of the
// item model, which is its fifth; after the last displayed row stays a
// count.
TEST_F(ControlTreeDragTest, SortedRowsDropInTheModelsOrder) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    TreeDrop_Script script(p);
    p.Start();
    TreeDrop_TwentyPixelRows();
    scene.rows[1] = {2, 5, 1, 4, 3};
    scene.count2[1] = 2;
    scene.active[1] = 1000001;
    Control_TreeInstance& tree = scene.Tree(1, 400, 300);
    tree.header()->resizeSection(0, 200);
    scene.Settle();
    ASSERT_EQ(tree.model()->index(2, 0).data().toString().toStdString(), ListScene::Text(3, 1));
    tree.pressedpos = QPoint(0, 0);
    tree.pointer = [&tree] { return tree.viewport()->mapToGlobal(QPoint(0, 0)); };
    script.refused = {"((1,1000000),1)"};
    int row, xdelta;
    QModelIndex parent;
    ASSERT_TRUE(tree.DropPosition(QPoint(10, 42), row, xdelta, parent));
    EXPECT_EQ(row, 4);
    ASSERT_TRUE(tree.DropPosition(QPoint(10, 98), row, xdelta, parent));
    EXPECT_EQ(row, 5);
    EXPECT_FALSE(parent.isValid());
    EXPECT_THAT(script.asked, ElementsAre("((1,5),1)", "((1,6),1)"));
  });
}

// The auto-scroll margins: 16 pixels inside the part of the viewport its
// ancestors leave visible, or beyond it.
TEST_F(ControlTreeDragTest, AutoScrollDirectionFollowsTheVisibleViewport) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = ListFix_Rows(5);
    scene.count2[1] = 2;
    Control_TreeInstance& tree = scene.Tree(1, 300, 200);
    QWidget* viewport = tree.viewport();
    const int w = viewport->width(), h = viewport->height();
    struct Case {
      QPoint pos;
      QPoint direction;
    };
    const Case whole[] = {
        {{w / 2, h / 2}, {0, 0}},  {{15, h / 2}, {-1, 0}},    {{16, h / 2}, {0, 0}},
        {{w / 2, h - 16}, {0, 1}}, {{w / 2, h - 17}, {0, 0}}, {{-5, -5}, {-1, -1}},
        {{w + 3, h / 2}, {1, 0}},  {{w - 1, 0}, {1, -1}},
    };
    for (const Case& c : whole) {
      SCOPED_TRACE(testing::Message() << c.pos.x() << "," << c.pos.y());
      EXPECT_EQ(tree.AutoScrollDirection(c.pos), c.direction);
    }
    // Moved down in its window so that the window shows only the upper 60
    // pixels of the viewport: the bottom margin lies there.
    QWidget* parent = tree.parentWidget();
    ASSERT_NE(parent, nullptr);
    tree.move(tree.x(), parent->height() - viewport->mapTo(&tree, QPoint(0, 60)).y());
    ASSERT_EQ(viewport->mapTo(parent, QPoint(0, 60)).y(), parent->height());
    EXPECT_EQ(tree.AutoScrollDirection(QPoint(w / 2, 44)), QPoint(0, 1));
    EXPECT_EQ(tree.AutoScrollDirection(QPoint(w / 2, 43)), QPoint(0, 0));
    EXPECT_EQ(tree.AutoScrollDirection(QPoint(w / 2, 150)), QPoint(0, 1));
  });
}

}  // namespace
