// A randomised model of the bag kinds in use: random compositions of
// constant, self, conditional, enumerated, dereference, sequence and nest
// bags over stored test sets and stored test columns, with the columns
// that read one group (contains, is-bag-empty, unique) read by a
// display-like reader registered with the dependency engine. After random
// inserts, removals and column writes, engine steps cut at random by the
// time slice, and commits, every walk (Find, steps with and without
// starts), every parcel and every column value must equal a direct
// computation from std::set, and nothing may be pending.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "bagkindfix.h"
#include "objects/conbag.h"
#include "objects/conditba.h"
#include "objects/contaico.h"
#include "objects/derefeba.h"
#include "objects/enumerba.h"
#include "objects/isbageco.h"
#include "objects/nestba.h"
#include "objects/selfba.h"
#include "objects/sequenba.h"
#include "objects/uniqueco.h"
#include "storedfix.h"
#include "util/setup.h"

namespace {

// Keys run from 1 to KEYS and set elements from 1 to ELEMENTS. Written values go up to ELEMENTS +
// 1, so references and counts can point past the stored keys.
constexpr Natural KEYS = 5;
constexpr Natural ELEMENTS = 24;

// One bag of a composition with its model.
struct Node {
  Bag* bag = nullptr;
  // The model gives, for a key, the exact set of elements the bag must yield.
  std::function<std::set<Natural>(Natural)> expected;
};

// The three group-reading columns over one composition.
struct Readers {
  Node node;
  // These are, in order: whether the group is empty, its single element, whether it holds the
  // looked-at value at the key, and whether the group read at the fixed column's value holds it.
  Column* empty;
  Column* unique;
  Column* contains;
  Column* grouped;
};

// Reads every column for every key as a display would and keeps what it saw.
class Reader : public Depend {
 public:
  // A reader number encodes a column and a key: number / KEYS picks the column, and number % KEYS
  // + 1 is the key.
  std::vector<Column*> columns;
  std::map<uint32_t, Recno_Level> seen;

  // Each read registers a secondary instance at the active step, at the absolute value of the
  // level it saw, so that the engine calls Recalculate when the inputs change.
  void Read(uint32_t number) {
    Mark mark = ActiveStep();
    Level level = Fetch(number);
    PutSecondary(Instance{number, this}, mark, unsigned(std::abs(level.Get())), 0);
  }
  Level Fetch(uint32_t number) {
    Recno_Level r = columns[number / KEYS]->RunTime().Get()->Get(key(number % KEYS + 1));
    seen[number] = r;
    return r.second;
  }
  // A recalculation only reads the value again and records it. It always returns false.
  bool Recalculate(Instance& instance, Mark&, unsigned& level, uint32_t) override {
    level = unsigned(std::abs(Fetch(instance.number).Get()));
    return false;
  }
  std::function<Recno_Ref(Natural)> key;
};

class BagModelTest : public BagKindTest {
 public:
  // Each of the three stored set tables gets a random cost of 0, 10 or 40, and each element
  // belongs to a key's group with chance 1 in 3. Each of the four value tables holds a key with
  // chance 4 in 5. The fixed table holds 0 to 4 and serves as both a static selector and a group
  // key. Six compositions of depth 3 each get the four reader columns.
  void Build(uint32_t seed, int version) {
    rng.seed(seed);
    Setup::SetByteCodeVersion(version);
    const uint32_t costs[] = {0, 10, 40};
    for (int i = 0; i < 3; i++) {
      stored.push_back(std::make_unique<StoredSets>());
      stored.back()->cost = Cost(costs[rng() % 3]);
      for (Natural k = 1; k <= KEYS; k++)
        for (Natural e = 1; e <= ELEMENTS; e++)
          if (rng() % 3 == 0) stored.back()->sets[k].insert(e);
    }
    for (int i = 0; i < 4; i++) {
      values.push_back(std::make_unique<StoredValues>());
      for (Natural k = 1; k <= KEYS; k++)
        if (rng() % 5) values.back()->values[k] = rng() % (ELEMENTS + 2);
    }
    fixed = std::make_unique<StoredValues>();
    for (Natural k = 1; k <= KEYS; k++)
      if (rng() % 5) fixed->values[k] = rng() % 5;
    for (int i = 0; i < 6; i++) {
      Node node = Compose(3);
      Readers r{node, nullptr, nullptr, nullptr, nullptr};
      r.empty = &Own(new IsBagEmptyColumn(Re<Holder>(*b), Re<Bag>(*node.bag), "empty"));
      r.unique = &Own(new UniqueColumn(Re<Bag>(*node.bag), "unique"));
      Column& looked = Value(*values[rng() % values.size()], false);
      r.contains =
          &Own(new ContainsColumn(Re<Holder>(*b), Re<Bag>(*node.bag), Re<Column>(looked), Re<Column>(), "c"));
      r.grouped = &Own(new ContainsColumn(Re<Holder>(*b), Re<Bag>(*node.bag), Re<Column>(looked),
                                          Re<Column>(Value(*fixed, true)), "g"));
      lookedat.push_back(static_cast<TestValueColumn*>(&looked)->v);
      readers.push_back(r);
    }
    // Every bag and column run-time is built before PrepareAll.
    for (Bag* bag : bags) Rb(*bag);
    for (Column* c : columns) Rt(*c);
    Preparable::PrepareAll();
  }

