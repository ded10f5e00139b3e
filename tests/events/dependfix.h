// Test support for the dependency engine: a fresh data file and engine per
// test with a clock the test moves by hand, commits as the shell runs them,
// and a fake owner of derived results whose recalculation reads and writes
// segments as the test tells it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "events/depend.h"
#include "support/fakeclock.h"
#include "support/testdir.h"
#include "type/strings_.h"
#include "util/autounlo.h"

class DependTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A commit as the shell runs it: the engine's flush phases around the
  // store's flush, the record value cache reset and the general pool emptied.
  void Commit();
  // Ends the run and starts a new one on the same data file.
  void Restart();
  // Steps until the engine has nothing left; the number of steps that worked.
  int Settle() {
    int steps = 0;
    while (Depend::Step(0)) steps++;
    return steps;
  }

  FakeClock clock{5000000};

 private:
  void Open();
  void Close();
  std::unique_ptr<AutoUnlocker<String>> frame;
};

// A derived result's owner for tests. Instance n reads the segments listed
// for it and, when recalculated, marks its output segment changed; `extra`
// replaces the recalculation when set. Every call is recorded.
class FakeOwner : public Depend {
 public:
  struct Call {
    uint32_t number;
    uint32_t secondary;
    unsigned level;
    bool instep;
  };

  std::vector<Call> calls;
  std::map<uint32_t, std::vector<Depend_PrimarySegment>> reads;
  std::map<uint32_t, Depend_PrimarySegment> writes;
  std::function<bool(Instance&, Mark&, unsigned&, uint32_t)> extra;

  Instance Of(uint32_t n) const { return Instance{n, this}; }

  // Computes instance n as a reader would and registers it.
  bool Register(uint32_t n, unsigned level, uint32_t secondary = 0) {
    Mark mark = ActiveStep();
    ReadAll(n);
    return PutSecondary(Of(n), mark, level, secondary);
  }

  void ReadAll(uint32_t n) {
    for (Depend_PrimarySegment s : reads[n]) SegmentRead(s);
  }

  bool Recalculate(Instance& instance, Mark& mark, unsigned& level, uint32_t secondary) override {
    calls.push_back(Call{instance.number, secondary, level, InStep()});
    if (extra) return extra(instance, mark, level, secondary);
    ReadAll(instance.number);
    auto out = writes.find(instance.number);
    if (out != writes.end()) PrimaryChanged(out->second);
    return false;
  }

  std::vector<uint32_t> Numbers() const {
    std::vector<uint32_t> n;
    for (const Call& c : calls) n.push_back(c.number);
    return n;
  }
};
