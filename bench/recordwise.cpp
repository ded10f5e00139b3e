// Record-wise column kinds over 1,000,000 records: a dereference chain of
// depth 3 (x.r1.r2.r3.leaf) built from static links against the same chain
// from links that are not static (the simple strategy at every level); and
// a conditional column choosing between two natural columns by a boolean
// one, against a plain loop over the same values.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "events/depend.h"
#include "main/run.h"
#include "objects/boolho.h"
#include "objects/cndcolum.h"
#include "objects/conholdr.h"
#include "objects/dercolum.h"
#include "persist/store.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"
#include "runtime/shareabl.h"
#include "type/recnoval.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/timer.h"
#include "benchdir.h"

namespace {

constexpr size_t RECORDS = 1000000;
constexpr int LINK = -2101;

// A column from naturals to naturals, static or not: a link of the chain
// (the natural itself on the next holder), or a value column read from a
// table by the record's natural (1-based), booleans when the table says so.
class BenchColumn : public Column {
 public:
  BenchColumn(const char* name, Holder& holder, Holder& type, bool isstatic)
      : Column(name), holder(&holder), type(&type), isstatic(isstatic) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(holder); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(type); }
  bool Static() override { return isstatic; }
  bool NotNull() override { return true; }
  void Run() override;

  Holder* holder;
  Holder* type;
  bool isstatic;
  const std::vector<Natural>* table = nullptr;
  bool booleans = false;
};

class BenchEvaluator {
 public:
  HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
  const std::vector<Natural>* table;
  bool booleans;

  explicit BenchEvaluator(BenchColumn& o)
      : type(*o.type->RunTime()), holder(*o.holder->RunTime()), table(o.table), booleans(o.booleans) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    Natural n = record->GetNatural();
    if (!table) return type.CreateNatural(n);
    Natural v = (*table)[n - 1];
    return booleans ? type.CreateBool(v != 0) : type.CreateNatural(v);
  }
  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    return Recno_Level(GetStatic(record, shared), Level(1));
  }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

}  // namespace

template <>
struct SecondaryColumn_Params<LINK> {
  typedef BenchEvaluator Evaluator;
};

namespace {

void BenchColumn::Run() { SecondaryColumn<LINK>::Create(*this); }

// Pools, a data file in a directory of its own, the engine and the shared
// sub-column registry, as the shell sets them up; the records 1..RECORDS of
// the first holder.
class World {
 public:
  World() {
    if (!FastMemory<100>::Started()) FastMemory<100>::Start();
    if (!FastMemory<400>::Started()) FastMemory<400>::Start();
    if (!FastMemory<0>::Started()) FastMemory<0>::Start();
    std::string pattern = BenchTempPattern("vyl-bench-recordwise-");
    dir = mkdtemp(pattern.data());
    Setup::SetWorkingDirectory(dir);
    Setup::SetByteCodeVersion(13);
    Run::PutVersion(79);
    Timer::Setup();
    Persistent::Setup();
    Depend::Setup();
    Depend::Start();
    Shareable::Start();
    frame = new AutoUnlocker<String>();
    for (int i = 0; i < 4; i++) holders.push_back(new ConstantHolder("#h" + std::to_string(i)));
    boolean = new BoolHolder();
    keys.reserve(RECORDS);
    for (size_t i = 1; i <= RECORDS; i++) keys.push_back(holders[0]->RunTime()->CreateNatural(Natural(i)));
  }
  ~World() {
    keys.clear();
    for (Column* c : columns) delete c->RunTime().Get();
    for (Column* c : columns) delete c;
    for (Holder* h : holders) delete h->RunTime().Get();
    delete boolean->RunTime().Get();
    for (Holder* h : holders) delete h;
    delete boolean;
    delete frame;
    Shareable::Stop();
    Depend::Shutdown();
    Persistent::Shutdown(true);
    std::filesystem::remove_all(dir);
  }
  template <class C>
  C& Own(C* c) {
    columns.insert(columns.begin(), c);  // users are freed before their operands
    return *c;
  }

  // x.r1.r2.r3.leaf: r_i from holder i-1 to holder i, leaf from holder 3
  // to holder 0.
  ColumnRunTime& Chain(bool isstatic) {
    BenchColumn* links[4];
    for (int i = 0; i < 4; i++) {
      std::string name = "link" + std::to_string(i);
      links[i] = &Own(new BenchColumn(name.c_str(), *holders[i], *holders[(i + 1) % 4], isstatic));
    }
    Column* chain = links[3];
    for (int i = 2; i >= 0; i--) {
      std::string name = "chain" + std::to_string(i);
      chain = &Own(new DereferenceColumn(Re<Column>(*links[i]), Re<Column>(*chain), name));
    }
    return *chain->RunTime();
  }

  // cond ? a : b over the records of holder 0.
  ColumnRunTime& Conditional(const std::vector<Natural>& c, const std::vector<Natural>& a,
                             const std::vector<Natural>& b) {
    BenchColumn& cc = Own(new BenchColumn("cond", *holders[0], *boolean, false));
    BenchColumn& ac = Own(new BenchColumn("a", *holders[0], *holders[1], false));
    BenchColumn& bc = Own(new BenchColumn("b", *holders[0], *holders[1], false));
    cc.table = &c;
    cc.booleans = true;
    ac.table = &a;
    bc.table = &b;
    ConditionalColumn& pick =
        Own(new ConditionalColumn(Re<Column>(cc), Re<Column>(ac), Re<Column>(bc), "pick"));
    return *pick.RunTime();
  }

  uint64_t ReadAll(ColumnRunTime& runtime) {
    uint64_t total = 0;
    for (const Recno_Ref& key : keys) total += runtime.Get(key).first->GetNatural();
    return total;
  }

  std::string dir;
  AutoUnlocker<String>* frame = nullptr;
  std::vector<Holder*> holders;
  Holder* boolean = nullptr;
  std::vector<Column*> columns;
  std::vector<Recno_Ref> keys;
};

void ChainOfThree(benchmark::State& state, bool isstatic) {
  World world;
  ColumnRunTime& chain = world.Chain(isstatic);
  for (auto _ : state) benchmark::DoNotOptimize(world.ReadAll(chain));
}
void StaticChain(benchmark::State& state) { ChainOfThree(state, true); }
void SimpleChain(benchmark::State& state) { ChainOfThree(state, false); }

struct Values {
  std::vector<Natural> c, a, b;
  Values() : c(RECORDS), a(RECORDS), b(RECORDS) {
    for (size_t i = 0; i < RECORDS; i++) {
      c[i] = Natural((i * 7919) % 3 == 0);
      a[i] = Natural(i % 1000 + 1);
      b[i] = Natural(i % 777 + 1);
    }
  }
};

void PlainChoiceLoop(benchmark::State& state) {
  Values v;
  for (auto _ : state) {
    uint64_t total = 0;
    for (size_t i = 0; i < RECORDS; i++) total += v.c[i] ? v.a[i] : v.b[i];
    benchmark::DoNotOptimize(total);
  }
}

void ConditionalPick(benchmark::State& state) {
  Values v;
  World world;
  ColumnRunTime& pick = world.Conditional(v.c, v.a, v.b);
  for (auto _ : state) benchmark::DoNotOptimize(world.ReadAll(pick));
}

BENCHMARK(StaticChain)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(SimpleChain)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(PlainChoiceLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(ConditionalPick)->Iterations(BenchIterations(5))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
