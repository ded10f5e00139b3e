// The list base over a whole program, with the test view: the column
// window of at most 200 columns and its hysteresis under fitted columns,
// fitted widths, the program's column positions, the vertical offset
// applied once, the header's visibility, the selection mode, the master
// list's warnings, the permission reads gated by their flags, and the sort
// proxy's order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <cmath>

#include "render/control_state.h"
#include "render/key.h"
#include "support/listfix.h"
#include "support/warnlog.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class ControlListTest : public ListProgramTest {};

// The warnings about masters and siblings.
std::vector<std::string> ListWarnings() {
  std::vector<std::string> kept;
  for (const std::string& w : LoggedWarnings())
    if (w.find("ibling") != std::string::npos || w.find("Master") != std::string::npos) kept.push_back(w);
  return kept;
}

std::vector<int> SectionSizes(const QHeaderView& header) {
  std::vector<int> sizes;
  for (int c = 0; c < header.count(); c++) sizes.push_back(header.sectionSize(c));
  return sizes;
}

// "Control_Count2" of 1,000,000 is cut to 900,000; without fitted columns
// the window keeps the first 200. With fitted columns the window moves
// only when the offset leaves the band 40 to 160 from its start, never
// past the last screenful, and holds only the columns that exist.
TEST_F(ControlListTest, TheColumnWindow) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    struct Step {
      Natural xoffset;
      Natural offset, window;
    };
    struct Case {
      Natural count, fitted;
      std::vector<Step> steps;
    };
    const Case cases[] = {
        {1000000, 0, {{0, 0, 200}, {5000, 0, 200}}},
        {250, 0, {{0, 0, 200}, {240, 0, 200}}},
        {150, 30, {{120, 0, 150}}},
        {500, 100, {{150, 0, 200}, {170, 70, 200}, {480, 380, 120}, {420, 380, 120}, {0, 0, 200}}},
        {250, 120, {{240, 130, 120}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.count) + " / " + std::to_string(c.fitted));
      scene.count2[1] = c.count;
      scene.yminsize[1] = c.fitted;
      scene.xoffset[1] = 0;
      TestListView& list = scene.List(1);
      EXPECT_EQ(list.fullcolumncount, std::min<Natural>(c.count, 900000));
      for (const Step& step : c.steps) {
        SCOPED_TRACE(step.xoffset);
        scene.xoffset[1] = step.xoffset;
        ListFix_Reread(list);
        EXPECT_EQ(list.Offset(), step.offset);
        EXPECT_EQ(list.basemodel->columnCount(), int(step.window));
        EXPECT_EQ(list.header()->count(), int(step.window));
      }
      scene.windows.clear();
    }
  });
}

// A viewport of 1001 pixels over 3 fitted columns: the remainders spread,
// 333, 334, 334; the window scrolled back to its first column.
TEST_F(ControlListTest, FittedColumnsShareTheWidth) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.count2[1] = 3;
    TestListView& list = scene.List(1, 600, 200);
    const int frame = list.width() - list.viewport()->width();
    list.setFixedWidth(1001 + frame);
    QCoreApplication::processEvents();
    ASSERT_EQ(list.viewport()->width(), 1001);
    scene.yminsize[1] = 3;
    ListFix_Reread(list);
    EXPECT_EQ(SectionSizes(*list.header()), std::vector<int>({333, 334, 334}));
    EXPECT_EQ(list.horizontalScrollBar()->value(), 0);
    // The program's own widths again once the fitted count is 0.
    scene.sizehints = {{{1, 1}, 50}, {{1, 2}, 60}, {{1, 3}, 70}};
    scene.yminsize[1] = 0;
    ListFix_Reread(list);
    EXPECT_EQ(SectionSizes(*list.header()), std::vector<int>({50, 60, 70}));
  });
}

