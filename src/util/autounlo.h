// AutoUnlocker: the stack frame that owns every value made while it is the
// innermost open frame and releases it when the frame closes.
#pragma once

#include <cstdint>
#include <vector>

#include "error/errors.h"
#include "util/fastmem.h"

template <class T>
class AutoUnlocker {
 public:
  AutoUnlocker() : prev(top[0]) { top[0] = this; }

  ~AutoUnlocker() {
    if (queue != 0 || queue_raw != 0) AssertFail(ERROR_INTERNAL, "util/autounlo", 40);
    for (const T& t : tounlock) t.Unlock();
    top[0] = prev;
  }

  AutoUnlocker(const AutoUnlocker&) = delete;
  AutoUnlocker& operator=(const AutoUnlocker&) = delete;

  // Hands a value to the innermost frame; with no frame open the run ends.
  static void UnlockLater(const T& t) {
    AutoUnlocker* frame = top[0];
    if (!frame) WriteError("AutoUnlocker top[%u] == 0", 0u);
    if (frame->queue != 0) AssertFail(ERROR_INTERNAL, "util/autounlo", 52);
    frame->tounlock.push_back(t);
  }

  // The innermost open frame (null when none is open).
  static inline AutoUnlocker* top[1] = {nullptr};

 private:
  AutoUnlocker* prev;
  std::vector<T, MakeAllocator<T, FastMemory<0>::Check<5>>> tounlock;
  uint32_t queue = 0;
  uint32_t queue_raw = 0;
};
