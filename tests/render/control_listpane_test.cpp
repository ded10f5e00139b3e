// The program's panes of a list's cells, header sections and empty row:
// each item's three panes (full span, visible span, cell) drawn in that
// order, each only inside the item, in the pen of the item's state; the
// header's sections showing them under a scroll and over a window of
// columns, a vertical header's through the sort; clicks and hovers
// reaching the right pane at its offsets, on a cell and on a header
// release, the release's click before the resizes are reported; resizes
// by the list itself not reported; a fitted-column drag that keeps the
// count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <optional>

#include "render/control.h"
#include "render/control_listhead.h"
#include "render/model.h"
#include "render/pane.h"
#include "render/toolkit.h"
#include "render/toolkit_b.h"
#include "support/guiapp.h"
#include "support/listpaint.h"
#include "tierwriter.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

class ControlListPaneTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TierWriter_StoredPanes(WindowProgram())));
  }
};

// "Row_DisplayAtFor": the pane of cell n of a row (n = column + 1, the
// visible span 1000001, the full span 1000002) at a width, 0 for none.
void DisplayPanes(ModelProgram& p, std::function<Natural(Natural row, Natural n, Natural width)> panes) {
  ReservedColumn& display = p.Fake(Model_displayatforcolumn);
  display.value = [panes](const Recno_Ref& r) {
    const Recno_Ref cell = r->GetHead();
    const Natural pane = panes(cell->GetHead()->GetNatural(), cell->GetTail()->GetNatural(),
                               r->GetTail()->GetHead()->GetNatural());
    return pane ? Toolkit_runtimes.pane->CreateNatural(pane) : Recno_Ref();
  };
}

// The same at any width.
void DisplayPanes(ModelProgram& p, std::function<Natural(Natural row, Natural n)> panes) {
  DisplayPanes(p, [panes](Natural row, Natural n, Natural) { return panes(row, n); });
}

// ---------------------------------------------------------------- cells

// The list of three rows of three columns of 100 pixels in which pane 1,
// red and taking clicks, is the program's pane of every cell of column 2.
TestListView& PaneList(ModelProgram& p, ListScene& scene) {
  ListPaint_Scene(scene);
  DisplayPanes(p, [](Natural, Natural n) -> Natural { return n == 2 ? 1 : 0; });
  p.Start();
  ListPaint_Colour(7, 100, 0, 0);
  ListPaint_Filled(1, 7);
  ListPaint_TakesMouse(1);
  return ListPaint_Columns(scene, 1, {100, 100, 100});
}

// The program's pane of the cells of column 2, red: it fills each cell
// of that column and nothing beside it, in every row.
TEST_F(ControlListPaneTest, ACellsPaneFillsItsCellOnly) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    TestListView& list = PaneList(p, scene);
    const QImage image = GuiApp_Grab(list.viewport(), "panes.png").convertToFormat(QImage::Format_RGB32);
    for (int row = 1; row < 3; ++row) {
      const QRect cell = list.visualRect(list.model()->index(row, 1));
      const QColor inside(image.pixel(cell.center()));
      EXPECT_GT(inside.red(), 200) << row;
      EXPECT_LT(inside.green(), 60) << row;
      EXPECT_EQ(QColor(image.pixel(cell.left(), cell.center().y())), inside) << row;
      EXPECT_EQ(QColor(image.pixel(cell.right(), cell.center().y())), inside) << row;
      EXPECT_NE(QColor(image.pixel(cell.left() - 2, cell.center().y())), inside) << row;
      EXPECT_NE(QColor(image.pixel(cell.right() + 2, cell.center().y())), inside) << row;
    }
  });
}

