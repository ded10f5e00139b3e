// The combo box over a whole program, on Qt's offscreen platform: one
// label of a 1,500-item list changed, from the change of the program's
// column to the repainted box (the dependency engine's steps, the
// control's update and its paint); against a plain QComboBox rebuilt with
// the same items (clear, then 1,500 insertItem) and repainted.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "controlworld.h"
#include "render/control_combo.h"
#include "render/control_state.h"

namespace {

constexpr int ITEMS = 1500;
constexpr int CHANGED = 750;

// The program's labels, there before the program starts.
struct Labels {
  std::vector<std::string> labels;
  ReservedColumn* labelat = nullptr;
  std::string empty;
};

// Record 1 is the combo box.
struct World : Labels, ControlWorld {
  Control_ComboBoxInstance* combo = nullptr;

  World()
      : ControlWorld(ControlProgram_InProcess(), [this](ModelProgram& p, ControlScene&) {
          labelat = &p.Fake(Control_labelatcolumn);
          labelat->value = [this](const Recno_Ref& r) {
            const Natural d = r->GetTail()->GetNatural();
            const std::string& text = d >= 1 && d <= labels.size() ? labels[d - 1] : empty;
            return labelat->values->CreateString(String(text.data(), uint32_t(text.size())));
          };
        }) {
    for (int i = 1; i <= ITEMS; i++) labels.push_back("Item number " + std::to_string(i));
    scene->types[1] = 13;
    scene->children[1] = std::vector<Natural>(ITEMS, 0);
    combo = dynamic_cast<Control_ComboBoxInstance*>(&scene->Create(1, 300, 40));
    if (!combo || combo->count() != ITEMS) abort();
  }
};

World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

void BM_OneLabelChanged(benchmark::State& state) {
  World& w = TheWorld();
  int round = 0;
  double update = 0, paint = 0;
  QElapsedTimer clock;
  for (auto _ : state) {
    w.labels[CHANGED - 1] = "Changed label " + std::to_string(++round);
    clock.start();
    w.labelat->Changed("(1," + std::to_string(CHANGED) + ")");
    w.scene->Settle();
    update += double(clock.nsecsElapsed());
    clock.start();
    w.combo->repaint();
    paint += double(clock.nsecsElapsed());
  }
  if (w.combo->itemText(CHANGED - 1).toStdString() != w.labels[CHANGED - 1]) state.SkipWithError("not shown");
  // Microseconds an iteration: the change read by the box, and its paint.
  state.counters["update_us"] = benchmark::Counter(update / 1000, benchmark::Counter::kAvgIterations);
  state.counters["paint_us"] = benchmark::Counter(paint / 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneLabelChanged)->Iterations(BenchIterations(200))->Unit(benchmark::kMicrosecond);

void BM_PlainComboRebuilt(benchmark::State& state) {
  World& w = TheWorld();
  QComboBox plain;
  plain.resize(300, 40);
  plain.show();
  QStringList labels;
  for (const std::string& label : w.labels) labels.push_back(QString::fromStdString(label));
  int round = 0;
  for (auto _ : state) {
    labels[CHANGED - 1] = QStringLiteral("Changed label %1").arg(++round);
    plain.clear();
    for (int i = 0; i < ITEMS; i++) plain.insertItem(i, labels[i]);
    plain.repaint();
  }
}
BENCHMARK(BM_PlainComboRebuilt)->Iterations(BenchIterations(200))->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ControlWorld_Main(argc, argv, world); }
