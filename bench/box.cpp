// The box control over a whole program, on Qt's offscreen platform: a box
// of 150 push buttons whose list gains a record at the front and loses the
// last, from the change to the laid-out box (the dependency engine's step,
// the control foundry's step with the box's merge: one button made, one
// deleted, 149 kept, and the layout's pass), against deleting and making
// the 150 buttons again in a plain QVBoxLayout and laying it out.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "controlworld.h"
#include "render/control.h"
#include "render/control_box.h"
#include "render/control_state.h"

namespace {

constexpr Natural BOX = 1;
constexpr int BUTTONS = 150;

struct World : ControlWorld {
  World() { Control_SetKind(2, Control_MakeBox); }

  // The buttons first .. first + 149, labelled by their records.
  void List(Natural first) {
    std::vector<Natural>& children = scene->children[BOX];
    children.clear();
    for (Natural n = first; n < first + BUTTONS; n++) {
      if (!scene->types.count(n)) {
        scene->types[n] = 18;
        scene->labels[n] = "Button " + std::to_string(n);
      }
      children.push_back(n);
    }
  }
};

World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

void BM_BoxGainsAndLoses(benchmark::State& state) {
  World& w = TheWorld();
  w.scene->types[BOX] = 2;
  w.scene->flags[BOX] = 0x1;
  Natural first = 1000000;
  w.List(first);
  Control_Instance& box = w.scene->Create(BOX, 300, 4000);
  w.program->Settle();
  QWidget& window = *box.Widget().window();
  double engine = 0, foundry = 0, layout = 0;
  QElapsedTimer clock;
  for (auto _ : state) {
    w.List(--first);
    ControlWorld::Change(*w.scene->count, BOX, engine, foundry);
    clock.start();
    window.layout()->activate();
    box.Widget().layout()->activate();
    layout += double(clock.nsecsElapsed());
    if (box.SubcontrolCount() != unsigned(BUTTONS) ||
        ControlScene::Number(box.SubcontrolAt(0)->GetRecno()) != first)
      state.SkipWithError("the box does not show the new list");
  }
  const double n = double(state.iterations()) * 1000.0;
  state.counters["engine us"] = engine / n;
  state.counters["foundry us"] = foundry / n;
  state.counters["layout us"] = layout / n;
  w.scene->windows.clear();
}
BENCHMARK(BM_BoxGainsAndLoses)->Iterations(BenchIterations(200))->Unit(benchmark::kMicrosecond);

void BM_PlainRebuild(benchmark::State& state) {
  TheWorld();
  QWidget window;
  window.resize(300, 4000);
  auto* column = new QVBoxLayout(&window);
  window.show();
  QCoreApplication::processEvents();
  int first = 1000000;
  std::vector<QPushButton*> buttons;
  for (auto _ : state) {
    first--;
    for (QPushButton* button : buttons) delete button;
    buttons.clear();
    for (int i = 0; i < BUTTONS; i++) {
      auto* button = new QPushButton(QString("Button %1").arg(first + i));
      buttons.push_back(button);
      column->addWidget(button);
    }
    column->activate();
  }
}
BENCHMARK(BM_PlainRebuild)->Iterations(BenchIterations(200))->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ControlWorld_Main(argc, argv, world); }
