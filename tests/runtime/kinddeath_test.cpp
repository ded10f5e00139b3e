// The fatal reports of the column and bag kinds, one table.
#include <gtest/gtest.h>

#include <functional>

#include "bagfix.h"
#include "objects/enucolum.h"
#include "objects/keycol.h"
#include "objects/lessco.h"
#include "objects/loadmake.h"
#include "objects/randomco.h"
#include "objects/recnoco.h"
#include "objects/singleco.h"
#include "objects/sltcolum.h"
#include "support/warnlog.h"

namespace {

class KindDeathTest : public KindTest {
 public:
  // Each call makes a new ConstantHolder, so two calls give distinct holders; several cases rely
  // on this to build a mismatch.
  Holder& U() { return Make<ConstantHolder>(); }
};

// A column on naturals whose values methods set: every record is its own
// value.
class SetColumn : public PlanColumn {
 public:
  // The holder serves as both holder and type, so Get can return the record itself as its value.
  SetColumn(Holder& holder, Script* script) : PlanColumn("set", holder, holder, script) {}
  // Being changeable, the column has no static value, which the selector test depends on.
  bool Changable() override { return true; }
  void RunWithContext2(const Object_Context& context) override;
};

struct SetEvaluator {
  const HolderRunTime_Base& holder;
  explicit SetEvaluator(SetColumn& o) : holder(*o.HolderOf()->RunTime()) {}
  // Every record's value is itself, at level 1.
  Recno_Level Get(const Recno_Ref& record) { return Recno_Level(record, Level(1)); }
  bool Apply(const Recno_Ref&, Natural&, Change&) { return true; }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  void FlagVersioned() {}
  const HolderRunTime_Base& TypeOf() { return holder; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

void SetColumn::RunWithContext2(const Object_Context&) {
  // The run-time is created with new and is not kept here, as with the other kinds.
  new ColumnRunTime_ChangableAdaptor<SetEvaluator>(*this);
}

// A select over index whose head and tail plans run from the given holders
// to result.
void Select(Holder& index, Holder& head, Holder& tail, Holder& result) {
  // Nothing happens after construction; the select cases expect to die while the SelectColumn is
  // being built.
  Script sc;
  PlanColumn h("h", head, result, &sc);
  PlanColumn t("t", tail, result, &sc);
  SelectColumn c{Re<Holder>(index), Re<Column>(h), Re<Column>(t), "s"};
}

TEST_F(KindDeathTest, FatalReports) {
  // The threadsafe style re-runs the test binary for each death, so each case's child starts
  // fresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Fatal {
    const char* name;
    std::function<void(KindDeathTest&)> call;
    const char* report;
  };
  // An operator column from parameter to result is asked to reverse a null record; the four
  // reverse cases nest the parameter as a holder, a pair, a pair of a pair and three levels of
  // pairs.
  auto reverse = [](KindDeathTest& t, Holder& parameter, Holder& result) {
    Column* c = Loader_MakeOperatorColumn(parameter, result, "", "op");
    bool after = false;
    t.Rt(*c).Reverse(Recno_Ref(), after);
  };
  // EXPECT_DEATH matches each report as a regular expression against the dying child's error
  // output.
  std::vector<Fatal> cases = {
      {"random column run-time",
       [](KindDeathTest& t) {
         RandomColumn c{Re<Holder>(t.U()), Re<Holder>(t.Make<NumberHolder>()), "r"};
         c.RunTime();
       },
       "Error #6ra14"},
      {"record-number text reverse",
       [](KindDeathTest& t) {
         RecnoColumn c{Re<Holder>(t.Make<StringHolder>()), Re<Holder>(t.Make<FreeHolder>("F")), "r"};
         bool after = false;
         t.Rt(c).Reverse(Recno_Ref(), after);
       },
       "Error #7re29"},
      {"record-number text of a record that is not free",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         RecnoColumn c{Re<Holder>(t.Make<StringHolder>()), Re<Holder>(u), "r"};
         // u is a constant holder, not a free one.
         t.Rt(c).Get(t.Nat(u, 3));
       },
       "Error #7re47"},
      {"singleton value of a holder that is not global",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         SingletonColumn c{Re<Holder>(u), Re<Holder>(t.U()), "s"};
         t.Rt(c).Get(t.Nat(u, 3));
       },
       "Error #7ho75"},
      {"unary reverse", [&](KindDeathTest& t) { reverse(t, t.U(), t.U()); }, "Error #7un32"},
      {"binary reverse",
       [&](KindDeathTest& t) {
         Holder& u = t.U();
         reverse(t, t.Pair(u, u), u);
       },
       "Error #7bi75"},
      {"ternary reverse",
       [&](KindDeathTest& t) {
         Holder& u = t.U();
         Holder& s = t.Make<StringHolder>();
         reverse(t, t.Pair(t.Pair(s, u), u), s);
       },
       "Error #7te79"},
      {"quaternary reverse",
       [&](KindDeathTest& t) {
         Holder& u = t.U();
         Holder& s = t.Make<StringHolder>();
         reverse(t, t.Pair(t.Pair(t.Pair(s, s), u), u), s);
       },
       "Error #7qu86"},
      {"key head reverse",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         // The second argument chooses the head (true) or the tail (false) case below.
         KeyColumn c{Re<Holder>(t.Pair(u, u)), true, "k"};
         bool after = false;
         t.Rt(c).Reverse(Recno_Ref(), after);
       },
       "Error #7ke28"},
      {"key tail reverse",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         KeyColumn c{Re<Holder>(t.Pair(u, u)), false, "k"};
         bool after = false;
         t.Rt(c).Reverse(Recno_Ref(), after);
       },
       "Error #7ke50"},
      {"less reverse",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         LessColumn c{Re<Holder>(t.Make<BoolHolder>()), Re<Holder>(t.Pair(u, u)), "l"};
         bool after = false;
         t.Rt(c).Reverse(Recno_Ref(), after);
       },
       "Error #7le28"},
      {"an enumerated column that lists nothing",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         Script sc;
         PlanColumn ref("ref", u, u, &sc);
         // The list of columns is empty.
         EnumeratedColumn c{Re<Column>(ref), EnumeratedColumn::Columns(), "e"};
       },
       "Error #6en14"},
      {"select index not a pair",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         Select(u, u, u, u);
       },
       "Error #6sl18"},
      {"select head type is fatal",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         // The index's head is a different constant holder from h's holder u.
         Select(t.Pair(t.Make<ConstantHolder>("#other"), u), u, u, u);
       },
       "Error #6sl22"},
      {"select tail type",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         // The index's tail is a fresh holder, not t's holder u.
         Select(t.Pair(u, t.U()), u, u, u);
       },
       "Error #6sl24"},
      {"select holders differ",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         // h runs from u but t runs from another holder.
         Select(t.Pair(u, u), u, t.U(), u);
       },
       "Error #6sl25"},
      {"insert into a bag that is not changeable",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         ListPlan plan;
         ListBag bag("b", u, u, plan);
         // A list bag is not changeable, so Insert here and Remove below are fatal.
         bag.RunTime()->Insert(t.Nat(u, 1), t.Nat(u, 2));
       },
       "Error #7ba104"},
      {"remove from a bag that is not changeable",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         ListPlan plan;
         ListBag bag("b", u, u, plan);
         bag.RunTime()->Remove(t.Nat(u, 1), t.Nat(u, 2));
       },
       "Error #7ba105"},
      {"a second run-time of one bag",
       [](KindDeathTest& t) {
         Holder& u = t.U();
         ListPlan plan;
         ListBag bag("b", u, u, plan);
         bag.RunTime();
         // The bag already has its run-time, and making a second adaptor for it is fatal.
         new BagRunTime_Adaptor<ListEvaluator>(bag);
       },
       "Error #7ru38"},
  };
  for (const Fatal& f : cases) {
    // The trace names whichever case failed to die with its report.
    SCOPED_TRACE(f.name);
    EXPECT_DEATH(f.call(*this), f.report);
  }
}

