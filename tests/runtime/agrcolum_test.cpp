// The count and aggregate columns built from their objects over a real free
// bag and free columns: the part and group rules of the aggregate values,
// the edge cases of sums and products, and a seeded model of random
// changes, steps and commits against brute force.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "enginefix.h"
#include "objects/freeba.h"
#include "objects/freeco.h"
#include "objects/numberho.h"
#include "perbagfix.h"
#include "runtime/agrcolum_e.h"
#include "runtime/countco_e.h"
#include "runtime/freeba.h"
#include "runtime/freeco.h"
#include "runtime/jobpick.h"
#include "support/warnlog.h"

namespace {

// In the cases below, status 0 has no value and 1 is invalid. Status 2 is a value from one part
// and 3 a value from more than one part.
typedef AggregateColumn_Value<Number> NValue;
typedef AggregateColumn_Value<Natural> UValue;

// A single valid part carries status 2.
NValue Part(Number v) { return NValue{2, v}; }
// Units(n) is the Number whose raw value is n * Number::ONE, the whole number n.
Number Units(long long units) { return Number(Number::Real(units) * Number::ONE, true); }

// Parts combined into a group, then one replaced: the rules of a kept group.
TEST(AggregateValueTest, GroupTotalsFollowTheAggregator) {
  const NValue empty{0, Number()}, invalid{1, Number()};
  // half is ONE/2 in raw units. limit is the raw LIMIT, so limit + Units(1) overflows in the
  // "overflow" case.
  const Number half(Number::ONE / 2, true), limit(Number::LIMIT, true);
  struct Case {
    const char* what;
    const Agregator<Number>* agregator;
    std::vector<NValue> parts;
    // When set, the old part is taken out with Reduce and then the new part is combined in.
    std::optional<std::pair<NValue, NValue>> replace;  // old part, new part
    uint32_t status;
    Number value;
  } cases[] = {
      {"no parts", &Loader::numbersum, {}, {}, 0, Number()},
      {"empty parts", &Loader::numbersum, {empty, empty}, {}, 0, Number()},
      {"2.5 + -2.5", &Loader::numbersum, {Part(Units(2) + half), Part(-(Units(2) + half))}, {}, 3, Number()},
      {"overflow", &Loader::numbersum, {Part(limit), Part(Units(1))}, {}, 1, Number()},
      {"invalid part", &Loader::numbersum, {Part(Units(3)), invalid, Part(Units(4))}, {}, 1, Number()},
      {"sum replace",
       &Loader::numbersum,
       {Part(Units(3)), Part(Units(4))},
       {{Part(Units(4)), Part(Units(10))}},
       3,
       Units(13)},
      {"only part replaced",
       &Loader::numbersum,
       {Part(Units(3))},
       {{Part(Units(3)), Part(Units(8))}},
       2,
       Units(8)},
      {"part emptied",
       &Loader::numbersum,
       {Part(Units(3)), Part(Units(4))},
       {{Part(Units(4)), empty}},
       2,
       Units(3)},
      {"empty part filled",
       &Loader::numbersum,
       {Part(Units(3)), empty},
       {{empty, Part(Units(5))}},
       3,
       Units(8)},
      {"part turned invalid",
       &Loader::numbersum,
       {Part(Units(3)), Part(Units(4))},
       {{Part(Units(4)), invalid}},
       1,
       Number()},
      {"invalid stays invalid",
       &Loader::numbersum,
       {Part(limit), Part(Units(1))},
       {{Part(Units(1)), empty}},
       1,
       Number()},
      {"product replace",
       &Loader::numberproduct,
       {Part(Units(2)), Part(Units(3))},
       {{Part(Units(3)), Part(Units(4))}},
       3,
       Units(8)},
      {"zero product part changed",
       &Loader::numberproduct,
       {Part(Units(0)), Part(Units(3))},
       {{Part(Units(0)), Part(Units(5))}},
       1,
       Number()},
  };
  // Each case starts from a fresh Instance and an empty group. For example, "sum replace" goes 3 +
  // 4 = 7, less 4 is 3, plus 10 is 13, with status 3.
  for (const Case& c : cases) {
    NValue::Instance i;
    i.agregator = c.agregator;
    NValue g;
    for (const NValue& p : c.parts) g.Combine(i, p);
    if (c.replace) {
      g.Reduce(i, c.replace->first);
      g.Combine(i, c.replace->second);
    }
    EXPECT_EQ(g.status, c.status) << c.what;
    // The value is compared in raw units, and only when the status says there is one.
    if (c.status >= 2) EXPECT_EQ(g.value.Raw(), c.value.Raw()) << c.what;
  }
}

TEST(AggregateValueTest, NaturalOverflowMakesThePartInvalid) {
  UValue::Instance i;
  i.agregator = &Loader::naturalsum;
  UValue g;
  // 0xFFFFFFF0 + 0x20 passes 2^32, so the sum turns invalid (status 1) rather than wrapping round
  // to 0x10.
  g.Combine(i, UValue{2, 0xFFFFFFF0u});
  EXPECT_EQ(g.status, 2u);
  g.Combine(i, UValue{2, 0x20u});
  EXPECT_EQ(g.status, 1u);
}

TEST(AggregateValueDeathTest, GroupBelowTheReplacedPartIsFatal) {
  NValue::Instance i;
  i.agregator = &Loader::numbersum;
  NValue g = Part(Units(1));
  // Reducing a group of status 2 by a part of status 3 must end the process with this error.
  EXPECT_DEATH(g.Reduce(i, NValue{3, Units(1)}), "Error #7ag104");
}

// The Engine helper casts a built column's runtime to one of the adaptors below to reach its parts
// and groups. CountRt is used for count, NumberRt for sum and product, and NaturalRt for nsum and
// counted.
typedef ColumnRunTime_ChangableAdaptor<FreeColumn_RunTime<-1>> ValueRt;
typedef BagRunTime_ChangableAdaptor<FreeBag_RunTime<-1>> ElementsRt;
typedef ColumnRunTime_Adaptor<SecondaryColumn_Stored<-14>> CountRt;
typedef ColumnRunTime_Adaptor<SecondaryColumn_Stored<-16>> NumberRt;
typedef ColumnRunTime_Adaptor<SecondaryColumn_Stored<-15>> NaturalRt;

// A free bag of elements per group, a free number column and a free natural
// column over the elements (null until set), and the columns built on them
// from their objects.
class AggregateTest : public PerBagTest {
 protected:
  void SetUp() override {
    PerBagTest::SetUp();
    num = &Make<NumberHolder>();
    // A fixed seed, so that the job picking repeats from run to run.
    JobPick_Seed(3);
    Build();
  }
  void TearDown() override {
    Drop();
    PerBagTest::TearDown();
  }
  void Build() {
    // Three static defaults (number, natural, number) answer null for every record. They back
    // numbers, naturals and signs in that order.
    for (Holder* type : {num, n, num}) {
      PlanColumn* d = new PlanColumn("Default" + std::to_string(defaults.size()), *n, *type, &script);
      d->isstatic = true;
      d->value = [](const Recno_Ref&) { return Recno_Ref(); };
      defaults.push_back(d);
    }
    numbers = new FreeColumn(Re<Column>(*defaults[0]), "Number");
    naturals = new FreeColumn(Re<Column>(*defaults[1]), "Natural");
    signs = new FreeColumn(Re<Column>(*defaults[2]), "Sign");
    bag = new FreeBag(Re<Holder>(*n), Re<Holder>(*n), "Elements");
    count = new CountColumn(Re<Bag>(*bag), Re<Holder>(*n), "Count");
    sum = new AgregateColumn<Number>(Re<Bag>(*bag), Re<Column>(*numbers), "Sum", "Sum");
    // The product multiplies the signs column, not the numbers.
    product = new AgregateColumn<Number>(Re<Bag>(*bag), Re<Column>(*signs), "Product", "Product");
    // The lower-case aggregator name "product" sums here: the test reads 55 from the values 1 to
    // 10.
    lowerproduct = new AgregateColumn<Number>(Re<Bag>(*bag), Re<Column>(*numbers), "product", "LowerProduct");
    // On naturals, "Product" still sums, as the test's 55 for the naturals 1 to 10 shows.
    nsum = new AgregateColumn<Natural>(Re<Bag>(*bag), Re<Column>(*naturals), "Product", "NaturalSum");
    // A 1 for every element, read through a counting column that can
    // switch the slice off at a given read.
    plan = new PlanColumn("Plan", *n, *n, &planscript);
    // Each read counts offat down; the read that brings it to 0 switches the slice off. Non-null
    // elements read 1, so counted equals the group's size.
    plan->value = [this](const Recno_Ref& e) {
      if (offat > 0 && --offat == 0) Timer_data.isoff = true;
      return e ? N(1) : Recno_Ref();
    };
    counted = new AgregateColumn<Natural>(Re<Bag>(*bag), Re<Column>(*plan), "Sum", "Counted");
    // Run makes each built column's runtime, which Drop deletes before the column itself.
    for (Column* c : Built()) c->Run();
  }
  void Drop() {
    for (Column* c : Built()) {
      delete c->RunTime().Get();
      delete c;
    }
    // The plan and the defaults may have no runtime, so each is deleted only when RunTimeCount
    // says there is one.
    if (plan->RunTimeCount()) delete plan->RunTime().Get();
    delete plan;
    delete numbers->RunTime().Get();
    delete naturals->RunTime().Get();
    delete signs->RunTime().Get();
    delete bag->RunTime().Get();
    for (PlanColumn* d : defaults)
      if (d->RunTimeCount()) delete d->RunTime().Get();
    delete numbers;
    delete naturals;
    delete signs;
    delete bag;
    for (PlanColumn* d : defaults) delete d;
    defaults.clear();
  }
  std::vector<Column*> Built() { return {count, sum, product, lowerproduct, nsum, counted}; }
  ElementsRt& Elements() { return *static_cast<ElementsRt*>(bag->RunTime().Get()); }
  void Set(Column* column, Natural element, const Recno_Ref& value) {
    Natural version = PermanentColumn::NOVERSION;
    Change change(Change::REPLACE, value);
    // A REPLACE change with no version; a null value clears the element.
    static_cast<ValueRt*>(column->RunTime().Get())->Apply(N(element), version, change);
  }
  void SetNumber(Natural element, Number v) {
    Set(numbers, element, H(*num).CreateNumber(v));
    // Every helper changes the real column or bag and the model together, so that Check compares
    // like with like.
    model.numbers[element] = v;
  }
  void SetSign(Natural element, int v) {
    Set(signs, element, H(*num).CreateNumber(Units(v)));
    model.signs[element] = Units(v);
  }
  void SetNatural(Natural element, Natural v) {
    // Zero stands for null both in the column and in the model, where it adds nothing to the
    // brute-force sum.
    Set(naturals, element, v ? N(v) : Recno_Ref());
    model.naturals[element] = v;
  }
  void Insert(Natural group, Natural element) {
    Elements().Insert(N(element), N(group));
    model.sets[group].insert(element);
  }
  void Remove(Natural group, Natural element) {
    Elements().Remove(N(element), N(group));
    model.sets[group].erase(element);
  }
  // The answer once it is no longer pending, as text ("<null>" for none).
  std::string Read(Column* column, Natural group) {
    // Each try clears the slice-off flag. When slices is set, it also picks a cut-off between 40
    // and 439 plan reads (40 + r % 400). Only an answer that is neither pending nor cut short by
    // the timer is accepted.
    for (int i = 0; i < 3000; i++) {
      SliceOff(false);
      if (slices) offat = long(40 + slices() % 400);
      Recno_Level r = column->RunTime()->Get2(N(group), nullptr);
      offat = 0;
      if (!r.second.Pending() && !Timer::IsOff()) return Text(r.first);
    }
    // This text never matches an expected value, so Check reports it.
    return "never ready";
  }
  std::string NumberText(Number v) { return Text(H(*num).CreateNumber(v)); }
  std::string NaturalText(Natural v) { return v ? Text(N(v)) : "<null>"; }

