// The tree (kind 9) over a whole program: its construction from the
// creation table, expansion both ways, sorting by the program's column,
// hidden and multi-line columns, pan drag, the row limit's height, the
// fitted reformat, whole-column scrolling and the row header.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "menufix.h"
#include "render/control_listhead.h"
#include "render/control_state.h"
#include "render/key.h"
#include "support/guiapp.h"
#include "support/treefix.h"

namespace {

using testing::ElementsAre;

class ControlTreeTest : public ListProgramTest {};

// The program rows the tree shows, top to bottom (top level only).
std::vector<Natural> Shown(const QTreeView& tree) {
  std::vector<Natural> rows;
  const QAbstractItemModel& m = *tree.model();
  for (int r = 0; r < m.rowCount(); r++)
    rows.push_back(m.index(r, 0).data().toString().toULongLong() / 10000);
  return rows;
}

// A double click as the user makes it: a click, then the second press
// (a double click) and its release.
void DoubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// The viewport exactly width pixels wide.
void ViewportWidth(QAbstractScrollArea& area, int width) {
  area.setFixedWidth(width + area.width() - area.viewport()->width());
  QCoreApplication::processEvents();
}

// Kind 9 makes the tree: the list base's header and proxy are its own,
// and the rows show in the program's order.
TEST_F(ControlTreeTest, KindNineIsTheTree) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {3, 1, 2};
    scene.count2[1] = 2;
    scene.flags[1] = 0x200;
    Control_TreeInstance& tree = scene.Tree(1);
    EXPECT_NE(dynamic_cast<Control_TreeInstance*>(ControlScene::Find(1)), nullptr);
    EXPECT_EQ(tree.header(), tree.myheader);
    EXPECT_EQ(tree.model(), tree.proxymodel);
    EXPECT_EQ(Shown(tree), std::vector<Natural>({3, 1, 2}));
    EXPECT_TRUE(tree.uniformRowHeights());
    EXPECT_FALSE(tree.bypassheightcache);  // rows of different heights use the cache
    EXPECT_TRUE(tree.rootIsDecorated());
    EXPECT_FALSE(tree.expandsOnDoubleClick());
  });
}

// The program's expansion shows without a report back; the user's
// expansion and collapse reach "Row_SetExpanded", also under the proxy.
TEST_F(ControlTreeTest, ExpansionBothWays) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {5, 6};
    scene.count2[1] = 2;
    scene.rowchildren = {{5, {51, 52}}, {6, {61}}};
    scene.expanded = {5};
    Control_TreeInstance& tree = scene.Tree(1);
    const QModelIndex five = tree.model()->index(0, 0), six = tree.model()->index(1, 0);
    EXPECT_TRUE(tree.isExpanded(five));
    EXPECT_FALSE(tree.isExpanded(six));
    EXPECT_TRUE(scene.setexpanded->calls.empty());
    tree.expand(six);
    tree.collapse(five);
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.setexpanded->calls, ElementsAre("(6,true)", "(5,false)"));
    // The program's change of a row's expansion comes back through the
    // item model: shown, not reported.
    scene.setexpanded->calls.clear();
    tree.SetExpanded(tree.ToModel(five), true);
    EXPECT_TRUE(tree.isExpanded(five));
    EXPECT_TRUE(scene.setexpanded->calls.empty());
    EXPECT_FALSE(tree.ignoreexpansion);
  });
}

// "Control_Active": 1000003 sorts by view column 2 descending, 3 by it
// ascending, 0 restores the item model's order. With "Control_CustomTab"
// the header shows the sort.
TEST_F(ControlTreeTest, SortingByTheProgramsColumn) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    // Column 3's values order the rows 3, 1, 2; column 1's by number.
    scene.cells->payload = [](Natural row, Natural column, Natural code) -> Natural {
      if (column != 3) return 0;
      return (row == 1 ? 200 : row == 2 ? 300 : 100) + code;
    };
    p.Start();
    scene.rows[1] = {2, 3, 1};
    scene.count2[1] = 3;
    scene.customtab.insert(1);
    Control_TreeInstance& tree = scene.Tree(1);
    struct Case {
      Natural active;
      std::vector<Natural> shown;
      int indicator;
      Qt::SortOrder order;
    };
    const Case cases[] = {
        {1000003, {2, 1, 3}, 2, Qt::DescendingOrder}, {3, {3, 1, 2}, 2, Qt::AscendingOrder},
        {1, {1, 2, 3}, 0, Qt::AscendingOrder},        {0, {2, 3, 1}, -1, Qt::AscendingOrder},
        {1000003, {2, 1, 3}, 2, Qt::DescendingOrder},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.active);
      scene.active[1] = c.active;
      TreeFix_Reread(tree);
      EXPECT_EQ(Shown(tree), c.shown);
      EXPECT_TRUE(tree.isSortingEnabled());
      EXPECT_EQ(tree.header()->sortIndicatorSection(), c.indicator);
      if (c.indicator >= 0) EXPECT_EQ(tree.header()->sortIndicatorOrder(), c.order);
    }
    // Updates that leave the order alone sort nothing again.
    int sorts = 0;
    QObject::connect(tree.proxymodel, &QAbstractItemModel::layoutChanged, [&] { sorts++; });
    TreeFix_Reread(tree);
    TreeFix_Reread(tree);
    EXPECT_EQ(sorts, 0);
    scene.customtab.clear();
    TreeFix_Reread(tree);
    EXPECT_FALSE(tree.isSortingEnabled());
    EXPECT_EQ(Shown(tree), std::vector<Natural>({2, 1, 3}));
  });
}

