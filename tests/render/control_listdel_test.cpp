// The list delegate's shorter display forms of a text that does not fit, the
// minimum line heights computed once a run, and the row-height cache on a
// tree of 10,000 rows of different heights scrolled to its end.
#include "render/control_listdel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <map>
#include <set>

#include "render/control_q.h"
#include "render/model.h"
#include "support/guiapp.h"

namespace {

// One cell whose display value depends on the display type in force, as the
// item model's does; a type the map lacks has no value.
class FormsModel : public QStandardItemModel {
 public:
  explicit FormsModel(std::map<unsigned, QVariant> forms) : QStandardItemModel(1, 1), forms(std::move(forms)) {}
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return QStandardItemModel::data(index, role);
    const auto found = forms.find(Model_usedisplaytype);
    return found == forms.end() ? QVariant() : found->second;
  }
  std::map<unsigned, QVariant> forms;
};

TEST(ControlListDelTest, ShorterDisplayForms) {
  GuiApp_Start();
  QStyledItemDelegate delegate;
  QStyleOptionViewItem o;
  o.fontMetrics = QFontMetrics(QApplication::font());
  o.locale = QLocale(QLocale::German, QLocale::Germany);
  const auto width = [&](const QString& text) { return Control_StringWidth(o.fontMetrics, text); };
  const QString full = "Wednesday, 16 December";
  const QVariant shortform("Wed 16.12."), shortest("16.");
  struct Case {
    const char* what;
    std::map<unsigned, QVariant> forms;
    int available;
    QString shown;
    unsigned typeafter;
  };
  const Case cases[] = {
      {"fits: nothing else asked", {{1, full}}, width(full) + 1, full, 1},
      // A text exactly as wide as the room counts as not fitting.
      {"short form fits", {{1, full}, {2, shortform}, {3, shortest}}, width(full), "Wed 16.12.", 2},
      {"shortest form", {{1, full}, {2, shortform}, {3, shortest}}, width("Wed 16.12."), "16.", 3},
      {"no short form: normal type back", {{1, full}}, 10, full, 1},
      {"null short form counts as none", {{1, full}, {2, QVariant(QMetaType::fromType<QString>())}}, 10, full, 1},
      {"no shortest form: short one stays", {{1, full}, {2, shortform}}, 10, "Wed 16.12.", 2},
      // The short form goes through the delegate's display text in the
      // cell's locale.
      {"a number in the cell's locale", {{1, full}, {2, 1234.5}}, 10, "1.234,5", 2},
  };
  for (const Case& c : cases) {
    FormsModel model(c.forms);
    Model::UseDisplayType(1);
    EXPECT_EQ(Control_FitDisplayText(delegate, o, model.index(0, 0), full, c.available), c.shown) << c.what;
    EXPECT_EQ(Model_usedisplaytype, c.typeafter) << c.what;
  }
  Model::UseDisplayType(1);
}

// The first cell that needs a minimum height computes it from a line with a
// check box and an icon; later lists, whatever their font, share it.
TEST(ControlListDelTest, MinimumHeightsOncePerRun) {
  GuiApp_Start();
  QTreeView view;
  QStyleOptionViewItem o;
  o.initFrom(&view);
  QStyleOptionViewItem plain(o);
  plain.features |= QStyleOptionViewItem::HasDisplay;
  plain.text = "x";
  const int plainheight = view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &plain, QSize(), &view).height();

  Control_fixheight = Control_smallerfixheight = -1;  // a fresh run
  const int normal = Control_FixHeight(o, &view, false);
  EXPECT_GE(normal, 16);
  EXPECT_GE(normal, plainheight);
  EXPECT_EQ(Control_fixheight, normal);
  const int smaller = Control_FixHeight(o, &view, true);
  EXPECT_EQ(Control_smallerfixheight, smaller);
  EXPECT_LE(smaller, normal);

  QStyleOptionViewItem large(o);
  large.font.setPointSize(40);
  large.fontMetrics = QFontMetrics(large.font);
  large.decorationSize = QSize(64, 64);
  EXPECT_EQ(Control_FixHeight(large, &view, false), normal);
  EXPECT_EQ(Control_FixHeight(large, &view, true), smaller);
}

// ------------------------------------------------ the row-height cache

