// The item model over a whole program, on Qt's offscreen platform: what a
// table view costs it and the program's columns, against a plain
// QAbstractTableModel over the same strings.
// - A second paint of a 40 x 10 viewport reads no column.
// - A cached data() against a plain model's data() that returns a stored
//   QVariant.
// - 1,000,000 top-level rows ("Control_Rows" and an empty
//   "Control_ExpandedRows"), an 800 x 600 table scrolled page by page over
//   100 pages: "Row_ValueAtFor" and "Row_Selected" reads and row instances
//   per page against the cells and rows shown, and the time of a page.
// - One merge of that root after one insertion.
// - One changed value read by one shown cell: the engine's step, the cell
//   foundry's step, the announcement and the repaint of that cell, against
//   a reset of the plain model and a full repaint that reads every shown
//   cell again.
#include "render/model.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "benchdir.h"
#include "events/depend.h"
#include "main/run.h"
#include "render/model_state.h"
#include "support/commandline.h"
#include "support/fakelist.h"
#include "support/modelprog.h"
#include "support/pools.h"
#include "support/program.h"
#include "type/strings_.h"
#include "util/autounlo.h"

namespace {

constexpr Natural MILLION = 1000000;
constexpr int COLUMNS = 10;

// The text of cell (row, column): the same for both models.
QString Text(int row, int column) { return QString::number(row) + ':' + QString::number(column); }

// A plain table over the same strings.
class PlainTable : public QAbstractTableModel {
 public:
  explicit PlainTable(int rows) : rows(rows) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : rows;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : COLUMNS;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return QVariant();
    reads++;
    return Text(index.row() + 1, index.column() + 1);
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  int rows;
  mutable uint64_t reads = 0;
};

// A model that returns one stored value.
class StoredTable : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& = QModelIndex()) const override { return 1; }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }
  QVariant data(const QModelIndex&, int) const override { return value; }
  QVariant value = QString("1:1");
};

// The program, its stand-ins and the lists, made once.
struct World {
  std::unique_ptr<ModelProgram> program;
  ReservedColumn* valueatfor = nullptr;
  ReservedColumn* selected = nullptr;
  FakeList* million = nullptr;
  FakeList* small = nullptr;

  World() {
    BenchDirectory();
    StartPools();
    EnsureCoreApplication();
    if (!WriteProgram("DEFAULT.tier", ModelProgram_Source())) abort();
    if (!ParseCommandLine({"vyl", "-current", "0"})) abort();
    program = std::make_unique<ModelProgram>();
    ModelProgram& p = *program;
    // Cells: type 1 (text) with the payload "row:column"; the variant of a
    // cell is the natural row * 100 + column.
    valueatfor = &p.Fake(Model_valueatforcolumn);
    valueatfor->value = [&p](const Recno_Ref& r) {
      if (r->GetTail()->GetNatural() != 1) return Recno_Ref();
      Recno_Ref cell = r->GetHead();
      return p.Variant(cell->GetHead()->GetNatural() * 100 + cell->GetTail()->GetNatural());
    };
    ReservedColumn& type = p.Fake(Model_typecolumn);
    type.value = [&type](const Recno_Ref&) { return type.values->CreateNatural(1); };
    ReservedColumn& text = p.Fake(Model_stringcolumn);
    text.value = [&text](const Recno_Ref& r) {
      Natural n = r->GetNatural();
      std::string s = std::to_string(n / 100) + ":" + std::to_string(n % 100);
      return text.values->CreateString(String(s.c_str()));
    };
    selected = &p.Fake(Model_selectedcolumn);
    p.Start();

    p.lists.push_back(std::make_unique<FakeList>(false, 0, 0, false, 800, 600));
    million = p.lists.back().get();
    million->rows.resize(MILLION);
    for (Natural i = 0; i < MILLION; i++) million->rows[i] = i + 1;
    million->userows = true;
    million->expandedrows.emplace();
    million->M().UpdateContent(COLUMNS, 0, COLUMNS);
    million->View().show();

    p.lists.push_back(std::make_unique<FakeList>(false, 0, 0, false, 800, 600));
    small = p.lists.back().get();
    small->rows.resize(1000);
    for (Natural i = 0; i < 1000; i++) small->rows[i] = i + 1;
    small->expandedrows.emplace();
    small->M().UpdateContent(COLUMNS, 0, COLUMNS);
    FitRowsAndColumns(small->View(), 40);
    small->View().show();
    p.Settle();
  }

  // Sizes a view to show rows x COLUMNS cells exactly.
  static void FitRowsAndColumns(QAbstractItemView& view, int rows) {
    QTableView& table = static_cast<QTableView&>(view);
    table.horizontalHeader()->setDefaultSectionSize(60);
    table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int w = table.verticalHeader()->sizeHint().width() + COLUMNS * 60 + 2 * table.frameWidth();
    const int h = table.horizontalHeader()->sizeHint().height() +
                  rows * table.verticalHeader()->defaultSectionSize() + 2 * table.frameWidth();
    table.resize(w, h);
  }
};

World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

// A paint of the whole viewport, at once (offscreen, a shown widget's
// repaint may wait for its exposure).
void Paint(QAbstractItemView& view) { benchmark::DoNotOptimize(view.viewport()->grab()); }

// ---------------------------------------------------------------- paints

void BM_SecondPaintOf40By10(benchmark::State& state) {
  World& w = TheWorld();
  QAbstractItemView& view = w.small->View();
  Paint(view);
  w.program->Settle();
  Paint(view);
  const size_t before = w.valueatfor->reads.size() + size_t(w.selected->reads.size());
  for (auto _ : state) Paint(view);
  const size_t after = w.valueatfor->reads.size() + size_t(w.selected->reads.size());
  state.counters["column reads"] = double(after - before);
  state.counters["cells shown"] = 400;
}
BENCHMARK(BM_SecondPaintOf40By10)->Iterations(BenchIterations(200))->Unit(benchmark::kMicrosecond);

