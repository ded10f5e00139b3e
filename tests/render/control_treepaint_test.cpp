// The tree's painting over a whole program, from grabbed pictures: the
// horizontal grid of uniform rows and of rows of their own heights (lines
// going on below the last row), the holiday fill of cells, branch areas and
// the empty area below the rows, the line where a row limit cuts the list
// with the height it asks for, the program's panes of the empty area and of
// a row, the program's selection across a row; and the row-height cache:
// rows measured when they scroll into view, measured again when their data
// change, forgotten when a column's width changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/control.h"
#include "render/control_common.h"
#include "render/control_listdel.h"
#include "render/control_listhead.h"
#include "render/control_listsel.h"
#include "render/control_tree.h"
#include "render/model.h"
#include "render/model_state.h"
#include "render/toolkit.h"
#include "render/toolkit_b.h"
#include "support/guiapp.h"
#include "support/listpaint.h"
#include "support/treefix.h"
#include "tierwriter.h"

// Its own namespace: the folder's tests compile together.
namespace treepainttest {

// The tree with the rows it measured counted, by top-level row.
class CountingTree : public Control_TreeInstance {
 public:
  using Control_TreeInstance::Control_TreeInstance;
  int IndexRowSizeHint(const QModelIndex& index) override {
    ++measured[index.row()];
    ++measuredat[QPersistentModelIndex(index.siblingAtColumn(0))];
    return Control_TreeInstance::IndexRowSizeHint(index);
  }
  int Height(int row) const { return visualRect(model()->index(row, 0)).height(); }
  int Bottom(int row) const { return visualRect(model()->index(row, 0)).bottom(); }
  std::map<int, int> measured;
  QHash<QPersistentModelIndex, int> measuredat;
  using Control_TreeInstance::dataChanged;
};

// The tree's scene with the counting tree, the cells of column 1 texts
// (one line unless lines says more), the empty-list row 900
// ("Control_Empty") and pane 1, red, the program's pane of the cells named
// in panes (row record, column + 1; 1000001 the visible span).
class PaintScene : public TreeScene {
 public:
  explicit PaintScene(ModelProgram& p) : TreeScene(p) {
    Control_SetKind(9, Control_MakeKind<CountingTree>);
    cells->typeof_ = [](Natural, Natural column, Natural code) -> Natural {
      return column == 1 && code == 1 ? 1 : 0;
    };
    text = &p.Fake(Model_stringcolumn);
    text->value = [this](const Recno_Ref& r) {
      const Natural row = cells->natural->value(r)->GetNatural() / 10000;
      std::string shown = "Row " + std::to_string(row);
      auto at = lines.find(row);
      for (Natural line = 1; at != lines.end() && line < at->second; ++line)
        shown += "\nline " + std::to_string(line);
      if (longtext.count(row)) shown += " and a text long enough to wrap in a narrow column";
      return text->values->CreateString(String(shown.data(), uint32_t(shown.size())));
    };
    empty = &p.Fake(Control_emptycolumn);
    empty->value = [this, &p](const Recno_Ref& r) {
      return emptyrows.count(Number(r)) ? p.Row(900) : Recno_Ref();
    };
    display = &p.Fake(Model_displayatforcolumn);
    display->value = [this](const Recno_Ref& r) {
      const Recno_Ref cell = r->GetHead();
      const KindAt at{cell->GetHead()->GetNatural(), cell->GetTail()->GetNatural()};
      return panes.count(at) ? Toolkit_runtimes.pane->CreateNatural(1) : Recno_Ref();
    };
  }

  // Tree n of the given rows and column widths (flags besides 0x2000, no
  // alternating rows), w x h, settled.
  CountingTree& Make(Natural n, std::vector<Natural> shown, const std::vector<Natural>& widths,
                     Natural flag = 0, int w = 400, int h = 300) {
    rows[n] = std::move(shown);
    count2[n] = Natural(widths.size());
    flags[n] = 0x2000 | flag;
    for (Natural c = 0; c < widths.size(); ++c) sizehints[{n, c + 1}] = widths[c];
    auto& tree = dynamic_cast<CountingTree&>(Tree(n, w, h));
    tree.setFixedSize(w, h);
    Settle();
    QApplication::processEvents();
    return tree;
  }

