// The controls over a whole program, on Qt's offscreen platform: one
// changed value among many controls, from the change to the widget showing
// it, against building the whole tree again; with 1,000 controls and with
// 10, so that the update is seen not to grow with the tree.
// - A tree: a box whose children are boxes of labels (test kinds); the
//   label of one leaf changes: the dependency engine's step, the control
//   foundry's step (that leaf alone is read again) and the repaint of its
//   label.
// - The same tree deleted and made again (every control created, read and
//   shown), and painted whole.
#include "render/control.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <string>
#include <vector>

#include "controlworld.h"
#include "render/control_state.h"

namespace {

// A tree of n controls under root: a box of boxes of up to 100 labels.
void Tree(ControlScene& scene, Natural root, int n) {
  scene.types[root] = 2;
  std::vector<Natural>& boxes = scene.children[root];
  Natural next = root + 1;
  int made = 1;
  while (made < n) {
    const Natural box = next++;
    scene.types[box] = 2;
    boxes.push_back(box);
    made++;
    std::vector<Natural>& leaves = scene.children[box];
    for (int i = 0; i < 100 && made < n; i++, made++) {
      const Natural leaf = next++;
      scene.types[leaf] = 8;
      scene.labels[leaf] = std::to_string(leaf);
      leaves.push_back(leaf);
    }
  }
}

struct World : ControlWorld {
  World() {
    Tree(*scene, 100000, 1000);
    Tree(*scene, 200000, 10);
  }
};

World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

Natural Root(int controls) { return controls >= 1000 ? 100000 : 200000; }

// The tree's window, made and shown, with its controls read.
QWidget& Show(World& w, int controls) {
  Control_Instance& root = w.scene->Create(Root(controls), 800, 600);
  w.program->Settle();
  return *root.Widget().window();
}

void BM_OneChangedValue(benchmark::State& state) {
  World& w = TheWorld();
  const int controls = int(state.range(0));
  Show(w, controls);
  // The last leaf of the tree.
  const Natural leaf = w.scene->children[w.scene->children[Root(controls)].back()].back();
  QLabel& label = static_cast<QLabel&>(ControlScene::Find(leaf)->Widget());
  int version = 0;
  double engine = 0, foundry = 0, repaint = 0;
  QElapsedTimer clock;
  for (auto _ : state) {
    const std::string text = "changed " + std::to_string(++version);
    w.scene->labels[leaf] = text;
    ControlWorld::Change(*w.scene->label, leaf, engine, foundry);
    clock.start();
    benchmark::DoNotOptimize(label.grab());
    repaint += double(clock.nsecsElapsed());
    if (label.text().toStdString() != text) state.SkipWithError("the label does not show the change");
  }
  const double n = double(state.iterations()) * 1000.0;
  state.counters["engine us"] = engine / n;
  state.counters["foundry us"] = foundry / n;
  state.counters["repaint us"] = repaint / n;
  state.counters["controls"] = double(Control_state.foundry->All().size());
  w.scene->windows.clear();
}
BENCHMARK(BM_OneChangedValue)->Arg(1000)->Arg(10)->Iterations(BenchIterations(200))->Unit(benchmark::kMicrosecond);

void BM_FullRebuild(benchmark::State& state) {
  World& w = TheWorld();
  const int controls = int(state.range(0));
  for (auto _ : state) {
    QWidget& window = Show(w, controls);
    benchmark::DoNotOptimize(window.grab());
    w.scene->windows.clear();
  }
  state.counters["controls"] = double(controls);
}
BENCHMARK(BM_FullRebuild)->Arg(1000)->Arg(10)->Iterations(BenchIterations(20))->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ControlWorld_Main(argc, argv, world); }