// A click on a cell of column 2 reaches its pane at the point's offset in
// the cell, in any row; so do a right click and a hover, by their names,
// a hover keeping the cell's corner for the pane's tool tip. Column 1,
// without a pane, has none of them.
TEST_F(ControlListPaneTest, ClicksReachTheCellsPaneAtItsOffsets) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ReservedMethod& mouse = p.Fake(Toolkit::consumemousemethod);
    ReservedMethod& hover = p.Fake(Toolkit::consumemouse2method);
    TestListView& list = PaneList(p, scene);
    enum How { LEFT, RIGHT, HOVER };
    const struct {
      How how;
      int row, column;
      QPoint at;
      std::vector<std::string> calls;
    } cases[] = {
        {LEFT, 1, 1, {10, 5}, {"(1,(SINGLE,(11,6)))"}},
        {LEFT, 2, 1, {37, 2}, {"(1,(SINGLE,(38,3)))"}},
        {LEFT, 2, 0, {10, 5}, {}},
        {RIGHT, 1, 1, {10, 5}, {"(1,(RIGHTSINGLE,(11,6)))"}},
        {RIGHT, 1, 0, {10, 5}, {}},
        {HOVER, 2, 1, {37, 2}, {"(1,(TOOLTIP,(38,3)))"}},
        {HOVER, 2, 0, {37, 2}, {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.how) + ": " + std::to_string(c.row) + "," + std::to_string(c.column));
      mouse.calls.clear();
      hover.calls.clear();
      const QRect cell = list.visualRect(list.model()->index(c.row, c.column));
      const QPoint at = cell.topLeft() + c.at;
      if (c.how == HOVER) {
        list.tooltip_offset = QPoint(-1, -1);
        QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
      } else {
        QTest::mouseClick(list.viewport(), c.how == RIGHT ? Qt::RightButton : Qt::LeftButton, {}, at);
      }
      scene.Settle();
      EXPECT_EQ(c.how == HOVER ? hover.calls : mouse.calls, c.calls);
      EXPECT_TRUE((c.how == HOVER ? mouse.calls : hover.calls).empty());
      if (c.how == HOVER && !c.calls.empty()) EXPECT_EQ(list.tooltip_offset, cell.topLeft());
    }
    QToolTip::hideText();
  });
}

// ---------------------------------------------------------------- layers

// Colours 1 red, 2 green, 3 blue; panes of an item in layers: the cell's
// is blue but for 6 pixels above and below, the visible span's green but
// for 150 pixels left and right, the full span's red but for 50.
constexpr Natural CELL = 4, VISIBLE = 5, FULL = 6;
constexpr int CELLMARGIN = 6, VISIBLEMARGIN = 150, FULLMARGIN = 50;
// A pane whose margins of 4 pixels are filled with the pen's colour.
constexpr Natural PEN = 8;
// A pane of text wrapped to many lines in its width.
constexpr Natural WRAPPED = 9;

const QColor RED(255, 0, 0), GREEN(0, 255, 0), BLUE(0, 0, 255), GREY(128, 128, 128);

// Rows 12, the empty row 98 and the header row 99 have the layered panes;
// row 11 the wrapped text in its cells; row 13, the empty row 96 and the
// header row 97 the pen's pane.
void LayeredPanes(ModelProgram& p) {
  DisplayPanes(p, [](Natural row, Natural n) -> Natural {
    const bool cell = n < Model::HEADERCELL;
    if (row == 12 || row == 98 || row == 99)
      return cell ? CELL : n == Model::VISIBLESPAN ? VISIBLE : n == Model::FULLSPAN ? FULL : 0;
    if (row == 11) return cell ? WRAPPED : 0;
    if (row == 13 || row == 96 || row == 97) return cell ? PEN : 0;
    return 0;
  });
  ListPaint_Rows(p, Control_headercolumn, {{1, 99}, {2, 99}, {3, 97}});
  ListPaint_Rows(p, Control_emptycolumn, {{1, 98}, {3, 96}});
}

// The scene of those panes, the program started and the panes stored.
void LayeredScene(ModelProgram& p, ListScene& scene) {
  ListPaint_Scene(scene);
  LayeredPanes(p);
  p.Start();
  ListPaint_Colour(1, 100, 0, 0);
  ListPaint_Colour(2, 0, 100, 0);
  ListPaint_Colour(3, 0, 0, 100);
  for (Natural c = 1; c <= 3; ++c) ListPaint_Filled(c, c);
  ListPaint_Margins(CELL, 0, CELLMARGIN, 3);
  ListPaint_Margins(VISIBLE, VISIBLEMARGIN, 0, 2);
  ListPaint_Margins(FULL, FULLMARGIN, 0, 1);
  ListPaint_Margins(PEN, 4, 4, 0, 2);
  ListPaint_Text(WRAPPED, "one two three four five six seven eight nine ten eleven twelve", true);
}