  // The cell text of row record r changes to n lines; true once the tree
  // shows its top-level row at more than before pixels.
  bool Grow(Natural r, Natural n, const CountingTree& tree, int row, int before) {
    lines[r] = n;
    cells->valueatfor->Changed("((" + std::to_string(r) + ",1),1)");
    return QTest::qWaitFor(
        [&] {
          Settle();
          return tree.Height(row) > before;
        },
        5000);
  }

  std::map<Natural, Natural> lines;
  std::set<Natural> longtext, emptyrows;
  std::set<KindAt> panes;
  ReservedColumn *text, *empty, *display;
};

// Row records 11, 12, ...
std::vector<Natural> Rows(Natural n) {
  std::vector<Natural> rows;
  for (Natural r = 0; r < n; ++r) rows.push_back(11 + r);
  return rows;
}

class ControlTreePaintTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TierWriter_StoredPanes(WindowProgram())));
  }
};

QColor GridColour(Control_TreeInstance& tree) {
  QStyleOptionViewItem option = tree.ViewOptions();
  return QColor(QRgb(tree.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &tree)));
}

// The pixel lines of the picture drawn in colour all across the columns'
// parts away from their texts (the right quarter of each column).
std::vector<int> Lines(const QImage& image, const Control_TreeInstance& tree, const QColor& colour) {
  const QHeaderView& header = *tree.header();
  std::vector<int> lines;
  for (int y = 0; y < image.height(); ++y) {
    bool all = true;
    for (int c = 0; c < header.count() && all; ++c) {
      const int right = header.sectionViewportPosition(c) + header.sectionSize(c) - 2;
      for (int x = right - header.sectionSize(c) / 4; x <= right && all; ++x)
        all = x >= image.width() || QColor(image.pixel(x, y)) == colour;
    }
    if (all) lines.push_back(y);
  }
  return lines;
}

QImage Grab(QWidget* widget, const QString& name) {
  return GuiApp_Grab(widget, name).convertToFormat(QImage::Format_RGB32);
}

// Only the region of the viewport painted, on white.
QImage PaintRegion(QWidget* viewport, const QRect& rect, const QString& name) {
  QImage image(viewport->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  viewport->render(&image, rect.topLeft(), QRegion(rect));
  image.save(name, "PNG");
  return image;
}

// ---------------------------------------------------------------- grid

// Rows of 18 pixels scrolled by 40: the lines are the rows' last pixel
// lines, 18 - 1 - 40 % 18 = 13, then every 18.
TEST_F(ControlTreePaintTest, UniformRowsGridFollowsTheScrollOffset) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    scene.hgrid = {1};
    // A run whose minimum line is 17 pixels high: rows of 18 with the grid.
    Control_fixheight = 17;
    CountingTree& tree = scene.Make(1, Rows(40), {150, 150}, 0, 320, 200);
    const int h = tree.Height(0);
    ASSERT_EQ(h, 18);
    tree.verticalScrollBar()->setValue(40);
    QApplication::processEvents();
    ASSERT_EQ(tree.verticalScrollBar()->value(), 40);
    const QImage image = Grab(tree.viewport(), "grid.png");
    std::vector<int> expected;
    for (int y = 13; y < image.height(); y += 18) expected.push_back(y);
    EXPECT_EQ(Lines(image, tree, GridColour(tree)), expected);
    EXPECT_EQ(expected.front(), 13);
    EXPECT_EQ(expected[2], 49);
  });
}

