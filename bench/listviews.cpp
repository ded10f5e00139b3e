// The tree and the table over a million rows, on Qt's offscreen platform:
// a list record whose "Control_Count" (1,000,000) and "Control_RowAt" (row
// n) are computed on each read, not stored, with an empty
// "Control_ExpandedRows", so that rows get instances only when shown. The
// view opens, scrolls to its last row and paints until the item model's
// foundries are idle: the time of each, the rows read (the row instances'
// updates, one "Row_Expanded" read each), the cells read ("Row_ValueAtFor"
// reads, one per cell and role) and the rows shown at the end; with
// uniform rows and with a multi-line first column (one to four lines a
// row: the tree's rows take their own heights, the table's stay uniform).
// Against a bare QTreeView or QTableView over a QAbstractItemModel of the
// same rows and texts, computed in data(). A fresh view every iteration,
// deleted outside the measured time. A list that reads most of a
// 1,000-row list when it opens is not run over the million.
//
// Also the tree and the table without "Control_ExpandedRows", where every
// top-level row gets an instance (read once): a program binds the name or
// not for its whole run, so each iteration runs in a child process of this
// binary, started with VYL_BENCH_ALLROWS set to the kind, which opens,
// scrolls and closes one list and writes its figures to its standard
// output (10,000 rows in smoke mode): close_ms is the closing, each row's
// instance going.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "controlworld.h"
#include "events/depend.h"
#include "render/control.h"
#include "render/control_common.h"
#include "render/model.h"
#include "support/listfix.h"

namespace {

// The rows of every list: a million (10,000 in smoke mode), or
// VYL_BENCH_ROWS when set.
const Natural MILLION = [] {
  const char* rows = getenv("VYL_BENCH_ROWS");
  return rows && *rows ? Natural(strtoul(rows, nullptr, 10)) : BenchSize<Natural>(1000000, 10000);
}();
constexpr int COLUMNS = 3;
constexpr int WIDTH = 600;
constexpr int HEIGHT = 400;
constexpr Natural TREE = 9, TABLE = 10;

// The first column's text of row r: one line, or with multiline 1 + r % 4
// lines.
std::string Lines(Natural r, bool multiline) {
  std::string text = "Row " + std::to_string(r);
  if (multiline)
    for (Natural line = 0; line < r % 4; ++line) text += "\nline " + std::to_string(line + 2);
  return text;
}
// The other columns' cells: the natural row * 10000 + (column + 1) * 100 + 1
// of the scripted cells (support/modelcells.h), shown in decimal.
QString Number(int row, int column) { return QString::number(qint64(row + 1) * 10000 + (column + 1) * 100 + 1); }

// The bare views' model: the same texts, computed in data(); the display
// reads counted.
class PlainRows : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(MILLION);
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : COLUMNS;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return QVariant();
    ++reads;
    if (index.column() == 0) return QString::fromStdString(Lines(Natural(index.row() + 1), multiline));
    return Number(index.row(), index.column());
  }
  bool multiline = false;
  mutable uint64_t reads = 0;
};

// The child's variable: the kind of the list it opens without
// "Control_ExpandedRows".
constexpr const char* ALLROWS = "VYL_BENCH_ALLROWS";
// The line of figures the child writes begins with this.
constexpr const char* FIGURES = "figures ";

// The tests' windows program, with "Control_ExpandedRows" bound (an empty
// bag) unless told otherwise, and the list's scene, loaded and started once
// per process in the process's own folder; kinds 9 and 10 are the real
// tree and table.
struct World {
  std::unique_ptr<ModelProgram> program;
  std::unique_ptr<ListScene> scene;
  ReservedColumn* text = nullptr;
  ReservedColumn* expanded = nullptr;
  ReservedColumn* multiline = nullptr;
  Control_Make tree = nullptr, table = nullptr;
  bool lines = false;                 // the texts of the multi-line case
  Natural next = 100;                 // list records from 101 on
  std::map<Natural, Natural> probes;  // lists of fewer rows

