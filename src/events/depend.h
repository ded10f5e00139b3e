// The dependency engine: which derived results read which stored data
// segments, their registration as numbered secondaries, the invalidation of
// readers level by level when a segment changes, the time-boxed
// recalculation step and the engine's share of a commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "type/segment.h"
#include "util/registry.h"

class Depend : public Convertable<Depend> {
 public:
  // One derived result inside its owner; both halves mean what the owner
  // makes them mean. A registered instance never has a null pointer.
  struct Instance {
    uint32_t number = 0;
    const void* pointer = nullptr;
    bool operator==(const Instance&) const = default;
  };
  // Position in the read chain, counted from 1.
  typedef size_t Mark;
  // A cached computation's reads as stored beside its value.
  typedef std::pair<uint32_t, uint32_t> Reads;

  // Flag bits whose meaning belongs to the owners.
  uint32_t flags = 0;

  Depend();
  ~Depend() override;
  Depend(const Depend&) = delete;
  Depend& operator=(const Depend&) = delete;

  // Recomputes one result. Reads made after mark are saved for it; the owner
  // may change instance (a null pointer releases the result) and level.
  // True keeps the recomputed result under a new secondary number.
  virtual bool Recalculate(Instance& instance, Mark& mark, unsigned& level, uint32_t secondary) = 0;
  // Describes one result as a warning while reporting is on.
  virtual void Report(const char* text, const Instance& instance);

  // Registers a finished computation of this owner with the reads made since
  // mark; secondary 0 asks for a new number. False when nothing was read.
  bool PutSecondary(const Instance& instance, Mark mark, unsigned level, uint32_t secondary);
  // Overwrites an existing secondary with this owner, level and instance.
  void MoveSecondary(uint32_t secondary, unsigned level, const Instance& instance);
  // Registers the instance under a new number, invalid at once at level.
  void RecalculateSecondary(const Instance& instance, unsigned level);

  // False, changing nothing, when any of the bits is already set.
  bool SetFlag(uint32_t bits);
  bool IsFlagSet(uint32_t bits) const { return (flags & bits) != 0; }

  // Writers of stored data.
  static Depend_PrimarySegment PutPrimary(bool temporary);
  static void PrimaryChanged(Depend_PrimarySegment segment);

  // Readers of stored data.
  static Mark ActiveStep();
  static void SegmentRead(Depend_PrimarySegment segment);
  static Depend_PrimarySegment LastSegmentRead();
  static Reads ReadsCached(Mark mark);
  static void CacheRead(uint32_t first, uint32_t second);
  static bool IsCritical();

  // Recalculation.
  static bool Empty();
  static bool Step(unsigned budget);
  static bool InStep();

  // Lifecycle.
  static void Setup();
  static void Start();
  static void Sync();
  static void Stop();
  static void Shutdown();
  static void Flush();
  static void AfterFlush(unsigned phase);
  static void TransactionStarted(const char* name);
  static void TransactionEnded();

  // The reporting switch.
  static void StartReporting();
  static void StopReporting();
  static bool ShouldReport();

  // The function called when the first change after a quiet period arrives,
  // so that the main loop runs its next steps at once (the shell installs it).
  static void SetSpeedUp(void (*speedup)());
};
