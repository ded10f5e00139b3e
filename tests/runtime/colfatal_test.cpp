// The fatal reports of column evaluation, one row each: what a caller must
// never do to a column run-time, the factories, the cache and the registry
// of shared sub-columns.
#include <gtest/gtest.h>

#include <functional>

#include "colfix.h"
#include "runtime/shareabl.h"
#include "util/setup.h"

namespace {

// One tag serves every row, so all the factory calls address the same secondary column family.
constexpr int TAG = -1001;

// A shareable column with no candidates.
class Shared0 : public Shareable {
 public:
  // Returning no candidates lets a Shared0 join the registry without producing common columns.
  Shareable_Columns Init() override { return {}; }
};

// A changeable column's evaluator.
struct Changeable {
  explicit Changeable(ScriptColumn&) {}
  Recno_Level Get(const Recno_Ref& record) { return Recno_Level(record, Level(1)); }
  bool Apply(const Recno_Ref&, Natural&, Change&) { return true; }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  void FlagVersioned() {}
  const HolderRunTime_Base& TypeOf() { return ScriptHolder(); }
  const HolderRunTime_Base& HolderOf() { return ScriptHolder(); }
};

// what names the row, call misuses the shared column, and report is the text EXPECT_DEATH must
// find in the dying process's output.
struct Fatal {
  const char* what;
  std::function<void(ScriptColumn&)> call;
  const char* report;
};

using ColumnFatalDeathTest = ColumnTest;

TEST_F(ColumnFatalDeathTest, EachMisuseStopsAtItsLine) {
  const Fatal rows[] = {
      {"apply on a computed column",
       [](ScriptColumn& c) {
         Natural version = 0;
         Change change(Change::COPY);
         // A stored secondary column is computed, so applying a change to it is refused.
         SecondaryColumn<TAG>::CreateStored(c).Apply(N(1), version, change);
       },
       "Error #7co45"},
      {"versioned writes on a computed column",
       [](ScriptColumn& c) { SecondaryColumn<TAG>::CreateStored(c).FlagVersioned(); }, "Error #7co47"},
      {"static read of a changeable column",
       [](ScriptColumn& c) {
         (new ColumnRunTime_ChangableAdaptor<Changeable>(c))->GetStatic2(N(1), nullptr);
       },
       "Error #7co178"},
      {"static factory on a column that is not static",
       [](ScriptColumn& c) { SecondaryColumn<TAG>::CreateStatic(c); }, "Error #7se278"},
      {"second run-time for one column and context",
       [](ScriptColumn& c) {
         // The second run-time for the same column and context is the one that dies.
         SecondaryColumn<TAG>::CreateStored(c);
         SecondaryColumn<TAG>::CreateStored(c);
       },
       "Error #7ru38"},
      {"recalculating a cache entry without an address",
       [](ScriptColumn& c) {
         SecondaryColumn_Stored<TAG> cache(c);
         // A cache instance with a null address cannot be recalculated.
         Depend::Instance instance{0, nullptr};
         Depend::Mark mark = Depend::ActiveStep();
         unsigned level = 1;
         cache.Recalculate(instance, mark, level, 0);
       },
       "Error #7st617"},
      {"common lists with the registry closed",
       [](ScriptColumn&) {
         Shareable::Stop();
         Shareable::InitAll();
       },
       "Error #7sh21"},
      {"all common columns with the registry closed",
       [](ScriptColumn&) {
         Shareable::Stop();
         Shareable::AllCommon();
       },
       "Error #7sh28"},
      {"registry opened twice", [](ScriptColumn&) { Shareable::Start(); }, "Error #7sh34"},
      {"registry closed twice",
       [](ScriptColumn&) {
         Shareable::Stop();
         Shareable::Stop();
       },
       "Error #7sh40"},
      {"registry closed with a member",
       [](ScriptColumn&) {
         // The member is made while the registry is open, so closing then finds it still
         // registered.
         new Shared0();
         Shareable::Stop();
       },
       "Error #7sh44"},
      {"shareable column made with the registry closed",
       [](ScriptColumn&) {
         Shareable::Stop();
         new Shared0();
       },
       "Error #7sh52"},
      {"slot never occupied",
       [](ScriptColumn&) {
         // Fetch from the inner slot with an index of 1 must fail with the same report as a fetch
         // on a null chain.
         Shareable_Values outer(nullptr);
         Shareable_Values inner(&outer);
         inner.Occupy(N(1));
         Shareable_Values::Fetch(&inner, 1);
       },
       "Error #7sh86"},
      {"slot beyond the chain", [](ScriptColumn&) { Shareable_Values::Fetch(nullptr, 0); }, "Error #7sh86"},
  };
  // The destructor's and InitCommon's checks (lines 58 and 64) guard a
  // closed registry that still has members, which closing refuses.
  Script s;
  // Every row receives this one column and runs in its own death-test process. Stopping the
  // registry or making a run-time in one row therefore leaves the parent, and the next row,
  // untouched.
  ScriptColumn column("5", false, false, &s);
  // Version 12 is set in the parent before the rows, so each death-test process inherits it.
  Setup::SetByteCodeVersion(12);
  for (const Fatal& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_DEATH(row.call(column), row.report);
  }
}

}  // namespace
