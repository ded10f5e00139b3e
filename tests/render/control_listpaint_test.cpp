// The list delegate and header in a list over a whole program: a check box
// alone in a right-aligned cell at the cell's right edge and the holiday
// fill of its column in a grabbed picture, Escape that closes an editor
// control uncommitted after the control had it, Enter in a spin box that
// takes the typed value before the commit, the user's drag of a
// fitted column (the count in the tool tip, the report and the refit),
// header labels and cell texts that fit (shorter forms in narrow
// columns) with tips only for cut labels, the vertical grid and a compact
// cell of three lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>

#include "render/control.h"
#include "render/control_common.h"
#include "render/control_listdel.h"
#include "render/control_listhead.h"
#include "render/control_state.h"
#include "support/guiapp.h"
#include "support/listpaint.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

class ControlListPaintTest : public ControlProgramTest {};

// Column 2 holds only a check box and is right-aligned: the box is drawn at
// the cell's right edge. Column 3 is a holiday: its cells are filled with
// (247, 247, 247) in row paints, column 1 is not.
TEST_F(ControlListPaintTest, RightCheckBoxAndHolidayFill) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    scene.cells->typeof_ = [](Natural, Natural column, Natural code) -> Natural {
      if (column != 2) return 0;
      if (code == 1) return 1;                // an empty text
      return code == 4 || code == 5 ? 7 : 0;  // alignment, check state
    };
    scene.cells->payload = [](Natural, Natural column, Natural code) -> Natural {
      if (column == 2 && code == 4) return Qt::AlignRight | Qt::AlignVCenter;
      if (column == 2 && code == 5) return Qt::Checked;
      return 0;
    };
    p.Start();
    scene.holidays = {{1, 3}};
    TestListView& list = ListPaint_Columns(scene, 1, {100, 120, 100});
    ASSERT_EQ(list.header()->sectionSize(1), 120);
    ASSERT_EQ(list.holidaycolumns, QSet<int>{2});
    const QImage image = GuiApp_Grab(list.viewport(), "cells.png").convertToFormat(QImage::Format_RGB32);

    const QRect check = list.visualRect(list.model()->index(1, 1));
    const QRect holiday = list.visualRect(list.model()->index(1, 2));
    const QRect plain = list.visualRect(list.model()->index(1, 0));
    // The indicator's marks: pixels that are not the cell's background.
    const QRgb background = image.pixel(check.left() + 2, check.center().y());
    int left = check.right(), right = check.left();
    for (int x = check.left(); x <= check.right(); ++x)
      for (int y = check.top(); y <= check.bottom(); ++y)
        if (image.pixel(x, y) != background) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_GT(left, check.center().x()) << "the box is in the cell's right half";
    EXPECT_GE(right, check.right() - 8) << "the box ends at the cell's right edge";

    EXPECT_EQ(QColor(image.pixel(holiday.right() - 3, holiday.top() + 2)), CONTROL_HOLIDAY);
    EXPECT_EQ(QColor(image.pixel(holiday.left() + 1, holiday.bottom() - 1)), CONTROL_HOLIDAY);
    EXPECT_NE(QColor(image.pixel(plain.right() - 3, plain.top() + 2)), CONTROL_HOLIDAY);
    // A paint outside a row paint (a drag picture) has no fill.
    QImage outside(holiday.size(), QImage::Format_RGB32);
    outside.fill(Qt::white);
    QPainter painter(&outside);
    QStyleOptionViewItem o = list.ViewOptions();
    o.rect = QRect(QPoint(0, 0), holiday.size());
    list.itemDelegate()->paint(&painter, o, list.model()->index(1, 2));
    painter.end();
    EXPECT_NE(QColor(outside.pixel(holiday.width() - 3, 2)), CONTROL_HOLIDAY);
  });
}

class KeySpy : public QObject {
 public:
  int escapes = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      ++escapes;
    return false;
  }
};