// Rows of one, three and two lines: a line at each row's last pixel line,
// then every minimum line height below the last row to the bottom, also
// when only a part below the rows is painted.
TEST_F(ControlTreePaintTest, RowsOfTheirOwnHeightsGridGoesOnBelowTheLastRow) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    scene.hgrid = {1};
    scene.multilines = {{1, 1}};
    scene.lines = {{12, 3}, {13, 2}};
    // A list of uniform rows computes the run's minimum line height.
    scene.Make(2, Rows(1), {150}, 0, 200, 60);
    CountingTree& tree = scene.Make(1, Rows(3), {150, 150}, 0, 320, 240);
    ASSERT_FALSE(tree.uniformrowheight);
    ASSERT_LT(tree.Height(0), tree.Height(2));
    ASSERT_LT(tree.Height(2), tree.Height(1));
    const QImage image = Grab(tree.viewport(), "grid.png");
    const int c = Control_fixheight;
    ASSERT_GT(c, 0);
    std::vector<int> expected = {tree.Bottom(0), tree.Bottom(1), tree.Bottom(2)};
    for (int y = tree.Bottom(2) + c; y < image.height(); y += c) expected.push_back(y);
    ASSERT_GT(expected.size(), 5u);
    EXPECT_EQ(Lines(image, tree, GridColour(tree)), expected);

    // A paint of a strip below the rows only: the same lines in it.
    const QRect strip(0, tree.Bottom(2) + c + 3, image.width(), 2 * c);
    const QImage part = PaintRegion(tree.viewport(), strip, "strip.png");
    std::vector<int> inside;
    for (int y : expected)
      if (y >= strip.top() && y <= strip.bottom()) inside.push_back(y);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(Lines(part, tree, GridColour(tree)), inside);
  });
}

// ---------------------------------------------------------------- holidays

// Column 1 is a holiday: its cells, the rows' branch areas and, below the
// rows, its part of the empty area are filled; column 2 is not; a row with
// a background of its own has it in its branch area. With rows
// down to the viewport's bottom (the last one cut) nothing is filled over
// them: the selected last row shows its highlight there, in its cell and
// its branch area.
TEST_F(ControlTreePaintTest, HolidayFillInCellsBranchesAndOnlyAnEmptyAreaBelow) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    // Row 13's first cell has a green background of its own.
    const auto texts = scene.cells->typeof_;
    scene.cells->typeof_ = [texts](Natural row, Natural column, Natural code) -> Natural {
      return row == 13 && column == 1 && code == 9 ? 10 : texts(row, column, code);
    };
    scene.cells->payload = [](Natural row, Natural column, Natural code) -> Natural {
      return row == 13 && column == 1 && code == 9 ? 0x00C000 : 0;
    };
    p.Start();
    scene.holidays = {{1, 1}, {2, 1}};
    const QColor holiday = CONTROL_HOLIDAY;

    CountingTree& few = scene.Make(1, Rows(3), {150, 150}, 0x200, 320, 200);
    ASSERT_TRUE(few.rootIsDecorated());
    ASSERT_GT(few.indentation(), 4);
    QImage image = Grab(few.viewport(), "few.png");
    const QRect cell = few.visualRect(few.model()->index(1, 0));
    const QRect plain = few.visualRect(few.model()->index(1, 1));
    EXPECT_EQ(QColor(image.pixel(cell.right() - 3, cell.top() + 2)), holiday);
    EXPECT_EQ(QColor(image.pixel(2, cell.center().y())), holiday) << "branch area";
    EXPECT_NE(QColor(image.pixel(plain.right() - 3, plain.top() + 2)), holiday);
    const QRect green = few.visualRect(few.model()->index(2, 0));
    EXPECT_EQ(QColor(image.pixel(2, green.center().y())), QColor(0, 0xC0, 0)) << "the row's own background";
    const int below = few.Bottom(2) + 1;
    for (int y : {below, below + 40, image.height() - 1}) {
      EXPECT_EQ(QColor(image.pixel(5, y)), holiday) << y;
      EXPECT_EQ(QColor(image.pixel(cell.right() - 1, y)), holiday) << y;
      EXPECT_NE(QColor(image.pixel(plain.left() + 5, y)), holiday) << y;
    }

    // Ten rows in 100 pixels: the sixth is cut by the bottom edge.
    CountingTree& full = scene.Make(2, Rows(10), {150, 150}, 0x200, 320, 100);
    int last = 0;
    while (last < 9 && full.Bottom(last) < full.viewport()->height() - 1) ++last;
    ASSERT_LT(last, 9) << full.viewport()->height();
    const QRect cut = full.visualRect(full.model()->index(last, 0));
    ASSERT_LT(cut.top(), full.viewport()->height() - 4);
    full.myselection->DoSelect(QItemSelection(full.model()->index(last, 0), full.model()->index(last, 1)),
                               QItemSelectionModel::ClearAndSelect);
    image = Grab(full.viewport(), "full.png");
    const int y = full.viewport()->height() - 2;
    const QColor highlight(image.pixel(cut.left() + (cut.width() * 3) / 4, y));
    EXPECT_NE(highlight, holiday);
    EXPECT_EQ(highlight, full.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(QColor(image.pixel(2, y)), highlight) << "the branch area of a selected row";
    const QRect above = full.visualRect(full.model()->index(last - 1, 0));
    EXPECT_EQ(QColor(image.pixel(2, above.center().y())), holiday);
  });
}