// A tree whose rows differ in height and whose delegate sizes rows through
// the cache. After each paint it walks the rows shown, enters them as
// painted and has those with an estimated height asked again, as the tree
// control does; it records the rows measured.
class CachedTree : public QTreeView {
 public:
  CachedTree() {
    setUniformRowHeights(false);
    setVerticalScrollMode(ScrollPerPixel);
    setHeaderHidden(true);
  }
  int RowSizeHint(const QModelIndex& index) const { return indexRowSizeHint(index); }
  // Paints until no row shown has an estimated height (at most 10 times).
  void Paint() {
    for (int i = 0; i < 10; ++i) {
      asked = 0;
      grab();
      if (asked == 0) return;
    }
    ADD_FAILURE() << "rows shown keep estimated heights";
  }

  QHash<QPersistentModelIndex, int> cache;
  QHash<QPersistentModelIndex, bool> painted;
  int defaultrowheight = -1;
  bool bypass = false;
  std::set<int> measured, paintedrows;
  int asked = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QTreeView::paintEvent(event);
    for (QModelIndex row = indexAt(QPoint(0, 0)); row.isValid() && visualRect(row).top() < viewport()->height();
         row = indexBelow(row)) {
      const QPersistentModelIndex key(row);
      if (!painted.contains(key)) {
        painted.insert(key, true);
        paintedrows.insert(row.row());
      }
      if (cache.value(key) < 0) {
        ++asked;
        dataChanged(row, row);
      }
    }
  }
};

class CachedDelegate : public QStyledItemDelegate {
 public:
  explicit CachedDelegate(CachedTree& tree) : QStyledItemDelegate(&tree), tree(tree) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (tree.bypass) return QStyledItemDelegate::sizeHint(option, index);
    const QModelIndex row0 = index.siblingAtColumn(0);
    const int height =
        Control_CachedRowHeight({tree.cache, tree.painted, tree.defaultrowheight, tree.bypass}, row0, [&] {
          tree.measured.insert(row0.row());
          return tree.RowSizeHint(row0);
        });
    return QSize(1, height);
  }
  CachedTree& tree;
};

// Row i holds 1 + i % 4 lines of text.
QString Lines(int i) {
  QString text = QString::number(i);
  for (int line = 0; line < i % 4; ++line) text += "\nline";
  return text;
}

// Rows never shown take the last measured height; a row shown is measured
// and gets its own; scrolled page by page to the end, no row is measured
// that was not painted (but the first, measured before anything was).
TEST(ControlListDelTest, TenThousandRowsMeasureOnlyThosePainted) {
  GuiApp_Start();
  constexpr int ROWS = 10000;
  QStandardItemModel model(ROWS, 1);
  for (int i = 0; i < ROWS; ++i) model.setItem(i, 0, new QStandardItem(Lines(i)));
  CachedTree tree;
  tree.setItemDelegate(new CachedDelegate(tree));
  tree.setModel(&model);
  tree.resize(300, 600);
  tree.show();
  tree.Paint();
  ASSERT_FALSE(tree.measured.empty());
  const int first = *tree.measured.begin();
  std::map<int, int> own;
  tree.bypass = true;
  for (int i = 0; i < 4; ++i) own[i] = tree.RowSizeHint(model.index(i, 0));
  tree.bypass = false;
  ASSERT_LT(own[0], own[3]);
  const auto height = [&](int row) { return tree.visualRect(model.index(row, 0)).height(); };

  // Rows far down: a measured height of another row, kept as an estimate;
  // one of them whose own height differs.
  int far = -1;
  for (int row = 5000; row < 5004; ++row) {
    const int entry = tree.cache.value(QPersistentModelIndex(model.index(row, 0)));
    EXPECT_LT(entry, 0) << row;
    EXPECT_EQ(height(row), -entry) << row;
    if (height(row) != own[row % 4]) far = row;
  }
  ASSERT_NE(far, -1);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(height(row), own[row]) << row;

  QScrollBar* bar = tree.verticalScrollBar();
  int pages = 0;
  size_t mostperpage = 0;
  while (bar->value() < bar->maximum()) {
    const size_t before = tree.measured.size();
    bar->setValue(bar->value() + bar->pageStep());
    tree.Paint();
    mostperpage = std::max(mostperpage, tree.measured.size() - before);
    ++pages;
    ASSERT_LT(pages, ROWS);
  }
  EXPECT_GT(pages, 100);
  EXPECT_LE(mostperpage, size_t(600 / own[0] + 2));
  for (int row : tree.measured)
    if (row != first) EXPECT_TRUE(tree.paintedrows.count(row)) << "row " << row << " measured, never painted";
  for (int row = ROWS - 8; row < ROWS; ++row) {
    ASSERT_TRUE(tree.paintedrows.count(row));
    EXPECT_EQ(height(row), own[row % 4]) << row;
  }
  EXPECT_EQ(height(far), own[far % 4]);
}

}  // namespace