// Escape reaches the editor control first; the editor closes, uncommitted,
// once the loop runs again: the list moves to no next row.
TEST_F(ControlListPaintTest, EscapeClosesTheEditorWithoutCommit) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    p.Start();
    scene.rows[1] = {11, 12, 13};
    scene.count2[1] = 2;
    scene.types[5] = 23;
    scene.editors = {{{1, 1}, 5}};
    scene.editable = {{1, 1}};
    TestListView& list = scene.List(1);
    const QModelIndex index = list.model()->index(1, 0);
    list.checkeditableflag++;
    static_cast<QAbstractItemView&>(list).edit(index);
    list.checkeditableflag--;
    QWidget* editor = list.indexWidget(index);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(&Control_state.editor->Widget(), editor);
    QSignalSpy closed(list.itemDelegate(), &QAbstractItemDelegate::closeEditor);
    QSignalSpy committed(list.itemDelegate(), &QAbstractItemDelegate::commitData);
    // A filter behind the delegate's sees what the delegate leaves to the
    // editor.
    KeySpy behind;
    editor->removeEventFilter(list.itemDelegate());
    editor->installEventFilter(&behind);
    editor->installEventFilter(list.itemDelegate());
    // An Escape while keys wait would cancel them instead.
    ASSERT_TRUE(scene.HandOver());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(behind.escapes, 1);
    // The control had the key; the editor is still open until the loop runs.
    EXPECT_EQ(closed.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 5000));
    EXPECT_EQ(closed.at(0).at(1).value<QAbstractItemDelegate::EndEditHint>(),
              QAbstractItemDelegate::RevertModelCache);
    EXPECT_EQ(committed.count(), 0);
    scene.Settle();
    EXPECT_EQ(list.indexWidget(index), nullptr);
    EXPECT_EQ(static_cast<TestListView&>(list).downs, 0);
  });
}

// Enter in a spin box without keyboard tracking: the spin box takes the
// typed value first, then the editor commits and closes as after Enter.
TEST_F(ControlListPaintTest, SpinBoxEnterCommitsTheTypedValueFirst) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    p.Start();
    scene.rows[1] = {11, 12};
    scene.count2[1] = 2;
    TestListView& list = scene.List(1);
    QAbstractItemDelegate& delegate = *list.itemDelegate();
    auto* spin = new QSpinBox(list.viewport());
    spin->setRange(0, 100);
    spin->setKeyboardTracking(false);
    spin->installEventFilter(&delegate);
    spin->show();
    std::vector<std::string> order;
    QObject::connect(spin, &QSpinBox::valueChanged,
                     [&](int v) { order.push_back("value " + std::to_string(v)); });
    QObject::connect(&delegate, &QAbstractItemDelegate::commitData,
                     [&](QWidget* editor) { order.push_back(editor == spin ? "commit" : "commit other"); });
    QObject::connect(&delegate, &QAbstractItemDelegate::closeEditor,
                     [&](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
                       order.push_back(editor == spin && hint == QAbstractItemDelegate::SubmitModelCache
                                           ? "close submit"
                                           : "close other");
                     });
    spin->selectAll();
    QTest::keyClicks(spin, "42");
    EXPECT_TRUE(order.empty());
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(order, std::vector<std::string>{"value 42"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 5000));
    EXPECT_EQ(order, (std::vector<std::string>{"value 42", "commit", "close submit"}));
    delete spin;
  });
}

// The leftmost and rightmost dark pixel (a text's ink) between x0 and x1
// in the rows from y0 to y1; (-1, -1) for none.
std::pair<int, int> Ink(const QImage& image, int x0, int x1, int y0, int y1) {
  std::pair<int, int> ink{-1, -1};
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      if (qGray(image.pixel(x, y)) < 100) {
        if (ink.first == -1) ink.first = x;
        ink.second = x;
      }
  return ink;
}

// The ink inside area is as wide as the text shown.
void ExpectShows(const QImage& image, const QRect& area, const QFontMetrics& metrics, const QString& shown) {
  const auto [left, right] = Ink(image, area.left(), area.right(), area.top(), area.bottom());
  ASSERT_NE(left, -1) << shown.toStdString();
  EXPECT_NEAR(right - left + 1, metrics.horizontalAdvance(shown), 3) << shown.toStdString();
}

// Five fitted columns in 600 pixels, at most 10: a column dragged to 100
// pixels shows "@" as 6 while dragged, reports (1, 1000100) on release and
// shows six columns of 100.
TEST_F(ControlListPaintTest, DraggingAFittedColumn) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    p.Start();
    TestListView& list = ListPaint_Fitted(scene, 1, "@ columns (@)");
    ASSERT_EQ(list.viewport()->width(), 600);
    QHeaderView& header = *list.header();
    ASSERT_EQ(header.sectionSize(0), 120);
    const int y = header.height() / 2;
    QTest::mousePress(header.viewport(), Qt::LeftButton, {}, QPoint(119, y));
    QTest::mouseMove(header.viewport(), QPoint(109, y));
    QTest::mouseMove(header.viewport(), QPoint(99, y));
    EXPECT_EQ(header.sectionSize(0), 100);
    EXPECT_EQ(QToolTip::text(), "6 columns (6)");
    // The tip as the user sees it: ink as wide as its text.
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
    ASSERT_NE(tip, nullptr);
    const QImage shown = GuiApp_Grab(tip, "tip.png").convertToFormat(QImage::Format_RGB32);
    ExpectShows(shown, shown.rect().adjusted(3, 3, -3, -3), tip->fontMetrics(), "6 columns (6)");
    EXPECT_EQ(list.newsectionsizes.value(0), -100);
    EXPECT_EQ(header.sectionSize(4), 100) << "the sections after it follow";
    EXPECT_THAT(scene.Calls(), Not(Contains(HasSubstr("SplitterMoved"))));
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, QPoint(99, y));
    scene.Settle();
    EXPECT_THAT(scene.Calls(), Contains(HasSubstr("SplitterMoved")).Times(1));
    EXPECT_THAT(scene.Calls(), Contains(HasSubstr("SplitterMoved ((1,1),1000100)")));
    EXPECT_EQ(list.enlargecolcount, 6u);
    EXPECT_TRUE(list.newsectionsizes.isEmpty());
    for (int c = 0; c < 6; ++c) EXPECT_EQ(header.sectionSize(c), 100) << c;
  });
}