  TestValueColumn& Value(StoredValues& v, bool isstatic, Holder* type = nullptr) {
    return Own(new TestValueColumn(*n, type ? *type : *n, v, isstatic));
  }

  Node Compose(int depth) {
    // At depth 0 only stored sets, self bags and constant bags can be chosen, which stops the
    // recursion.
    int kind = depth == 0 ? int(rng() % 3) : int(rng() % 7);
    Node node;
    switch (kind) {
      case 0:
      case 1: {
        StoredSets& s = *stored[rng() % stored.size()];
        node.bag = &OwnBag(new TestSetBag(*n, s));
        node.expected = [&s](Natural k) { return s.sets[k]; };
        break;
      }
      case 2:
        if (rng() % 2) {
          node.bag = &OwnBag(new SelfBag(Re<Holder>(*n), "self"));
          node.expected = [](Natural k) { return std::set<Natural>{k}; };
        } else {
          StoredValues& v = *values[rng() % values.size()];
          node.bag = &OwnBag(new ConstantBag(Re<Column>(Value(v, false)), Re<Holder>(*n), "const"));
          node.expected = [&v](Natural k) {
            std::set<Natural> out;
            // The group is 1 to the count, and empty for a count of 0 or a missing value.
            for (Natural i = 1; v.Has(k) && i <= v.values.at(k); i++) out.insert(i);
            return out;
          };
        }
        break;
      case 3: {
        StoredValues& v = *values[rng() % values.size()];
        Node yes = Compose(depth - 1), no = Compose(depth - 1);
        node.bag = &OwnBag(
            new ConditionalBag(Re<Column>(Value(v, false, b)), Re<Bag>(*yes.bag), Re<Bag>(*no.bag), "if"));
        node.expected = [&v, yes, no](Natural k) {
          // A missing condition gives an empty group, and any non-zero value picks the yes branch.
          if (!v.Has(k)) return std::set<Natural>();
          return v.values.at(k) != 0 ? yes.expected(k) : no.expected(k);
        };
        break;
      }
      case 4: {
        std::vector<Node> list;
        EnumeratedBag::Bags bags;
        for (int i = 1 + rng() % 3; i > 0; i--) {
          list.push_back(Compose(depth - 1));
          bags.push_back(Re<Bag>(*list.back().bag));
        }
        StoredValues& f = *fixed;
        node.bag = &OwnBag(new EnumeratedBag(Re<Column>(Value(f, true)), bags, "enum"));
        node.expected = [&f, list](Natural k) {
          // The selector is 1-based. A value of 0, a value past the list or a missing value gives
          // an empty group.
          if (!f.Has(k) || f.values.at(k) < 1 || f.values.at(k) > list.size()) return std::set<Natural>();
          return list[f.values.at(k) - 1].expected(k);
        };
        break;
      }
      case 5: {
        StoredValues& v = *values[rng() % values.size()];
        Node source = Compose(depth - 1);
        node.bag = &OwnBag(new DereferenceBag(Re<Column>(Value(v, false)), Re<Bag>(*source.bag), "deref"));
        node.expected = [&v, source](Natural k) {
          if (!v.Has(k)) return std::set<Natural>();
          // The source is read at the referenced value, which can be 0 or greater than KEYS.
          return source.expected(v.values.at(k));
        };
        break;
      }
      default: {
        std::vector<Node> list;
        SequenceBag::Bags bags;
        for (int i = 2 + rng() % 2; i > 0; i--) {
          list.push_back(Compose(depth - 1));
          bags.push_back(Re<Bag>(*list.back().bag));
        }
        node.bag = &OwnBag(new SequenceBag(bags, "seq"));
        // The sequence's model is the union of its bags' models, which drops duplicates as the
        // merge must.
        node.expected = [list](Natural k) {
          std::set<Natural> out;
          for (const Node& one : list) {
            std::set<Natural> more = one.expected(k);
            out.insert(more.begin(), more.end());
          }
          return out;
        };
      }
    }
    return node;
  }