// "Control_CollapsibleAt" hides columns, compact paint all but the first;
// "Control_MultiLineAt" makes the rows of different heights.
TEST_F(ControlTreeTest, HiddenAndMultiLineColumns) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = scene.rows[2] = {1, 2};
    scene.count2[1] = scene.count2[2] = 4;
    scene.collapsible = {{1, 2}, {1, 4}};
    scene.flags[2] = 0x20000;
    Control_TreeInstance& tree = scene.Tree(1);
    std::vector<bool> hidden;
    for (int c = 0; c < 4; c++) hidden.push_back(tree.isColumnHidden(c));
    EXPECT_EQ(hidden, std::vector<bool>({false, true, false, true}));
    scene.collapsible = {{1, 3}};
    scene.TouchTree(1);
    scene.Settle();
    hidden.clear();
    for (int c = 0; c < 4; c++) hidden.push_back(tree.isColumnHidden(c));
    EXPECT_EQ(hidden, std::vector<bool>({false, false, true, false}));
    Control_TreeInstance& compact = scene.Tree(2);
    for (int c = 1; c < compact.model()->columnCount(); c++) EXPECT_TRUE(compact.isColumnHidden(c)) << c;
    EXPECT_FALSE(compact.isColumnHidden(0));

    EXPECT_TRUE(tree.uniformrowheight);
    scene.multilines = {{1, 2}};
    TreeFix_Reread(tree);
    EXPECT_FALSE(tree.uniformrowheight);
    EXPECT_FALSE(tree.uniformRowHeights());
    EXPECT_EQ(tree.multiline, QSet<int>({1}));
    scene.multilines.clear();
    TreeFix_Reread(tree);
    EXPECT_TRUE(tree.uniformRowHeights());
    EXPECT_TRUE(tree.multiline.isEmpty());
  });
}

// Tab and Backtab move through the editable cells and skip hidden
// columns; leaving the row lands on the next row's first (last) visible
// column, editable or not; on the last row Tab keeps the cell. The arrows
// skip hidden columns only and never leave the row.
TEST_F(ControlTreeTest, CellNavigation) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {1, 2, 3};
    scene.count2[1] = 5;
    scene.flags[1] = 0x800000;
    // View columns: 0 read-only, 1 hidden, 2 and 3 editable, 4 read-only.
    scene.collapsible = {{1, 2}};
    scene.editable = {{1, 2}, {1, 3}, {1, 4}};
    Control_TreeInstance& tree = scene.Tree(1);
    ASSERT_TRUE(tree.enhanceactivecolumn);
    tree.setFocus();
    struct Case {
      int row, column;
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      int torow, tocolumn;
    };
    const Case cases[] = {
        {0, 0, Qt::Key_Tab, Qt::NoModifier, 0, 2},         // over the hidden column
        {0, 2, Qt::Key_Tab, Qt::NoModifier, 0, 3},         //
        {0, 3, Qt::Key_Tab, Qt::NoModifier, 1, 0},         // the last editable cell: next row, read-only
        {2, 3, Qt::Key_Tab, Qt::NoModifier, 2, 3},         // the last row
        {1, 2, Qt::Key_Backtab, Qt::ShiftModifier, 0, 4},  // the row above's last, read-only
        {0, 2, Qt::Key_Backtab, Qt::ShiftModifier, 0, 2},  // the first row
        {0, 0, Qt::Key_Right, Qt::NoModifier, 0, 2},       // hidden skipped, not read-only
        {0, 3, Qt::Key_Right, Qt::NoModifier, 0, 4},       //
        {0, 4, Qt::Key_Right, Qt::NoModifier, 0, 4},       // the row's end
        {1, 2, Qt::Key_Left, Qt::NoModifier, 1, 0},        //
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column) + " key " + std::to_string(c.key));
      tree.selectionModel()->setCurrentIndex(tree.model()->index(c.row, c.column),
                                             QItemSelectionModel::NoUpdate);
      QTest::keyClick(&tree, c.key, c.modifiers);
      EXPECT_EQ(tree.currentIndex().row(), c.torow);
      EXPECT_EQ(tree.currentIndex().column(), c.tocolumn);
    }
    // The program's next row after an editor left with Enter.
    tree.selectionModel()->setCurrentIndex(tree.model()->index(0, 3), QItemSelectionModel::NoUpdate);
    tree.ProcessDown();
    EXPECT_EQ(tree.currentIndex(), tree.model()->index(1, 3));
    EXPECT_TRUE(tree.selectionModel()->isSelected(tree.model()->index(1, 3)));
  });
}