// The items whose panes are painted: a row's cell, a column of the empty
// row, a header section.
enum Kind { ROW, EMPTY, HEADER };

// What the layers show at (x, y) of an item at rect, in the coordinates of
// the list's viewport: the cell's blue band, else the visible span's green
// middle, else the full span's red middle (shifted by the header's
// offset), else nothing (the picture as it was).
std::optional<QColor> Layers(const QRect& rect, int x, int y, bool cell, bool visible, bool full,
                             int viewportwidth, int fullwidth, int offset) {
  if (!rect.contains(x, y)) return std::nullopt;
  if (cell && y >= rect.top() + CELLMARGIN && y <= rect.bottom() - CELLMARGIN) return BLUE;
  if (visible && x >= VISIBLEMARGIN && x < viewportwidth - VISIBLEMARGIN) return GREEN;
  if (full && x + offset >= FULLMARGIN && x + offset < fullwidth - FULLMARGIN) return RED;
  return std::nullopt;
}

// The pixels of image that differ from expected(x, y), where a missing
// colour means "none of the panes' colours" (was is given: exactly that);
// the first few are described.
std::string Mismatches(const QImage& image, const std::function<std::optional<QColor>(int, int)>& expected,
                       std::optional<QColor> was = std::nullopt) {
  std::string described;
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel(image.pixel(x, y));
      const std::optional<QColor> want = expected(x, y);
      const bool good = want  ? pixel == *want
                        : was ? pixel == *was
                              : pixel != RED && pixel != GREEN && pixel != BLUE;
      if (good) continue;
      if (++count <= 5)
        described += " (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                     pixel.name().toStdString() + (want ? " not " + want->name().toStdString() : "") + ";";
    }
  return count ? std::to_string(count) + " pixels:" + described : "";
}

// An item's panes painted straight onto a grey picture as large as the
// viewport: a row's cell, the empty row's column and a header section, with
// the panes asked for. Only the item's rectangle changes, in layers: full
// span, then visible span, then cell; a pane not asked for is not drawn
// even when the program has one. A wrapped text longer than its cell ends
// at the cell's bottom.
TEST_F(ControlListPaneTest, AnItemsPanesInLayersInsideTheItem) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    LayeredScene(p, scene);
    TestListView& list = ListPaint_Columns(scene, 1, {100, 100, 100});
    const int viewportwidth = list.viewport()->width();
    const int fullwidth = list.header()->length();
    ASSERT_EQ(fullwidth, 300);
    ASSERT_GT(viewportwidth, 300);
    const struct {
      const char* what;
      Kind kind;
      int row;
      bool cell, visible, full;
      bool layered;
    } cases[] = {
        {"a row, all three", ROW, 1, true, true, true, true},
        {"a row without the full span", ROW, 1, true, true, false, true},
        {"a row, the cell alone", ROW, 1, true, false, false, true},
        {"a row, the spans alone", ROW, 1, false, true, true, true},
        {"the empty row", EMPTY, 0, true, true, true, true},
        {"a header section", HEADER, 0, true, true, true, true},
        {"a wrapped text longer than its cell", ROW, 0, true, false, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // Column 2 of a row of 24 pixels, 40 pixels down.
      const QRect rect(100, 40, 100, 24);
      QImage image(viewportwidth, 100, QImage::Format_RGB32);
      image.fill(GREY);
      {
        QPainter painter(&image);
        QStyleOptionViewItem option = list.ViewOptions();
        option.rect = rect;
        option.state |= QStyle::State_Enabled;
        list.CommonCustomPaint(c.kind == EMPTY, c.kind == HEADER, false, 1, list.model()->index(c.row, 1),
                               &painter, 0, option, rect, c.cell, c.visible, c.full);
      }
      image.save(QString("item%1.png").arg(++n));
      if (c.layered) {
        EXPECT_EQ(Mismatches(
                      image,
                      [&](int x, int y) {
                        return Layers(rect, x, y, c.cell, c.visible, c.full, viewportwidth, fullwidth, 0);
                      },
                      GREY),
                  "");
      } else {
        EXPECT_EQ(
            Mismatches(image,
                       [&](int x, int y) { return rect.contains(x, y) ? QColor(image.pixel(x, y)) : GREY; }),
            "")
            << "nothing outside the cell";
        int ink = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
          for (int x = rect.left(); x <= rect.right(); ++x) ink += qGray(image.pixel(x, y)) < 100;
        EXPECT_GT(ink, 20) << "the text's first line";
      }
    }
  });
}