  // Every answer of the group against brute force; empty when all agree.
  std::string Check(Natural group) {
    std::string problem;
    const std::set<Natural>& all = model.sets[group];
    Number total, prod;
    bool any = false, anysign = false;
    uint64_t ntotal = 0;
    // Sum and product start from the first element that has a value; an element with no number or
    // sign is skipped, and none at all gives null.
    for (Natural e : all) {
      auto found = model.numbers.find(e);
      if (found != model.numbers.end()) {
        total = any ? total + found->second : found->second;
        any = true;
      }
      auto sign = model.signs.find(e);
      if (sign != model.signs.end()) {
        prod = anysign ? prod * sign->second : sign->second;
        anysign = true;
      }
      auto nat = model.naturals.find(e);
      if (nat != model.naturals.end()) ntotal += nat->second;
    }
    auto expect = [&](Column* c, const std::string& text, const char* what) {
      std::string got = Read(c, group);
      if (got != text) problem += std::string(" ") + what + " " + got + " not " + text;
    };
    // count and counted must both equal the set's size.
    expect(count, NaturalText(Natural(all.size())), "count");
    expect(sum, any ? NumberText(total) : "<null>", "sum");
    expect(product, anysign ? NumberText(prod) : "<null>", "product");
    // A natural total of 0 reads "<null>" through NaturalText.
    expect(nsum, NaturalText(Natural(ntotal)), "natural sum");
    expect(counted, NaturalText(Natural(all.size())), "sum of ones");
    return problem;
  }
  template <class R>
  auto& Engine(Column* c) {
    return static_cast<R*>(c->RunTime().Get())->evaluator.evaluator;
  }