// Backspace and Delete open the editor of an editable cell, which gets the
// key; on a read-only cell no editor opens and the key is not accepted.
TEST_F(ControlTreeTest, BackspaceOpensOnlyAnEditableCell) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {1, 2};
    scene.count2[1] = 3;
    scene.types[5] = scene.types[6] = 23;
    scene.editors = {{{1, 2}, 5}, {{1, 3}, 6}};
    scene.editable = {{1, 2}};
    Control_TreeInstance& tree = scene.Tree(1);
    tree.setFocus();
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
      for (int column : {1, 2}) {
        SCOPED_TRACE(std::to_string(key) + " on column " + std::to_string(column));
        tree.selectionModel()->setCurrentIndex(tree.model()->index(0, column), QItemSelectionModel::NoUpdate);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&tree, &press);
        const bool editable = column == 1;
        const QModelIndex cell = tree.model()->index(0, column);
        EXPECT_EQ(press.isAccepted(), editable);
        EXPECT_EQ(tree.indexWidget(cell) != nullptr, editable);
        EXPECT_EQ(tree.checkeditableflag, 0u);
        if (QWidget* editor = tree.indexWidget(cell)) {
          emit tree.itemDelegateForIndex(cell)->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
          scene.Settle();
        }
        EXPECT_EQ(tree.indexWidget(cell), nullptr);
      }
    }
  });
}

// A limit of 3 rows over 10 asks for 3 whole rows, the header and 4; over
// 2 rows it stops at the last pixel line of the second row. The limit cuts
// at the fourth row's top.
TEST_F(ControlTreeTest, HeightForARowLimit) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.count2[1] = 2;
    scene.maxrows[1] = 3;
    struct Case {
      Natural rows;
      int lines, cut;
    };
    for (const Case& c : {Case{10, 3, 3}, Case{2, 2, -1}, Case{3, 3, -1}}) {
      SCOPED_TRACE(c.rows);
      scene.rows[1] = ListFix_Rows(c.rows);
      Control_TreeInstance& tree = scene.Tree(1);
      const int row = tree.RowHeight(tree.model()->index(0, 0));
      ASSERT_GT(row, 0);
      ASSERT_FALSE(tree.header()->isHidden());
      const int scroll = tree.horizontalScrollBar()->isVisible() ? tree.horizontalScrollBar()->height() : 0;
      const int rows = c.cut == -1 ? c.lines * row - 1 : c.lines * row;
      const int expected = rows + tree.header()->height() + scroll + 4;
      EXPECT_EQ(int(tree.requestedheight), expected);
      EXPECT_EQ(tree.minimumHeight(), expected);
      EXPECT_EQ(tree.maximumHeight(), expected);  // no vertical weight: fixed
      int cut = 0;
      EXPECT_EQ(tree.CalculateHeight(&cut), expected);
      EXPECT_EQ(cut, c.cut == -1 ? -1 : c.cut * row);
      scene.windows.clear();
    }
  });
}

