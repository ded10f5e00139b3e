// The composite bag kinds and the group-reading columns against walking
// their sources directly: a sequence merging three bags of 1,000,000
// elements each against the three walks one after the other, a nest bag
// against its source, and the unique, is-bag-empty and contains columns
// over 1,000,000 two-element groups against one Find (and step) per group.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "main/run.h"
#include "objects/bldholdr.h"
#include "objects/boolho.h"
#include "objects/conholdr.h"
#include "objects/contaico.h"
#include "objects/isbageco.h"
#include "objects/nestba.h"
#include "objects/selcolum.h"
#include "objects/sequenba.h"
#include "objects/uniqueco.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"
#include "runtime/seccol.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"
#include "benchdir.h"
#include "engineworld.h"

namespace {

// The full size is 1,000,000, or 10,000 when BenchSmoke is on. It sets the length of each
// Multiples vector and the number of group keys in Groups.
const Natural ELEMENTS = BenchSize<Natural>(1000000, 10000);
// This tag selects SecondaryBag_Params<VECTOR> below, and through it VectorEvaluator, when
// VectorBag::Run creates the run-time.
constexpr int VECTOR = -2101;

// A bag whose group of every key is one sorted vector of naturals, or, with
// pairs set, the two naturals k and k + 1 at the key k.
class VectorBag : public Bag {
 public:
  // When pairs is set, the evaluator never reads values, so Groups passes an empty vector.
  VectorBag(Holder& n, std::vector<Natural> values, bool pairs = false)
      : Bag("vector"), n(&n), values(std::move(values)), pairs(pairs) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(n); }
  Re<Holder> Base() override { return Re<Holder>::Of(n); }
  void Run() override;

  // The one holder serves as both HolderOf and Base; its run-time makes every natural the bag
  // yields.
  Holder* n;
  std::vector<Natural> values;
  bool pairs;
};

// Steps forward from pos only. With a start, lower_bound searches from the current pos, so earlier
// elements are never revisited. For example, values {2,4,6} at pos 0 with start 5 land on index 2
// and yield 6. Without a start it moves one place.
class VectorCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  HolderRunTime_Base& type;
  const std::vector<Natural>& values;
  size_t pos;

  VectorCursor(HolderRunTime_Base& type, const std::vector<Natural>& values, size_t pos)
      : type(type), values(values), pos(pos) {}
  Recno_Level StepNext(const Recno_Ref& start) override {
    if (start)
      pos =
          size_t(std::lower_bound(values.begin() + pos, values.end(), start->GetNatural()) - values.begin());
    else
      pos++;
    // An empty ref at the end is what Walk's loop stops on.
    if (pos >= values.size()) return Recno_Level(Recno_Ref(), Level(1));
    return Recno_Level(type.CreateNatural(values[pos]), Level(1));
  }
  void ParcelRest(BagRunTime_ParcelCallback&) override {}
};

// Yields next once, then zero on every later step. A zero next gives an empty ref, so the pair
// group k, k+1 ends after its second element.
class PairCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  HolderRunTime_Base& type;
  Natural next;
  PairCursor(HolderRunTime_Base& type, Natural next) : type(type), next(next) {}
  Recno_Level StepNext(const Recno_Ref&) override {
    Natural n = next;
    next = 0;
    return Recno_Level(n ? type.CreateNatural(n) : Recno_Ref(), Level(1));
  }
  void ParcelRest(BagRunTime_ParcelCallback&) override {}
};

class VectorEvaluator {
 public:
  HolderRunTime_Base& type;
  const std::vector<Natural>& values;
  bool pairs;

  explicit VectorEvaluator(VectorBag& o) : type(*o.n->RunTime()), values(o.values), pairs(o.pairs) {}
  // In pairs mode the group at k is {k, k+1}, and the first element is the smallest one at or
  // above start. With k=5, no start gives 5 and then 6. Start 6 gives 6 and then the end. Start 7
  // gives an empty result.
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    if (pairs) {
      Natural k = key->GetNatural();
      Natural s = start ? start->GetNatural() : 0;
      // The cursor is null here. With no start, s is 0, which is never above k + 1, so this branch
      // is not taken.
      if (s > k + 1) return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
      Natural first = std::max(s, k);
      return BagRunTime_Found(Recno_Level(type.CreateNatural(first), Level(1)),
                              new PairCursor(type, first == k ? k + 1 : 0));
    }
    // In vector mode the key is ignored, so every key sees the whole vector. The start is found by
    // a binary search from the beginning.
    size_t pos =
        start ? size_t(std::lower_bound(values.begin(), values.end(), start->GetNatural()) - values.begin())
              : 0;
    if (pos >= values.size()) return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
    return BagRunTime_Found(Recno_Level(type.CreateNatural(values[pos]), Level(1)),
                            new VectorCursor(type, values, pos));
  }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return type; }
};

}  // namespace

