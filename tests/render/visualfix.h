// Test support for the visual framework over the real engine: a fresh data
// file, dependency engine and clock per test, a stored column of naturals
// (a free column "Shade" over the naturals) that tests write, foundries
// torn down in the framework's order, commits as the shell runs them with
// the display's phases around the store's, and a reader kind whose update
// reads the column for its record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/depend.h"
#include "render/key.h"
#include "render/visual.h"
#include "support/fakeclock.h"
#include "support/testdir.h"
#include "type/natural.h"
#include "type/strings_.h"
#include "util/autounlo.h"

class Holder;
class Column;
class ColumnRunTime;

class VisualTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A foundry of the naturals, deleted by the teardown.
  Visual_Foundry& MakeFoundry(const char* name, bool usetimer);
  // The display's before-flush phases, the store's commit with the general
  // pool emptied, and the display's after-flush phases in the shell's order.
  void Commit();
  // Runs the engine until it is idle.
  void RecalculateAll();
  // One display step of every foundry, the step's clock started anew.
  bool StepDisplay();
  // Sets or reads (outside any read step) the stored value of a record.
  void Write(Natural record, Natural value);
  Natural Value(Natural record);
  Recno_Ref N(Natural n);
  HolderRunTime_Base& Naturals();
  Holder& NaturalsObject() { return *naturals; }
  ColumnRunTime_Base& Shade();

  FakeClock clock{5000000};
  std::vector<Visual_Foundry*> foundries;
  // Runs before the instances still registered are deleted.
  std::function<void()> drop;

 private:
  std::unique_ptr<AutoUnlocker<String>> frame;
  Holder* naturals = nullptr;
  Column* deflt = nullptr;
  Column* shade = nullptr;
  ColumnRunTime* shadert = nullptr;
};

// An instance whose update reads "Shade" for its record (and the records
// in `also`), counts itself and runs `then`; its consume records the key's
// name and answers `accept`.
class ReaderInstance : public Visual_Instance {
 public:
  ReaderInstance(Visual_Foundry& foundry, const Recno_Ref& record, ColumnRunTime_Base& column)
      : Visual_Instance(foundry, record), column(column) {}

  void Update() override;
  bool Consume(const Key& key, bool wontretry) override;
  bool CanConsume() override { return canconsume; }

  ColumnRunTime_Base& column;
  std::vector<Recno_Ref> also;
  int updates = 0;
  Natural value = 0;
  Level level = Level(0);
  bool canconsume = true;
  bool accept = true;
  std::vector<std::string> consumed;
  std::vector<bool> wontretries;
  std::function<void(ReaderInstance&)> then;
};