// Spreading the visible columns over the viewport: proportional, the
// remainders to the later columns, hidden columns left alone; nothing with
// a stretched column. 200 columns of 20,000 pixels each get their 5 pixels
// (a 32-bit product would overflow there).
TEST_F(ControlTreeTest, ReformatColumns) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {1};
    struct Case {
      std::vector<Natural> widths;
      std::vector<Natural> hidden;  // one-based
      std::vector<int> expected;
    };
    const Case cases[] = {
        {{100, 200, 100}, {}, {250, 500, 250}},
        {{100, 100, 100}, {}, {333, 333, 334}},
        {{100, 50, 300}, {2}, {250, 0, 750}},
        {std::vector<Natural>(200, 20000), {}, std::vector<int>(200, 5)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.widths.size());
      scene.count2[1] = c.widths.size();
      scene.sizehints.clear();
      scene.collapsible.clear();
      for (size_t i = 0; i < c.widths.size(); i++) scene.sizehints[{1, i + 1}] = c.widths[i];
      for (Natural h : c.hidden) scene.collapsible.insert({1, h});
      Control_TreeInstance& tree = scene.Tree(1, 1100, 200);
      tree.header()->setMinimumSectionSize(1);
      ViewportWidth(tree, 1000);
      ASSERT_EQ(tree.viewport()->width(), 1000);
      scene.calls.clear();
      tree.ReformatColumns();
      std::vector<int> sizes = TreeFix_SectionSizes(*tree.header());
      for (Natural h : c.hidden) sizes[h - 1] = 0;
      EXPECT_EQ(sizes, c.expected);
      // Each new width is reported to the program.
      ASSERT_TRUE(scene.HandOver());
      EXPECT_EQ(scene.Calls().size(), c.widths.size() - c.hidden.size());
      EXPECT_TRUE(tree.newsectionsizes.isEmpty());
      scene.windows.clear();
    }
    scene.count2[1] = 2;
    scene.sizehints = {{{1, 1}, 100}, {{1, 2}, 100}};
    Control_TreeInstance& tree = scene.Tree(1);
    tree.header()->setSectionResizeMode(1, QHeaderView::Stretch);
    const std::vector<int> before = TreeFix_SectionSizes(*tree.header());
    tree.ReformatColumns();
    EXPECT_EQ(TreeFix_SectionSizes(*tree.header()), before);
  });
}

// Pan drag: a press and move scroll the view by the pointer's way, select
// nothing and show the closed hand; the open hand otherwise.
TEST_F(ControlTreeTest, PanDrag) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = ListFix_Rows(100);
    scene.count2[1] = 5;
    for (Natural c = 1; c <= 5; c++) scene.sizehints[{1, c}] = 200;
    scene.selectable.insert(1);
    Control_TreeInstance& tree = scene.Tree(1);
    EXPECT_EQ(tree.cursor().shape(), Qt::ArrowCursor);
    scene.focusable.insert(1);
    TreeFix_Reread(tree);
    ASSERT_TRUE(tree.pandragmode);
    EXPECT_EQ(tree.cursor().shape(), Qt::OpenHandCursor);
    QWidget& v = *tree.viewport();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, v.mapTo(v.window(), at), v.mapToGlobal(at), button, buttons,
                        Qt::NoModifier);
      QApplication::sendEvent(&v, &event);
    };
    scene.calls.clear();
    const QModelIndex current = tree.currentIndex();
    send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(tree.cursor().shape(), Qt::ClosedHandCursor);
    send(QEvent::MouseMove, {80, 70}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {70, 60}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(tree.horizontalScrollBar()->value(), 30);
    EXPECT_EQ(tree.verticalScrollBar()->value(), 40);
    send(QEvent::MouseButtonRelease, {70, 60}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tree.cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(tree.currentIndex(), current);
    EXPECT_TRUE(tree.selectionModel()->selectedIndexes().isEmpty());
    for (const std::string& call : scene.Calls()) EXPECT_EQ(call.find("Current"), std::string::npos) << call;
    // A move after the release is no drag.
    send(QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(tree.verticalScrollBar()->value(), 40);
    scene.focusable.clear();
    TreeFix_Reread(tree);
    EXPECT_EQ(tree.cursor().shape(), Qt::ArrowCursor);
  });
}

