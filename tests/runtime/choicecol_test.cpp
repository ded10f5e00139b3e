// The record-wise choices: conditional, else, equal and is-empty columns.
// Values and levels (pending operands, the time slice), costs with their
// early exits, strategies, marking, reverse on a global holder, and the
// common sub-columns of the shareable kinds with their evaluation once per
// record up to bytecode version 12.
#include <gtest/gtest.h>

#include "kindfix.h"
#include "objects/cndcolum.h"
#include "objects/elseco.h"
#include "objects/equcolum.h"
#include "objects/isecolum.h"
#include "runtime/cndcolum_e.h"
#include "runtime/elseco_e.h"
#include "runtime/equcolum_e.h"
#include "runtime/isecolum_e.h"
#include "util/setup.h"

namespace {

// Three plan columns on "on": a and b give naturals (x + 100, x + 200), c
// gives the boolean cond (or null); every script may be null or pending.
class ChoiceTest : public KindTest {
 protected:
  // Saves the global bytecode version before forcing 13, so that TearDown can put it back. Tests
  // in this file that switch to version 12 rely on that restore for the tests that follow.
  void SetUp() override {
    KindTest::SetUp();
    version = Setup::GetByteCodeVersion();
    Setup::SetByteCodeVersion(13);
    Fresh();
  }
  void TearDown() override {
    Setup::SetByteCodeVersion(version);
    KindTest::TearDown();
  }
  // Rebuilds the holders, scripts and the three plan columns, so each case starts with zeroed read
  // counters, no flags and default levels. The scripts are reset before the columns are made
  // because the columns keep pointers to as, bs and cs. With the offsets, record 1 makes a give
  // 101 and b give 201.
  void Fresh() {
    on = &Make<ConstantHolder>("#on");
    n = &Make<ConstantHolder>();
    b = &Make<BoolHolder>();
    as = bs = cs = Script();
    as.offset = 100;
    bs.offset = 200;
    a = &Own(new PlanColumn("a", *on, *n, &as));
    bcol = &Own(new PlanColumn("b", *on, *n, &bs));
    c = &Own(new PlanColumn("c", *on, *b, &cs));
    // The lambda reads cond when it is evaluated, not when it is built, so a case can set cond
    // after the column and its run-time exist.
    c->value = [this](const Recno_Ref&) { return Bool(*b, cond); };
  }
  // The operands are c as the condition, a when it is true and bcol when it is false. The tables'
  // value 101 therefore means a was chosen, and 201 means bcol was.
  ConditionalColumn& If() {
    return Own(new ConditionalColumn(Re<Column>(*c), Re<Column>(*a), Re<Column>(*bcol), "if"));
  }
  ElseColumn& Else() { return Own(new ElseColumn(Re<Column>(*a), Re<Column>(*bcol), "else")); }
  // The equal and is-empty kinds answer through the boolean holder b, while the conditional and
  // else kinds answer naturals.
  EqualColumn& Eq() { return Own(new EqualColumn(Re<Holder>(*b), Re<Column>(*a), Re<Column>(*bcol), "eq")); }
  IsEmptyColumn& Empty() { return Own(new IsEmptyColumn(Re<Holder>(*b), Re<Column>(*a), "empty")); }
  // The natural or the boolean of a value, as text.
  static std::string V(const Recno_Ref& r) {
    if (!r) return "null";
    if (r->Kind() == RK_BOOL) return r->GetBool() ? "true" : "false";
    return std::to_string(r->GetNatural());
  }
  // 0 conditional (c ? a : b), 1 else (a else b), 2 equal (a = b), 3
  // is-empty (a).
  Column& Kind(int kind) {
    if (kind == 0) return If();
    if (kind == 1) return Else();
    if (kind == 2) return Eq();
    return Empty();
  }
  // The tag must be the one the kind's run-time is built with; with any other tag every cast fails
  // and the answer is "other". Static is tried before simple and complex.
  template <int tag>
  static std::string Strategy(ColumnRunTime& rt) {
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<tag>>*>(&rt)) return "static";
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Simple<tag>>*>(&rt)) return "simple";
    if (dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Complex<tag>>*>(&rt)) return "complex";
    return "other";
  }

  // on is the record holder, n the holder of naturals and b the holder of booleans. cond is the
  // value that c's lambda answers, and version keeps the bytecode version that was saved.
  Holder *on = nullptr, *n = nullptr, *b = nullptr;
  Script as, bs, cs;
  PlanColumn *a = nullptr, *bcol = nullptr, *c = nullptr;
  bool cond = true;
  int32_t version = 0;
};

