// Test support for methods: a fixture with the data file, the dependency
// engine, the GUID table and a clock the test moves, with the executor's
// hooks reset around each test; fake methods whose invocation answers as
// told and yields logged fake actions; test columns answering a chosen
// value and level and recording what is applied to them; a fake bag of
// natural keys and elements; and an owner of derived results whose
// recalculation runs what the test gives it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "colfix.h"
#include "objects/bag.h"
#include "objects/column.h"
#include "objects/method.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methhook.h"
#include "runtime/methodrt.h"

namespace methodtest {

class TestColumnRT;

// A column over naturals: the value of record n is n + offset at the given
// level; null when nulls is set or for no record.
class TestColumn : public Column {
 public:
  explicit TestColumn(std::string name, bool imported = false) : Column(name), imported(imported) {}

  Re<Holder> HolderOf() override { return Re<Holder>::Of(ScriptHolderObject()); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(ScriptHolderObject()); }
  bool IsImported() override { return imported; }
  void Run() override;
  TestColumnRT& RT();

  bool imported;
  Natural offset = 1000;
  bool nulls = false;
  Level level = Level(1);
  std::function<Recno_Level(const Recno_Ref&)> get;  // replaces the rule above
  std::vector<Natural> asked;                        // receivers of Get2
  std::vector<uint32_t> flagged;
  struct Applied {
    Natural record;
    Natural version;
    Natural value;  // 0 for no value
  };
  std::vector<Applied> applied;
};

class TestColumnRT : public ColumnRunTime {
 public:
  explicit TestColumnRT(TestColumn& o) : ColumnRunTime(o.GetName(), o, Object_Context()), o(o) {}
  TestColumn& o;

  Recno_Ref GetStatic2(const Recno_Ref& record, Shareable_Values* shared) override {
    return Get2(record, shared).first;
  }
  Recno_Level Get2(const Recno_Ref& record, Shareable_Values*) override {
    o.asked.push_back(Nat(record));
    if (o.get) return o.get(record);
    if (o.nulls || !record) return Recno_Level(Recno_Ref(), o.level);
    return Recno_Level(N(Nat(record) + o.offset), o.level);
  }
  bool Apply(const Recno_Ref& record, Natural& version, Change& change) override {
    o.applied.push_back({Nat(record), version, Nat(change.GetValue())});
    return true;
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) override { return value; }
  Cost GetMaxCost() override { return Cost(1); }
  void FlagDependencies(uint32_t flags) override { o.flagged.push_back(flags); }
  const HolderRunTime_Base& TypeOf() override { return ScriptHolder(); }
  const HolderRunTime_Base& HolderOf() override { return ScriptHolder(); }
};

inline void TestColumn::Run() { new TestColumnRT(*this); }
inline TestColumnRT& TestColumn::RT() { return static_cast<TestColumnRT&>(*RunTime().Get()); }

// A bag of natural elements under natural keys, kept sorted; Find answers at
// the level given, each step at steplevel.
class FakeBag : public Bag {
 public:
  explicit FakeBag(std::string name, bool imported = false) : Bag(name), imported(imported) {}

  Re<Holder> Base() override { return Re<Holder>::Of(ScriptHolderObject()); }
  Re<Holder> HolderOf() override { return Re<Holder>::Of(ScriptHolderObject()); }
  bool IsImported() override { return imported; }
  void Run() override;

  bool imported;
  Level level = Level(1);
  Level steplevel = Level(1);
  std::map<Natural, std::vector<Natural>> sets;
  std::vector<std::string> changes;  // "insert e g", "remove e g"
  std::vector<uint32_t> flagged;
};

class FakeBagCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  FakeBagCursor(const std::vector<Natural>& elements, Level level) : elements(elements), level(level) {}
  Recno_Level StepNext(const Recno_Ref&) override {
    if (++at >= elements.size()) return Recno_Level(Recno_Ref(), level);
    return Recno_Level(N(elements[at]), level);
  }
  void ParcelRest(BagRunTime_ParcelCallback&) override {}

  std::vector<Natural> elements;
  Level level;
  size_t at = 0;
};

class FakeBagRT : public BagRunTime {
 public:
  explicit FakeBagRT(FakeBag& o) : BagRunTime(o.GetName(), o), o(o) {}
  FakeBag& o;

  void Insert(const Recno_Ref& element, const Recno_Ref& key) override {
    o.changes.push_back("insert " + std::to_string(Nat(element)) + " " + std::to_string(Nat(key)));
    auto& set = o.sets[Nat(key)];
    auto it = std::lower_bound(set.begin(), set.end(), Nat(element));
    if (it == set.end() || *it != Nat(element)) set.insert(it, Nat(element));
  }
  void Remove(const Recno_Ref& element, const Recno_Ref& key) override {
    o.changes.push_back("remove " + std::to_string(Nat(element)) + " " + std::to_string(Nat(key)));
    auto& set = o.sets[Nat(key)];
    auto it = std::lower_bound(set.begin(), set.end(), Nat(element));
    if (it != set.end() && *it == Nat(element)) set.erase(it);
  }
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref&) override {
    const std::vector<Natural>& set = o.sets[Nat(key)];
    if (set.empty()) return BagRunTime_Found(Recno_Level(Recno_Ref(), o.level), nullptr);
    return BagRunTime_Found(Recno_Level(N(set[0]), o.level), new FakeBagCursor(set, o.steplevel));
  }
  Cost GetMaxCost() override { return Cost(1); }
  void FlagDependencies(uint32_t flags) override { o.flagged.push_back(flags); }
  const HolderRunTime_Base& TypeOf() override { return ScriptHolder(); }
  const HolderRunTime_Base& HolderOf() override { return ScriptHolder(); }
};

inline void FakeBag::Run() { new FakeBagRT(*this); }

// An owner of derived results: each recalculation runs body.
class Recalculation : public Depend {
 public:
  std::function<void()> body;
  int calls = 0;
  bool Recalculate(Instance&, Mark&, unsigned&, uint32_t) override {
    calls++;
    if (body) body();
    return false;
  }
  // Registers one result that is invalid at once.
  void Queue(uint32_t number) { RecalculateSecondary(Instance{number, this}, 1); }
};

class MethodTest : public ColumnTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The run-time of a method object (made on the first request); the
  // fixture deletes every run-time Keep was given.
  static MethodRunTime_Base& RT(Method& method) { return *method.RunTime().Get(); }
  template <class O>
  void Keep(O& object) {
    kept.push_back(object.RunTime().Get());
  }
  // Runs the executor: its answer, with WasOff and WasCallback after it.
  struct Outcome {
    bool result;
    bool wasoff;
    bool wascallback;
  };
  static Outcome Call(MethodRunTime_Executor& executor, const Recno_Ref& record, bool checkcallback = false,
                      bool force = false);
  // The warnings written since the test began.
  std::vector<std::string> Warnings();

  std::vector<Distinct*> kept;
};

}  // namespace methodtest