// A row header at the right of the rows, its sections as high as the
// rows, and the sort indicator of the program's descending sort.
TEST_F(ControlTreeTest, RowHeaderAtTheRight) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = ListFix_Rows(5);
    scene.count2[1] = 2;
    scene.flags[1] = 0x100000 | 0x1000;
    scene.customtab.insert(1);
    scene.active[1] = 1000002;
    scene.sizehints = {{{1, 1}, 100}, {{1, 2}, 100}};
    Control_TreeInstance& tree = scene.Tree(1, 300, 200);
    ASSERT_NE(tree.verticalheader, nullptr);
    scene.Settle();
    const QRect rows = tree.viewport()->geometry();
    const QRect header = tree.verticalheader->geometry();
    EXPECT_EQ(header.left(), rows.right() + 1);
    EXPECT_EQ(header.top(), rows.top());
    EXPECT_EQ(header.height(), rows.height());
    EXPECT_GT(header.width(), 0);
    const int row = tree.RowHeight(tree.model()->index(0, 0));
    for (int r = 0; r < 5; r++) EXPECT_EQ(tree.verticalheader->sectionSize(r), row) << r;
    const QImage shot = GuiApp_Grab(&tree, QDir::current().filePath("rowheader.png"));
    // The row header is drawn as a header (not the rows' base colour).
    const QColor base = tree.palette().color(QPalette::Base);
    const QPoint inheader = header.center();
    EXPECT_NE(shot.pixelColor(inheader), base);
    EXPECT_EQ(shot.pixelColor(QPoint(rows.left() + 5, rows.top() + row * 5 + 10)), base);
    // The descending sort's arrow at the right end of the second section
    // only.
    const QRect bar = tree.header()->geometry();
    auto dark = [&](int section) {
      int n = 0;
      const int right = bar.left() + tree.header()->sectionViewportPosition(section) + 100;
      for (int x = right - 25; x < right; x++)
        for (int y = bar.top(); y <= bar.bottom(); y++) n += shot.pixelColor(x, y).lightness() < 128;
      return n;
    };
    EXPECT_EQ(dark(0), 0);
    EXPECT_GT(dark(1), 3);
  });
}

// The program's calls of a gesture, without the current cell's, the
// selection's (Space) and the vertical scroll's.
std::vector<std::string> Gestures(const TreeScene& scene) {
  std::vector<std::string> kept;
  for (const std::string& call : scene.Calls())
    if (call.find("Current") == std::string::npos && call.find("(1,Space)") == std::string::npos &&
        call.find("YOffset") == std::string::npos)
      kept.push_back(call);
  return kept;
}

// What the user's gestures send, by flag: a click triggers only with
// 0x40; a double click on the empty area triggers once with 0x400 (and
// Qt's handling is skipped), on a row it activates; a header click, a
// moved section, typing with 0x4000, horizontal scrolling.
TEST_F(ControlTreeTest, GesturesAndTheirKeys) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {1, 2};
    scene.count2[1] = 3;
    for (Natural c = 1; c <= 3; c++) scene.sizehints[{1, c}] = 100;
    // Sorting on: the header's sections take clicks.
    scene.customtab.insert(1);
    struct Case {
      const char* what;
      Natural flags;
      std::function<void(Control_TreeInstance&)> gesture;
      std::vector<std::string> calls;
    };
    auto row = [](Control_TreeInstance& t) { return t.visualRect(t.model()->index(0, 0)).center(); };
    auto below = [](Control_TreeInstance& t) { return QPoint(20, t.viewport()->height() - 5); };
    const std::string trigger = "Control_Consume (1,TRIGGER)";
    const Case cases[] = {
        {"click with 0x40",
         0x40,
         [&](Control_TreeInstance& t) { QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, row(t)); },
         {trigger}},
        {"click",
         0,
         [&](Control_TreeInstance& t) { QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, row(t)); },
         {}},
        {"double click below the rows with 0x400",
         0x400,
         [&](Control_TreeInstance& t) { DoubleClick(t.viewport(), below(t)); },
         {trigger}},
        {"double click below the rows",
         0,
         [&](Control_TreeInstance& t) { DoubleClick(t.viewport(), below(t)); },
         {}},
        {"double click on a row",
         0x400,
         [&](Control_TreeInstance& t) { DoubleClick(t.viewport(), row(t)); },
         {trigger}},
        {"header click",
         0,
         [](Control_TreeInstance& t) {
           QHeaderView& h = *t.header();
           QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, QPoint(h.sectionViewportPosition(1) + 50, 5));
         },
         {"Control_ActiveChanged (1,2)"}},
        {"section moved",
         0,
         [](Control_TreeInstance& t) { t.header()->moveSection(0, 2); },
         {"Control_MovedAt ((1,1),3)"}},
        {"typing with 0x4000",
         0x4000,
         [](Control_TreeInstance& t) { QTest::keyClicks(&t, "b"); },
         {"Control_Consume (1,b)"}},
        {"typing", 0, [](Control_TreeInstance& t) { QTest::keyClicks(&t, "b"); }, {}},
        {"horizontal scroll",
         0,
         [](Control_TreeInstance& t) { ListFix_Drag(*t.horizontalScrollBar(), 30); },
         {"Control_XOffsetChanged (1,31)"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      scene.flags[1] = c.flags;
      Control_TreeInstance& tree = scene.Tree(1, 250, 200);
      tree.setFocus();
      scene.Settle();
      scene.calls.clear();
      c.gesture(tree);
      scene.Settle();
      EXPECT_EQ(Gestures(scene), c.calls);
      scene.windows.clear();
    }
  });
}