// One evaluation of a kind with the scripts set as a case says.
struct Operands {
  // cond is what c answers, and each null flag makes that script answer null. The levels go
  // through Level, where a negative number marks a pending level. sliceoff turns the time slice
  // off for the single Get.
  bool cond;
  bool anull, bnull, cnull;
  int alevel, blevel, clevel;
  bool sliceoff;
};

// value is the result as V prints it, and level is its Get. areads and breads are how many times
// the scripts of a and b were read.
struct Expect {
  const char* value;
  int level;
  int areads, breads;
};

struct Row {
  const char* name;
  Operands in;
  Expect out;
};

class ChoiceTableTest : public ChoiceTest {
 protected:
  // Each row gets a fresh fixture and run-time before the scripts are set. The scripts are
  // consulted only when Get runs, so setting them afterwards still takes effect. SliceOff(false)
  // right after Get keeps the slice off from leaking into the next row or test.
  void Check(int kind, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      Fresh();
      Column& column = Kind(kind);
      ColumnRunTime& rt = Rt(column);
      cond = r.in.cond;
      as.nulls = r.in.anull;
      bs.nulls = r.in.bnull;
      cs.nulls = r.in.cnull;
      as.level = Level(r.in.alevel);
      bs.level = Level(r.in.blevel);
      cs.level = Level(r.in.clevel);
      SliceOff(r.in.sliceoff);
      Recno_Level got = rt.Get(Nat(*on, 1));
      SliceOff(false);
      EXPECT_EQ(V(got.first), r.out.value);
      EXPECT_EQ(got.second.Get(), r.out.level);
      EXPECT_EQ(as.gets, r.out.areads);
      EXPECT_EQ(bs.gets, r.out.breads);
    }
  }
};

// The rows pin how levels combine. For "true picks iftrue", a at 2 and c at 3 give 101 at 3, and
// only a is read. A pending condition at -2 with a at 3 gives -3, so the result stays pending at
// the larger size. With the slice off, a live condition yields null at -1 and no branch is read. A
// null condition keeps its own level: -5, or 4 when the slice is off.
TEST_F(ChoiceTableTest, Conditional) {
  Check(0,
        {
            {"true picks iftrue", {true, false, false, false, 2, 9, 3, false}, {"101", 3, 1, 0}},
            {"false picks iffalse", {false, false, false, false, 2, 9, 3, false}, {"201", 9, 0, 1}},
            {"never below the condition's level",
             {true, false, false, false, 1, 1, 4, false},
             {"101", 4, 1, 0}},
            {"a pending condition still picks",
             {true, false, false, false, 3, 1, -2, false},
             {"101", -3, 1, 0}},
            {"a null condition: its level", {true, false, false, true, 2, 2, -5, false}, {"null", -5, 0, 0}},
            {"a null condition, slice off", {true, false, false, true, 2, 2, 4, true}, {"null", 4, 0, 0}},
            {"a condition, slice off", {true, false, false, false, 2, 2, 4, true}, {"null", -1, 0, 0}},
        });
}