  // Walks every composition at every key from random starts, with random
  // jumps and a parcel, and the nest bag over it.
  void CheckWalks(int round) {
    for (size_t i = 0; i < readers.size(); i++) {
      const Node& node = readers[i].node;
      BagRunTime& rt = Rb(*node.bag);
      for (Natural k = 1; k <= KEYS; k++) {
        SCOPED_TRACE(testing::Message() << "round " << round << " bag " << i << " key " << k);
        const std::set<Natural> set = node.expected(k);
        // In two cases of three there is no start. Otherwise the start is random, from 0 to
        // ELEMENTS + 1.
        Natural start = rng() % 3 ? 0 : Natural(rng() % (ELEMENTS + 2));
        auto at = set.lower_bound(start);
        BagRunTime_Found found = rt.Find(N(k), start ? N(start) : Recno_Ref());
        EXPECT_FALSE(found.first.second.Pending());
        // The expected first element is the set's lower bound at the start, and 0 stands for an
        // empty answer.
        ASSERT_EQ(::Nat(found.first.first), at == set.end() ? 0 : *at);
        if (!found.first.first) {
          delete found.second;
          continue;
        }
        ASSERT_NE(found.second, nullptr);
        for (int steps = 0;; steps++) {
          if (rng() % 4 == 0) {
            // The parcel: at most 63 points after the current element and
            // before endbefore, ascending, each in the set.
            Natural endbefore = rng() % 2 ? 0 : Natural(*at + rng() % 8);
            Sorted00 parcel = found.second->LimitedParcel(endbefore ? N(endbefore) : Recno_Ref());
            EXPECT_LE(parcel.size(), 63u);
            Natural last = *at;
            for (size_t j = 0; j < parcel.size(); j++) {
              Natural p = Recno_Ref(parcel[j])->GetNatural();
              EXPECT_GT(p, last);
              EXPECT_TRUE(set.count(p)) << p;
              if (endbefore) EXPECT_LT(p, endbefore);
              last = p;
            }
            // A parcel ends this walk, so the cursor is never stepped after a parcel.
            break;
          }
          // In one step of three, a jump goes 1 to 4 past the current element, and the model moves
          // to that value's lower bound.
          Natural jump = rng() % 3 ? 0 : Natural(*at + 1 + rng() % 4);
          Recno_Level next = found.second->StepNext(jump ? N(jump) : Recno_Ref());
          at = jump ? set.lower_bound(jump) : std::next(at);
          EXPECT_FALSE(next.second.Pending());
          ASSERT_EQ(::Nat(next.first), at == set.end() ? 0 : *at) << "step " << steps << " jump " << jump;
          if (!next.first) break;
        }
        delete found.second;
        // The same group as pairs, from a start at this key, or at the key
        // before (every element) or after (none).
        const int side = int(rng() % 4);
        // The nest start picks a key: side 0 uses the key before (all elements), side 1 the key
        // after (none), and side 2 this key with the walk's start. Side 3 uses no start (all
        // elements).
        const Natural head = side == 0 ? k - 1 : side == 1 ? k + 1 : k;
        std::string expect;
        if (side != 1)
          for (auto e = set.lower_bound(side == 2 ? start : 0); e != set.end(); ++e)
            expect += std::to_string(k) + ":" + std::to_string(*e) + " ";
        EXPECT_EQ(Walk(Rb(*nests[i]), N(k), side == 3 ? Recno_Ref() : P(head, start)), expect + "-");
      }
    }
  }

