// The table control over a whole program: rows fitted to the viewport and
// the program's vertical offset as a row, the header's height and the row
// header, header gestures (edge double click, section clicks, resizes,
// menus), the keys of clicks, double clicks and activation, scroll reports
// and the geometry guard, the wheel of a table with limited rows, and a
// picture of fitted rows beside a row header, with a selection and a grid.
#include "render/control_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include "render/control_state.h"
#include "support/guiapp.h"
#include "support/listfix.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

class ControlTableTest : public ListProgramTest {};

std::vector<int> TableRowHeights(const QTableView& table) {
  std::vector<int> heights;
  for (int r = 0; r < table.verticalHeader()->count(); r++) heights.push_back(table.rowHeight(r));
  return heights;
}

// The table's viewport made exactly h pixels high.
void TableViewportHeight(QAbstractScrollArea& view, int h) {
  view.setFixedHeight(h + view.height() - view.viewport()->height());
  QCoreApplication::processEvents();
  ASSERT_EQ(view.viewport()->height(), h);
}

// A table of rows and three columns of 60 pixels; no horizontal scroll
// bar, so that the viewport's height stays what the test sets.
void TableColumns(ListScene& scene, Natural n, Natural rows) {
  scene.rows[n] = ListFix_Rows(rows);
  scene.count2[n] = 3;
  scene.scrollbar[n] = 8;
  for (Natural c = 1; c <= 3; c++) scene.sizehints[{n, c}] = 60;
}

// "Control_XMinSize" n shares the viewport's height: h = height / n, and
// the remainder goes to every n-th row, the rows after the first n too. A
// new height refits; rows the program adds are fitted at its next update;
// 0 leaves the heights as they are.
TEST_F(ControlTableTest, FittedRows) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    struct Case {
      int height;
      Natural fitted;
      std::vector<int> heights;
    };
    const Case cases[] = {
        {403, 4, {100, 100, 100, 103, 100, 100, 100, 103}},
        {300, 3, {100, 100, 100, 100, 100, 100, 100, 100}},
        {10, 4, {2, 2, 2, 4, 2, 2, 2, 4}},
        {200, 1, {200, 200, 200, 200, 200, 200, 200, 200}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.height);
      TableColumns(scene, 1, 8);
      scene.xminsize[1] = 0;
      auto& table = scene.View<Control_TableInstance>(1, 10);
      const int before = table.rowHeight(0);
      TableViewportHeight(table, c.height);
      EXPECT_EQ(table.rowHeight(0), before);
      scene.xminsize[1] = c.fitted;
      ListFix_Reread(table);
      EXPECT_EQ(TableRowHeights(table), c.heights);
      scene.windows.clear();
    }
    // A new viewport height, and rows added by the program.
    TableColumns(scene, 1, 4);
    scene.xminsize[1] = 2;
    auto& table = scene.View<Control_TableInstance>(1, 10);
    TableViewportHeight(table, 201);
    EXPECT_EQ(TableRowHeights(table), std::vector<int>({100, 101, 100, 101}));
    TableViewportHeight(table, 61);
    EXPECT_EQ(TableRowHeights(table), std::vector<int>({30, 31, 30, 31}));
    scene.rows[1] = ListFix_Rows(6);
    scene.TouchList(1);
    scene.Settle();
    EXPECT_EQ(TableRowHeights(table), std::vector<int>({30, 31, 30, 31, 30, 31}));
  });
}

// In a fitted table "Control_YOffset" is a row: 10 scrolls to row 10's
// pixels (1006 for rows of 100, 100, 100, 103), once; a later value does
// not scroll. The user's scrolling is reported in pixels. Without fitted
// rows the offset is pixels.
TEST_F(ControlTableTest, TheProgramsOffsetIsARowOfAFittedTable) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    TableColumns(scene, 1, 40);
    scene.xminsize[1] = 4;
    scene.yoffset[1] = 10;
    auto& table = scene.View<Control_TableInstance>(1, 10);
    TableViewportHeight(table, 403);
    // The first update fitted the rows to the old height; the row at the
    // top stays there through the refit.
    EXPECT_EQ(table.rowAt(0), 10);
    EXPECT_EQ(table.verticalScrollBar()->value(),
              table.rowViewportPosition(10) + table.verticalScrollBar()->value());
    EXPECT_EQ(table.verticalScrollBar()->value(), 1006);
    scene.yoffset[1] = 20;
    scene.TouchList(1);
    scene.Settle();
    EXPECT_EQ(table.verticalScrollBar()->value(), 1006);
    scene.calls.clear();
    ListFix_Drag(*table.verticalScrollBar(), 1500);
    scene.Settle();
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "YOffset"), ElementsAre("Control_YOffsetChanged (1,1501)"));
    scene.windows.clear();

    TableColumns(scene, 2, 40);
    scene.yoffset[2] = 10;
    auto& plain = scene.View<Control_TableInstance>(2, 10);
    EXPECT_EQ(plain.verticalScrollBar()->value(), 10);
  });
}

