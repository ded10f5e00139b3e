// Test support for the materialised bag kinds (project, union, intersect):
// a bag that passes another one on while counting work per element, and a
// countdown that turns the time slice off at a chosen step, so that walks
// are cut into parts.
#pragma once

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/bagrt.h"
#include "runtime/secbag.h"
#include "util/timer.h"

// Steps left before the time slice goes off (0: it stays on).
inline long countdown = 0;
inline void Tick() {
  if (countdown > 0 && --countdown == 0) Timer_data.isoff = true;
}

// A bag that reads another one and counts one unit of work per element, so
// that a walk over it is worth cutting, and may turn the slice off.
class TickBag : public Bag {
 public:
  explicit TickBag(Bag& source) : Bag("tick"), source(&source) {}
  Re<Holder> HolderOf() override { return source->HolderOf(); }
  Re<Holder> Base() override { return source->Base(); }
  void Run() override;
  Bag* source;
};

class TickCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  explicit TickCursor(BagRunTime_Cursor<Recno_Ref>& cursor) : cursor(cursor) {}
  ~TickCursor() override { delete &cursor; }
  Recno_Level StepNext(const Recno_Ref& start) override {
    Counter::Increase(1);
    Tick();
    return cursor.StepNext(start);
  }
  void ParcelRest(BagRunTime_ParcelCallback& callback) override { cursor.ParcelRest(callback); }
  BagRunTime_Cursor<Recno_Ref>& cursor;
};

class TickEvaluator {
 public:
  explicit TickEvaluator(TickBag& o) : source(*o.source->RunTime()) {}
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    BagRunTime_Found found = source.Find(key, start);
    if (found.second) found.second = new TickCursor(*found.second);
    return found;
  }
  Cost GetMaxCost() { return source.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { source.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return source.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return source.HolderOf(); }
  BagRunTime_Base& source;
};

inline void TickBag::Run() { new BagRunTime_Adaptor<TickEvaluator>(*this); }

// Reads key's set by Find and StepNext, asking again while the answer is
// pending (the slice going off after `slice` elements; 0: never), and
// compares it with expect (ascending naturals); then a few starts and
// minimums drawn from 1 to range. Empty when everything matched.
inline std::string Materialised_Check(BagRunTime_Base& rt, const Recno_Ref& key,
                                      const std::vector<Natural>& expect, long slice, std::mt19937& rng,
                                      const std::function<Recno_Ref(Natural)>& make, Natural range) {
  std::vector<Natural> got;
  bool ready = false;
  for (int i = 0; i < 3000 && !ready; i++) {
    Timer_data.isoff = false;
    countdown = slice;
    got.clear();
    BagRunTime_Found found = rt.Find(key, Recno_Ref());
    if (!found.first.second.Pending()) {
      for (Recno_Ref r = found.first.first; r && found.second;) {
        got.push_back(r->GetNatural());
        r = found.second->StepNext(Recno_Ref()).first;
      }
      if (found.first.first && !found.second) got.push_back(found.first.first->GetNatural());
    }
    delete found.second;
    countdown = 0;
    ready = !found.first.second.Pending() && !Timer::IsOff();
    Recno::Reset();
  }
  Timer_data.isoff = false;
  if (!ready) return " never ready";
  if (got != expect) return " walk";
  for (int k = 0; k < 4; k++) {
    Natural start = 1 + Natural(rng() % range);
    auto at = std::lower_bound(expect.begin(), expect.end(), start);
    BagRunTime_Found found = rt.Find(key, make(start));
    std::string problem;
    if (at == expect.end()) {
      if (found.first.first) problem = " find past the end";
    } else if (!found.first.first || found.first.first->GetNatural() != *at) {
      problem = " find";
    } else {
      Natural minimum = *at + 1 + Natural(rng() % 5);
      auto next = std::lower_bound(expect.begin(), expect.end(), minimum);
      Recno_Ref r = found.second ? found.second->StepNext(make(minimum)).first : Recno_Ref();
      if ((next == expect.end()) != !r || (r && r->GetNatural() != *next)) problem = " minimum";
    }
    delete found.second;
    if (!problem.empty()) return problem;
  }
  return "";
}