// Positions the program claims: the first claim of a position wins, a
// second claim and a position past the columns are warned about and keep
// their column where it was; fixed widths with "Control_IsDefault".
TEST_F(ControlListTest, ColumnPositionsAndModes) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.count2[1] = 5;
    scene.positions = {{{1, 1}, 2}, {{1, 2}, 2}, {{1, 3}, 1}, {{1, 5}, 9}};
    scene.isdefault.insert(1);
    TestListView& list = scene.List(1);
    const QHeaderView& header = *list.header();
    std::vector<int> order;
    for (int v = 0; v < header.count(); v++) order.push_back(header.logicalIndex(v));
    EXPECT_EQ(order, std::vector<int>({2, 0, 1, 3, 4}));
    const std::vector<std::string> warnings = LoggedWarnings();
    EXPECT_THAT(warnings, testing::Contains("Strange position of column 2 - 1"));
    EXPECT_THAT(warnings, testing::Contains("Strange position of column 5 - 8"));
    for (int c = 0; c < header.count(); c++) EXPECT_EQ(header.sectionResizeMode(c), QHeaderView::Fixed) << c;
    EXPECT_FALSE(header.sectionsMovable());
  });
}

// The program's horizontal offset: pixels, or with fitted columns a
// column scrolled to its start. A finished column resize refits the
// fitted columns once the program has it.
TEST_F(ControlListTest, HorizontalOffsetAndRefit) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.rows[1] = {11};
    scene.count2[1] = 10;
    for (Natural c = 1; c <= 10; c++) scene.sizehints[{1, c}] = 100;
    scene.xoffset[1] = 30;
    TestListView& list = scene.List(1, 300, 200);
    EXPECT_EQ(list.horizontalScrollBar()->value(), 30);
    scene.yminsize[1] = 2;
    scene.xoffset[1] = 5;
    ListFix_Reread(list);
    const int width = list.viewport()->width();
    EXPECT_EQ(list.header()->sectionSize(0), width / 2);
    EXPECT_EQ(list.horizontalScrollBar()->value(), list.header()->sectionPosition(5));
    list.header()->resizeSection(3, 40);
    scene.calls.clear();
    EXPECT_TRUE(list.Consume(Key(Key::MOUSEMOVE, 3, 40, false, false, false, 1), false));
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_SplitterMoved ((1,4),40)"));
    EXPECT_EQ(list.header()->sectionSize(3), width - width / 2);
  });
}

// The program's vertical offset is applied at the first visible update
// only; a slave never applies it.
TEST_F(ControlListTest, TheVerticalOffsetOnce) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    const std::vector<Natural> rows = ListFix_Rows(100);
    scene.rows[1] = rows;
    scene.rows[2] = rows;
    scene.count2 = {{1, 2}, {2, 2}};
    scene.yoffset = {{1, 50}, {2, 50}};
    TestListView& list = scene.List(1);
    EXPECT_EQ(list.verticalScrollBar()->value(), 50);
    EXPECT_TRUE(list.yoffsetupdated);
    scene.yoffset[1] = 80;
    ListFix_Reread(list);
    EXPECT_EQ(list.verticalScrollBar()->value(), 50);
    // The program's offset is no report of the user's.
    EXPECT_THAT(scene.Calls(), testing::Not(testing::Contains(HasSubstr("Control_YOffsetChanged"))));
    scene.master[2] = 1;
    TestListView& slave = scene.List(2);
    EXPECT_TRUE(slave.isslave);
    EXPECT_EQ(slave.verticalScrollBar()->value(), 0);
  });
}

