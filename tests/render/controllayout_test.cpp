// The box control's layouts on items of chosen sizes: the column's height
// for a width against a plain QBoxLayout, the equal-width cells, and the
// flow's lines, bands and shares.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QLineEdit>
#include <QSpacerItem>
#include <QWidget>
#include <functional>
#include <memory>

#include "render/control_layout.h"
#include "support/guiapp.h"

namespace {

// An item of a given hint and minimum; with a height for width when hfw is
// set; expanding as told.
class Item : public QLayoutItem {
 public:
  Item(QSize hint, QSize minimum, std::function<int(int)> hfw = nullptr, Qt::Orientations expands = {})
      : hint(hint), minimum(minimum), hfw(std::move(hfw)), expands(expands) {}
  QSize sizeHint() const override { return hint; }
  QSize minimumSize() const override { return minimum; }
  QSize maximumSize() const override { return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }
  Qt::Orientations expandingDirections() const override { return expands; }
  void setGeometry(const QRect& r) override { placed = r; }
  QRect geometry() const override { return placed; }
  bool isEmpty() const override { return false; }
  bool hasHeightForWidth() const override { return bool(hfw); }
  int heightForWidth(int w) const override { return hfw ? hfw(w) : -1; }

  QSize hint, minimum;
  std::function<int(int)> hfw;
  Qt::Orientations expands;
  QRect placed;
};

int Wrapping(int w) { return 4000 / std::max(w, 1); }

// A column answers the plain layout's height less what its rigid items
// give up down to their minimum; a row and a layout without height for
// width answer as the plain one.
TEST(ControlLayoutTest, BoxHeightForWidthAgainstQBoxLayout) {
  struct Case {
    QBoxLayout::Direction direction;
    QSize minimum;  // of the rigid item, hint 100 x 20
    bool hfw;       // a second item with height for width
    int less;       // the plain layout's answer less this; -1: answer -1
  };
  const Case cases[] = {
      {QBoxLayout::TopToBottom, {10, 16}, true, 4},   {QBoxLayout::TopToBottom, {10, 20}, true, 0},
      {QBoxLayout::TopToBottom, {10, 12}, true, 8},   {QBoxLayout::LeftToRight, {10, 16}, true, 0},
      {QBoxLayout::TopToBottom, {10, 16}, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.minimum.height()));
    Control_BoxLayout ours(c.direction, nullptr);
    QBoxLayout plain(c.direction);
    for (QBoxLayout* layout : {static_cast<QBoxLayout*>(&ours), &plain}) {
      layout->setSpacing(6);
      layout->addItem(new Item(QSize(100, 20), c.minimum));
      if (c.hfw) layout->addItem(new Item(QSize(100, 40), QSize(10, 10), Wrapping));
    }
    for (int width : {50, 100, 400}) {
      if (c.less < 0)
        EXPECT_EQ(ours.heightForWidth(width), -1);
      else
        EXPECT_EQ(ours.heightForWidth(width), plain.heightForWidth(width) - c.less) << width;
    }
  }
}

