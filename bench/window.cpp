// A main window of 1,000 controls over a whole program, on Qt's offscreen
// platform: nested boxes of push buttons and check boxes (the real kinds),
// from "Gui::Start" to the window shown with every control's first update
// done and its first paint taken, against plain Qt building the same
// widget tree (widgets with box layouts, buttons and check boxes with the
// same texts) in a QMainWindow and showing it. The window is deleted
// outside the measured time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <map>
#include <string>
#include <vector>

#include "controlworld.h"
#include "render/control_box.h"
#include "render/control_button.h"
#include "render/control_state.h"
#include "render/window.h"
#include "render/window_inst.h"
#include "render/window_state.h"
#include "util/autounlo.h"

namespace {

constexpr Natural WINDOW = 1;
constexpr Natural ROOT = 1;
// The root holds 9 boxes of 10 boxes of 10 leaves: 1 + 9 + 90 + 900.
constexpr int MIDDLE = 9;
constexpr int INNER = 10;
constexpr int LEAVES = 10;
constexpr int CONTROLS = 1 + MIDDLE + MIDDLE * INNER + MIDDLE * INNER * LEAVES;
static_assert(CONTROLS == 1000);

// Every other leaf a push button (18), the others check boxes (14).
bool IsButton(int leaf) { return leaf % 2 == 0; }
std::string LeafText(int leaf) { return (IsButton(leaf) ? "Button " : "Check ") + std::to_string(leaf); }

std::string Program() {
  std::string text = ControlProgram_InProcess();
  ReplaceOnce(text, "window: FREE_HOLDER \"Window\"", "window: NATURAL_HOLDER");
  return text;
}

// The window's flags (a main window whose content scrolls) and content.
const std::map<Natural, Natural> FLAGS{{WINDOW, 0x5}}, CONTENT{{WINDOW, ROOT}};

// Before the start: the real kinds, the window's names, the tree; rows of
// boxes across, columns of leaves down.
void Prepare(ModelProgram& program, ControlScene& s) {
  Control_SetKind(2, Control_MakeBox);
  Control_SetKind(14, Control_MakeKind<Control_CheckBoxInstance>);
  ReservedColumn_Naturals(program.Fake(Window_flagscolumn), FLAGS);
  ReservedColumn_Naturals(program.Fake(Window_contentcolumn), CONTENT);
  s.types[ROOT] = 2;
  s.flags[ROOT] = 1;  // vertical
  Natural next = ROOT + 1;
  int leaf = 0;
  for (int m = 0; m < MIDDLE; m++) {
    const Natural middle = next++;
    s.types[middle] = 2;
    s.children[ROOT].push_back(middle);
    for (int i = 0; i < INNER; i++) {
      const Natural inner = next++;
      s.types[inner] = 2;
      s.flags[inner] = 1;
      s.children[middle].push_back(inner);
      for (int l = 0; l < LEAVES; l++, leaf++) {
        const Natural n = next++;
        s.types[n] = IsButton(leaf) ? 18 : 14;
        s.labels[n] = LeafText(leaf);
        s.children[inner].push_back(n);
      }
    }
  }
}

struct World : ControlWorld {
  World() : ControlWorld(Program(), Prepare) {}
};

World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

// Events until the window's first paint was taken.
void UntilExposed(QWidget& window) {
  QCoreApplication::processEvents();
  while (!window.windowHandle() || !window.windowHandle()->isExposed()) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

void BM_OpenWindow(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    QWidget* window;
    {
      AutoUnlocker<String> frame;
      window = Window::Create(Window_state.window->CreateNatural(WINDOW), 1000000, 1000000, 800, 600, 1,
                              nullptr);
    }
    w.program->Settle();
    UntilExposed(*window);
    state.PauseTiming();
    if (!window->isVisible() || Control_state.foundry->All().size() != size_t(CONTROLS))
      state.SkipWithError("the window is not shown whole");
    delete window;
    state.ResumeTiming();
  }
  state.counters["controls"] = CONTROLS;
}
BENCHMARK(BM_OpenWindow)->Iterations(BenchIterations(30))->Unit(benchmark::kMillisecond);

void BM_PlainQtWindow(benchmark::State& state) {
  TheWorld();
  for (auto _ : state) {
    auto* window = new QMainWindow;
    auto* root = new QWidget;
    auto* rows = new QVBoxLayout(root);
    int leaf = 0;
    for (int m = 0; m < MIDDLE; m++) {
      auto* middle = new QWidget;
      auto* across = new QHBoxLayout(middle);
      rows->addWidget(middle);
      for (int i = 0; i < INNER; i++) {
        auto* inner = new QWidget;
        auto* down = new QVBoxLayout(inner);
        across->addWidget(inner);
        for (int l = 0; l < LEAVES; l++, leaf++) {
          const QString text = QString::fromStdString(LeafText(leaf));
          if (IsButton(leaf))
            down->addWidget(new QPushButton(text));
          else
            down->addWidget(new QCheckBox(text));
        }
      }
    }
    auto* area = new QScrollArea;
    area->setWidget(root);
    area->setWidgetResizable(true);
    window->setCentralWidget(area);
    window->resize(800, 600);
    window->show();
    UntilExposed(*window);
    state.PauseTiming();
    delete window;
    state.ResumeTiming();
  }
  state.counters["controls"] = CONTROLS;
}
BENCHMARK(BM_PlainQtWindow)->Iterations(BenchIterations(30))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ControlWorld_Main(argc, argv, world); }