  explicit World(bool expandedrows = true) {
    BenchDirectory();
    StartPools();
    EnsureCoreApplication();
    if (!WriteProgram("DEFAULT.tier",
                      ListProgram(expandedrows ? "bind \"Control_ExpandedRows\" (NULL_BAG control row)\n" : "")))
      abort();
    if (!ParseCommandLine({"vyl", "-current", "0"})) abort();
    tree = Control_KindOf(TREE).make;
    table = Control_KindOf(TABLE).make;
    program = std::make_unique<ModelProgram>();
    scene = std::make_unique<ListScene>(*program);
    if (tree) Control_SetKind(TREE, tree);
    if (table) Control_SetKind(TABLE, table);
    ModelProgram& p = *program;
    // The list records count a million rows, row n being the row record n,
    // computed on every read; other records as the scene has them.
    auto counts = scene->count->value;
    scene->count->value = [this, counts](const Recno_Ref& r) {
      if (r->GetNatural() <= 100) return counts(r);
      auto probe = probes.find(r->GetNatural());
      return scene->count->values->CreateNatural(probe == probes.end() ? MILLION : probe->second);
    };
    auto rowat = scene->rowat->value;
    scene->rowat->value = [this, &p, rowat](const Recno_Ref& r) {
      const Natural n = r->GetTail()->GetNatural();
      if (r->GetHead()->GetNatural() <= 100) return rowat(r);
      return n >= 1 && n <= MILLION ? p.Row(n) : Recno_Ref();
    };
    scene->cells->typeof_ = [](Natural, Natural column, Natural code) -> Natural {
      return column == 1 && code == 1 ? 1 : 0;  // a text in the first column
    };
    text = &p.Fake(Model_stringcolumn);
    text->value = [this](const Recno_Ref& r) {
      const Natural row = scene->cells->natural->value(r)->GetNatural() / 10000;
      const std::string s = Lines(row, lines);
      return text->values->CreateString(String(s.data(), uint32_t(s.size())));
    };
    // Counted: every row instance's update reads it once.
    expanded = &p.Fake(Model_expandedcolumn);
    multiline = &p.Fake(Control_multilineatcolumn);
    multiline->value = [this](const Recno_Ref& r) {
      return multiline->values->CreateBool(lines && KindFix_At(r).second == 1);
    };
    program->Start();
  }