// A scroll range the layout changes is no user scrolling: a table scrolled
// to its end and made taller reports nothing.
TEST_F(ControlTableTest, LayoutScrollingIsNotReported) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    TableColumns(scene, 1, 30);
    auto& table = scene.View<Control_TableInstance>(1, 10);
    TableViewportHeight(table, 200);
    QScrollBar& bar = *table.verticalScrollBar();
    ListFix_Drag(bar, bar.maximum());
    scene.Settle();
    const int end = bar.value();
    scene.calls.clear();
    TableViewportHeight(table, 400);
    scene.Settle();
    EXPECT_LT(bar.value(), end);
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "YOffset"), IsEmpty());
  });
}

// Horizontal scrolling is reported in pixels, and with fitted columns as
// the column mostly in view at the left edge (columns of 200 pixels).
TEST_F(ControlTableTest, HorizontalScrollReports) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.rows[1] = ListFix_Rows(5);
    scene.count2[1] = 6;
    for (Natural c = 1; c <= 6; c++) scene.sizehints[{1, c}] = 100;
    auto& plain = scene.View<Control_TableInstance>(1, 10, 300, 200);
    scene.calls.clear();
    ListFix_Drag(*plain.horizontalScrollBar(), 37);
    scene.Settle();
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "XOffset"), ElementsAre("Control_XOffsetChanged (1,38)"));
    scene.windows.clear();

    scene.yminsize[1] = 2;
    auto& table = scene.View<Control_TableInstance>(1, 10, 300, 200);
    const int frame = table.width() - table.viewport()->width();
    table.setFixedWidth(400 + frame);
    QCoreApplication::processEvents();
    ASSERT_EQ(table.horizontalHeader()->sectionSize(0), 200);
    struct Case {
      int value;
      std::string call;
    };
    for (const Case& c :
         {Case{250, "Control_XOffsetChanged (1,2)"}, Case{310, "Control_XOffsetChanged (1,3)"},
          Case{420, "Control_XOffsetChanged (1,3)"}}) {
      SCOPED_TRACE(c.value);
      scene.calls.clear();
      ListFix_Drag(*table.horizontalScrollBar(), c.value);
      scene.Settle();
      EXPECT_THAT(ListFix_Matching(scene.Calls(), "XOffset"), ElementsAre(c.call));
    }
  });
}

// The horizontal header is as high as a two-column tree widget's (measured
// here on a tree widget shown on its own) even in a table with a much
// larger font, unless flag 0x2000000; the row header shows only with flag
// 0x100000.
TEST_F(ControlTableTest, HeaderHeightAndRowHeader) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    QTreeWidget tree;
    tree.setColumnCount(2);
    tree.resize(200, 100);
    tree.show();
    QCoreApplication::processEvents();
    const int treeheader = tree.header()->height();
    ASSERT_GT(treeheader, 10);
    struct Case {
      Natural flags;
      bool treeheight, rowheader;
    };
    for (const Case& c : {Case{0, true, false}, Case{0x100000, true, true}, Case{0x2000000, false, false}}) {
      SCOPED_TRACE(c.flags);
      TableColumns(scene, 1, 5);
      scene.flags[1] = c.flags;
      scene.styles[1] = "font-size: 40px";
      auto& table = scene.View<Control_TableInstance>(1, 10);
      const QHeaderView& header = *table.horizontalHeader();
      EXPECT_TRUE(header.isVisible());
      if (c.treeheight) {
        EXPECT_EQ(header.height(), treeheader);
      } else {
        EXPECT_GE(header.height(), 40);
      }
      EXPECT_EQ(table.verticalHeader()->isVisible(), c.rowheader);
      scene.windows.clear();
    }
  });
}