// ---------------------------------------------------------------- row limit

// Twelve rows under a limit of five: a 2-pixel line across the viewport at
// the top of the sixth row, drawn whenever that position is repainted;
// the tree asks for the height of five rows.
TEST_F(ControlTreePaintTest, RowLimitLineAtTheSixthRowAndTheRequestedHeight) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    scene.maxrows = {{1, 5}};
    CountingTree& tree = scene.Make(1, Rows(12), {150, 150}, 0, 320, 300);
    const int h = tree.Height(0);
    const int cut = tree.visualRect(tree.model()->index(5, 0)).top();
    ASSERT_EQ(cut, 5 * h);
    ASSERT_GE(tree.viewport()->height(), cut + 1);
    const QImage image = Grab(tree.viewport(), "limit.png");
    const QColor pen = tree.viewport()->palette().color(tree.viewport()->foregroundRole());
    const std::vector<int> drawn = Lines(image, tree, pen);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1] - drawn[0], 1);
    EXPECT_TRUE(drawn[0] == cut || drawn[1] == cut) << drawn[0];

    // A repaint that does not reach the cut draws no line; one that does,
    // the same line.
    EXPECT_TRUE(
        Lines(PaintRegion(tree.viewport(), QRect(0, 0, 320, cut - 4), "above.png"), tree, pen).empty());
    EXPECT_EQ(Lines(PaintRegion(tree.viewport(), QRect(0, cut - 3, 320, 8), "across.png"), tree, pen), drawn);

    // The height asked for: five rows, the header and 4. A horizontal
    // scroll bar adds its height at the next paint, applied once the loop
    // runs.
    const int wanted = 5 * h + tree.header()->height() + 4;
    EXPECT_EQ(int(tree.requestedheight), wanted);
    tree.header()->resizeSection(1, 400);
    QApplication::processEvents();
    ASSERT_TRUE(tree.horizontalScrollBar()->isVisible());
    Grab(tree.viewport(), "scrollbar.png");
    const int taller = wanted + tree.horizontalScrollBar()->height();
    EXPECT_EQ(int(tree.requestedheight), taller);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.minimumHeight() == taller; }, 5000));
  });
}