// The header's sections show the header row's panes in layers, the spans
// as one picture across the sections, and nothing beyond the last
// section; scrolled by 40 pixels the full span moves with the columns, the
// visible span stays.
TEST_F(ControlListPaneTest, HeaderSectionsShowTheirPanes) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    LayeredScene(p, scene);
    const struct {
      Natural list;
      std::vector<Natural> widths;
      int scroll;
    } cases[] = {
        {1, {100, 100, 100}, 0},
        {2, {150, 150, 150}, 40},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.list);
      TestListView& list = ListPaint_Columns(scene, c.list, c.widths);
      list.horizontalScrollBar()->setValue(c.scroll);
      QApplication::processEvents();
      QHeaderView& header = *list.header();
      ASSERT_EQ(header.offset(), c.scroll);
      const QImage image =
          GuiApp_Grab(&header, QString("header%1.png").arg(c.list)).convertToFormat(QImage::Format_RGB32);
      const int viewportwidth = list.viewport()->width();
      EXPECT_EQ(Mismatches(image,
                           [&](int x, int y) -> std::optional<QColor> {
                             const int section = header.logicalIndexAt(x);
                             if (section == -1) return std::nullopt;
                             const QRect rect(header.sectionViewportPosition(section), 0,
                                              header.sectionSize(section), header.height());
                             return Layers(rect, x, y, true, true, true, viewportwidth, header.length(),
                                           header.offset());
                           }),
                "");
      // Each colour where it belongs, so that the table above is no
      // picture of nothing.
      const int band = header.height() / 2;
      EXPECT_EQ(QColor(image.pixel(10, band)), BLUE);
      EXPECT_EQ(QColor(image.pixel(VISIBLEMARGIN + 1, 1)), GREEN);
      EXPECT_EQ(QColor(image.pixel(FULLMARGIN - c.scroll + 1, 1)), RED);
      EXPECT_NE(QColor(image.pixel(FULLMARGIN - c.scroll - 1, 1)), RED);
    }
  });
}