// Three sections of 200, 60 and 30 pixels over labels of ten digits
// (normal), five (short) and one (shortest): each section shows the first
// that fits. A label shown whole gets no tool tip; a cut one shows its tip.
TEST_F(ControlListPaintTest, HeaderLabelsThatFitAndTipsOnlyForCutOnes) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    ListPaint_Rows(p, Control_headercolumn, {{1, 99}});  // the header: row 99 of the cells
    scene.cells->payload = [](Natural row, Natural, Natural code) -> Natural {
      if (row != 99) return 0;
      return code == 1 ? 1234567890 : code == 11 ? 12345 : code == 12 ? 7 : 0;
    };
    p.Start();
    TestListView& list = ListPaint_Columns(scene, 1, {200, 60, 30});
    QHeaderView& header = *list.header();
    ASSERT_TRUE(header.isVisible());
    ASSERT_EQ(header.sectionSize(1), 60);
    ASSERT_EQ(header.model()->headerData(0, Qt::Horizontal).toString(), "1234567890");
    const QImage image = GuiApp_Grab(&header, "header.png").convertToFormat(QImage::Format_RGB32);
    const QFontMetrics metrics = header.fontMetrics();
    const struct {
      int section;
      QString shown;
    } cases[] = {{0, "1234567890"}, {1, "12345"}, {2, "7"}};
    for (const auto& c : cases)
      ExpectShows(image,
                  QRect(header.sectionViewportPosition(c.section) + 2, image.height() / 4,
                        header.sectionSize(c.section) - 4, image.height() / 2),
                  metrics, c.shown);

    const auto tip = [&](int section) {
      const QPoint at(header.sectionViewportPosition(section) + header.sectionSize(section) / 2,
                      header.height() / 2);
      QHelpEvent event(QEvent::ToolTip, at, header.viewport()->mapToGlobal(at));
      QApplication::sendEvent(header.viewport(), &event);
    };
    tip(0);
    EXPECT_FALSE(QToolTip::isVisible()) << "the whole label needs no tip";
    tip(2);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString::number(99 * 10000 + 3 * 100 + 7));
    QToolTip::hideText();
  });
}

// With the program's vertical grid a line of the style's grid colour ends
// every column, over the rows; without it the column's last pixel is the
// row's background.
TEST_F(ControlListPaintTest, TheVerticalGridEndsEveryColumn) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    p.Start();
    TestListView& plain = ListPaint_Columns(scene, 1, {100, 100, 100});
    scene.vgrid = {2};
    TestListView& grid = ListPaint_Columns(scene, 2, {100, 100, 100});
    ASSERT_TRUE(grid.showverticalgrid);
    ASSERT_FALSE(plain.showverticalgrid);
    QStyleOptionViewItem o = grid.ViewOptions();
    const QColor line(QRgb(grid.style()->styleHint(QStyle::SH_Table_GridLineColor, &o, &grid)));
    const QImage withgrid = GuiApp_Grab(grid.viewport(), "grid.png").convertToFormat(QImage::Format_RGB32);
    const QImage without = GuiApp_Grab(plain.viewport(), "plain.png").convertToFormat(QImage::Format_RGB32);
    for (int c = 0; c < 3; ++c) {
      const QRect cell = grid.visualRect(grid.model()->index(1, c));
      const int y = cell.center().y();
      EXPECT_EQ(QColor(withgrid.pixel(cell.right(), y)).rgb(), line.rgb()) << c;
      EXPECT_EQ(QColor(withgrid.pixel(cell.right(), cell.top())).rgb(), line.rgb()) << c;
      EXPECT_NE(QColor(withgrid.pixel(cell.right() - 3, y)).rgb(), line.rgb()) << c;
      EXPECT_EQ(without.pixel(cell.right(), y), without.pixel(cell.right() - 3, y)) << c;
    }
  });
}

