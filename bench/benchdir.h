// Benchmark support: every benchmark process works inside one temporary
// folder of its own (benchtmp.cpp makes it before main and points TMPDIR at
// it; it is removed, with whatever the benchmarks left, when the process
// exits), and the working directory made and entered at the first call.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// A mkdtemp/mkstemp pattern for a new entry of the process's folder.
inline std::string BenchTempPattern(const std::string& prefix) {
  return (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
}

inline const std::string& BenchDirectory() {
  // Never destroyed: the removal registered below runs after the static's
  // destructor would, and still reads the path.
  static const std::string& dir = *new std::string([] {
    std::string templ = BenchTempPattern("vylbench.");
    std::string made = mkdtemp(templ.data());
    if (chdir(made.c_str()) != 0) abort();
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(BenchDirectory(), ec);
    });
    return made;
  }());
  return dir;
}

// Smoke mode (VYL_BENCH_SMOKE set, as CI runs them): a benchmark's fixed
// iteration count becomes 1, so every case runs once, and its data shrinks.
inline bool BenchSmoke() {
  const char* smoke = getenv("VYL_BENCH_SMOKE");
  return smoke && *smoke && *smoke != '0';
}
inline int BenchIterations(int count) { return BenchSmoke() ? 1 : count; }
// A benchmark's data size: the full one, or in smoke mode the small one, so
// that the smoke run goes through every case on little data.
template <class T>
inline T BenchSize(T full, T smoke) {
  return BenchSmoke() ? smoke : full;
}

// The warm-up of a benchmark that measures a steady state (none in smoke
// mode): what the first calls make once, such as a view's search keys, is
// made before the timed rounds rather than in whichever round reaches it.
inline double BenchWarmUp(double seconds) { return BenchSmoke() ? 0 : seconds; }