// A row's and the empty row's panes take the pen of the item's state (the
// palette's text, or highlighted text when selected and highlighting is
// on; of the active group in the active window, the inactive one in
// another, the disabled group when disabled); a header section's the
// painter's own.
TEST_F(ControlListPaneTest, PanesDrawInThePenOfTheItemsState) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    LayeredScene(p, scene);
    TestListView& list = ListPaint_Columns(scene, 3, {100, 100, 100});
    const QColor text(0, 0, 200), highlighted(200, 0, 0), inactive(0, 0, 90), inactivehighlighted(90, 0, 0),
        disabled(0, 150, 0), disabledhighlighted(150, 0, 150), painters(20, 40, 60);
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Text, text);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, highlighted);
    palette.setColor(QPalette::Inactive, QPalette::Text, inactive);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, inactivehighlighted);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledhighlighted);
    QWidget elsewhere;  // a window that takes the activation away
    elsewhere.resize(50, 50);
    const auto E = QStyle::State_Enabled, S = QStyle::State_Selected;
    const struct {
      const char* what;
      Kind kind;
      QStyle::State state;
      bool ignorehighlight, active;
      QColor pen;
    } cases[] = {
        {"plain", ROW, E, false, true, text},
        {"selected", ROW, E | S, false, true, highlighted},
        {"selected, no highlight", ROW, E | S, true, true, text},
        {"in an inactive window", ROW, E, false, false, inactive},
        {"selected in an inactive window", ROW, E | S, false, false, inactivehighlighted},
        {"disabled", ROW, {}, false, true, disabled},
        {"disabled and selected", ROW, S, false, true, disabledhighlighted},
        {"the empty row, selected", EMPTY, E | S, false, true, highlighted},
        {"a header section", HEADER, E | S, false, true, painters},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      QWidget* const window = c.active ? list.window() : &elsewhere;
      window->show();
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      ASSERT_EQ(list.isActiveWindow(), c.active);
      const QRect rect(10, 10, 60, 20);
      QImage image(100, 40, QImage::Format_RGB32);
      image.fill(GREY);
      {
        QPainter painter(&image);
        painter.setPen(painters);
        QStyleOptionViewItem option = list.ViewOptions();
        option.rect = rect;
        option.state = c.state;
        option.palette = palette;
        list.ignorehighlight = c.ignorehighlight;
        list.CommonCustomPaint(c.kind == EMPTY, c.kind == HEADER, false, 2, list.model()->index(2, 2),
                               &painter, 0, option, rect, true, false, false);
      }
      list.ignorehighlight = false;
      EXPECT_EQ(QColor(image.pixel(rect.left() + 1, rect.top() + 1)), c.pen);
      EXPECT_EQ(QColor(image.pixel(rect.right() - 1, rect.bottom() - 1)), c.pen);
      EXPECT_EQ(QColor(image.pixel(rect.center())), QColor(Qt::white));
      EXPECT_EQ(QColor(image.pixel(rect.right() + 1, rect.top())), GREY);
    }
  });
}

// 500 columns, five fitted into 400 pixels (80 each), the program's
// offset at column 300: the header holds the window of columns 200 to 399.
// The header row's full span, green over its first 302 columns' width and
// red after, is drawn as if all columns were as wide as those shown: its
// edge falls where column 302 shows. A click on it reaches it at the
// point's place in all columns. While column 300 is dragged to 60 pixels
// (the columns after it following) the span is drawn for columns of 60:
// its edge is where column 302 shows then.
TEST_F(ControlListPaneTest, TheFullSpanOfAColumnWindow) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    ReservedMethod& mouse = p.Fake(Toolkit::consumemousemethod);
    // The full span's pane for columns of 80 or 60 pixels (500 of them).
    DisplayPanes(p, [](Natural row, Natural n, Natural width) -> Natural {
      if (row != 99 || n != Model::FULLSPAN) return 0;
      return width == 500 * 80 ? 4 : width == 500 * 60 ? 5 : 0;
    });
    ListPaint_Rows(p, Control_headercolumn, {{1, 99}});
    p.Start();
    ListPaint_Colour(1, 100, 0, 0);
    ListPaint_Colour(2, 0, 100, 0);
    ListPaint_Filled(1, 1);
    ListPaint_Filled(2, 2);
    ListPaint_Split(4, 302 * 80, 2, 1);
    ListPaint_Split(5, 302 * 60, 2, 1);
    ListPaint_TakesMouse(4);
    scene.rows[1] = {11, 12};
    scene.count2[1] = 500;
    scene.yminsize[1] = 5;
    scene.maxcolumns[1] = 10;
    scene.xoffset[1] = 300;
    scene.flags[1] = 0x1000000 | 0x2000;  // no frame, no alternating rows
    TestListView& list = scene.List(1, 400, 120);
    list.setFixedSize(400, 120);
    QApplication::processEvents();
    list.UpdateColumnSize();
    QHeaderView& header = *list.header();
    ASSERT_EQ(list.Offset(), 200u);
    ASSERT_EQ(header.count(), 200);
    ASSERT_EQ(header.sectionSize(0), 80);
    ASSERT_EQ(header.sectionViewportPosition(100), 0) << "column 300 first";
    const auto edge = [&](const char* png, int at) {
      SCOPED_TRACE(png);
      const QImage image = GuiApp_Grab(&header, png).convertToFormat(QImage::Format_RGB32);
      for (int y : {1, header.height() / 2}) {
        EXPECT_EQ(QColor(image.pixel(0, y)), GREEN) << y;
        EXPECT_EQ(QColor(image.pixel(at - 1, y)), GREEN) << y;
        EXPECT_EQ(QColor(image.pixel(at, y)), RED) << y;
        EXPECT_EQ(QColor(image.pixel(image.width() - 1, y)), RED) << y;
      }
    };
    ASSERT_EQ(header.sectionViewportPosition(102), 160);
    edge("window.png", 160);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    scene.Settle();
    EXPECT_THAT(mouse.calls, ElementsAre("(4,(SINGLE,(" + std::to_string(300 * 80 + 10 + 1) + ",6)))"));

    const int y = header.height() / 2;
    QTest::mousePress(header.viewport(), Qt::LeftButton, {}, QPoint(79, y));
    QTest::mouseMove(header.viewport(), QPoint(69, y));
    QTest::mouseMove(header.viewport(), QPoint(59, y));
    ASSERT_EQ(list.newsectionsizes.value(100), -60);
    ASSERT_EQ(header.sectionViewportPosition(102), 120);
    edge("dragged.png", 120);
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, QPoint(59, y));
    scene.Settle();
  });
}

