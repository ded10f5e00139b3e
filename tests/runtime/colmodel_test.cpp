// A randomised model of column evaluation in use: random graphs of test
// columns over stored test cells, built with every strategy, sharing
// common sub-columns (nested) under version 12, read by a display-like
// reader registered with the dependency engine. After random writes,
// engine steps cut at random by the time slice, and commits, every value
// the reader holds and every value asked afresh must equal a direct
// recomputation from the cells and none may be pending; and a value kept
// in a cache store whose inputs were not written must not have been
// computed again.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "graphkind.h"

namespace {

constexpr Natural RECORDS = 6;
constexpr int CELLS = 5;

using ComplexRT = ColumnRunTime_Adaptor<SecondaryColumn_Complex<GRAPH>>;
using StoredRT = ColumnRunTime_Adaptor<SecondaryColumn_Stored<GRAPH>>;

// Reads (column, record) pairs as a display would and keeps what it saw.
class Reader : public Depend {
 public:
  struct Seen {
    Natural value = 0;
    Level level;
  };
  std::vector<GraphColumn*>& columns;
  std::map<uint32_t, Seen> seen;

  explicit Reader(std::vector<GraphColumn*>& c) : columns(c) {}

  uint32_t Number(size_t column, Natural record) const { return uint32_t(column * RECORDS + record - 1); }

  void Read(size_t column, Natural record) {
    Mark mark = ActiveStep();
    Level level = Fetch(Number(column, record));
    PutSecondary(Instance{Number(column, record), this}, mark, unsigned(std::abs(level.Get())), 0);
  }
  Level Fetch(uint32_t number) {
    GraphColumn* c = columns[number / RECORDS];
    Recno_Level r = c->RunTime().Get()->Get(N(number % RECORDS + 1));
    seen[number] = Seen{Nat(r.first), r.second};
    return r.second;
  }
  bool Recalculate(Instance& instance, Mark&, unsigned& level, uint32_t) override {
    level = unsigned(std::abs(Fetch(instance.number).Get()));
    return false;
  }
};

class ColumnModelTest : public GraphTest {
 protected:
  // Builds a random graph in four layers; under version 12 some columns
  // share common sub-columns, nested up to three deep.
  void Build(uint32_t seed, int bytecodeversion) {
    rng.seed(seed);
    Setup::SetByteCodeVersion(bytecodeversion);
    cells.clear();
    for (int i = 0; i < CELLS; i++) {
      cells.push_back(std::make_unique<GraphCell>());
      for (Natural r = 1; r <= RECORDS; r++) cells.back()->values[r] = rng() % 50;
    }
    const uint32_t works[] = {0, 5, 20, 32, 33, 80};
    const uint32_t costs[] = {0, 10, 31, 32, 45, Cost::Unknown};
    std::vector<std::vector<GraphColumn*>> layers(4);
    for (int layer = 0; layer < 4; layer++) {
      for (int n = 0; n < 6; n++) {
        bool share = layer >= 1 && rng() % 3 == 0;
        std::vector<GraphColumn*> ops;
        if (layer > 0) {
          size_t count = share ? 2 : 1 + rng() % 3;
          for (size_t i = 0; i < count; i++) {
            auto& below = layers[rng() % layer];
            ops.push_back(below[rng() % below.size()]);
          }
        }
        bool allstatic = true;
        for (GraphColumn* o : ops) allstatic = allstatic && o->factory == GraphColumn::STATIC;
        bool withcell = !ops.empty() ? rng() % 3 == 0 : rng() % 5 != 0;
        GraphColumn::Factory factory = GraphColumn::CREATE;
        if (allstatic && !withcell && rng() % 2 == 0)
          factory = GraphColumn::STATIC;
        else if (rng() % 4 == 0)
          factory = GraphColumn::STORED;
        GraphColumn* c = share ? Make<GraphShare>(factory) : Make(factory);
        c->operands = ops;
        if (withcell && factory != GraphColumn::STATIC) c->cell = cells[rng() % CELLS].get();
        c->offset = rng() % 7;
        c->work = works[rng() % 6];
        c->cost = Cost(costs[rng() % 6]);
        c->almoststatic = rng() % 4 == 0;
        layers[layer].push_back(c);
        all.push_back(c);
      }
    }
    InstallRunTimes();
    for (GraphColumn* c : all)
      if (!c->Common().empty()) sharing++;
  }

  std::set<GraphCell*> CellsOf(GraphColumn* c) {
    std::set<GraphCell*> found;
    if (c->cell) found.insert(c->cell);
    for (GraphColumn* o : c->operands) {
      std::set<GraphCell*> more = CellsOf(o);
      found.insert(more.begin(), more.end());
    }
    return found;
  }

  // The evaluator of the column's cached run-time in the empty context with
  // the records its store keeps, or null.
  GraphEvaluator* Cached(GraphColumn* c, std::map<Natural, Level>& kept) {
    ColumnRunTime* rt = c->RunTime().Get();
    SecondaryColumn_Base* cache = nullptr;
    GraphEvaluator* evaluator = nullptr;
    if (auto* complex = dynamic_cast<ComplexRT*>(rt)) {
      cache = &complex->evaluator;
      evaluator = &complex->evaluator.evaluator;
    } else if (auto* stored = dynamic_cast<StoredRT*>(rt)) {
      cache = &stored->evaluator;
      evaluator = &stored->evaluator.evaluator;
    }
    if (!cache) return nullptr;
    for (Natural r = 1; r <= RECORDS; r++) {
      Recno_Level value;
      Depend_PrimarySegment segment = 0;
      if (cache->ExistsGet(N(r), value, segment)) kept[r] = value.second;
    }
    return evaluator;
  }