// A double click on a section's edge spreads the columns over the viewport
// and reports their widths; with fitted columns it goes to the program as
// the reformat key. Never Qt's sizing to the contents.
TEST_F(ControlTreeTest, DoubleClickOnASectionEdge) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {1, 2};
    scene.count2[1] = 2;
    scene.sizehints = {{{1, 1}, 100}, {{1, 2}, 100}};
    for (Natural fitted : {0, 2}) {
      SCOPED_TRACE(fitted);
      scene.yminsize[1] = fitted;
      Control_TreeInstance& tree = scene.Tree(1, 450, 200);
      ViewportWidth(tree, 400);
      QHeaderView& h = *tree.header();
      const std::vector<int> before = TreeFix_SectionSizes(h);
      scene.calls.clear();
      DoubleClick(h.viewport(), QPoint(h.sectionSize(0) - 1, h.height() / 2));
      scene.Settle();
      if (fitted == 0) {
        EXPECT_EQ(TreeFix_SectionSizes(h), std::vector<int>({200, 200}));
        EXPECT_THAT(Gestures(scene), testing::UnorderedElementsAre("Control_SplitterMoved ((1,1),200)",
                                                                   "Control_SplitterMoved ((1,2),200)"));
      } else {
        EXPECT_EQ(TreeFix_SectionSizes(h), before);
        EXPECT_THAT(Gestures(scene), ElementsAre("Control_Consume (1,Reformat)"));
      }
      scene.windows.clear();
    }
  });
}

// The slave list scrolled by the user moves its master, and the master
// its slave; only the master reports. A value the slave cannot take yet
// is offered again until it can.
TEST_F(ControlTreeTest, MasterAndSlaveScrollTogether) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = scene.rows[2] = ListFix_Rows(100);
    scene.count2[1] = scene.count2[2] = 2;
    scene.master[2] = 1;
    Control_TreeInstance& master = scene.Tree(1);
    ListFix_Drag(*master.verticalScrollBar(), 50);
    Control_TreeInstance& slave = scene.Tree(2);
    ASSERT_EQ(slave.sibling, &master);
    // It starts where the master is, once its rows are there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return slave.verticalScrollBar()->value() == 50; }, 10000));
    EXPECT_EQ(slave.scrollbarchanged, Control_ScrollSide::NONE);
    // Its rows are as high as the master's (asked by item-model index).
    const int row = master.RowHeight(master.model()->index(0, 0));
    EXPECT_GT(row, 0);
    EXPECT_EQ(slave.RowHeight(slave.model()->index(0, 0)), row);
    EXPECT_EQ(master.RowHeight(master.ToModel(master.model()->index(0, 0))), row);
    scene.calls.clear();
    ListFix_Drag(*slave.verticalScrollBar(), 200);
    EXPECT_EQ(master.verticalScrollBar()->value(), 200);
    ListFix_Drag(*master.verticalScrollBar(), 300);
    EXPECT_EQ(slave.verticalScrollBar()->value(), 300);
    scene.Settle();
    EXPECT_THAT(scene.Calls(),
                ElementsAre("Control_YOffsetChanged (1,201)", "Control_YOffsetChanged (1,301)"));
    EXPECT_EQ(slave.scrollbarchanged, Control_ScrollSide::NONE);

    // The slave's rows shrink: the master's next value waits for them.
    scene.rows[2] = ListFix_Rows(3);
    scene.TouchList(2);
    scene.Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slave.verticalScrollBar()->maximum() < 500; }, 10000));
    ListFix_Drag(*master.verticalScrollBar(), 500);
    EXPECT_NE(slave.verticalScrollBar()->value(), 500);
    EXPECT_EQ(slave.scrollbarchanged, Control_ScrollSide::MASTER);
    scene.rows[2] = ListFix_Rows(100);
    scene.TouchList(2);
    scene.Settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return slave.verticalScrollBar()->value() == 500; }, 10000));
    EXPECT_EQ(slave.scrollbarchanged, Control_ScrollSide::NONE);
    EXPECT_EQ(master.verticalScrollBar()->value(), 500);
  });
}