void BM_CachedData(benchmark::State& state) {
  World& w = TheWorld();
  Model& m = w.small->M();
  const QModelIndex index = m.index(0, 0);
  m.data(index);
  for (auto _ : state) benchmark::DoNotOptimize(m.data(index));
}
BENCHMARK(BM_CachedData)->Iterations(BenchIterations(2000000));

void BM_PlainStoredData(benchmark::State& state) {
  StoredTable table;
  const QModelIndex index = table.index(0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(table.data(index, Qt::DisplayRole));
}
BENCHMARK(BM_PlainStoredData)->Iterations(BenchIterations(2000000));

// ---------------------------------------------------------------- a million rows

// Scrolls one page down per iteration (over 100 pages).
void ScrollPage(QTableView& view, int page) {
  view.verticalScrollBar()->setValue(page * view.verticalScrollBar()->pageStep());
}

int RowsShown(QTableView& view) {
  const int top = view.rowAt(0), bottom = view.rowAt(view.viewport()->height() - 1);
  return (bottom < 0 ? view.model()->rowCount() - 1 : bottom) - top + 1;
}

void BM_MillionRowsPage(benchmark::State& state) {
  World& w = TheWorld();
  QTableView& view = static_cast<QTableView&>(w.million->View());
  const size_t reads = w.valueatfor->reads.size(), selects = w.selected->reads.size();
  const size_t instances = Model_state.rowfoundry->All().size();
  int page = 0;
  uint64_t rows = 0;
  for (auto _ : state) {
    ScrollPage(view, ++page);
    Paint(view);
    w.program->Settle();  // the new rows read their selection
    rows += uint64_t(RowsShown(view));
  }
  const double pages = double(page);
  state.counters["ValueAtFor/page"] = double(w.valueatfor->reads.size() - reads) / pages;
  state.counters["Selected/page"] = double(w.selected->reads.size() - selects) / pages;
  state.counters["instances/page"] = double(Model_state.rowfoundry->All().size() - instances) / pages;
  state.counters["rows shown/page"] = double(rows) / pages;
  state.counters["cells shown/page"] = double(rows) * COLUMNS / pages;
}
BENCHMARK(BM_MillionRowsPage)->Iterations(BenchIterations(100))->Unit(benchmark::kMillisecond);

void BM_PlainMillionRowsPage(benchmark::State& state) {
  TheWorld();
  PlainTable table{int(MILLION)};
  QTableView view;
  view.setModel(&table);
  view.resize(800, 600);
  view.show();
  int page = 0;
  for (auto _ : state) {
    ScrollPage(view, ++page);
    Paint(view);
  }
  state.counters["data/page"] = double(table.reads) / double(page);
}
BENCHMARK(BM_PlainMillionRowsPage)->Iterations(BenchIterations(100))->Unit(benchmark::kMillisecond);

void BM_MergeAfterOneInsertion(benchmark::State& state) {
  World& w = TheWorld();
  Model& m = w.million->M();
  Natural next = MILLION + 1;
  for (auto _ : state) {
    w.million->rows.insert(w.million->rows.begin() + 500000, next++);
    m.UpdateContent(COLUMNS, 0, COLUMNS);
  }
  state.counters["rows"] = double(m.RowCount());
}
BENCHMARK(BM_MergeAfterOneInsertion)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- one changed value

void BM_OneChangedValue(benchmark::State& state) {
  World& w = TheWorld();
  QTableView& view = static_cast<QTableView&>(w.small->View());
  Model& m = w.small->M();
  const QModelIndex index = m.index(3, 2);
  Paint(view);
  w.program->Settle();
  // The cell's record: ((row, column + 1), 1).
  const std::string cell = "((" + std::to_string(w.small->rows[3]) + ",3),1)";
  double engine = 0, foundry = 0, announce = 0, repaint = 0;
  QElapsedTimer clock;
  for (auto _ : state) {
    clock.start();
    w.valueatfor->Changed(cell);
    for (int i = 0; i < 100 && !Depend::Empty(); i++) Depend::Step(0);
    engine += double(clock.nsecsElapsed());
    clock.start();
    Run::ResetStepTime();
    while (Model::Step()) {
    }
    foundry += double(clock.nsecsElapsed());
    clock.start();
    m.DelayedCellChange();
    announce += double(clock.nsecsElapsed());
    clock.start();
    benchmark::DoNotOptimize(view.viewport()->grab(view.visualRect(index)));
    repaint += double(clock.nsecsElapsed());
  }
  const double n = double(state.iterations()) * 1000.0;
  state.counters["engine us"] = engine / n;
  state.counters["foundry us"] = foundry / n;
  state.counters["announce us"] = announce / n;
  state.counters["repaint us"] = repaint / n;
}
BENCHMARK(BM_OneChangedValue)->Iterations(BenchIterations(200))->Unit(benchmark::kMicrosecond);

void BM_PlainResetAndFullRepaint(benchmark::State& state) {
  TheWorld();
  PlainTable table{1000};
  QTableView view;
  view.setModel(&table);
  World::FitRowsAndColumns(view, 40);
  view.show();
  Paint(view);
  table.reads = 0;
  for (auto _ : state) {
    table.Reset();
    Paint(view);
  }
  state.counters["data/repaint"] = double(table.reads) / double(state.iterations());
}
BENCHMARK(BM_PlainResetAndFullRepaint)->Iterations(BenchIterations(200))->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The lists go, the run stops and shuts down; the process's folder goes at
  // its exit.
  delete world;
  return 0;
}