// The header shows by the window and the flags: 0x20 hides it, so does a
// window of fewer than 2 columns and compact paint, and 0x200000 wins;
// wrapped labels by flag.
// Selection: none without "Control_Selectable", single, or extended with
// 0x100.
TEST_F(ControlListTest, HeaderAndSelectionMode) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    struct Case {
      Natural flags, count;
      bool selectable;
      bool hidden;
      QAbstractItemView::SelectionMode mode;
    };
    const Case cases[] = {
        {0, 3, false, false, QAbstractItemView::NoSelection},
        {0x10, 3, false, false, QAbstractItemView::NoSelection},
        {0x20, 3, true, true, QAbstractItemView::SingleSelection},
        {0x20 | 0x200000, 3, true, false, QAbstractItemView::SingleSelection},
        {0x100, 1, true, true, QAbstractItemView::ExtendedSelection},
        {0x20000, 3, false, true, QAbstractItemView::NoSelection},
        {0x20000 | 0x200000 | 0x100, 1, false, false, QAbstractItemView::NoSelection},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.flags);
      scene.flags[1] = c.flags;
      scene.count2[1] = c.count;
      if (c.selectable)
        scene.selectable.insert(1);
      else
        scene.selectable.erase(1);
      TestListView& list = scene.List(1);
      EXPECT_EQ(list.header()->isHidden(), c.hidden);
      EXPECT_EQ(list.selectionMode(), c.mode);
      EXPECT_EQ(list.compactpaint, (c.flags & 0x20000) != 0);
      EXPECT_EQ(int(list.header()->defaultAlignment()), (c.flags & 0x10) ? 0x1081 : 0x81);
      scene.windows.clear();
    }
    // Holiday columns by window column; scroll-bar bits.
    scene.flags[1] = 0;
    scene.count2[1] = 3;
    scene.holidays = {{1, 2}};
    struct Bars {
      Natural bits;
      Qt::ScrollBarPolicy vertical, horizontal;
    };
    const Bars bars[] = {
        {0, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded},
        {1 | 4, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOn},
        {2 | 1 | 8 | 4, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff},
    };
    for (const Bars& b : bars) {
      scene.scrollbar[1] = b.bits;
      TestListView& list = scene.List(1);
      EXPECT_EQ(list.holidaycolumns, QSet<int>({1}));
      EXPECT_EQ(list.verticalScrollBarPolicy(), b.vertical) << b.bits;
      EXPECT_EQ(list.horizontalScrollBarPolicy(), b.horizontal) << b.bits;
      scene.windows.clear();
    }
    // A list of at most 5 rows without the focus leaves the wheel to its
    // parent: no vertical scroll bar, focus by click and tab only.
    scene.scrollbar[1] = 1;
    scene.maxrows[1] = 5;
    TestListView& limited = scene.List(1);
    EXPECT_EQ(limited.maxrows, 5u);
    EXPECT_FALSE(limited.verticalScrollBar()->isEnabled());
    EXPECT_EQ(limited.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(limited.focusPolicy(), Qt::StrongFocus);
    limited.UpdateWheelPolicy(5, true);
    EXPECT_TRUE(limited.verticalScrollBar()->isEnabled());
    EXPECT_EQ(limited.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(limited.focusPolicy(), Qt::WheelFocus);
  });
}

// Masters: a slave of a list is attached both ways; a second slave of the
// same master cannot attach, a master that is no list or has no instance
// is warned about, and a slave that cannot detach says so.
TEST_F(ControlListTest, MasterListsAttachAndDetach) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.count2 = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}};
    scene.types[6] = 8;
    scene.master = {{2, 1}, {3, 1}, {4, 6}, {5, 7}};
    TestListView& master = scene.List(1);
    TestListView& slave = scene.List(2);
    EXPECT_EQ(master.sibling, &slave);
    EXPECT_EQ(slave.sibling, &master);
    EXPECT_FALSE(master.isslave);
    TestListView& second = scene.List(3);
    EXPECT_TRUE(second.isslave);
    EXPECT_EQ(master.sibling, &slave);
    scene.Create(6);
    TestListView& nolist = scene.List(4);
    EXPECT_EQ(nolist.sibling, nullptr);
    TestListView& missing = scene.List(5);
    EXPECT_TRUE(missing.isslave);
    EXPECT_THAT(ListWarnings(),
                ElementsAre("Cannot attach sibling", "Master not a list", "Master 7 not found"));
    // The second slave points at a master that does not point back.
    Control_Delete(&second);
    EXPECT_EQ(ListWarnings().back(), "Cannot detach sibling");
    Control_Delete(&slave);
    EXPECT_EQ(master.sibling, nullptr);
  });
}