// ---------------------------------------------------------------- header mouse

// Lists 1 to 3 of three columns of 150 pixels, scrolled by 40, whose header
// sections have one pane each, taking the mouse: the cell's (list 1), the
// visible span's (2) or the full span's (3). A click released at x 200 of
// the header (50 pixels into the second section) reaches it at the
// offsets of its kind: in the section, in the viewport, in all columns.
// Right clicks and hovers offered the same way have their names, and a
// hover keeps where the pane's tool tip is placed.
TEST_F(ControlListPaneTest, HeaderClicksReachTheSectionsPanes) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    ReservedMethod& mouse = p.Fake(Toolkit::consumemousemethod);
    ReservedMethod& hover = p.Fake(Toolkit::consumemouse2method);
    DisplayPanes(p, [](Natural row, Natural n) -> Natural {
      const bool cell = n < Model::HEADERCELL;
      return (row == 91 && cell) || (row == 92 && n == Model::VISIBLESPAN) ||
                     (row == 93 && n == Model::FULLSPAN)
                 ? 1
                 : 0;
    });
    ListPaint_Rows(p, Control_headercolumn, {{1, 91}, {2, 92}, {3, 93}});
    p.Start();
    ListPaint_Colour(1, 0, 0, 100);
    ListPaint_Filled(1, 1);
    ListPaint_TakesMouse(1);
    const struct {
      Natural list;
      int x;                 // where the pane has the point
      QPoint tooltipoffset;  // after a hover
    } cases[] = {
        {1, 90, {110, 0}},
        {2, 200, {0, 0}},
        {3, 240, {-40, 0}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.list);
      TestListView& list = ListPaint_Columns(scene, c.list, {150, 150, 150});
      list.horizontalScrollBar()->setValue(40);
      QHeaderView& header = *list.header();
      GuiApp_Grab(&header, QString("clicked%1.png").arg(c.list));
      ASSERT_EQ(header.sectionViewportPosition(1), 110);
      const QPoint at(200, 5);
      const std::string where = "(" + std::to_string(c.x + 1) + ",6)";
      mouse.calls.clear();
      QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
      scene.Settle();
      EXPECT_THAT(mouse.calls, ElementsAre("(1,(SINGLE," + where + "))"));

      const Model_Panes panes = list.basemodel->CustomHeaderPaint(false, 1, 0, 0, 0, 0);
      mouse.calls.clear();
      EXPECT_NE(list.CustomMouseEvent(at, QPoint(110, 0), true, true, panes), -1);
      EXPECT_THAT(mouse.calls, ElementsAre("(1,(RIGHTSINGLE," + where + "))"));
      list.tooltip_offset = QPoint(-1, -1);
      EXPECT_NE(list.CustomMouseEvent(at, QPoint(110, 0), false, false, panes), -1);
      EXPECT_THAT(hover.calls, Contains("(1,(TOOLTIP," + where + "))"));
      EXPECT_EQ(list.tooltip_offset, c.tooltipoffset);
      hover.calls.clear();
      // Left of the section no pane of it has the point.
      EXPECT_EQ(list.CustomMouseEvent(QPoint(100, 5), QPoint(110, 0), true, false, panes),
                c.list == 1 ? -1 : 1);
      scene.Settle();
    }
  });
}

