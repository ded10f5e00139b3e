// The pane toolkit: Toolkit::Root and Redraw of a 100 x 100 table of text
// panes (each with its own background and text) on a 1000 x 1000 raster
// printer frame, against the same rectangles and texts drawn with QPainter
// directly; and hit tests over 3,000 overlays of 999 points each, against
// QPainterPath::contains over the same paths built once. Offscreen
// platform; a program of stored pane columns set up in-process.
#include "render/toolkit.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <fstream>
#include <random>
#include <vector>

#include "benchdir.h"
#include "launcher.h"
#include "main/run.h"
#include "render/overlawi.h"
#include "render/pane.h"
#include "render/screen_frame.h"
#include "render/toolkit_b.h"
#include "runtime/permanco.h"
#include "runtime/shareabl.h"
#include "tierwriter.h"
#include "type/change.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"

namespace {

constexpr Natural kCells = 100;  // a side of the table
constexpr Natural kCell = 10;    // pixels a side of a cell
constexpr int kOverlays = 3000;
constexpr int kPoints = 999;

class NoJob : public Screen_FrameJob {
 public:
  bool Active() override { return true; }
  uint32_t FromPage() override { return 0; }
  uint32_t ToPage() override { return 0; }
  bool NewPage() override { return true; }
};

QString CellText(Natural c, Natural r) { return QString("%1,%2").arg(c).arg(r); }

void Set(ColumnRunTime_Base* column, const Recno_Ref& key, const Recno_Ref& value) {
  Natural version = PermanentColumn::NOVERSION;
  Change change(Change::REPLACE, value);
  column->Apply(key, version, change);
}

// Whether TablePane set the program up: main shuts it down after the runs.
bool ready = false;

// The program set up once: pane 1 the table, panes 1001 and on its cells.
Recno_Ref TablePane() {
  Toolkit_RunTimes& r = Toolkit_runtimes;
  if (!ready) {
    BenchDirectory();
    std::string bytes, error;
    if (!TierWriter_Assemble(TierWriter_StoredPanes(TIERWRITER_LAUNCHER), bytes, error)) abort();
    std::ofstream("DEFAULT.tier", std::ios::binary) << bytes;
    static char* argv[] = {const_cast<char*>("vyl"), const_cast<char*>("-current"), const_cast<char*>("100"),
                           const_cast<char*>("BLIND"), nullptr};
    if (!Setup::Initialize(argv)) abort();
    FastMemory<100>::Start();
    FastMemory<400>::Start();
    FastMemory<0>::Start();
    Shareable::Start();
    Run::InstallHooks();
    Run::PutVersion(Run::Load() + 36);
    Run::Setup();
    AutoUnlocker<String> frame;
    auto n = [&](Natural v) { return r.natural->CreateNatural(v); };
    auto pane = [&](Natural v) { return r.pane->CreateNatural(v); };
    HolderRunTime_Base& rgbs = const_cast<HolderRunTime_Base&>(r.red->HolderOf());
    Set(r.red, rgbs.CreateNatural(1), n(90));
    Set(r.green, rgbs.CreateNatural(1), n(90));
    Set(r.widgettype, pane(1), n(3));
    Set(r.columncount, pane(1), n(kCells));
    Set(r.rowcount, pane(1), n(kCells));
    for (Natural i = 1; i <= kCells; ++i) {
      Set(r.width, Toolkit_Index(pane(1), i), n(kCell));
      Set(r.height, Toolkit_Index(pane(1), i), n(kCell));
    }
    for (Natural c = 1; c <= kCells; ++c)
      for (Natural row = 1; row <= kCells; ++row) {
        Natural cell = 1 + c * 1000 + row;
        Set(r.cell, Toolkit_Index2(pane(1), c, row), pane(cell));
        Set(r.widgettype, pane(cell), n(2));
        Set(r.background, pane(cell), rgbs.CreateNatural(1));
        QByteArray text = CellText(c, row).toUtf8();
        Set(r.textcontent, pane(cell),
            r.string->CreateString(String(text.constData(), uint32_t(text.size()))));
      }
    ready = true;
  }
  return r.pane->CreateNatural(1);
}

void BM_ToolkitRootAndRedraw(benchmark::State& state) {
  AutoUnlocker<String> outer;
  Recno_Ref table = TablePane();
  QImage image(1000, 1000, QImage::Format_RGB32);
  NoJob job;
  for (auto _ : state) {
    AutoUnlocker<String> frame;
    image.fill(Qt::white);
    QPainter painter(&image);
    Screen_Frame screen(painter, job);
    Pane* root = Toolkit::Root(table);
    root->Redraw(screen);
    delete root;
  }
  state.SetItemsProcessed(state.iterations() * kCells * kCells);
}
BENCHMARK(BM_ToolkitRootAndRedraw)->Unit(benchmark::kMillisecond);

// The two halves: building the tree, and drawing a tree built once.
void BM_ToolkitRootOnly(benchmark::State& state) {
  AutoUnlocker<String> outer;
  Recno_Ref table = TablePane();
  for (auto _ : state) {
    AutoUnlocker<String> frame;
    delete Toolkit::Root(table);
  }
  state.SetItemsProcessed(state.iterations() * kCells * kCells);
}
BENCHMARK(BM_ToolkitRootOnly)->Unit(benchmark::kMillisecond);

void BM_RedrawOnly(benchmark::State& state) {
  AutoUnlocker<String> outer;
  Pane* root = Toolkit::Root(TablePane());
  QImage image(1000, 1000, QImage::Format_RGB32);
  NoJob job;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    Screen_Frame screen(painter, job);
    root->Redraw(screen);
  }
  delete root;
  state.SetItemsProcessed(state.iterations() * kCells * kCells);
}
BENCHMARK(BM_RedrawOnly)->Unit(benchmark::kMillisecond);