// A double click on a section's edge leaves the column as wide as it was
// (where a plain table sizes it to its contents); a click on section 2 is
// "Control_ActiveChanged" 3; dragging an edge reports the new width.
TEST_F(ControlTableTest, HeaderGestures) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    TableColumns(scene, 1, 5);
    for (Natural c = 1; c <= 3; c++) scene.sizehints[{1, c}] = 20;
    auto& table = scene.View<Control_TableInstance>(1, 10);
    QHeaderView& header = *table.horizontalHeader();
    ASSERT_EQ(header.sectionResizeMode(0), QHeaderView::Interactive);
    const QPoint edge(header.sectionViewportPosition(0) + header.sectionSize(0) - 1, header.height() / 2);

    // The same gesture on a plain table resizes.
    QStandardItemModel model(3, 3);
    for (int c = 0; c < 3; c++) model.setItem(0, c, new QStandardItem("a rather long text"));
    QTableView other;
    other.setModel(&model);
    other.horizontalHeader()->resizeSection(0, 20);
    other.show();
    QCoreApplication::processEvents();
    QTest::mouseDClick(other.horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
    ASSERT_GT(other.horizontalHeader()->sectionSize(0), 20);

    QTest::mouseDClick(header.viewport(), Qt::LeftButton, Qt::NoModifier, edge);
    scene.Settle();
    EXPECT_EQ(header.sectionSize(0), 20);

    scene.calls.clear();
    QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header.sectionViewportPosition(2) + 10, header.height() / 2));
    scene.Settle();
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "Active"), ElementsAre("Control_ActiveChanged (1,3)"));

    scene.calls.clear();
    QTest::mousePress(header.viewport(), Qt::LeftButton, Qt::NoModifier, edge);
    QTest::mouseMove(header.viewport(), edge + QPoint(30, 0));
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(30, 0));
    scene.Settle();
    EXPECT_EQ(header.sectionSize(0), 50);
    EXPECT_THAT(ListFix_Matching(scene.Calls(), "Splitter"), ElementsAre("Control_SplitterMoved ((1,1),50)"));
  });
}

// Menus asked for ("Control_Menu" at its index): a cell 1, the empty area
// 2, a header section its logical index + 3; nothing outside the sections.
TEST_F(ControlTableTest, ContextMenus) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    std::vector<Natural>& asked = scene.menusasked;
    p.Start();
    TableColumns(scene, 1, 3);
    auto& table = scene.View<Control_TableInstance>(1, 10);
    const QHeaderView& header = *table.horizontalHeader();
    struct Case {
      std::string what;
      QWidget* target;
      QPoint at;
      std::vector<Natural> menus;
    };
    const int middle = header.height() / 2;
    const Case cases[] = {
        {"cell", table.viewport(), QPoint(10, 5), {1}},
        {"empty area", table.viewport(), QPoint(10, table.viewport()->height() - 5), {2}},
        {"section 2", header.viewport(), QPoint(header.sectionViewportPosition(2) + 10, middle), {5}},
        {"section 0", header.viewport(), QPoint(10, middle), {3}},
        {"past the sections", header.viewport(), QPoint(header.viewport()->width() - 3, middle), {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      asked.clear();
      QContextMenuEvent event(QContextMenuEvent::Mouse, c.at, c.target->mapToGlobal(c.at));
      QApplication::sendEvent(c.target, &event);
      EXPECT_EQ(asked, c.menus);
    }
  });
}

// Clicks and activation: with flag 0x40 a click on a cell is TRIGGER,
// without it only activation (Enter, a double click on a cell) is; a
// double click where there is no cell is TRIGGER with flag 0x400 only.
TEST_F(ControlTableTest, TriggersOfClicksAndActivation) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    enum Gesture { CLICK, ENTER, DOUBLECELL, DOUBLEEMPTY };
    struct Case {
      Natural flags;
      Gesture gesture;
      size_t triggers;
    };
    const Case cases[] = {
        {0x40, CLICK, 1},   {0, CLICK, 0},           {0, ENTER, 1},       {0x40, ENTER, 1},
        {0, DOUBLECELL, 1}, {0x400, DOUBLEEMPTY, 1}, {0, DOUBLEEMPTY, 0}, {0x40, DOUBLEEMPTY, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.flags) + " / " + std::to_string(int(c.gesture)));
      TableColumns(scene, 1, 3);
      scene.flags[1] = c.flags;
      scene.selectable.insert(1);
      auto& table = scene.View<Control_TableInstance>(1, 10);
      QWidget& viewport = *table.viewport();
      const QPoint cell(table.columnViewportPosition(1) + 5, table.rowViewportPosition(1) + 5);
      const QPoint empty(10, viewport.height() - 5);
      scene.calls.clear();
      switch (c.gesture) {
        case CLICK:
          KeyPlay_Play(table, {KeyPlay_Click(cell.x(), cell.y())});
          break;
        case ENTER:
          table.setFocus();
          table.setCurrentIndex(table.model()->index(1, 1));
          KeyPlay_Play(table, {KeyPlay_Key("Enter")});
          break;
        case DOUBLECELL:
          // The first click's selection reaches the program before the
          // second, as between the clicks of a person.
          KeyPlay_Play(table, {KeyPlay_Click(cell.x(), cell.y())});
          scene.Settle();
          QTest::mouseDClick(&viewport, Qt::LeftButton, Qt::NoModifier, cell);
          break;
        case DOUBLEEMPTY:
          QTest::mouseDClick(&viewport, Qt::LeftButton, Qt::NoModifier, empty);
          break;
      }
      scene.Settle();
      EXPECT_EQ(ListFix_Matching(scene.Calls(), "TRIGGER").size(), c.triggers)
          << testing::PrintToString(scene.calls);
      scene.windows.clear();
    }
  });
}