// With a null a, b is read as well. A pending -1 with b at 2 gives 201 at -2. When both are null,
// the null stays at a's level 4. With the slice off, a null a gives null at -1 without reading b.
TEST_F(ChoiceTableTest, Else) {
  Check(
      1,
      {
          {"a value at its own level", {true, false, false, false, 3, 9, 1, false}, {"101", 3, 1, 0}},
          {"a pending value passes on", {true, false, false, false, -3, 9, 1, false}, {"101", -3, 1, 0}},
          {"a value, slice off", {true, false, false, false, 3, 9, 1, true}, {"101", 3, 1, 0}},
          {"null, slice off", {true, true, false, false, 3, 9, 1, true}, {"null", -1, 1, 0}},
          {"a pending null and ifnull at 2", {true, true, false, false, -1, 2, 1, false}, {"201", -2, 1, 1}},
          {"both null: absorbed", {true, true, true, false, 4, 2, 1, false}, {"null", 4, 1, 1}},
      });
}

// Both operands are always read, and the level is the larger one, so 2 and 3 give 3. Two nulls
// compare equal. A pending -1 with the other operand at 2 gives false at -2.
TEST_F(ChoiceTableTest, Equal) {
  Check(2, {
               {"different values", {true, false, false, false, 2, 3, 1, false}, {"false", 3, 1, 1}},
               {"both null", {true, true, true, false, 2, 3, 1, false}, {"true", 3, 1, 1}},
               {"one null", {true, false, true, false, 2, 3, 1, false}, {"false", 3, 1, 1}},
               {"the other null", {true, true, false, false, 2, 3, 1, false}, {"false", 3, 1, 1}},
               {"a pending operand", {true, false, false, false, 2, -1, 1, false}, {"false", -2, 1, 1}},
               {"given-up operands: a pending true",
                {true, true, true, false, -1, -1, 1, true},
                {"true", -1, 1, 1}},
           });
}

// Only a is read, and the result takes a's level: a null a at 5 gives true at 5.
TEST_F(ChoiceTableTest, IsEmpty) {
  Check(3, {
               {"a value", {true, false, false, false, 3, 9, 9, false}, {"false", 3, 1, 0}},
               {"null", {true, true, false, false, 5, 9, 9, false}, {"true", 5, 1, 0}},
               {"a given-up value: a pending true",
                {true, true, false, false, -1, 9, 9, true},
                {"true", -1, 1, 0}},
           });
}

// Two different columns that answer equal strings compare equal, both through Get and through
// GetStatic2 with no slot. A third column that answers another string makes the comparison false.
TEST_F(ChoiceTest, EqualValuesOfTwoRecordsAreEqual) {
  Holder& s = Make<StringHolder>();
  Script ls, rs;
  PlanColumn& l = Own(new PlanColumn("l", *on, s, &ls));
  PlanColumn& r = Own(new PlanColumn("r", *on, s, &rs));
  l.value = r.value = [&](const Recno_Ref&) { return Str(s, "same"); };
  ColumnRunTime& rt = Rt(Own(new EqualColumn(Re<Holder>(*b), Re<Column>(l), Re<Column>(r), "eq")));
  EXPECT_EQ(V(rt.Get(Nat(*on, 1)).first), "true");
  EXPECT_EQ(V(rt.GetStatic2(Nat(*on, 1), nullptr)), "true");
  Script os;
  PlanColumn& other = Own(new PlanColumn("other", *on, s, &os));
  other.value = [&](const Recno_Ref&) { return Str(s, "other"); };
  ColumnRunTime& rt2 = Rt(Own(new EqualColumn(Re<Holder>(*b), Re<Column>(l), Re<Column>(other), "eq2")));
  EXPECT_EQ(V(rt2.GetStatic2(Nat(*on, 1), nullptr)), "false");
}