// The same marks with QPainter: per cell the background, then the text
// clipped to the cell on its baseline.
void BM_QPainterCells(benchmark::State& state) {
  QImage image(1000, 1000, QImage::Format_RGB32);
  std::vector<QString> texts;
  for (Natural c = 1; c <= kCells; ++c)
    for (Natural r = 1; r <= kCells; ++r) texts.push_back(CellText(c, r));
  QColor background(Color(90, 90, 0).Q());
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    QFontMetrics metrics(painter.font(), painter.device());
    int baseline = metrics.leading() + metrics.ascent();
    size_t i = 0;
    for (Natural c = 0; c < kCells; ++c)
      for (Natural r = 0; r < kCells; ++r) {
        QRect cell(int(c * kCell), int(r * kCell), int(kCell), int(kCell));
        painter.save();
        painter.setClipRect(cell);
        painter.fillRect(cell, background);
        painter.drawText(QPoint(cell.left(), cell.top() + baseline), texts[i++]);
        painter.restore();
      }
  }
  state.SetItemsProcessed(state.iterations() * kCells * kCells);
}
BENCHMARK(BM_QPainterCells)->Unit(benchmark::kMillisecond);

// 3,000 overlays of 999 points on circles of radius 12 at random places of
// a 1000 x 1000 area, and 10,000 random points.
struct Overlays {
  Pane pane;
  OverlayWidget* widget = new OverlayWidget();
  std::vector<QPainterPath> paths;
  std::vector<QRect> boxes;
  std::vector<QPoint> points;
  Overlays() {
    std::mt19937 random(46);
    widget->SetOverlayCount(kOverlays);
    for (int o = 0; o < kOverlays; ++o) {
      uint32_t x = random() % 975, y = random() % 975;
      widget->SetXPos(o, x);
      widget->SetYPos(o, y);
      widget->SetWidth(o, 25);
      widget->SetHeight(o, 25);
      widget->SetPointCount(o, kPoints);
      QPolygonF polygon;
      for (int p = 0; p < kPoints; ++p) {
        double angle = 2 * M_PI * p / kPoints;
        auto px = uint32_t(std::lround(12 + 12 * std::cos(angle)));
        auto py = uint32_t(std::lround(12 + 12 * std::sin(angle)));
        widget->SetXPos2(o, p, px);
        widget->SetYPos2(o, p, py);
        polygon << QPointF(x + px, y + py);
      }
      auto* pane = new Pane();
      pane->SetInputEnabled(Pane::PRIMARY);  // a plain pane takes the click at once
      widget->SetOverlay(o, pane);
      QPainterPath path;
      path.setFillRule(Qt::WindingFill);
      path.addPolygon(polygon);
      path.closeSubpath();
      paths.push_back(path);
      boxes.emplace_back(int(x), int(y), 25, 25);
    }
    pane.SetWidget(widget);
    for (int i = 0; i < 10000; ++i) points.emplace_back(int(random() % 1000), int(random() % 1000));
    // The widget builds its shapes on first use: use them all once.
    AutoUnlocker<String> frame;
    String key("SINGLE");
    for (const QRect& box : boxes) pane.ProcessMouse(key, box.center().x(), box.center().y());
  }
};

// Made at first use; deleted after the runs.
Overlays* overlays = nullptr;

Overlays& TheOverlays() {
  if (!overlays) overlays = new Overlays();
  return *overlays;
}

void BM_OverlayHitTest(benchmark::State& state) {
  Overlays& o = TheOverlays();
  AutoUnlocker<String> frame;
  String key("SINGLE");
  int64_t hits = 0;
  for (auto _ : state)
    for (const QPoint& p : o.points) hits += o.pane.ProcessMouse(key, p.x(), p.y()) == 1;
  state.counters["hits"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * int64_t(o.points.size()));
}
BENCHMARK(BM_OverlayHitTest)->Unit(benchmark::kMillisecond);

void BM_PainterPathContains(benchmark::State& state) {
  Overlays& o = TheOverlays();
  int64_t hits = 0;
  for (auto _ : state)
    for (const QPoint& p : o.points)
      for (size_t i = o.paths.size(); i-- > 0;)
        if (o.boxes[i].contains(p) && o.paths[i].contains(QPointF(p))) {
          ++hits;
          break;
        }
  state.counters["hits"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * int64_t(o.points.size()));
}
BENCHMARK(BM_PainterPathContains)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The run-times go and the data file is written; the process's folder
  // goes at its exit.
  delete overlays;
  if (ready) Run::Shutdown();
  return 0;
}
