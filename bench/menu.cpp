// Menus over a whole program, on Qt's offscreen platform: one changed text
// among the 500 items of an open menu, from the change of the program's
// data to the action showing it (the engine's step, the menu foundry's
// step that re-reads that one item, and the repaint of its row), against
// clearing and refilling a plain QMenu with 500 actions and the same
// repaint.
#include "render/menu.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <map>
#include <memory>
#include <string>

#include "benchdir.h"
#include "events/depend.h"
#include "main/run.h"
#include "render/menu_state.h"
#include "support/commandline.h"
#include "support/modelprog.h"
#include "support/pools.h"
#include "support/program.h"
#include "type/strings_.h"

namespace {

constexpr Natural ITEMS = 500;
constexpr Natural FIRST = 1001;  // the items' records
constexpr Natural CHANGED = 1250;

// The program, its stand-ins and the open menu, made once.
struct World {
  std::unique_ptr<ModelProgram> program;
  ReservedColumn* text = nullptr;
  std::map<Natural, std::string> texts;
  std::unique_ptr<Menu_MenuInstance> menu;

  World() {
    BenchDirectory();
    StartPools();
    EnsureCoreApplication();
    if (!WriteProgram("DEFAULT.tier", ModelProgram_Source())) abort();
    if (!ParseCommandLine({"vyl", "-current", "0"})) abort();
    program = std::make_unique<ModelProgram>();
    ModelProgram& p = *program;
    // Menu 1 lists the items FIRST .. FIRST + 499, each visible and enabled
    // with its own text.
    ReservedColumn& count = p.Fake(Menu_itemcountcolumn);
    count.value = [&count](const Recno_Ref& r) {
      return count.values->CreateNatural(r->GetNatural() == 1 ? ITEMS : 0);
    };
    ReservedColumn& at = p.Fake(Menu_itematcolumn);
    at.value = [&at](const Recno_Ref& r) {
      if (r->GetHead()->GetNatural() != 1) return Recno_Ref();
      return at.values->CreateNatural(FIRST - 1 + r->GetTail()->GetNatural());
    };
    ReservedColumn& separator = p.Fake(Menu_separatorcolumn);
    separator.value = [&separator](const Recno_Ref&) { return separator.values->CreateBool(false); };
    for (Re2<Column>* flag : {&Menu_visiblecolumn, &Menu_enabledcolumn}) {
      ReservedColumn& c = p.Fake(*flag);
      c.value = [&c](const Recno_Ref&) { return c.values->CreateBool(true); };
    }
    text = &p.Fake(Menu_textcolumn);
    for (Natural i = 0; i < ITEMS; i++) texts[FIRST + i] = "Item " + std::to_string(i);
    text->value = [this](const Recno_Ref& r) {
      const std::string& s = texts[r->GetNatural()];
      return text->values->CreateString(String(s.data(), uint32_t(s.size())));
    };
    p.Start();
    menu.reset(Menu::CreateMenu(p.Menu(1), nullptr));
    menu->popup(QPoint(0, 0));
    p.Settle();
  }
};

World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

void BM_OneChangedTextOfAnOpenMenu(benchmark::State& state) {
  World& w = TheWorld();
  QAction* action = w.menu->Menu_Instance::actions.at(CHANGED - FIRST)->ToAction();
  const size_t reads = w.text->reads.size();
  int n = 0;
  double engine = 0, foundry = 0, repaint = 0;
  QElapsedTimer clock;
  for (auto _ : state) {
    const std::string next = "Changed " + std::to_string(++n);
    w.texts[CHANGED] = next;
    clock.start();
    w.text->Changed(std::to_string(CHANGED));
    for (int i = 0; i < 100 && !Depend::Empty(); i++) Depend::Step(0);
    engine += double(clock.nsecsElapsed());
    clock.start();
    Run::ResetStepTime();
    while (Menu::Step()) {
    }
    foundry += double(clock.nsecsElapsed());
    clock.start();
    benchmark::DoNotOptimize(w.menu->grab(w.menu->actionGeometry(action)));
    repaint += double(clock.nsecsElapsed());
    if (action->text().toStdString() != next) state.SkipWithError("the action does not show the change");
  }
  const double k = double(state.iterations()) * 1000.0;
  state.counters["engine us"] = engine / k;
  state.counters["foundry us"] = foundry / k;
  state.counters["repaint us"] = repaint / k;
  state.counters["text reads/change"] = double(w.text->reads.size() - reads) / double(state.iterations());
}
BENCHMARK(BM_OneChangedTextOfAnOpenMenu)->Iterations(BenchIterations(500))->Unit(benchmark::kMicrosecond);

void BM_PlainMenuRefilled(benchmark::State& state) {
  TheWorld();
  QMenu menu;
  for (Natural i = 0; i < ITEMS; i++) menu.addAction(QString::fromStdString("Item " + std::to_string(i)));
  menu.popup(QPoint(0, 0));
  int n = 0;
  for (auto _ : state) {
    const QString next = QStringLiteral("Changed ") + QString::number(++n);
    menu.clear();
    for (Natural i = 0; i < ITEMS; i++)
      menu.addAction(FIRST + i == CHANGED ? next : QString::fromStdString("Item " + std::to_string(i)));
    QAction* action = menu.actions().at(qsizetype(CHANGED - FIRST));
    benchmark::DoNotOptimize(menu.grab(menu.actionGeometry(action)));
  }
}
BENCHMARK(BM_PlainMenuRefilled)->Iterations(BenchIterations(20))->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The menu goes, the run stops and shuts down; the process's folder goes
  // at its exit.
  if (world) world->menu.reset();
  delete world;
  return 0;
}