// An empty tree with the grid on, a holiday column and a limit paints no
// grid or fill, but the program's pane of the empty row's column 2 over its
// column down the viewport, and asks for the height of no row. With rows,
// the pane starts below the last one.
TEST_F(ControlTreePaintTest, EmptyTreePaintsItsEmptyAreaPanes) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    ListPaint_Colour(7, 100, 0, 0);
    ListPaint_Filled(1, 7);
    scene.hgrid = {1, 2};
    scene.holidays = {{1, 1}, {2, 1}};
    scene.maxrows = {{1, 5}};
    scene.emptyrows = {1, 2};
    scene.panes = {{900, 2}};
    const QColor red(255, 0, 0);

    CountingTree& empty = scene.Make(1, {}, {150, 150}, 0, 320, 200);
    QImage image = Grab(empty.viewport(), "empty.png");
    const QHeaderView& header = *empty.header();
    const int second = header.sectionViewportPosition(1);
    for (int y : {0, 60, image.height() - 1}) {
      EXPECT_EQ(QColor(image.pixel(second + 2, y)), red) << y;
      EXPECT_EQ(QColor(image.pixel(second + header.sectionSize(1) - 3, y)), red) << y;
      EXPECT_NE(QColor(image.pixel(second - 3, y)), red) << y;
      EXPECT_NE(QColor(image.pixel(20, y)), CONTROL_HOLIDAY) << y;
    }
    EXPECT_TRUE(Lines(image, empty, GridColour(empty)).empty());
    EXPECT_EQ(int(empty.requestedheight), empty.CalculateHeight(nullptr));

    CountingTree& rows = scene.Make(2, Rows(2), {150, 150}, 0, 320, 200);
    image = Grab(rows.viewport(), "rows.png");
    const int x = rows.header()->sectionViewportPosition(1) + 5;
    EXPECT_NE(QColor(image.pixel(x, rows.Bottom(1) - 2)), red);
    EXPECT_EQ(QColor(image.pixel(x, rows.Bottom(1) + 1)), red);
    EXPECT_EQ(QColor(image.pixel(x, image.height() - 1)), red);
  });
}

// ---------------------------------------------------------------- rows

// A row the program selected shows the highlight in its branch area and
// every cell; with a transparent selection (0x40000) its cells show none.
// The program's visible-span pane of row 13 fills that row only.
TEST_F(ControlTreePaintTest, RowPaintsSelectionAndTheRowsPane) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    ListPaint_Colour(7, 100, 0, 0);
    ListPaint_Filled(1, 7);
    scene.panes = {{13, 1000001}};
    const struct {
      Natural flags;
      bool highlighted;
    } cases[] = {{0x200, true}, {0x200 | 0x40000, false}};
    Natural n = 1;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.flags);
      CountingTree& tree = scene.Make(n, Rows(4), {150, 150}, c.flags, 320, 200);
      tree.myselection->DoSelect(QItemSelection(tree.model()->index(1, 0), tree.model()->index(1, 0)),
                                 QItemSelectionModel::ClearAndSelect);
      const QImage image = Grab(tree.viewport(), QString("selected%1.png").arg(n));
      const QColor highlight = tree.palette().color(QPalette::Active, QPalette::Highlight);
      const QRect row = tree.visualRect(tree.model()->index(1, 1));
      EXPECT_EQ(QColor(image.pixel(row.right() - 3, row.top() + 2)) == highlight, c.highlighted);
      if (c.highlighted) {
        EXPECT_EQ(QColor(image.pixel(2, row.center().y())), highlight) << "branch area";
      }
      const QRect paned = tree.visualRect(tree.model()->index(2, 1));
      EXPECT_EQ(QColor(image.pixel(paned.right() - 3, paned.top() + 1)), QColor(255, 0, 0));
      EXPECT_EQ(QColor(image.pixel(5, paned.bottom() - 1)), QColor(255, 0, 0));
      EXPECT_NE(QColor(image.pixel(paned.right() - 3, paned.bottom() + 2)), QColor(255, 0, 0));
      ++n;
    }
  });
}

// ---------------------------------------------------------------- heights