// Once all three operands are static, every kind reports Static. Even with every script pending at
// -4, the answer comes at level 1 with a maximum cost of 0.
TEST_F(ChoiceTest, StaticValuesFollowTheSameRules) {
  struct Case {
    const char* name;
    int kind;  // 0 if, 1 else, 2 equal, 3 is-empty
    bool cond, anull, bnull, cnull;
    const char* value;
  } cases[] = {
      {"if true", 0, true, false, false, false, "101"},
      {"if false", 0, false, false, false, false, "201"},
      {"if null", 0, true, false, false, true, "null"},
      {"else value", 1, true, false, false, false, "101"},
      {"else null", 1, true, true, false, false, "201"},
      {"equal nulls", 2, true, true, true, false, "true"},
      {"equal one null", 2, true, false, true, false, "false"},
      {"empty", 3, true, true, false, false, "true"},
      {"not empty", 3, true, false, false, false, "false"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fresh();
    // The operands are made static before the kind is built from them.
    for (PlanColumn* p : {a, bcol, c}) p->isstatic = true;
    Column* column = &Kind(k.kind);
    EXPECT_TRUE(column->Static());
    cond = k.cond;
    as.nulls = k.anull;
    bs.nulls = k.bnull;
    cs.nulls = k.cnull;
    as.level = bs.level = cs.level = Level(-4);
    ColumnRunTime& rt = Rt(*column);
    Recno_Level got = rt.Get(Nat(*on, 1));
    EXPECT_EQ(V(got.first), k.value);
    EXPECT_EQ(got.second.Get(), 1);
    EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
  }
}

TEST_F(ChoiceTest, CostsKeepTheirEarlyExits) {
  struct Case {
    const char* name;
    int kind;  // 0 if (c, a, b), 1 else (a, b), 2 equal (a, b), 3 is-empty (a)
    // first, second and third feed the operands in the order given next to kind, and cost is the
    // expected GetMaxCost. For example, "if 3 5 9" gives c a cost of 3, a 5 and b 9, and expects
    // 12.
    uint32_t first, second, third, cost;
  } cases[] = {
      {"if 3 5 9", 0, 3, 5, 9, 12},   {"if 3 5 40", 0, 3, 5, 40, 32},  {"if 3 40 5", 0, 3, 40, 5, 40},
      {"if 40 3 3", 0, 40, 3, 3, 40}, {"else 3 40", 1, 3, 40, 0, 40},  {"else 3 4", 1, 3, 4, 0, 7},
      {"else 35 1", 1, 35, 1, 0, 35}, {"equal 3 40", 2, 3, 40, 0, 32}, {"equal 40 3", 2, 40, 3, 0, 40},
      {"equal 3 4", 2, 3, 4, 0, 7},   {"empty 33", 3, 33, 0, 0, 33},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fresh();
    Column* column = &Kind(k.kind);
    // Only the conditional has three operands, and its first cost belongs to the condition c, not
    // to a.
    if (k.kind == 0) {
      cs.cost = Cost(k.first);
      as.cost = Cost(k.second);
      bs.cost = Cost(k.third);
    } else {
      as.cost = Cost(k.first);
      bs.cost = Cost(k.second);
    }
    EXPECT_EQ(Rt(*column).GetMaxCost().Value(), k.cost);
  }
}

// At version 13 the conditional is simple. At 12 it is complex unless the condition or both
// branches are static, and all three static make it static. Else becomes simple with a static
// ifnull, and equal with a static left operand. Is-empty is simple at 12 and static with a static
// operand.
TEST_F(ChoiceTest, StrategiesByVersionStaticAndContext) {
  struct Case {
    const char* name;
    int kind;
    int version;
    bool astatic, bstatic, cstatic;
    const char* strategy;
  } cases[] = {
      {"if v13", 0, 13, false, false, false, "simple"},
      {"if v12", 0, 12, false, false, false, "complex"},
      {"if v12, static condition", 0, 12, false, false, true, "simple"},
      {"if v12, static branches", 0, 12, true, true, false, "simple"},
      {"if v12, one static branch", 0, 12, true, false, false, "complex"},
      {"if all static", 0, 12, true, true, true, "static"},
      {"else v12", 1, 12, false, false, false, "complex"},
      {"else v12, ifnull static", 1, 12, false, true, false, "simple"},
      {"equal v12", 2, 12, false, false, false, "complex"},
      {"equal v12, left static", 2, 12, true, false, false, "simple"},
      {"is-empty v12", 3, 12, false, false, false, "simple"},
      {"is-empty static", 3, 12, true, false, false, "static"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Setup::SetByteCodeVersion(k.version);
    Fresh();
    a->isstatic = k.astatic;
    bcol->isstatic = k.bstatic;
    c->isstatic = k.cstatic;
    ColumnRunTime& rt = Rt(Kind(k.kind));
    // The tag order follows Kind: conditional, else, equal, is-empty.
    std::string strategy = k.kind == 0   ? Strategy<-30>(rt)
                           : k.kind == 1 ? Strategy<-82>(rt)
                           : k.kind == 2 ? Strategy<-28>(rt)
                                         : Strategy<-21>(rt);
    EXPECT_EQ(strategy, k.strategy);
  }
}

// The operands are rebuilt on a global holder. For each kind, one evaluation through a slot must
// reach only the scripts listed. Flagging must mark a. Reverse must lead back to the global
// record. The type must be n for the conditional and else kinds and b for the others, and the
// holder must be g.
TEST_F(ChoiceTest, SharedValuesMarksTypesAndReverseOnAGlobalHolder) {
  GlobalHolder& g = Make<GlobalHolder>();
  on = &g;
  a = &Own(new PlanColumn("a", g, *n, &as));
  bcol = &Own(new PlanColumn("b", g, *n, &bs));
  c = &Own(new PlanColumn("c", g, *b, &cs));
  c->value = [this](const Recno_Ref&) { return Bool(*b, cond); };
  // The global record has no natural: the operands answer fixed values.
  a->value = [this](const Recno_Ref&) { return Nat(*n, 1); };
  bcol->value = [this](const Recno_Ref&) { return Nat(*n, 2); };
  struct Reached {
    Column* column;
    const HolderRunTime_Base* type;
    std::vector<Script*> reached;
  } kinds[] = {
      {&If(), &H(*n), {&cs, &as}},
      {&Else(), &H(*n), {&as}},
      {&Eq(), &H(*b), {&as, &bs}},
      {&Empty(), &H(*b), {&as}},
  };
  // flag is shifted before it is used, so the four kinds mark with 2, 4, 8 and 16.
  uint32_t flag = 1;
  for (const Reached& k : kinds) {
    SCOPED_TRACE(k.column->GetName());
    // Each kind marks with a new bit: the operands' run-times are shared.
    flag <<= 1;
    as.flagged.clear();
    bs.flagged.clear();
    cs.flagged.clear();
    EXPECT_TRUE(k.column->Reversible());
    ColumnRunTime& rt = Rt(*k.column);
    Shareable_Values slot(nullptr);
    // Clearing lastshared first proves that this Get2 is what passed the slot down.
    for (Script* s : k.reached) s->lastshared = nullptr;
    rt.Get2(H(g).CreateGlobal(), &slot);
    for (Script* s : k.reached) EXPECT_EQ(s->lastshared, &slot);
    rt.FlagDependencies(flag);
    EXPECT_EQ(as.flagged, std::vector<uint32_t>{flag});
    bool after = false;
    // Any value, here 3, reverses to the single global record, and after is left false.
    EXPECT_TRUE(rt.Reverse(Nat(*n, 3), after).Equal(H(g).CreateGlobal()));
    EXPECT_FALSE(after);
    EXPECT_EQ(&rt.TypeOf(), k.type);
    EXPECT_EQ(&rt.HolderOf(), &H(g));
  }
}

// The conditional becomes almost static once its condition is static. Else is not-null once its
// ifnull column is. Equal and is-empty are not-null even with nullable operands.
TEST_F(ChoiceTest, QueriesOfTheObjects) {
  ConditionalColumn& i = If();
  ElseColumn& e = Else();
  EXPECT_FALSE(i.AlmostStatic() || i.NotNull() || e.AlmostStatic() || e.NotNull());
  c->isstatic = true;
  EXPECT_TRUE(i.AlmostStatic());
  bcol->notnull = true;
  EXPECT_TRUE(e.NotNull());
  EXPECT_TRUE(Eq().NotNull() && Empty().NotNull() && Empty().AlmostStatic());
  EXPECT_EQ(i.ToConditional(), &i);
}

// Common lists only columns used by both sides. Disjoint uses give nothing. c2, used by both the
// condition and the branch t2, is common, as it is to equal over c2 and t2. Else over a and t2
// shares nothing.
TEST_F(ChoiceTest, CommonSubColumnsOfSmallTrees) {
  Script ks, js;
  PlanColumn& k = Own(new PlanColumn("k", *on, *n, &ks));
  PlanColumn& j = Own(new PlanColumn("j", *on, *n, &js));
  // Disjoint: nothing in common.
  c->uses = {&j};
  a->uses = {&k};
  ConditionalColumn& disjoint = If();
  // A branch that uses the condition column: that column alone.
  Script c2s;
  PlanColumn& c2 = Own(new PlanColumn("c2", *on, *b, &c2s));
  c2.uses = {&j};
  PlanColumn& t2 = Own(new PlanColumn("t2", *on, *n, &as));
  t2.uses = {&c2};
  ConditionalColumn& uses =
      Own(new ConditionalColumn(Re<Column>(c2), Re<Column>(t2), Re<Column>(*bcol), "uses"));
  ElseColumn& e = Own(new ElseColumn(Re<Column>(*a), Re<Column>(t2), "else"));
  EqualColumn& q = Own(new EqualColumn(Re<Holder>(*b), Re<Column>(c2), Re<Column>(t2), "eq"));
  // The common lists are computed here, after every column exists; Common read before this would
  // not reflect these trees.
  Shareable::InitAll();
  EXPECT_TRUE(disjoint.Common().empty());
  EXPECT_EQ(uses.Common(), Column_Vector{&c2});
  EXPECT_TRUE(e.Common().empty());
  EXPECT_EQ(q.Common(), Column_Vector{&c2});
  // The registry is global, so its list is cleared to keep later tests from inheriting these
  // columns.
  Shareable::AllCommon().clear();
}

// At record 4, k answers 4 + 5 = 9, so empty(k) is false and the else branch k gives 9. At version
// 12 the shared k is read once, and at 13 it is read twice, by the condition and by the branch.
TEST_F(ChoiceTest, ASharedSubColumnIsEvaluatedOncePerRecordAtVersionTwelve) {
  // if (empty(k)) then j else k: k is common to the condition and a branch.
  for (int v : {12, 13}) {
    SCOPED_TRACE(v);
    Setup::SetByteCodeVersion(v);
    Fresh();
    Script ks, js;
    ks.offset = 5;
    js.offset = 7;
    PlanColumn& k = Own(new PlanColumn("k", *on, *n, &ks));
    PlanColumn& j = Own(new PlanColumn("j", *on, *n, &js));
    k.isstatic = false;
    IsEmptyColumn& empty = Own(new IsEmptyColumn(Re<Holder>(*b), Re<Column>(k), "empty"));
    ConditionalColumn& top =
        Own(new ConditionalColumn(Re<Column>(empty), Re<Column>(j), Re<Column>(k), "top"));
    Shareable::InitAll();
    EXPECT_EQ(top.Common(), Column_Vector{&k});
    ColumnRunTime& rt = Rt(top);
    Recno_Level got = rt.Get(Nat(*on, 4));
    EXPECT_EQ(V(got.first), "9");
    EXPECT_EQ(ks.gets, v == 12 ? 1 : 2);
    Shareable::AllCommon().clear();
  }
}

}  // namespace