// Focus changes go to the program; a table of limited rows leaves the
// wheel to its parent until it has the focus.
TEST_F(ControlTableTest, FocusAndTheWheel) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    TableColumns(scene, 1, 40);
    scene.maxrows[1] = 3;
    auto& table = scene.View<Control_TableInstance>(1, 10);
    QScrollBar& bar = *table.verticalScrollBar();
    auto wheel = [&table] {
      const QPointF at(20, 20);
      QWheelEvent event(at, table.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(table.viewport(), &event);
      return event.isAccepted();
    };
    table.clearFocus();
    scene.Settle();
    ASSERT_FALSE(table.hasFocus());
    EXPECT_FALSE(wheel());
    EXPECT_EQ(bar.value(), 0);
    scene.calls.clear();
    table.setFocus();
    scene.Settle();
    ASSERT_TRUE(table.hasFocus());
    EXPECT_THAT(ListFix_Matching(scene.calls, "FOCUS"), ElementsAre("Control_Consume (1,FOCUSIN)"));
    EXPECT_TRUE(wheel());
    EXPECT_GT(bar.value(), 0);
  });
}

// A table with a row header, a vertical grid and three fitted rows in 150
// pixels, its second row selected by a click: the selection shows (the
// rows are painted as rows), from exactly 50 to 100, on the cells' ground
// above and below; the grid's lines close every column; the row header
// stands left of the cells.
TEST_F(ControlTableTest, FittedRowsBesideARowHeader) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    TableColumns(scene, 1, 6);
    scene.flags[1] = 0x100000;
    scene.xminsize[1] = 3;
    scene.vgrid.insert(1);
    scene.selectable.insert(1);
    auto& table = scene.View<Control_TableInstance>(1, 10, 400, 300);
    TableViewportHeight(table, 150);
    scene.Settle();
    ASSERT_EQ(TableRowHeights(table), std::vector<int>({50, 50, 50, 50, 50, 50}));
    KeyPlay_Play(table, {KeyPlay_Click(10, 75)});
    scene.Settle();
    ASSERT_TRUE(table.selectionModel()->isRowSelected(1, QModelIndex()));
    const QImage image = GuiApp_Grab(&table, "fitted.png").convertToFormat(QImage::Format_RGB32);
    const QPoint origin = table.viewport()->mapTo(&table, QPoint(0, 0));
    const int rowheader = table.verticalHeader()->width();
    EXPECT_GT(rowheader, 0);
    EXPECT_EQ(origin.x(), rowheader + table.verticalHeader()->mapTo(&table, QPoint(0, 0)).x());
    auto at = [&](int x, int y) { return image.pixelColor(origin.x() + x, origin.y() + y); };
    // Right of the texts in the last column.
    const int x = table.columnViewportPosition(2) + 55;
    const QColor base = table.palette().color(QPalette::Base);
    const QColor highlight = table.palette().color(QPalette::Active, QPalette::Highlight);
    ASSERT_NE(base, highlight);
    for (int y : {2, 25, 48}) EXPECT_EQ(at(x, y), base) << y;
    for (int y : {51, 75, 98}) EXPECT_EQ(at(x, y), highlight) << y;
    for (int y : {101, 125, 147}) EXPECT_EQ(at(x, y), base) << y;
    QStyleOptionViewItem option = table.ViewOptions();
    const QColor grid(table.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &table));
    for (int c = 0; c < 3; c++) {
      const int edge = table.columnViewportPosition(c) + 59;
      EXPECT_EQ(at(edge, 25), grid) << c;
      EXPECT_EQ(at(edge, 125), grid) << c;
      EXPECT_EQ(at(edge - 3, 125), base) << c;
    }
    // The row header is no cell: none of its pixels is the cells' ground.
    const QColor header = image.pixelColor(rowheader / 2, origin.y() + 25);
    EXPECT_NE(header, base);
    EXPECT_NE(header, highlight);
  });
}

}  // namespace