// Rows of their own heights: rows not yet shown carry an estimate; rows
// that scroll into view are measured, each once, and get their own height.
TEST_F(ControlTreePaintTest, RowsThatScrollIntoViewAreMeasured) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    scene.multilines = {{1, 1}};
    for (Natural r = 11; r < 211; ++r) scene.lines[r] = 1 + r % 3;
    CountingTree& tree = scene.Make(1, Rows(200), {150, 150}, 0, 320, 200);
    Grab(tree.viewport(), "top.png");
    const auto entry = [&](int row) {
      return tree.rowheightcache.value(QPersistentModelIndex(tree.model()->index(row, 0)));
    };
    EXPECT_LT(entry(150), 0) << "a row never shown has an estimate";
    EXPECT_EQ(tree.measured.count(150), 0u);

    const int scrolled =
        tree.visualRect(tree.model()->index(100, 0)).top() + tree.verticalScrollBar()->value();
    tree.verticalScrollBar()->setValue(scrolled);
    QApplication::processEvents();
    Grab(tree.viewport(), "scrolled.png");
    QApplication::processEvents();
    const QModelIndex first = tree.indexAt(QPoint(0, 0));
    int shown = 0;
    for (QModelIndex row = first; row.isValid() && tree.visualRect(row).top() < tree.viewport()->height();
         row = tree.indexBelow(row), ++shown) {
      SCOPED_TRACE(row.row());
      EXPECT_TRUE(tree.paintedrows.contains(QPersistentModelIndex(row)));
      EXPECT_GT(entry(row.row()), 0);
      EXPECT_EQ(tree.measured[row.row()], 1);
    }
    EXPECT_GT(shown, 4);
    EXPECT_EQ(tree.measured.count(190), 0u);
    // The rows painted read their data; a row never shown does not.
    const auto painted = [&](int row) {
      return Model_RowOf(*tree.basemodel, tree.ToModel(tree.model()->index(row, 0)))->painted;
    };
    EXPECT_TRUE(painted(first.row()));
    EXPECT_TRUE(painted(5));
    EXPECT_FALSE(painted(190));
  });
}

// Row 12 measured at its one-line height; its text grows to three lines:
// it alone is measured again and repainted at its new height (the row
// header's section follows), its neighbours keep theirs.
TEST_F(ControlTreePaintTest, ChangedDataMeasuresTheRowAgain) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    scene.hgrid = {1};
    scene.multilines = {{1, 1}};
    scene.lines = {{11, 2}};
    CountingTree& tree = scene.Make(1, Rows(3), {150, 150}, 0x100000, 320, 200);
    Grab(tree.viewport(), "before.png");
    const QPersistentModelIndex row(tree.model()->index(1, 0));
    const int before = tree.rowheightcache.value(row);
    ASSERT_GT(before, 0);
    ASSERT_EQ(tree.Height(1), before);
    const std::map<int, int> measured = tree.measured;

    ASSERT_TRUE(scene.Grow(12, 3, tree, 1, before));
    Grab(tree.viewport(), "after.png");
    EXPECT_EQ(tree.rowheightcache.value(row), tree.Height(1));
    EXPECT_GT(tree.measured[1], measured.at(1));
    EXPECT_EQ(tree.measured[0], measured.at(0));
    EXPECT_EQ(tree.measured[2], measured.at(2));
    ASSERT_NE(tree.verticalheader, nullptr);
    EXPECT_EQ(tree.verticalheader->sectionSize(1), tree.Height(1));
    const std::vector<int> grid = Lines(Grab(tree.viewport(), "after.png"), tree, GridColour(tree));
    EXPECT_NE(std::find(grid.begin(), grid.end(), tree.Bottom(1)), grid.end());
  });
}