// A vertical header over the rows sorted in reverse: each section shows
// the row header's pane of the row it stands for (rows 11, 12, 13: red,
// green, blue), and a release on a section reaches that row's pane.
TEST_F(ControlListPaneTest, AVerticalHeaderMapsItsSectionsThroughTheSort) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    ReservedMethod& mouse = p.Fake(Toolkit::consumemousemethod);
    DisplayPanes(p, [](Natural row, Natural n) -> Natural { return n == Model::HEADERCELL ? row - 10 : 0; });
    p.Start();
    for (Natural c = 1; c <= 3; ++c) {
      ListPaint_Colour(c, c == 1 ? 100 : 0, c == 2 ? 100 : 0, c == 3 ? 100 : 0);
      ListPaint_Filled(c, c);
      ListPaint_TakesMouse(c);
    }
    TestListView& list = ListPaint_Columns(scene, 1, {100, 100, 100});
    ASSERT_NE(list.proxymodel, nullptr);
    list.proxymodel->sort(0, Qt::DescendingOrder);
    ASSERT_EQ(list.proxymodel->mapToSource(list.model()->index(0, 0)).row(), 2);
    Control_Header rows(Qt::Vertical, list);
    rows.setModel(list.model());
    rows.setGeometry(0, 0, 60, 3 * 30);
    rows.setDefaultSectionSize(30);
    rows.show();
    QApplication::processEvents();
    const QImage image = GuiApp_Grab(&rows, "rows.png").convertToFormat(QImage::Format_RGB32);
    const QColor shown[] = {BLUE, GREEN, RED};
    for (int section = 0; section < 3; ++section)
      EXPECT_EQ(QColor(image.pixel(30, rows.sectionViewportPosition(section) + 15)), shown[section])
          << section;
    QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, QPoint(7, 30 + 4));
    scene.Settle();
    EXPECT_THAT(mouse.calls, ElementsAre("(2,(SINGLE,(8,5)))"));
    mouse.calls.clear();
    QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, QPoint(7, 4));
    scene.Settle();
    EXPECT_THAT(mouse.calls, ElementsAre("(3,(SINGLE,(8,5)))"));
  });
}