// Cells of 200, 60 and 30 pixels over a text of ten digits with short
// forms of five and one: the wide cell shows the text, the narrower ones
// the first shorter form that fits; after the paint the cells' text is the
// normal form again.
TEST_F(ControlListPaintTest, ShorterFormsInNarrowColumns) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    scene.cells->payload = [](Natural, Natural, Natural code) -> Natural {
      return code == 1 ? 1234567890 : code == 11 ? 12345 : code == 12 ? 7 : 0;
    };
    p.Start();
    TestListView& list = ListPaint_Columns(scene, 1, {200, 60, 30});
    const QImage image = GuiApp_Grab(list.viewport(), "forms.png").convertToFormat(QImage::Format_RGB32);
    const QFontMetrics metrics = list.fontMetrics();
    const struct {
      int column;
      QString shown;
    } cases[] = {{0, "1234567890"}, {1, "12345"}, {2, "7"}};
    for (const auto& c : cases) {
      ExpectShows(image, list.visualRect(list.model()->index(1, c.column)).adjusted(1, 1, -1, -1), metrics,
                  c.shown);
      EXPECT_EQ(list.model()->index(1, c.column).data().toString(), "1234567890") << c.column;
    }
  });
}

// Runs of rows with ink between x0 and x1 from y0 to y1: (first, last).
std::vector<std::pair<int, int>> InkBands(const QImage& image, int x0, int x1, int y0, int y1) {
  std::vector<std::pair<int, int>> bands;
  for (int y = y0; y <= y1; ++y) {
    bool ink = false;
    for (int x = x0; x <= x1 && !ink; ++x) ink = qGray(image.pixel(x, y)) < 100;
    if (!ink) continue;
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.emplace_back(y, y);
  }
  return bands;
}

// A compact list of four columns, the second right-aligned by its header:
// a cell shows three lines, the first pairing columns 1 and 2 (the second
// at the cell's right edge), then columns 3 and 4 alone in a smaller font.
TEST_F(ControlListPaintTest, ACompactCellOfThreeLines) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    ListPaint_Scene(scene);
    ListPaint_Rows(p, Control_headercolumn, {{1, 99}});  // the header: row 99 of the cells
    scene.cells->typeof_ = [](Natural row, Natural column, Natural code) -> Natural {
      return row == 99 && column == 2 && code == 4 ? 7 : 0;
    };
    scene.cells->payload = [](Natural row, Natural column, Natural code) -> Natural {
      return row == 99 && column == 2 && code == 4 ? Natural(Qt::AlignRight | Qt::AlignVCenter) : 0;
    };
    p.Start();
    scene.rows[1] = {11, 12, 13};
    scene.count2[1] = 4;
    scene.flags[1] = 0x2000 | 0x20000;
    TestListView& list = scene.List(1, 400, 200);
    list.setFixedSize(400, 200);
    // The compact view shows only the first column, over the whole width.
    for (int c = 1; c < 4; ++c) list.header()->hideSection(c);
    QApplication::processEvents();
    ASSERT_TRUE(list.compactpaint);
    ASSERT_EQ(list.AnalyzeCompact(), (std::vector<std::pair<int, int>>{{0, 1}, {2, -1}, {3, -1}}));
    const QImage image = GuiApp_Grab(list.viewport(), "compact.png").convertToFormat(QImage::Format_RGB32);
    const QRect cell = list.visualRect(list.model()->index(1, 0));
    ASSERT_GT(cell.width(), 300);
    const QFontMetrics metrics = list.fontMetrics();
    EXPECT_GE(cell.height(), metrics.height() + 2 * (metrics.height() * 3 / 4) - 2);
    const auto bands = InkBands(image, cell.left() + 1, cell.right() - 1, cell.top(), cell.bottom());
    ASSERT_EQ(bands.size(), 3u) << "three lines";
    const auto height = [](std::pair<int, int> band) { return band.second - band.first + 1; };
    EXPECT_LT(height(bands[1]), height(bands[0])) << "the later lines are smaller";
    EXPECT_LT(height(bands[2]), height(bands[0]));
    // Line 1: column 1 at the left, column 2 ending at the right edge.
    const auto [left1, right1] =
        Ink(image, cell.left() + 1, cell.right() - 1, bands[0].first, bands[0].second);
    EXPECT_LT(left1, cell.left() + 10);
    EXPECT_GE(right1, cell.right() - 10);
    const int gap = metrics.horizontalAdvance("120101");
    EXPECT_EQ(
        Ink(image, cell.left() + gap + 4, cell.right() - gap - 4, bands[0].first, bands[0].second).first, -1)
        << "two texts with room between them";
    // Lines 2 and 3: one left-aligned text each, narrower than a line-1
    // text.
    for (int line : {1, 2}) {
      const auto [left, right] =
          Ink(image, cell.left() + 1, cell.right() - 1, bands[line].first, bands[line].second);
      EXPECT_LT(left, cell.left() + 10) << line;
      EXPECT_LT(right - left + 1, gap) << line;
    }
  });
}

}  // namespace