// An explicit specialization has to sit in the template's own namespace, so it is placed outside
// the anonymous namespace. It must come before Run below, whose Create uses it.
template <>
struct SecondaryBag_Params<VECTOR> {
  typedef VectorEvaluator Evaluator;
};

namespace {

void VectorBag::Run() { SecondaryBag<VECTOR>::Create(*this); }

// The result is step, 2·step, …, ELEMENTS·step. It is ascending, as VectorCursor's and
// VectorEvaluator's lower_bound searches require.
std::vector<Natural> Multiples(Natural step) {
  std::vector<Natural> out;
  for (Natural i = 1; i <= ELEMENTS; i++) out.push_back(i * step);
  return out;
}

// Frees the run-times an object made, as the shell does at its end.
template <class O>
void FreeRunTimes(O& object) {
  object.ForEachRunTime([](auto* runtime) { delete runtime; });
}

// These are declared ahead because World holds pointers to them, while their constructors take a
// World&.
struct Three;
struct Groups;

// Pools, the clock's time slice, a string frame and the holders; the bags
// and columns the benchmarks share, made at first use.
class World {
 public:
  World() {
    // A pool is started only if it is not yet started, so no pool is started twice.
    if (!FastMemory<100>::Started()) FastMemory<100>::Start();
    if (!FastMemory<400>::Started()) FastMemory<400>::Start();
    if (!FastMemory<0>::Started()) FastMemory<0>::Start();
    std::string pattern = BenchTempPattern("vyl-bench-bagkinds-");
    // mkdtemp fills in the XXXXXX of pattern's buffer in place. ~World removes the folder with
    // everything in it.
    dir = mkdtemp(pattern.data());
    Setup::SetWorkingDirectory(dir);
    Setup::SetByteCodeVersion(13);
    Run::PutVersion(79);
    Timer::Setup();
    frame = new AutoUnlocker<String>();
    n = new ConstantHolder();
    b = new BoolHolder();
    // This holder is built from n twice and serves as the NestBag's holder.
    pair = new BuildHolder(Re<Holder>(*n), Re<Holder>(*n));
    // It makes every key the benchmarks pass, such as the natural 1 and the Groups keys.
    naturals = n->RunTime().Get();
  }
  ~World();
  // Walks a bag's group at key 1 to its end; the number of elements.
  static size_t Walk(BagRunTime_Base& bag, const Recno_Ref& key) {
    BagRunTime_Found found = bag.Find(key, Recno_Ref());
    size_t count = 0;
    if (found.first.first) {
      count++;
      while (found.second->StepNext(Recno_Ref()).first) count++;
    }
    // When the group was empty the cursor is null, and deleting it does nothing.
    delete found.second;
    return count;
  }

