// The list base over a whole program, on Qt's offscreen platform: the tests'
// list view over 10,000 rows of one to four lines, its row heights from the
// list's row-height cache, opened and scrolled page by page to the end (each
// page painted until no row shown has an estimated height); against a plain
// QTreeView (rows not uniform, per-pixel scrolling) with a
// QStyledItemDelegate over a QStandardItemModel of the same texts. Both count
// the rows they measure; a fresh view every iteration, deleted outside the
// measured time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "controlworld.h"
#include "render/control.h"
#include "render/control_common.h"
#include "render/control_listdel.h"
#include "render/model.h"
#include "support/commandline.h"
#include "support/listfix.h"
#include "support/pools.h"
#include "support/program.h"
#include "support/windowfix.h"

namespace {

// The rows of a list (1,000 in smoke mode).
const int ROWS = BenchSize(10000, 1000);
constexpr int COLUMNS = 3;
constexpr int WIDTH = 500;
constexpr int HEIGHT = 600;

// Row record r shows 1 + r % 4 lines in its first column.
std::string Lines(Natural r) {
  std::string text = "Row " + std::to_string(r);
  for (Natural line = 0; line < r % 4; ++line) text += "\nline " + std::to_string(line + 2);
  return text;
}

// The list's view with what a view of rows of their own heights adds: the
// row-height cache on, a row measured by the tree's own row size, the rows
// painted noted, rows shown with an estimated height laid out again, row
// paints marked.
class BenchListView : public TestListView {
 public:
  BenchListView(const Recno_Ref& record, QWidget* parent) : TestListView(record, parent) {
    uniformrowheight = false;
    bypassheightcache = false;
    setUniformRowHeights(false);
  }
  int IndexRowSizeHint(const QModelIndex& index) override {
    ++measured;
    return indexRowSizeHint(index);
  }
  int measured = 0, estimated = 0, paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    TestListView::paintEvent(event);
    // The rows shown with an estimated height are laid out again at once.
    QModelIndex first, last;
    for (QModelIndex row = indexAt(QPoint(0, 0));
         row.isValid() && visualRect(row).top() < viewport()->height(); row = indexBelow(row)) {
      const QPersistentModelIndex key(row);
      paintedrows.insert(key, true);
      if (rowheightcache.value(key) < 0) {
        ++estimated;
        if (!first.isValid()) first = row;
        last = row;
      }
    }
    if (first.isValid()) dataChanged(first, last);
  }
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
    Control_indrawrow = true;
    TestListView::drawRow(painter, option, index);
    Control_indrawrow = false;
  }
};

// The plain tree's delegate, counting the rows it sizes (column 0's).
class CountingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() == 0) ++measured;
    return QStyledItemDelegate::sizeHint(option, index);
  }
  mutable int measured = 0;
};

// The tests' model program with the list's scene, loaded and started once
// per process in the process's own folder.
struct World {
  std::unique_ptr<ModelProgram> program;
  std::unique_ptr<ListScene> scene;
  ReservedColumn* text = nullptr;
  Natural next = 0;

  World() {
    BenchDirectory();
    StartPools();
    EnsureCoreApplication();
    if (!WriteProgram("DEFAULT.tier", WindowProgram())) abort();
    if (!ParseCommandLine({"vyl", "-current", "0"})) abort();
    program = std::make_unique<ModelProgram>();
    scene = std::make_unique<ListScene>(*program);
    Control_SetKind(9, Control_MakeKind<BenchListView>);
    scene->cells->typeof_ = [](Natural, Natural column, Natural code) -> Natural {
      return column == 1 && code == 1 ? 1 : 0;  // a text in the first column
    };
    text = &program->Fake(Model_stringcolumn);
    text->value = [this](const Recno_Ref& r) {
      const Natural row = scene->cells->natural->value(r)->GetNatural() / 10000;
      const std::string lines = Lines(row);
      return text->values->CreateString(String(lines.data(), uint32_t(lines.size())));
    };
    program->Start();
  }

  // A new list record of ROWS rows, shown and settled.
  BenchListView& Open() {
    ++next;
    scene->rows[next] = ListFix_Rows(ROWS);
    scene->count2[next] = COLUMNS;
    scene->flags[next] = 0x2000;  // no alternating rows
    for (Natural c = 1; c <= COLUMNS; ++c) scene->sizehints[{next, c}] = c == 1 ? 200 : 120;
    auto& view = static_cast<BenchListView&>(scene->List(next, WIDTH, HEIGHT));
    view.setFixedSize(WIDTH, HEIGHT);
    QApplication::processEvents();
    return view;
  }
  void Close() {
    scene->windows.clear();
    scene->Settle();
  }
};

World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

// Paints until no row shown has an estimated height (at most 10 times).
void Paint(BenchListView& view) {
  for (int i = 0; i < 10; ++i) {
    view.estimated = 0;
    view.grab();
    ++view.paints;
    if (view.estimated == 0) return;
  }
}