  void ReadAll(Reader& reader) {
    for (size_t i = 0; i < all.size(); i++)
      for (Natural r = 1; r <= RECORDS; r++) reader.Read(i, r);
  }

  // Engine steps until idle, some of them cut by the time slice.
  void RecalculateWithCuts() {
    for (int i = 0; i < 2000 && !Depend::Empty(); i++) {
      GraphCut_countdown = rng() % 2 ? int(rng() % 12) : -1;
      Depend::Step(0);
      GraphCut_countdown = -1;
      SliceOff(false);
    }
    ASSERT_TRUE(Depend::Empty());
  }

  void Check(Reader& reader, int round) {
    for (size_t i = 0; i < all.size(); i++) {
      for (Natural r = 1; r <= RECORDS; r++) {
        SCOPED_TRACE(testing::Message() << "round " << round << " column " << i << " record " << r);
        Natural expected = all[i]->Expected(r);
        const Reader::Seen& seen = reader.seen[reader.Number(i, r)];
        EXPECT_EQ(seen.value, expected);
        EXPECT_FALSE(seen.level.Pending());
        Recno_Level fresh = all[i]->RunTime().Get()->Get(N(r));
        EXPECT_EQ(Nat(fresh.first), expected);
        EXPECT_FALSE(fresh.second.Pending());
      }
      // A cache never sees the caller's shared values, and keeps a value of
      // a column without operands exactly when its work exceeds 32 units.
      std::map<Natural, Level> kept;
      GraphEvaluator* evaluator = Cached(all[i], kept);
      if (!evaluator) continue;
      // A kept value is read one level deeper than it was computed.
      for (auto [r, level] : kept)
        EXPECT_EQ(all[i]->RunTime().Get()->Get(N(r)).second.Get(), level.Get() + 1) << "column " << i;
      EXPECT_FALSE(evaluator->sawchain) << "column " << i;
      ColumnRunTime* rt = all[i]->RunTime().Get();
      bool gated = dynamic_cast<StoredRT*>(rt) || rt->GetMaxCost().Value() > 31;
      if (all[i]->operands.empty() && gated)
        EXPECT_EQ(kept.size(), all[i]->work > 32 ? RECORDS : 0u) << "round " << round << " column " << i;
    }
  }

  void Run(uint32_t seed, int bytecodeversion) {
    Build(seed, bytecodeversion);
    Reader reader(all);
    ReadAll(reader);
    RecalculateWithCuts();
    Check(reader, -1);
    for (int round = 0; round < 30 && !HasFailure(); round++) {
      if (rng() % 6 == 0) {
        Commit();
        reader.seen.clear();
        ReadAll(reader);
      }
      // What is kept now and how often it was computed.
      struct Snapshot {
        GraphColumn* column;
        GraphEvaluator* evaluator;
        std::map<Natural, Level> kept;
        std::map<Natural, int> calls;
      };
      std::vector<Snapshot> snapshots;
      for (GraphColumn* c : all) {
        Snapshot s{c, nullptr, {}, {}};
        s.evaluator = Cached(c, s.kept);
        if (s.evaluator && !s.kept.empty()) {
          s.calls = s.evaluator->calls;
          snapshots.push_back(s);
        }
      }
      std::set<GraphCell*> written;
      for (uint32_t n = 1 + rng() % 3; n > 0; n--) {
        GraphCell* cell = cells[rng() % CELLS].get();
        cell->Write(1 + rng() % RECORDS, rng() % 50);
        written.insert(cell);
      }
      RecalculateWithCuts();
      for (const Snapshot& s : snapshots) {
        std::set<GraphCell*> inputs = CellsOf(s.column);
        bool changed = false;
        for (GraphCell* cell : inputs) changed = changed || written.count(cell);
        if (changed) continue;
        for (auto [r, level] : s.kept)
          EXPECT_EQ(s.evaluator->calls[r], s.calls.count(r) ? s.calls.at(r) : 0)
              << "recomputed without a change: column " << s.column->GetName() << " record " << r;
      }
      Check(reader, round);
    }
  }

  std::mt19937 rng;
  std::vector<std::unique_ptr<GraphCell>> cells;
  std::vector<GraphColumn*> all;
  int sharing = 0;
};

TEST_F(ColumnModelTest, ValuesFollowTheCellsAndKeptValuesAreNotRecomputed) {
  int shared = 0;
  for (uint32_t seed = 1; seed <= 8 && !HasFailure(); seed++) {
    for (int v : {12, 13}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " version " << v);
      Run(seed, v);
      if (v == 12) shared += sharing;
      all.clear();
      sharing = 0;
      TearDown();
      SetUp();
    }
  }
  // The graphs did share common sub-columns.
  EXPECT_GT(shared, 8);
}

}  // namespace