// With per-item horizontal scrolling the tree scrolls in whole columns:
// a column right of the viewport ends at its right edge, one left of it
// starts at its left edge, a visible one stays; centring uses half the
// width. The value counts visible columns only.
TEST_F(ControlTreeTest, ScrollingInWholeColumns) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {1};
    scene.count2[1] = 20;
    for (Natural c = 1; c <= 20; c++) scene.sizehints[{1, c}] = 100;
    scene.collapsible = {{1, 3}};  // view column 2
    Control_TreeInstance& tree = scene.Tree(1, 350, 200);
    ViewportWidth(tree, 300);
    tree.setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    struct Case {
      int column;
      QAbstractItemView::ScrollHint hint;
      int value;
    };
    const Case cases[] = {
        {8, QAbstractItemView::EnsureVisible, 5},  // columns 6, 7, 8 fill the width
        {1, QAbstractItemView::EnsureVisible, 1},  // scrolled back to its start
        {3, QAbstractItemView::EnsureVisible, 1},  // visible: stays
        {8, QAbstractItemView::PositionAtCenter, 7},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.column);
      tree.scrollTo(tree.model()->index(0, c.column), c.hint);
      EXPECT_EQ(tree.horizontalScrollBar()->value(), c.value);
    }
    // Nothing while the tree is being shown.
    tree.ignorescrollto = true;
    tree.scrollTo(tree.model()->index(0, 15));
    EXPECT_EQ(tree.horizontalScrollBar()->value(), 7);
  });
}

// Editing: the program's edit of a column moves the current cell there
// and opens its editor; Enter in the editor goes on to the next row once
// the program is idle. The editable flag is granted only while Qt asks.
TEST_F(ControlTreeTest, EditingAndTheNextRow) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {1, 2, 3};
    scene.count2[1] = 3;
    scene.types[5] = 23;
    scene.editors = {{{1, 2}, 5}};
    scene.editable = {{1, 2}};
    Control_TreeInstance& tree = scene.Tree(1);
    tree.setFocus();
    tree.selectionModel()->setCurrentIndex(tree.model()->index(0, 0), QItemSelectionModel::NoUpdate);
    EXPECT_FALSE(tree.model()->flags(tree.model()->index(0, 1)) & Qt::ItemIsEditable);
    tree.Edit(1);
    EXPECT_EQ(tree.currentIndex(), tree.model()->index(0, 1));
    QWidget* editor = tree.indexWidget(tree.model()->index(0, 1));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(tree.checkeditableflag, 0u);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tree.indexWidget(tree.model()->index(0, 1)); }, 10000));
    // The next row waits for the program's turn.
    scene.Settle();
    EXPECT_EQ(tree.currentIndex(), tree.model()->index(1, 1));
    EXPECT_EQ(tree.checkeditableflag, 0u);
  });
}

// A tree limited to some rows does not take the wheel while it has no
// focus (its container scrolls instead).
TEST_F(ControlTreeTest, TheWheelOfALimitedTree) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = ListFix_Rows(50);
    scene.count2[1] = 2;
    scene.maxrows[1] = 5;
    Control_TreeInstance& tree = scene.Tree(1);
    QLineEdit other(tree.parentWidget());
    other.show();
    for (bool focused : {false, true}) {
      SCOPED_TRACE(focused);
      if (focused)
        tree.setFocus();
      else
        other.setFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] { return tree.hasFocus() == focused; }, 10000));
      scene.Settle();
      const int before = tree.verticalScrollBar()->value();
      const QPoint at = tree.viewport()->rect().center();
      QWheelEvent wheel(at, tree.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(tree.viewport(), &wheel);
      EXPECT_EQ(tree.verticalScrollBar()->value() > before, focused);
    }
  });
}