  struct Model {
    std::map<Natural, std::set<Natural>> sets;
    std::map<Natural, Number> numbers;
    std::map<Natural, Natural> naturals;
    std::map<Natural, Number> signs;
  } model;

  Holder* num = nullptr;
  Script script;
  std::vector<PlanColumn*> defaults;
  FreeColumn* numbers = nullptr;
  FreeColumn* naturals = nullptr;
  FreeColumn* signs = nullptr;
  FreeBag* bag = nullptr;
  CountColumn* count = nullptr;
  AgregateColumn<Number>* sum = nullptr;
  AgregateColumn<Number>* product = nullptr;
  AgregateColumn<Number>* lowerproduct = nullptr;
  AgregateColumn<Natural>* nsum = nullptr;
  Script planscript;
  PlanColumn* plan = nullptr;
  long offat = 0;                    // reads of plan until the slice goes off (0: never)
  std::function<uint32_t()> slices;  // when set, offat for every read
  AgregateColumn<Natural>* counted = nullptr;
};

// Groups of ten are answered straight away, leaving no parts or groups kept in the engines.
TEST_F(AggregateTest, SmallGroupsAnswerAtOnceAndKeepNoParts) {
  EXPECT_EQ(Check(1), "");  // no elements: every column null
  for (Natural e = 1; e <= 10; e++) Insert(2, e);
  EXPECT_EQ(Read(count, 2), "10");
  EXPECT_EQ(Read(sum, 2), "<null>");  // every value null
  EXPECT_EQ(Read(nsum, 2), "<null>");
  for (Natural e = 1; e <= 10; e++) {
    SetNumber(e, Units(Natural(e)));
    SetNatural(e, e);
  }
  RecalculateAll();
  EXPECT_EQ(Check(2), "");
  EXPECT_EQ(Read(lowerproduct, 2), NumberText(Units(55)));  // only "Product" multiplies
  EXPECT_EQ(Read(nsum, 2), "55");                           // naturals always sum
  EXPECT_EQ(Engine<CountRt>(count).parts.Size(), 0u);
  EXPECT_EQ(Engine<CountRt>(count).groups.Size(), 0u);
  EXPECT_EQ(Engine<NumberRt>(sum).groups.Size(), 0u);
}

TEST_F(AggregateTest, CheapGroupOverflowChangedBackGivesAValue) {
  Insert(1, 1);
  Insert(1, 2);
  // LIMIT + 1 overflows, so the sum reads null. Changing the 1 to -1 then gives LIMIT - ONE.
  SetNumber(1, Number(Number::LIMIT, true));
  SetNumber(2, Units(1));
  RecalculateAll();
  EXPECT_EQ(Read(sum, 1), "<null>");
  SetNumber(2, Units(-1));
  RecalculateAll();
  EXPECT_EQ(Read(sum, 1), NumberText(Number(Number::LIMIT - Number::ONE, true)));
}

TEST_F(AggregateTest, AZeroProductPartChangedInAKeptGroupReadsNoValue) {
  for (Natural e = 1; e <= 3000; e++) {
    Insert(1, e);
    // Odd elements give +1 and even ones -1, except element 1500, which gives 0, so the whole
    // product is 0.
    SetSign(e, e == 1500 ? 0 : (e % 2 ? 1 : -1));
  }
  RecalculateAll();
  EXPECT_EQ(Read(product, 1), NumberText(Units(0)));
  ASSERT_GT(Engine<NumberRt>(product).parts.Size(), 1u);
  SetSign(1500, 1);
  RecalculateAll();
  EXPECT_EQ(Read(product, 1), "<null>");
  Commit();  // the commit forgets the parts: the next read recomputes
  // The 1500 even elements minus element 1500 leave 1499 factors of -1, so the product is -1.
  EXPECT_EQ(Read(product, 1), NumberText(Units(-1)));  // 1499 factors of -1
}

TEST_F(AggregateTest, OneChangeInALargeGroupReadsOnePart) {
  // The first read calls the plan once for each of the 100000 elements.
  for (Natural e = 1; e <= 100000; e++) Insert(1, e * 2);
  EXPECT_EQ(Read(counted, 1), "100000");
  EXPECT_EQ(planscript.gets, 100000);
  EXPECT_GT(Engine<NaturalRt>(counted).parts.Size(), 20u);
  Natural size = 100000;
  // Each insert lands in a different place: 3 and 5001 fall between evens, 199999 sits just below
  // the largest element, 300001 comes after all of them.
  for (Natural e : {5001u, 199999u, 3u, 300001u}) {
    planscript.gets = 0;
    Insert(1, e);
    RecalculateAll();
    EXPECT_EQ(Read(counted, 1), std::to_string(++size));
    EXPECT_LT(planscript.gets, 2000) << e;
  }
  planscript.gets = 0;
  // Element 100000 is present, being 2 * 50000.
  Remove(1, 100000);
  RecalculateAll();
  EXPECT_EQ(Read(counted, 1), std::to_string(--size));
  EXPECT_EQ(Read(count, 1), std::to_string(size));
  EXPECT_LT(planscript.gets, 2000);
}

TEST_F(AggregateTest, ASliceEndingMidGroupAnswersThePartialTotalPending) {
  for (Natural e = 1; e <= 5000; e++) Insert(1, e);
  // The engine answers what it has folded, pending; the read that found
  // the slice off is not counted.
  offat = 100;
  // The engine is read directly, without the stored strategy.
  Recno_Level r = Engine<NaturalRt>(counted).Get(N(1), nullptr);
  EXPECT_TRUE(r.second.Pending());
  ASSERT_TRUE(r.first);
  EXPECT_GT(r.first->GetNatural(), 0u);
  EXPECT_LE(r.first->GetNatural(), 99u);
  // The stored strategy answers no value while pending, and a static read
  // of a pending answer is reported.
  SliceOff(false);
  offat = 100;
  r = counted->RunTime()->Get2(N(1), nullptr);
  EXPECT_TRUE(r.second.Pending());
  EXPECT_FALSE(r.first);
  SliceOff(false);
  offat = 100;
  EXPECT_FALSE(counted->RunTime()->GetStatic2(N(1), nullptr));
  bool warned = false;
  for (const std::string& line : LoggedWarnings())
    warned = warned || line.find("ISOFF - SecondaryColumn::GetStatic with pending") != std::string::npos;
  EXPECT_TRUE(warned);
  offat = 0;
  EXPECT_EQ(Read(counted, 1), "5000");
}

// A scripted bag that keeps the bits it is flagged with.
class FlagBag : public ScriptBag {
 public:
  using ScriptBag::ScriptBag;
  std::vector<uint32_t> flagged;
  // Each call's flags are kept in order, duplicates included.
  void FlagDependencies(uint32_t flags) override { flagged.push_back(flags); }
};

TEST_F(AggregateTest, TheSourceIsFlaggedOnlyWithBitsNewToTheEngine) {
  FlagBag source(Nh());
  for (Natural e = 1; e <= 4; e++) source.sets[7].insert(e);
  CountColumn_RunTime<-1> engine(Nh(), &source, Nh(), Nh(), "Flagged");
  // Bits 1, 2 and 4 are new. The second 1 and the 3 (1 | 2) add no new bits, so the source sees
  // {1, 2, 4}.
  for (uint32_t bits : {1u, 1u, 2u, 3u, 4u}) engine.FlagDependencies(bits);
  EXPECT_EQ(source.flagged, (std::vector<uint32_t>{1u, 2u, 4u}));
  EXPECT_EQ(Text(engine.Get(N(7), nullptr).first), "4");
  EXPECT_EQ(&engine.TypeOf(), Nh());
  EXPECT_EQ(&engine.HolderOf(), Nh());
  EXPECT_EQ(engine.GetMaxCost().Value(), 1u);
}

TEST_F(AggregateTest, RandomChangesStepsAndCommitsMatchBruteForce) {
  std::mt19937 rng(20261214);
  // The counting column's reads run out of time at random.
  slices = [&] { return uint32_t(rng()); };
  constexpr Natural GROUPS = 5;
  auto randomnumber = [&] {
    // A whole number from -1000 to 1000, plus a raw offset of 0, 250000, 500000 or 750000.
    return Units((long long)(rng() % 2001) - 1000) + Number(Natural(rng() % 4) * 250000, true);
  };
  for (Natural g = 1; g <= GROUPS; g++) {
    // Group 1 gets 12000 draws and the others fewer than 300. Elements come from 1 to 40000, so
    // draws repeat and one element can sit in several groups. Each value is set 7 times in 8.
    Natural size = g == 1 ? 12000 : Natural(rng() % 300);
    for (Natural k = 0; k < size; k++) {
      Natural e = 1 + Natural(rng() % 40000);
      Insert(g, e);
      if (rng() % 8) SetNumber(e, randomnumber());
      if (rng() % 8) SetNatural(e, 1 + Natural(rng() % 1000));
      if (rng() % 8) SetSign(e, rng() % 2 ? 1 : -1);
    }
  }
  for (Natural g = 1; g <= GROUPS; g++) ASSERT_EQ(Check(g), "") << "group " << g;
  // The large group is kept in parts by every column.
  ASSERT_GT(Engine<CountRt>(count).parts.Size(), 5u);
  ASSERT_GT(Engine<NumberRt>(sum).parts.Size(), 5u);
  ASSERT_GT(Engine<NumberRt>(product).parts.Size(), 5u);
  ASSERT_GT(Engine<NaturalRt>(nsum).parts.Size(), 5u);
  for (int round = 0; round < 20; round++) {
    int changes = 1 + int(rng() % 4);
    for (int k = 0; k < changes; k++) {
      Natural g = 1 + Natural(rng() % GROUPS);
      std::set<Natural>& s = model.sets[g];
      // Five kinds of change: an insert (elements up to 60000, usually with no values), a removal,
      // or a new number, sign or natural for a random member.
      switch (rng() % 5) {
        case 0:
          Insert(g, 1 + Natural(rng() % 60000));
          break;
        case 1:
          if (!s.empty()) Remove(g, *std::next(s.begin(), long(rng() % s.size())));
          break;
        case 2:
          if (!s.empty()) SetNumber(*std::next(s.begin(), long(rng() % s.size())), randomnumber());
          break;
        case 3:
          if (!s.empty()) SetSign(*std::next(s.begin(), long(rng() % s.size())), rng() % 2 ? 1 : -1);
          break;
        default:
          if (!s.empty())
            SetNatural(*std::next(s.begin(), long(rng() % s.size())), 1 + Natural(rng() % 1000));
      }
    }
    RecalculateAll();
    for (Natural g = 1; g <= GROUPS; g++) EXPECT_EQ(Check(g), "") << "round " << round << " group " << g;
    // Commits fall at rounds 3, 10 and 17, between rounds that are checked.
    if (round % 7 == 3) Commit();
  }
}

}  // namespace