// Three cells in 100 pixels with spacing 6: 29 each, the last column empty.
TEST(ControlLayoutTest, EqualCells) {
  GuiApp_Start();
  QWidget parent;
  auto* layout = new Control_HlEqLayout(&parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* wide = new Item(QSize(200, 10), QSize(30, 8), nullptr, Qt::Horizontal);
  auto* narrow = new Item(QSize(10, 30), QSize(5, 5));
  auto* tall = new Item(QSize(20, 10), QSize(12, 14), [](int w) { return 300 / w; });
  layout->addItem(wide);
  layout->addItem(narrow);
  layout->addItem(tall);
  layout->setGeometry(QRect(0, 0, 100, 40));
  // An expanding item fills its cell's width; the others keep their hint,
  // at the top left of the cell, down to their height (for the width).
  EXPECT_EQ(wide->placed, QRect(0, 0, 29, 10));
  EXPECT_EQ(narrow->placed, QRect(35, 0, 10, 30));
  EXPECT_EQ(tall->placed, QRect(70, 0, 20, 300 / 29));
  EXPECT_EQ(tall->placed.right() + 29 - 20, 98);
  // The largest minimum in every cell.
  EXPECT_EQ(layout->minimumSize(), QSize(3 * 30 + 2 * 6, 14));
  EXPECT_EQ(layout->sizeHint(), layout->minimumSize());
  EXPECT_TRUE(layout->hasHeightForWidth());
  // (100 - 12) / 3 = 29: the tallest of 10, 30 and 300 / 29.
  EXPECT_EQ(layout->heightForWidth(100), 30);
  EXPECT_EQ(layout->heightForWidth(30), 300 / 6);
  // Items are taken and given out by index, null outside.
  EXPECT_EQ(layout->itemAt(3), nullptr);
  EXPECT_EQ(layout->takeAt(-1), nullptr);
  std::unique_ptr<QLayoutItem> taken(layout->takeAt(0));
  EXPECT_EQ(taken.get(), wide);
  EXPECT_EQ(layout->count(), 2);

  Control_HlEqLayout empty(nullptr);
  empty.setContentsMargins(3, 4, 5, 6);
  EXPECT_EQ(empty.minimumSize(), QSize(8, 10));
}

// The flow's edge cases: the empty layout, an item wider than the area,
// wrapping, the band of small baseline items, and the shares of free space.
TEST(ControlLayoutTest, FlowLines) {
  GuiApp_Start();
  {
    Control_FlowLayout empty(nullptr, false, false);
    empty.setContentsMargins(3, 4, 5, 6);
    EXPECT_EQ(empty.minimumSize(), QSize(3 + 5 - 1, 4 + 6 - 1));
    EXPECT_EQ(empty.sizeHint(), QSize(8, 10));
    EXPECT_EQ(empty.expandingDirections(), Qt::Vertical);
  }
  QWidget parent;
  auto* flow = new Control_FlowLayout(&parent, false, false);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(5);
  // Wider than the area and first of its line: the full width, no wrap.
  auto* huge = new Item(QSize(500, 10), QSize(1, 1));
  flow->addItem(huge);
  auto* a = new Item(QSize(40, 20), QSize(1, 1));
  auto* b = new Item(QSize(40, 20), QSize(1, 1));
  auto* c = new Item(QSize(40, 20), QSize(1, 1));
  for (Item* item : {a, b, c}) flow->addItem(item);
  flow->setGeometry(QRect(0, 0, 100, 200));
  EXPECT_EQ(huge->placed, QRect(0, 0, 100, 10));
  EXPECT_EQ(a->placed, QRect(0, 15, 40, 20));
  EXPECT_EQ(b->placed, QRect(45, 15, 40, 20));
  EXPECT_EQ(c->placed, QRect(0, 40, 40, 20));
  EXPECT_EQ(flow->heightForWidth(100), 60);
  EXPECT_EQ(flow->heightForWidth(1000), 20);
  // One line for any realistic content.
  EXPECT_EQ(flow->sizeHint(), QSize(500 + 3 * 45, 20));
  EXPECT_EQ(flow->minimumSize(), QSize(1, 1));
}

TEST(ControlLayoutTest, FlowBandsOfSmallBaselineItems) {
  GuiApp_Start();
  QWidget parent;
  auto* flow = new Control_FlowLayout(&parent, false, false);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(0);
  Item* items[] = {new Item(QSize(10, 20), QSize(1, 1)), new Item(QSize(10, 30), QSize(1, 1)),
                   new Item(QSize(10, 60), QSize(1, 1))};
  items[1]->setAlignment(Qt::AlignBaseline);
  for (Item* item : items) flow->addItem(item);
  flow->setGeometry(QRect(0, 0, 100, 100));
  // The line is 60 high, the band 30: the small items sit in the bottom
  // 30 pixels (the baseline item centred in it), the tall one takes 60.
  EXPECT_EQ(items[0]->placed, QRect(0, 30, 10, 20));
  EXPECT_EQ(items[1]->placed, QRect(10, 30, 10, 30));
  EXPECT_EQ(items[2]->placed, QRect(20, 0, 10, 60));
}

TEST(ControlLayoutTest, AdjustingALine) {
  struct Case {
    QList<QRect> before;
    int k;
    bool proportional;
    QList<QRect> after;
  };
  // A line at y 0, 20 high, no band, ending at R = 40 (11 pixels free).
  const QRect one(0, 0, 10, 20), two(15, 0, 15, 20);
  const Case cases[] = {
      {{one, two}, -1, false, {one, two}},
      // Shares: the first 5 more, the second moved by 5 and 6 more.
      {{one, two}, -1, true, {QRect(0, 0, 15, 20), QRect(20, 0, 21, 20)}},
      // A spacer (first) takes it all; the item after it moves.
      {{one, two}, 0, true, {QRect(0, 0, 21, 20), QRect(26, 0, 15, 20)}},
      // A rectangle of an earlier line stays.
      {{QRect(0, -30, 5, 20), two}, -1, true, {QRect(0, -30, 5, 20), QRect(15, 0, 26, 20)}},
  };
  for (const Case& c : cases) {
    QList<QRect> rects = c.before;
    Control_FlowLayout::AdjustLineRects(rects, 0, 20, 0, c.k, 40, c.proportional);
    EXPECT_EQ(rects, c.after) << c.k << " " << c.proportional;
  }
}

// The spacer item's place becomes the typing area of a parent line edit.
TEST(ControlLayoutTest, FlowSpacerSetsTheLineEditsTextMargins) {
  GuiApp_Start();
  QLineEdit edit;
  auto* flow = new Control_FlowLayout(&edit, false, true);
  flow->setContentsMargins(1, 1, 1, 1);
  flow->setSpacing(1);
  auto* side = new Item(QSize(16, 16), QSize(16, 16));
  flow->addItem(side);
  flow->addItem(new QSpacerItem(10, 16, QSizePolicy::Expanding));
  auto* right = new Item(QSize(20, 16), QSize(20, 16));
  flow->addItem(right);
  flow->setGeometry(QRect(0, 0, 200, 18));
  // The spacer widened to everything the side items leave.
  EXPECT_EQ(side->placed, QRect(1, 1, 16, 16));
  EXPECT_EQ(right->placed, QRect(199 - 20 + 1 - 1, 1, 20, 16));
  const QMargins margins = edit.textMargins();
  EXPECT_EQ(margins.left(), 17);
  EXPECT_EQ(margins.right(), 21);
}

}  // namespace