// Context menus: on a row the control's menu 1, on the empty area menu 2,
// on a header section menu section + 3; none where the program gives no
// menu.
TEST_F(ControlTreeTest, ContextMenus) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    auto m = MenuScript_Fake(p);
    (*m)[10] = {.items = {11}};
    (*m)[11] = {.text = "Row"};
    (*m)[20] = {.items = {21}};
    (*m)[21] = {.text = "Empty"};
    (*m)[50] = {.items = {51}};
    (*m)[51] = {.text = "Section"};
    p.Start();
    scene.rows[1] = {1, 2};
    scene.count2[1] = 3;
    for (Natural c = 1; c <= 3; c++) scene.sizehints[{1, c}] = 80;
    scene.menus = {{{1, 1}, 10}, {{1, 2}, 20}, {{1, 5}, 50}};
    Control_TreeInstance& tree = scene.Tree(1, 300, 200);
    QHeaderView& header = *tree.header();
    struct Case {
      const char* what;
      std::function<void()> request;
      const char* item;  // null: no menu
    };
    auto onviewport = [&](QPoint at) {
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
      event.ignore();
      QCoreApplication::sendEvent(tree.viewport(), &event);
      EXPECT_TRUE(event.isAccepted());
    };
    auto onsection = [&](int section) {
      emit header.customContextMenuRequested(QPoint(header.sectionViewportPosition(section) + 5, 5));
    };
    const Case cases[] = {
        {"row", [&] { onviewport(tree.visualRect(tree.model()->index(1, 1)).center()); }, "Row"},
        {"empty area", [&] { onviewport(QPoint(20, tree.viewport()->height() - 5)); }, "Empty"},
        {"section 2", [&] { onsection(2); }, "Section"},
        {"section 0", [&] { onsection(0); }, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      c.request();
      QCoreApplication::processEvents();
      auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!c.item) {
        EXPECT_EQ(shown, nullptr);
        continue;
      }
      ASSERT_NE(shown, nullptr);
      EXPECT_THAT(MenuScript_Texts(shown), ElementsAre(c.item));
      shown->close();
      QCoreApplication::processEvents();
    }
  });
}

// Under fitted columns a horizontal scroll reports the column at the left
// edge, and nothing while the user's resizes wait to be reported.
TEST_F(ControlTreeTest, HorizontalReportsInFittedColumns) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {1};
    scene.count2[1] = 10;
    scene.yminsize[1] = 2;
    Control_TreeInstance& tree = scene.Tree(1, 300, 200);
    ASSERT_EQ(tree.enlargecolcount, 2u);
    scene.calls.clear();
    ListFix_Drag(*tree.horizontalScrollBar(), tree.header()->sectionPosition(4));
    ListFix_Drag(*tree.horizontalScrollBar(), tree.header()->sectionPosition(6) + 3);
    tree.newsectionsizes[1] = 50;
    ListFix_Drag(*tree.horizontalScrollBar(), tree.header()->sectionPosition(2));
    tree.newsectionsizes.clear();
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_XOffsetChanged (1,5)", "Control_XOffsetChanged (1,7)"));
  });
}

// A resize refits fitted columns to the new width; a row header with the
// column header hidden starts at the top.
TEST_F(ControlTreeTest, ResizeRefitsAndTheRowHeaderWithoutColumnHeader) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = scene.rows[2] = {1, 2};
    scene.count2[1] = scene.count2[2] = 4;
    scene.yminsize[1] = 2;
    scene.flags[2] = 0x100000 | 0x20;
    Control_TreeInstance& fitted = scene.Tree(1, 300, 200);
    for (int width : {400, 250}) {
      SCOPED_TRACE(width);
      ViewportWidth(fitted, width);
      EXPECT_EQ(fitted.header()->sectionSize(0), width / 2);
      EXPECT_EQ(fitted.header()->sectionSize(1), width - width / 2);
    }
    Control_TreeInstance& tree = scene.Tree(2, 300, 200);
    ASSERT_TRUE(tree.header()->isHidden());
    const QRect rows = tree.viewport()->geometry();
    EXPECT_EQ(tree.verticalheader->geometry().top(), rows.top());
    EXPECT_EQ(tree.verticalheader->geometry().left(), rows.right() + 1);
    EXPECT_EQ(rows.top(), tree.frameWidth());
  });
}

// Fatal internal errors: a scroll copy without a side to copy, and the
// program's expansion applied inside another.
TEST_F(ControlTreeTest, ABadCopyAndANestedExpansionAreFatal) {
  auto tree = [](ModelProgram& p, TreeScene& scene) -> Control_TreeInstance& {
    p.Start();
    scene.rows[1] = {5};
    scene.count2[1] = 1;
    scene.rowchildren = {{5, {51}}};
    return scene.Tree(1);
  };
  ModelProgram_Die(
      [&](ModelProgram& p) {
        TreeScene scene(p);
        tree(p, scene).SyncScrollBars();
      },
      "Error #7co");
  ModelProgram_Die(
      [&](ModelProgram& p) {
        TreeScene scene(p);
        Control_TreeInstance& t = tree(p, scene);
        const QModelIndex five = t.ToModel(t.model()->index(0, 0));
        QObject::connect(&t, &QTreeView::expanded, [&] { t.SetExpanded(five, false); });
        t.SetExpanded(five, true);
      },
      "Error #7co");
}

}  // namespace
