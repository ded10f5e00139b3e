// Benchmark support: the engine with the stable store and the protocol
// engine on it, for the benchmarks of the imported kinds.
#pragma once

#include <memory>
#include <string>

#include "connect/protocol.h"
#include "engineworld.h"
#include "objects/tiers.h"
#include "runtime/shareabl.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/stable.h"
#include "wireword.h"

// The engine started in a new directory vyl-bench-<name>-* of the process's folder (with the
// shareable values when asked), no tiers known, the stable store and the
// protocol engine set up, and a frame for the strings made meanwhile. Its
// owner deletes its own objects first; the destructor stops it all and
// removes the directory.
class BenchProtocol {
 public:
  BenchProtocol(const std::string& name, Natural version, bool shareable) : shareable(shareable) {
    dir = BenchEngine_Start(name, version);
    if (shareable) Shareable::Start();
    frame = std::make_unique<AutoUnlocker<String>>();
    Tiers_Forget();
    Stable::Setup();
    Protocol_::Setup();
  }
  ~BenchProtocol() {
    Alarm::Stop();
    Protocol_::Shutdown();
    Tiers_Forget();
    frame.reset();
    if (shareable) Shareable::Stop();
    BenchEngine_Stop(dir);
  }
  BenchProtocol(const BenchProtocol&) = delete;
  BenchProtocol& operator=(const BenchProtocol&) = delete;

  // A commit, which frees the value slots: the frame goes before it and a
  // new one comes after.
  void Commit() {
    frame.reset();
    BenchEngine_Commit();
    frame = std::make_unique<AutoUnlocker<String>>();
  }

 private:
  std::string dir;
  std::unique_ptr<AutoUnlocker<String>> frame;
  bool shareable;
};