// A selector set by methods has no static value: the run-time is made, and
// the first read ends the run.
TEST_F(KindDeathTest, AChangeableSelectorEndsTheRunAtItsFirstRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Holder& u = U();
  Script ss, ls;
  SetColumn& selector = Own(new SetColumn(u, &ss));
  PlanColumn& listed = Own(new PlanColumn("listed", u, u, &ls));
  EnumeratedColumn& e = Own(new EnumeratedColumn(Re<Column>(selector), {Re<Column>(listed)}, "e"));
  // Making the enumerated column's run-time succeeds; only the read below dies.
  ColumnRunTime& rt = Rt(e);
  // The selector also gets its run-time before the read.
  Rt(selector);
  EXPECT_DEATH(rt.Get(Nat(u, 1)), "Error #7co178");
}

// The child shares the test's directory, and so its warnings log.
TEST_F(KindDeathTest, TheSelectHeadMismatchNamesBothHolders) {
  // The fast style forks without re-running the binary.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto mismatch = [this] {
    Holder& u = U();
    Select(Pair(Make<ConstantHolder>("#other"), u), u, u, u);
  };
  EXPECT_DEATH(mismatch(), "Error #6sl22");
  // The warnings are read after the child died; the exact mismatch line must be among them.
  std::vector<std::string> warnings = LoggedWarnings();
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "SelectColumn s: i-> HeadType() (#other) != h -> TypeOf() (#natural)"),
            warnings.end());
}

}  // namespace