  // A new list record of the kind (of `rows` rows when not 0), shown at
  // its size and settled.
  QAbstractItemView& Open(Natural kind, Natural rows = 0) {
    ++next;
    if (rows) probes[next] = rows;
    scene->types[next] = kind;
    scene->count2[next] = COLUMNS;
    scene->flags[next] = 0x2000;  // no alternating rows
    for (Natural c = 1; c <= COLUMNS; ++c) scene->sizehints[{next, c}] = c == 1 ? 200 : 120;
    Control_Instance& list = scene->Create(next, WIDTH, HEIGHT);
    auto& view = static_cast<QAbstractItemView&>(list.Widget());
    view.setFixedSize(WIDTH, HEIGHT);
    scene->Settle();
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

// The rows the viewport shows: from the row at its top to the row at its
// bottom (or the last).
int RowsShown(QAbstractItemView& view) {
  const QModelIndex top = view.indexAt(QPoint(1, 1));
  QModelIndex bottom = view.indexAt(QPoint(1, view.viewport()->height() - 2));
  if (!top.isValid()) return 0;
  if (!bottom.isValid()) bottom = view.model()->index(view.model()->rowCount() - 1, 0);
  return bottom.row() - top.row() + 1;
}

// The last row lies wholly inside the viewport.
bool LastRowShown(QAbstractItemView& view) {
  const QModelIndex last = view.model()->index(view.model()->rowCount() - 1, 0);
  return view.viewport()->rect().contains(view.visualRect(last));
}

// Paints and settles until a paint reads nothing and the foundries and the
// engine are idle (at most 20 rounds).
int PaintUntilIdle(World& w, QAbstractItemView& view) {
  int paints = 0;
  for (int i = 0; i < 20; ++i) {
    const size_t before = w.scene->cells->valueatfor->reads.size() + w.expanded->reads.size();
    benchmark::DoNotOptimize(view.viewport()->grab());
    ++paints;
    w.program->Settle();
    const size_t after = w.scene->cells->valueatfor->reads.size() + w.expanded->reads.size();
    if (after == before && Model::Empty() && Depend::Empty()) break;
  }
  return paints;
}

// One opening and scroll: nanoseconds (of the closing too, where timed),
// rows and cells read, rows shown and paints, summed over the iterations.
struct Sample {
  double open = 0, scroll = 0, close = 0, rows = 0, cells = 0, shown = 0, paints = 0, scrolls = 0;
  bool last = true;  // each ended with the last row shown

  void Add(const Sample& other) {
    open += other.open;
    scroll += other.scroll;
    close += other.close;
    rows += other.rows;
    cells += other.cells;
    shown += other.shown;
    paints += other.paints;
    scrolls += other.scrolls;
    last = last && other.last;
  }
};

void Report(benchmark::State& state, const Sample& sum) {
  const double n = double(state.iterations());
  state.counters["open_ms"] = sum.open / n / 1e6;
  state.counters["scroll_ms"] = sum.scroll / n / 1e6;
  if (sum.close > 0) state.counters["close_ms"] = sum.close / n / 1e6;
  state.counters["rows_read"] = sum.rows / n;
  state.counters["cells_read"] = sum.cells / n;
  state.counters["rows_shown"] = sum.shown / n;
  state.counters["paints"] = sum.paints / n;
  if (sum.scrolls > 0) state.counters["scrolls"] = sum.scrolls / n;
  if (!sum.last) state.SkipWithError("not scrolled to the last row");
}

// A new list of the kind over the rows, opened and scrolled to the end; it
// stays open.
Sample OpenAndScroll(World& w, Natural kind) {
  Sample s;
  const size_t rows0 = w.expanded->reads.size(), cells0 = w.scene->cells->valueatfor->reads.size();
  QElapsedTimer clock;
  clock.start();
  QAbstractItemView& view = w.Open(kind);
  s.paints += PaintUntilIdle(w, view);
  s.open = double(clock.nsecsElapsed());
  clock.start();
  // Rows measured as they show may be higher than their estimate: the end
  // moves down, and the view goes to it again.
  for (int i = 0; i < 10 && (i == 0 || !LastRowShown(view)); ++i) {
    view.scrollToBottom();
    s.paints += PaintUntilIdle(w, view);
    ++s.scrolls;
  }
  s.scroll = double(clock.nsecsElapsed());
  s.rows = double(w.expanded->reads.size() - rows0);
  s.cells = double(w.scene->cells->valueatfor->reads.size() - cells0);
  s.shown = RowsShown(view);
  s.last = LastRowShown(view);
  return s;
}

// The list of kind over a million rows, opened and scrolled to the end.
void BM_List(benchmark::State& state, Natural kind, bool lines) {
  World& w = TheWorld();
  if (!(kind == TREE ? w.tree : w.table)) {
    state.SkipWithError("the kind is not built");
    return;
  }
  w.lines = lines;
  {
    // A list of 1,000 rows first: one that reads most of its rows when it
    // opens would take minutes and gigabytes over a million.
    const size_t before = w.expanded->reads.size();
    w.Open(kind, 1000);
    const size_t read = w.expanded->reads.size() - before;
    w.Close();
    if (read > 500) {
      state.SkipWithError(
          ("a list of 1,000 rows read " + std::to_string(read) + " of them when opened").c_str());
      return;
    }
  }
  Sample sum;
  for (auto _ : state) {
    sum.Add(OpenAndScroll(w, kind));
    state.PauseTiming();
    w.Close();
    state.ResumeTiming();
  }
  Report(state, sum);
}

// The child's side of the case without "Control_ExpandedRows": one list
// of the kind opened and scrolled, its figures on standard output (none
// when the kind is not built); the run then stops as the benchmarks' does.
int AllRowsChild(Natural kind) {
  world = new World(false);
  if (kind == TREE ? world->tree : world->table) {
    Sample s = OpenAndScroll(*world, kind);
    QElapsedTimer clock;
    clock.start();
    world->Close();
    s.close = double(clock.nsecsElapsed());
    printf("%s%.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %d\n", FIGURES, s.open, s.scroll, s.close, s.rows, s.cells,
           s.shown, s.paints, s.scrolls, s.last ? 1 : 0);
    fflush(stdout);
  }
  ControlWorld_Stop(world);
  return 0;
}

// One child run of AllRowsChild over rows rows; false with why when it
// failed.
bool AllRowsRun(Natural kind, Natural rows, Sample& s, std::string& why) {
  // Made before the fork: the child only execs.
  std::vector<std::string> settings{std::string(ALLROWS) + "=" + std::to_string(kind),
                                    "VYL_BENCH_ROWS=" + std::to_string(rows)};
  for (char** e = environ; *e; ++e) {
    const std::string setting(*e);
    if (setting.rfind(std::string(ALLROWS) + "=", 0) != 0 && setting.rfind("VYL_BENCH_ROWS=", 0) != 0)
      settings.push_back(setting);
  }
  std::vector<char*> env;
  for (std::string& setting : settings) env.push_back(setting.data());
  env.push_back(nullptr);
  char name[] = "bench_listviews";
  char* args[] = {name, nullptr};
  int out[2];
  if (pipe(out) != 0) {
    why = "no pipe";
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execve("/proc/self/exe", args, env.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; pid > 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      text.append(buffer, size_t(n));
    else if (errno != EINTR)
      break;
  }
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "the child failed (status " + std::to_string(status) + ")";
    return false;
  }
  const size_t at = text.find(FIGURES);
  int last = 0;
  if (at == std::string::npos ||
      sscanf(text.c_str() + at + strlen(FIGURES), "%lf %lf %lf %lf %lf %lf %lf %lf %d", &s.open, &s.scroll,
             &s.close, &s.rows, &s.cells, &s.shown, &s.paints, &s.scrolls, &last) != 9) {
    why = "the child wrote no figures";
    return false;
  }
  s.last = last != 0;
  return true;
}

// The list of kind over a million rows (10,000 in smoke mode) without
// "Control_ExpandedRows", opened, scrolled to the end and closed in a
// child; the time is the child's opening and scroll, as the plain view's.
void BM_ListAllRows(benchmark::State& state, Natural kind) {
  Sample sum;
  for (auto _ : state) {
    Sample s;
    std::string why;
    if (!AllRowsRun(kind, MILLION, s, why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    state.SetIterationTime((s.open + s.scroll) / 1e9);
    sum.Add(s);
  }
  Report(state, sum);
}

// The bare view over the plain model, the same size and column widths.
template <class View>
void BM_Plain(benchmark::State& state, bool lines) {
  TheWorld();
  PlainRows model;
  model.multiline = lines;
  Sample sum;
  QElapsedTimer clock;
  for (auto _ : state) {
    model.reads = 0;
    clock.start();
    auto* view = new View();
    if constexpr (std::is_same_v<View, QTreeView>) {
      view->setRootIsDecorated(false);
      view->setUniformRowHeights(!lines);
      view->setModel(&model);
      for (int c = 0; c < COLUMNS; ++c) view->header()->resizeSection(c, c == 0 ? 200 : 120);
    } else {
      view->setModel(&model);
      for (int c = 0; c < COLUMNS; ++c) view->horizontalHeader()->resizeSection(c, c == 0 ? 200 : 120);
    }
    view->setFixedSize(WIDTH, HEIGHT);
    view->show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(view->viewport()->grab());
    sum.open += double(clock.nsecsElapsed());
    clock.start();
    view->scrollToBottom();
    QApplication::processEvents();
    benchmark::DoNotOptimize(view->viewport()->grab());
    sum.scroll += double(clock.nsecsElapsed());
    state.PauseTiming();
    sum.cells += double(model.reads);
    sum.shown += RowsShown(*view);
    sum.last = sum.last && LastRowShown(*view);
    sum.paints += 2;
    delete view;
    state.ResumeTiming();
  }
  Report(state, sum);
}

void BM_PlainTree(benchmark::State& state, bool lines) { BM_Plain<QTreeView>(state, lines); }
void BM_PlainTable(benchmark::State& state, bool lines) { BM_Plain<QTableView>(state, lines); }

BENCHMARK_CAPTURE(BM_List, Tree, TREE, false)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainTree, PlainTree, false)
    ->Iterations(BenchIterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, TreeMultiLine, TREE, true)
    ->Iterations(BenchIterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainTree, PlainTreeMultiLine, true)
    ->Iterations(BenchIterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, Table, TABLE, false)
    ->Iterations(BenchIterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainTable, PlainTable, false)
    ->Iterations(BenchIterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, TableMultiLine, TABLE, true)
    ->Iterations(BenchIterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainTable, PlainTableMultiLine, true)
    ->Iterations(BenchIterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListAllRows, TreeAllRows, TREE)
    ->Iterations(BenchIterations(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListAllRows, TableAllRows, TABLE)
    ->Iterations(BenchIterations(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* kind = getenv(ALLROWS)) return AllRowsChild(Natural(strtoul(kind, nullptr, 10)));
  return ControlWorld_Main(argc, argv, world);
}
