// The controls' benchmarks over a whole program: the tests' model program
// with its control scene, loaded and started once per process in the
// process's own folder, and the benchmarks' main, which stops it at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "benchdir.h"
#include "events/depend.h"
#include "main/run.h"
#include "render/control.h"
#include "support/commandline.h"
#include "support/controlprog.h"
#include "support/pools.h"
#include "support/program.h"

struct ControlWorld {
  std::unique_ptr<ModelProgram> program;
  std::unique_ptr<ControlScene> scene;

  // The control program unless another is given; prepare swaps further
  // reserved names before the start.
  explicit ControlWorld(const std::string& text = ControlProgram_InProcess(),
                        const std::function<void(ModelProgram&, ControlScene&)>& prepare = nullptr) {
    BenchDirectory();
    StartPools();
    EnsureCoreApplication();
    if (!WriteProgram("DEFAULT.tier", text)) abort();
    if (!ParseCommandLine({"vyl", "-current", "0"})) abort();
    program = std::make_unique<ModelProgram>();
    scene = std::make_unique<ControlScene>(*program);
    if (prepare) prepare(*program, *scene);
    program->Start();
  }

  // A column read of record n marked changed, then the dependency engine's
  // steps and the control foundry's: their nanoseconds added to engine and
  // foundry.
  static void Change(ReservedColumn& column, Natural n, double& engine, double& foundry) {
    QElapsedTimer clock;
    clock.start();
    ControlScene::Changed(column, n);
    for (int i = 0; i < 100 && !Depend::Empty(); i++) Depend::Step(0);
    engine += double(clock.nsecsElapsed());
    clock.start();
    Run::ResetStepTime();
    while (Control::Step()) {
    }
    foundry += double(clock.nsecsElapsed());
  }
};

// The controls go, the run stops and shuts down.
template <class World>
void ControlWorld_Stop(World*& world) {
  if (world) {
    world->scene.reset();
    world->program.reset();
  }
  delete world;
  world = nullptr;
}

// Runs the benchmarks, then stops the world (the process's folder goes at
// its exit).
template <class World>
int ControlWorld_Main(int argc, char** argv, World*& world) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ControlWorld_Stop(world);
  return 0;
}