  // The numbering matches the order Run pushes the columns: reader i, column c and key k give (i *
  // 4 + c) * KEYS + k - 1.
  void CheckColumns(Reader& reader, int round) {
    for (size_t i = 0; i < readers.size(); i++) {
      const Readers& r = readers[i];
      for (Natural k = 1; k <= KEYS; k++) {
        SCOPED_TRACE(testing::Message() << "round " << round << " bag " << i << " key " << k);
        const std::set<Natural> set = r.node.expected(k);
        const StoredValues& v = *lookedat[i];
        // Containment needs a looked-at value for the key that is present in the key's group.
        const bool contains = v.Has(k) && set.count(v.values.at(k));
        const bool hasgroup = fixed->Has(k);
        const std::set<Natural> other = hasgroup ? r.node.expected(fixed->values.at(k)) : std::set<Natural>();
        // The grouped column reads the group at the fixed value for the key and looks in it for
        // the same looked-at value.
        const bool grouped = hasgroup && v.Has(k) && other.count(v.values.at(k));
        const std::string expected[] = {set.empty() ? "true" : "false",
                                        set.size() == 1 ? Show(N(*set.begin())) : "-",
                                        contains ? "true" : "false", grouped ? "true" : "false"};
        Column* columns[] = {r.empty, r.unique, r.contains, r.grouped};
        for (int c = 0; c < 4; c++) {
          uint32_t number = uint32_t((i * 4 + c) * KEYS + k - 1);
          EXPECT_EQ(Show(reader.seen[number].first), expected[c]) << "column " << c << " as read";
          EXPECT_FALSE(reader.seen[number].second.Pending());
          // Both the value the reader recorded through recalculation and a fresh Get must match
          // the model, and neither may be pending.
          Recno_Level fresh = columns[c]->RunTime().Get()->Get(N(k));
          EXPECT_EQ(Show(fresh.first), expected[c]) << "column " << c;
          EXPECT_FALSE(fresh.second.Pending());
        }
      }
    }
  }

  void ReadAll(Reader& reader) {
    for (uint32_t number = 0; number < reader.columns.size() * KEYS; number++) reader.Read(number);
  }

  // Each round makes one to four changes. A change either inserts or removes a random set element,
  // writes or erases a value (erasing in 1 case of 5), or removes a group's smallest element.
  void Change() {
    for (int changes = 1 + rng() % 4; changes > 0; changes--) {
      switch (rng() % 3) {
        case 0: {
          StoredSets& s = *stored[rng() % stored.size()];
          s.Change(1 + rng() % KEYS, 1 + rng() % ELEMENTS, rng() % 2);
          break;
        }
        case 1: {
          StoredValues& v = *values[rng() % values.size()];
          if (rng() % 5 == 0)
            v.Erase(1 + rng() % KEYS);
          else
            v.Write(1 + rng() % KEYS, rng() % (ELEMENTS + 2));
          break;
        }
        default: {
          StoredSets& s = *stored[rng() % stored.size()];
          Natural k = 1 + rng() % KEYS;
          if (!s.sets[k].empty()) s.Change(k, *s.sets[k].begin(), false);
        }
      }
    }
  }

  // A nest bag is added over each composition for the pair walks. All reader columns are read
  // once, the engine is stepped with random cuts, and the starting state is checked as round -1.
  void Run(uint32_t seed, int version) {
    Build(seed, version);
    for (const Readers& r : readers)
      nests.push_back(&OwnBag(new NestBag(Re<Bag>(*r.node.bag), Re<Holder>(*pair), "nest")));
    Reader reader;
    reader.key = [this](Natural k) { return N(k); };
    for (const Readers& r : readers)
      for (Column* c : {r.empty, r.unique, r.contains, r.grouped}) reader.columns.push_back(c);
    ReadAll(reader);
    StepWithCuts(rng, 4000, 6);
    CheckColumns(reader, -1);
    for (int round = 0; round < 25 && !HasFailure(); round++) {
      // In about one round of six the changes are committed, and then every value is read and
      // registered again.
      if (rng() % 6 == 0) {
        Commit();
        reader.seen.clear();
        ReadAll(reader);
      }
      Change();
      StepWithCuts(rng, 4000, 6);
      CheckColumns(reader, round);
      CheckWalks(round);
    }
    reader.seen.clear();
  }

  std::mt19937 rng;
  std::vector<std::unique_ptr<StoredSets>> stored;
  std::vector<std::unique_ptr<StoredValues>> values;
  std::unique_ptr<StoredValues> fixed;
  std::vector<StoredValues*> lookedat;
  std::vector<Readers> readers;
  std::vector<Bag*> nests;
};

// Each of six seeds runs on both bytecode versions 12 and 13. The pointers into fixture objects
// are cleared before TearDown. The stored tables are cleared only after TearDown, so that they
// outlive the columns and sets that refer to them.
TEST_F(BagModelTest, WalksAndGroupColumnsFollowTheStoredData) {
  for (uint32_t seed = 1; seed <= 6 && !HasFailure(); seed++) {
    for (int version : {12, 13}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " version " << version);
      Run(seed, version);
      readers.clear();
      nests.clear();
      lookedat.clear();
      TearDown();
      stored.clear();
      values.clear();
      fixed.reset();
      SetUp();
    }
  }
}

}  // namespace