// A drag of the first section's edge from 100 to 80 pixels, in a list
// without fitted columns, whose header sections have a pane taking clicks:
// the release offers the pane under it a click, then reports the new
// width once; the sections after it keep theirs, and a section resized by
// the list itself is no report.
TEST_F(ControlListPaneTest, AReleaseClicksThePaneThenReportsTheResize) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    ReservedMethod& mouse = p.Fake(Toolkit::consumemousemethod);
    DisplayPanes(
        p, [](Natural row, Natural n) -> Natural { return row == 91 && n < Model::HEADERCELL ? 1 : 0; });
    ListPaint_Rows(p, Control_headercolumn, {{1, 91}});
    p.Start();
    ListPaint_Colour(1, 0, 0, 100);
    ListPaint_Filled(1, 1);
    ListPaint_TakesMouse(1);
    std::vector<std::string> order;
    const auto note = [&order](ReservedMethod& method, const std::string& what) {
      const auto before = method.during;
      method.during = [before, &order, what](const Recno_Ref& r) {
        order.push_back(what);
        before(r);
      };
    };
    note(mouse, "click");
    note(*scene.methods.at("Control_SplitterMoved"), "report");
    TestListView& list = ListPaint_Columns(scene, 1, {100, 100, 100});
    QHeaderView& header = *list.header();
    header.resizeSection(2, 60);
    EXPECT_TRUE(list.newsectionsizes.isEmpty()) << "the list's own resize";
    const int y = header.height() / 2;
    QTest::mousePress(header.viewport(), Qt::LeftButton, {}, QPoint(99, y));
    QTest::mouseMove(header.viewport(), QPoint(89, y));
    QTest::mouseMove(header.viewport(), QPoint(79, y));
    EXPECT_EQ(header.sectionSize(0), 80);
    EXPECT_EQ(header.sectionSize(1), 100);
    EXPECT_EQ(list.newsectionsizes.value(0), 80);
    auto* own = dynamic_cast<Control_Header*>(&header);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->inmousemove);
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, QPoint(79, y));
    scene.Settle();
    EXPECT_THAT(order, ElementsAre("click", "report"));
    EXPECT_THAT(mouse.calls, ElementsAre("(1,(SINGLE,(80," + std::to_string(y + 1) + ")))"));
    EXPECT_THAT(scene.Calls(), Contains(HasSubstr("SplitterMoved")).Times(1));
    EXPECT_THAT(scene.Calls(), Contains("Control_SplitterMoved ((1,1),80)"));
    EXPECT_TRUE(list.newsectionsizes.isEmpty());
  });
}

// Five fitted columns of 120 in 600 pixels, dragged narrower: a width
// that still fits five, or any width with Alt held where flag 0x10000 asks
// for it, shows no tool tip and keeps a plain width, reported as it is;
// the count stays and the columns snap back to 120. Alt without the flag
// changes nothing: the tip shows the new count, which the release takes.
TEST_F(ControlListPaneTest, FittedDragsThatKeepTheCount) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    p.Start();
    const struct {
      const char* what;
      Natural flags;
      Qt::KeyboardModifiers keys;
      int width;
      bool tip;
      std::string report;
      unsigned count;
      int after;  // every fitted column's width after the release
    } cases[] = {
        {"five still fit", 0, {}, 110, false, "110", 5, 120},
        {"Alt with the flag", 0x10000, Qt::AltModifier, 100, false, "100", 5, 120},
        {"Alt without the flag", 0, Qt::AltModifier, 100, true, "1000100", 6, 100},
    };
    Natural n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      TestListView& list = ListPaint_Fitted(scene, ++n, "@ columns", c.flags);
      QHeaderView& header = *list.header();
      ASSERT_EQ(header.sectionSize(0), 120);
      QToolTip::hideText();
      scene.calls.clear();
      const int y = header.height() / 2;
      QTest::mousePress(header.viewport(), Qt::LeftButton, c.keys, QPoint(119, y));
      QTest::mouseEvent(QTest::MouseMove, header.viewport(), Qt::NoButton, c.keys, QPoint(114, y));
      QTest::mouseEvent(QTest::MouseMove, header.viewport(), Qt::NoButton, c.keys, QPoint(c.width - 1, y));
      ASSERT_EQ(QGuiApplication::keyboardModifiers(), c.keys);
      EXPECT_EQ(header.sectionSize(0), c.width);
      EXPECT_EQ(header.sectionSize(3), c.width) << "the sections after it follow";
      EXPECT_EQ(QToolTip::isVisible(), c.tip);
      if (c.tip) EXPECT_EQ(QToolTip::text(), "6 columns");
      EXPECT_EQ(list.newsectionsizes.value(0), c.tip ? -c.width : c.width);
      QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, QPoint(c.width - 1, y));
      scene.Settle();
      EXPECT_THAT(scene.Calls(),
                  ElementsAre("Control_SplitterMoved ((" + std::to_string(n) + ",1)," + c.report + ")"));
      EXPECT_EQ(list.enlargecolcount, c.count);
      for (unsigned column = 0; column < c.count; ++column)
        EXPECT_EQ(header.sectionSize(int(column)), c.after) << column;
      QToolTip::hideText();
    }
  });
}

}  // namespace