  std::string dir;
  AutoUnlocker<String>* frame = nullptr;
  Holder* n = nullptr;
  Holder* b = nullptr;
  Holder* pair = nullptr;
  HolderRunTime_Base* naturals = nullptr;
  Three* three = nullptr;
  Groups* groups = nullptr;
};

// This global is passed to BenchEngine_Main and made on first use through TheWorld.
World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

// Three bags of multiples, their sequence and a nest over the first; each
// frees its run-times before what it reads goes.
struct Three {
  // a, b and c are declared before sequence, so they are constructed before the sequence takes
  // them.
  VectorBag a, b, c;
  SequenceBag sequence;
  NestBag* nest = nullptr;
  explicit Three(World& w)
      : a(*w.n, Multiples(2)),
        b(*w.n, Multiples(3)),
        c(*w.n, Multiples(5)),
        sequence(SequenceBag::Bags{Re<Bag>(a), Re<Bag>(b), Re<Bag>(c)}, "sequence") {}
  // nest stays null unless NestOverSource ran.
  ~Three() {
    if (nest) FreeRunTimes(*nest);
    delete nest;
    FreeRunTimes(sequence);
    for (VectorBag* bag : {&a, &b, &c}) FreeRunTimes(*bag);
  }
};

Three& TheThree() {
  World& w = TheWorld();
  if (!w.three) w.three = new Three(w);
  return *w.three;
}

void ThreeWalksApart(benchmark::State& state) {
  World& w = TheWorld();
  Three& t = TheThree();
  Recno_Ref key = w.naturals->CreateNatural(1);
  // Each round counts 3·ELEMENTS elements over three separate Finds.
  for (auto _ : state)
    benchmark::DoNotOptimize(w.Walk(*t.a.RunTime().Get(), key) + w.Walk(*t.b.RunTime().Get(), key) +
                             w.Walk(*t.c.RunTime().Get(), key));
}

void SequenceOfThree(benchmark::State& state) {
  World& w = TheWorld();
  Three& t = TheThree();
  Recno_Ref key = w.naturals->CreateNatural(1);
  size_t count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(count = w.Walk(*t.sequence.RunTime().Get(), key));
  // The counter keeps the last walk's count, so it can be checked against the three separate
  // walks.
  state.counters["elements"] = double(count);
}

void SourceAlone(benchmark::State& state) {
  World& w = TheWorld();
  Three& t = TheThree();
  Recno_Ref key = w.naturals->CreateNatural(1);
  for (auto _ : state) benchmark::DoNotOptimize(w.Walk(*t.a.RunTime().Get(), key));
}

void NestOverSource(benchmark::State& state) {
  World& w = TheWorld();
  Three& t = TheThree();
  // The nest is made on this benchmark's first run and kept in Three, whose destructor frees it.
  if (!t.nest) t.nest = new NestBag(Re<Bag>(t.a), Re<Holder>(*w.pair), "nest");
  Recno_Ref key = w.naturals->CreateNatural(1);
  for (auto _ : state) benchmark::DoNotOptimize(w.Walk(*t.nest->RunTime().Get(), key));
}

// Two-element groups at 1,000,000 keys.
struct Groups {
  // The bag is in pairs mode, so the group at key k is {k, k+1} for every k.
  VectorBag bag;
  SelfColumn self;
  UniqueColumn unique;
  IsBagEmptyColumn empty;
  ContainsColumn contains;
  std::vector<Recno_Ref> keys;
  // bag and self are declared before the columns that take them, so they exist when the columns
  // are built.
  explicit Groups(World& w)
      : bag(*w.n, {}, true),
        self(Re<Holder>(*w.n), "self"),
        unique(Re<Bag>(bag), "unique"),
        empty(Re<Holder>(*w.b), Re<Bag>(bag), "empty"),
        contains(Re<Holder>(*w.b), Re<Bag>(bag), Re<Column>(self), Re<Column>(), "contains") {
    // All keys are made once here, so the timed loops create no naturals for keys.
    for (Natural k = 1; k <= ELEMENTS; k++) keys.push_back(w.naturals->CreateNatural(k));
  }
  ~Groups() {
    keys.clear();
    FreeRunTimes(contains);
    FreeRunTimes(empty);
    FreeRunTimes(unique);
    FreeRunTimes(self);
    FreeRunTimes(bag);
  }
};

Groups& TheGroups() {
  World& w = TheWorld();
  if (!w.groups) w.groups = new Groups(w);
  return *w.groups;
}

// groups and three are deleted first because their bags and columns were built on these holders.
// pair, built from n, goes before n.
World::~World() {
  delete groups;
  delete three;
  for (Holder* holder : {pair, b, n}) {
    FreeRunTimes(*holder);
    delete holder;
  }
  delete frame;
  std::filesystem::remove_all(dir);
}

// Each key's Find yields k and one step yields k+1, so count ends equal to the number of keys. The
// cursor is never null here because no start is given.
void FindAndStepDirectly(benchmark::State& state) {
  Groups& g = TheGroups();
  BagRunTime_Base& bag = *g.bag.RunTime().Get();
  for (auto _ : state) {
    size_t count = 0;
    for (const Recno_Ref& key : g.keys) {
      BagRunTime_Found found = bag.Find(key, Recno_Ref());
      if (found.second->StepNext(Recno_Ref()).first) count++;
      delete found.second;
    }
    benchmark::DoNotOptimize(count);
  }
}

// pick chooses the column. Its run-time is fetched once, outside the timed rounds, and count
// tallies the keys whose value is non-empty.
void GroupColumn(benchmark::State& state, Column& (*pick)(Groups&)) {
  Groups& g = TheGroups();
  ColumnRunTime_Base& column = *pick(g).RunTime().Get();
  for (auto _ : state) {
    size_t count = 0;
    for (const Recno_Ref& key : g.keys)
      if (column.Get(key).first) count++;
    benchmark::DoNotOptimize(count);
  }
}

void UniqueColumnRead(benchmark::State& state) {
  GroupColumn(state, [](Groups& g) -> Column& { return g.unique; });
}
void IsBagEmptyColumnRead(benchmark::State& state) {
  GroupColumn(state, [](Groups& g) -> Column& { return g.empty; });
}
void ContainsColumnRead(benchmark::State& state) {
  GroupColumn(state, [](Groups& g) -> Column& { return g.contains; });
}

// These registrations set no fixed iteration count, so the library chooses one.
BENCHMARK(ThreeWalksApart)->Unit(benchmark::kMillisecond);
BENCHMARK(SequenceOfThree)->Unit(benchmark::kMillisecond);
BENCHMARK(SourceAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(NestOverSource)->Unit(benchmark::kMillisecond);
BENCHMARK(FindAndStepDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(UniqueColumnRead)->Unit(benchmark::kMillisecond);
BENCHMARK(IsBagEmptyColumnRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ContainsColumnRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return BenchEngine_Main(argc, argv, world); }