// Permission columns are read only while their check flag is raised; the
// direct read of the editor's keyboard cursor needs none.
TEST_F(ControlListTest, PermissionsOnlyWhileAsked) {
  ModelProgram_Run([](ModelProgram& p) {
    ListScene scene(p);
    p.Start();
    scene.count2[1] = 500;
    scene.yminsize[1] = 100;
    scene.xoffset[1] = 300;
    scene.editable = {{1, 203}};
    TestListView& list = scene.List(1);
    ASSERT_EQ(list.Offset(), 200u);
    scene.caneditcolumn->reads.clear();
    EXPECT_FALSE(list.CanEditColumn(2));
    EXPECT_TRUE(scene.caneditcolumn->reads.empty());
    list.checkeditableflag++;
    EXPECT_TRUE(list.CanEditColumn(2));
    EXPECT_FALSE(list.CanEditColumn(-1));
    list.checkeditableflag--;
    EXPECT_THAT(scene.caneditcolumn->reads, ElementsAre("(1,203)"));
    EXPECT_TRUE(list.CanEditColumn0(2));
    EXPECT_FALSE(list.CanEditColumn0(3));
    EXPECT_FALSE(list.CanToggleColumn(2));
  });
}

// The order of sort values by the left value's type; an empty value
// before any other on either side.
TEST(ControlListSort, ValuesCompareByType) {
  const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0));
  struct Case {
    QVariant left, right;
    int order;
  };
  const Case cases[] = {
      {QVariant(), QVariant(), 0},
      {QVariant(), QVariant(-5), -1},
      {QVariant(-5), QVariant(), 1},
      {QVariant(QString()), QVariant(), 1},
      {QVariant(-2), QVariant(10), -1},
      {QVariant(7u), QVariant(7u), 0},
      {QVariant(qlonglong(1) << 40), QVariant(qlonglong(3)), 1},
      {QVariant(qulonglong(1) << 63), QVariant(qulonglong(1)), 1},
      {QVariant(QChar('a')), QVariant(QChar('b')), -1},
      {QVariant(QDate(2024, 1, 2)), QVariant(QDate(2023, 12, 31)), 1},
      {QVariant(QTime(8, 0)), QVariant(QTime(9, 0)), -1},
      {QVariant(1.5), QVariant(1.25), 1},
      {QVariant(std::nan("")), QVariant(1.0), 0},
      {QVariant(2.5f), QVariant(3.5f), -1},
      {QVariant(QByteArray("ab\xff")), QVariant(QByteArray("abc")), 1},
      {QVariant(noon), QVariant(noon.addSecs(1)), -1},
      {QVariant(noon), QVariant(noon), 0},
      {QVariant(QString("B")), QVariant(QString("a")), -1},
      {QVariant(QString("a")), QVariant(QString("a")), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Control_CompareSortValues(c.left, c.right), c.order)
        << c.left.toString().toStdString() << " " << c.right.toString().toStdString();
}

// Through the proxy: empty values first, equal keys in the source order.
TEST(ControlListSort, TheProxyKeepsTiesInOrder) {
  QStandardItemModel source;
  const std::vector<QVariant> keys = {QVariant(3), QVariant(1), QVariant(),
                                      QVariant(3), QVariant(1), QVariant()};
  for (size_t i = 0; i < keys.size(); i++) {
    auto* item = new QStandardItem(QString::number(i));
    item->setData(keys[i], Qt::UserRole);
    source.appendRow(item);
  }
  Control_ProxyModel proxy;
  proxy.setSourceModel(&source);
  proxy.setSortRole(Qt::UserRole);
  proxy.sort(0, Qt::AscendingOrder);
  std::vector<std::string> order;
  for (int r = 0; r < proxy.rowCount(); r++)
    order.push_back(proxy.index(r, 0).data().toString().toStdString());
  EXPECT_THAT(order, ElementsAre("2", "5", "1", "4", "0", "3"));
}

}  // namespace