// Changed rows with children: a range of rows is measured again with the
// rows shown under its rows but the last (they lie between them); a child
// alone is measured again alone.
TEST_F(ControlTreePaintTest, ChangedRangesReachTheChildrenShownWithinThem) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    scene.multilines = {{1, 1}};
    scene.rowchildren = {{11, {21, 22}}, {12, {31}}};
    scene.expanded = {11, 12};
    CountingTree& tree = scene.Make(1, Rows(3), {150, 150}, 0x200, 320, 300);
    Grab(tree.viewport(), "children.png");
    const QAbstractItemModel& m = *tree.model();
    const QModelIndex r11 = m.index(0, 0), r12 = m.index(1, 0), r13 = m.index(2, 0);
    const QModelIndex r21 = m.index(0, 0, r11), r22 = m.index(1, 0, r11), r31 = m.index(0, 0, r12);
    ASSERT_TRUE(r31.isValid());
    ASSERT_TRUE(tree.isExpanded(r11) && tree.isExpanded(r12));
    for (const QModelIndex& row : {r11, r21, r22, r12, r31, r13})
      ASSERT_TRUE(tree.paintedrows.contains(QPersistentModelIndex(row))) << row.row();

    const struct {
      QModelIndex from, to;
      std::vector<QModelIndex> again, kept;
    } cases[] = {
        {m.index(0, 0), m.index(1, 1), {r11, r21, r22, r12}, {r31, r13}},
        {r21, r21.siblingAtColumn(1), {r21}, {r11, r22, r12, r31, r13}},
    };
    for (const auto& c : cases) {
      const QHash<QPersistentModelIndex, int> before = tree.measuredat;
      tree.dataChanged(c.from, c.to);
      for (const QModelIndex& row : c.again) {
        EXPECT_GT(tree.measuredat.value(row), before.value(row)) << row.row();
        EXPECT_GT(tree.rowheightcache.value(row), 0) << row.row();
      }
      for (const QModelIndex& row : c.kept) {
        EXPECT_EQ(tree.measuredat.value(row), before.value(row)) << row.row();
        EXPECT_GT(tree.rowheightcache.value(row), 0) << row.row();
      }
    }
  });
}

// A slave's rows are as high as its master's: when a row of the master
// grows, the slave's row follows.
TEST_F(ControlTreePaintTest, ASlaveFollowsItsMastersChangedRow) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    scene.multilines = {{1, 1}};
    CountingTree& master = scene.Make(1, Rows(3), {150, 150}, 0, 320, 200);
    scene.master[2] = 1;
    CountingTree& slave = scene.Make(2, Rows(3), {150, 150}, 0, 320, 200);
    ASSERT_EQ(slave.sibling, &master);
    Grab(master.viewport(), "master.png");
    Grab(slave.viewport(), "slave.png");
    const int before = master.Height(1);
    ASSERT_EQ(slave.Height(1), before);

    ASSERT_TRUE(scene.Grow(12, 3, master, 1, before));
    QApplication::processEvents();
    Grab(master.viewport(), "master2.png");
    Grab(slave.viewport(), "slave2.png");
    EXPECT_EQ(slave.Height(1), master.Height(1));
    EXPECT_EQ(slave.Bottom(2), master.Bottom(2));
  });
}

// A column's new width empties the cache; a multi-line column's also lays
// the rows out again: its long text wraps into more lines.
TEST_F(ControlTreePaintTest, ColumnResizeEmptiesTheCache) {
  ModelProgram_Run([](ModelProgram& p) {
    PaintScene scene(p);
    p.Start();
    scene.multilines = {{1, 1}};
    scene.lines = {{11, 2}};
    scene.longtext = {12};
    CountingTree& tree = scene.Make(1, Rows(3), {380, 100}, 0, 500, 200);
    Grab(tree.viewport(), "wide.png");
    ASSERT_FALSE(tree.rowheightcache.isEmpty());
    const int wide = tree.Height(1);

    tree.header()->resizeSection(1, 80);
    EXPECT_TRUE(tree.rowheightcache.isEmpty());
    Grab(tree.viewport(), "other.png");
    EXPECT_EQ(tree.Height(1), wide);

    tree.header()->resizeSection(0, 120);
    EXPECT_TRUE(tree.rowheightcache.isEmpty());
    QApplication::processEvents();
    Grab(tree.viewport(), "narrow.png");
    EXPECT_GT(tree.Height(1), wide);
  });
}

}  // namespace treepainttest
