// Benchmark support: the engine a benchmark's world runs on, started in a
// data directory of its own, committed as a flush would, and stopped; and
// the main of a benchmark whose world is deleted after the runs.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "benchdir.h"
#include "events/depend.h"
#include "main/run.h"
#include "persist/store.h"
#include "type/recno.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"

// Starts the pools, the clock, the store and the dependency engine for
// application version `version` in a new directory vyl-bench-<name>-* of the process's folder,
// which is returned.
inline std::string BenchEngine_Start(const std::string& name, Natural version) {
  if (!FastMemory<100>::Started()) FastMemory<100>::Start();
  if (!FastMemory<400>::Started()) FastMemory<400>::Start();
  if (!FastMemory<0>::Started()) FastMemory<0>::Start();
  std::string pattern = BenchTempPattern("vyl-bench-" + name + "-");
  std::string dir = mkdtemp(pattern.data());
  Setup::SetWorkingDirectory(dir);
  Run::PutVersion(version);
  Timer::Setup();
  Persistent::Setup();
  Depend::Setup();
  Depend::Start();
  return dir;
}

// What a commit drops: the cache stores, the engine's registrations and the
// value slots. With emptypool the general pool is emptied between the
// phases, as the shell's commit does: the caller holds nothing made in it.
inline void BenchEngine_Commit(bool emptypool = false) {
  Depend::Sync();
  Depend::Flush();
  Depend::AfterFlush(8);
  Persistent::Flush();
  for (unsigned phase : {6u, 5u, 4u, 3u}) Depend::AfterFlush(phase);
  Recno::Reset();
  Depend::AfterFlush(2);
  if (emptypool) {
    FastMemory<0>::Stop();
    FastMemory<0>::Start();
  }
  Depend::AfterFlush(1);
  Store_Flushable::AfterFlush();
  Depend::AfterFlush(0);
}

// Stops the engine and the store and removes the data directory.
inline void BenchEngine_Stop(const std::string& dir) {
  Depend::Shutdown();
  Persistent::Shutdown(true);
  std::filesystem::remove_all(dir);
}

// Runs the benchmarks the command line asks for, then deletes the world
// they shared (made at first use), which stops its engine.
template <class World>
int BenchEngine_Main(int argc, char** argv, World*& world) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete world;
  world = nullptr;
  return 0;
}