// The plain tree's model: the texts the list's item model shows.
QStandardItemModel& PlainModel(QAbstractItemModel& shown) {
  static QStandardItemModel* model = nullptr;
  if (model) return *model;
  model = new QStandardItemModel(ROWS, COLUMNS);
  for (int i = 0; i < ROWS; ++i) {
    const Natural r = Natural(i + 1);
    model->setItem(i, 0, new QStandardItem(QString::fromStdString(Lines(r))));
    for (int c = 1; c < COLUMNS; ++c) {
      auto* item = new QStandardItem();
      item->setData(QVariant::fromValue(unsigned(r * 10000 + Natural(c + 1) * 100 + 1)), Qt::DisplayRole);
      model->setItem(i, c, item);
    }
  }
  // The same texts as the list's first rows.
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < COLUMNS; ++c)
      if (shown.index(i, c).data() != model->index(i, c).data()) {
        fprintf(stderr, "cell (%d, %d) differs: %s / %s\n", i, c,
                qPrintable(shown.index(i, c).data().toString()),
                qPrintable(model->index(i, c).data().toString()));
        abort();
      }
  return *model;
}

// Scrolls page by page to the end: the pages, the rows measured on the
// most measured page and in all.
template <class View, class Count>
void ScrollToEnd(View& view, Count measured, int& pages, int& most, int& paints) {
  QScrollBar* bar = view.verticalScrollBar();
  while (bar->value() < bar->maximum() && pages < ROWS) {
    const int before = measured();
    bar->setValue(bar->value() + bar->pageStep());
    if constexpr (std::is_same_v<View, BenchListView>) {
      Paint(view);
    } else {
      view.grab();
      ++paints;
    }
    most = std::max(most, measured() - before);
    ++pages;
  }
}

void Report(benchmark::State& state, double open, double scroll, int pages, int most, int measured,
            int paints) {
  const double n = double(state.iterations());
  state.counters["open_ms"] = open / n / 1e6;
  state.counters["scroll_ms"] = scroll / n / 1e6;
  state.counters["pages"] = pages / n;
  state.counters["rows_measured"] = measured / n;
  state.counters["most_per_page"] = most;
  state.counters["mean_per_page"] = pages ? double(measured) / pages : 0;
  state.counters["paints_per_page"] = pages ? double(paints) / pages : 0;
}

void BM_ListView(benchmark::State& state) {
  World& w = TheWorld();
  double open = 0, scroll = 0;
  int pages = 0, most = 0, measured = 0, paints = 0, lastrow = -1;
  QElapsedTimer clock;
  for (auto _ : state) {
    clock.start();
    BenchListView& view = w.Open();
    Paint(view);
    open += double(clock.nsecsElapsed());
    clock.start();
    ScrollToEnd(
        view, [&] { return view.measured; }, pages, most, paints);
    scroll += double(clock.nsecsElapsed());
    measured += view.measured;
    paints += view.paints;
    state.PauseTiming();
    PlainModel(*view.model());
    const QModelIndex bottom = view.indexAt(QPoint(1, view.viewport()->height() - 2));
    lastrow = bottom.row();
    if (bottom.data().toString() != PlainModel(*view.model()).index(bottom.row(), 0).data().toString())
      state.SkipWithError("the last row shows another text");
    w.Close();
    state.ResumeTiming();
  }
  if (lastrow != ROWS - 1) state.SkipWithError("not scrolled to the last row");
  Report(state, open, scroll, pages, most, measured, paints);
}
BENCHMARK(BM_ListView)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);

void BM_PlainTreeView(benchmark::State& state) {
  World& w = TheWorld();
  // The list's texts, checked against a list once.
  BenchListView& shown = w.Open();
  QStandardItemModel& model = PlainModel(*shown.model());
  const QSize size = shown.size();
  w.Close();
  double open = 0, scroll = 0;
  int pages = 0, most = 0, measured = 0, paints = 0, lastrow = -1;
  QElapsedTimer clock;
  for (auto _ : state) {
    clock.start();
    auto* tree = new QTreeView();
    auto* delegate = new CountingDelegate(tree);
    tree->setItemDelegate(delegate);
    tree->setUniformRowHeights(false);
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setRootIsDecorated(false);
    tree->setModel(&model);
    for (int c = 0; c < COLUMNS; ++c) tree->header()->resizeSection(c, c == 0 ? 200 : 120);
    tree->resize(size);
    tree->show();
    QApplication::processEvents();
    tree->grab();
    open += double(clock.nsecsElapsed());
    clock.start();
    ScrollToEnd(
        *tree, [&] { return delegate->measured; }, pages, most, paints);
    scroll += double(clock.nsecsElapsed());
    measured += delegate->measured;
    paints += 1;
    state.PauseTiming();
    lastrow = tree->indexAt(QPoint(1, tree->viewport()->height() - 2)).row();
    delete tree;
    state.ResumeTiming();
  }
  if (lastrow != ROWS - 1) state.SkipWithError("not scrolled to the last row");
  Report(state, open, scroll, pages, most, measured, paints);
}
BENCHMARK(BM_PlainTreeView)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ControlWorld_Main(argc, argv, world); }
