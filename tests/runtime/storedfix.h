// Test support for models over stored data: sets of naturals per key, each
// key's set on a dependency segment of its own, and a stored column of
// naturals (or booleans) on one segment, as a bag kind and a column kind;
// the column can switch the time slice off after a number of evaluations,
// which engine steps use to be cut at random.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "bagkindfix.h"
#include "events/depend.h"

// Evaluations of stored test columns left before one switches the time
// slice off (-1: never).
inline int cut_countdown = -1;
// Work units counted at every step of a stored set's cursor.
inline uint32_t stored_step_work = 0;

// Engine steps until it is idle, at most `steps` of them; before each step,
// half the time, a stored column cuts the time slice after fewer than
// `within` evaluations.
inline void StepWithCuts(std::mt19937& rng, int steps, int within) {
  for (int i = 0; i < steps && !Depend::Empty(); i++) {
    cut_countdown = rng() % 2 ? int(rng() % within) : -1;
    Depend::Step(0);
    cut_countdown = -1;
    Timer_data.isoff = false;
  }
  ASSERT_TRUE(Depend::Empty());
}

// A stored set of elements per key, each key's set on a dependency segment
// of its own.
template <class E>
struct StoredSetsOf {
  std::map<Natural, std::set<E>> sets;
  std::map<Natural, Depend_PrimarySegment> segments;

  Depend_PrimarySegment Segment(Natural key) {
    auto it = segments.find(key);
    if (it != segments.end()) return it->second;
    return segments[key] = Depend::PutPrimary(false);
  }
  void Change(Natural key, const E& element, bool insert) {
    if (insert)
      sets[key].insert(element);
    else
      sets[key].erase(element);
    Depend::PrimaryChanged(Segment(key));
  }
};

// Sets of naturals, with the cost their bag reports.
struct StoredSets : StoredSetsOf<Natural> {
  Cost cost = Cost(0);
};

class TestSetCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  HolderRunTime_Base& type;
  const std::set<Natural>& set;
  std::set<Natural>::const_iterator at;
  size_t pos = 0, initial = 0;

  TestSetCursor(HolderRunTime_Base& type, const std::set<Natural>& set, std::set<Natural>::const_iterator at)
      : type(type), set(set), at(at) {}

  Recno_Level StepNext(const Recno_Ref& start) override {
    Counter::Increase(stored_step_work);
    if (!start) {
      ++at;
      pos++;
    } else {
      while (at != set.end() && *at < start->GetNatural()) {
        ++at;
        pos++;
      }
    }
    if (at == set.end()) return Recno_Level(Recno_Ref(), Level(1));
    return Recno_Level(type.CreateNatural(*at), Level(1));
  }
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    const size_t stride = pos - initial + 1;
    for (;;) {
      for (size_t i = 0; i < stride; i++)
        if (at == set.end() || ++at == set.end()) return;
      if (!callback.Push(type.CreateNatural(*at))) return;
    }
  }
};

class TestSetBag : public Bag {
 public:
  TestSetBag(Holder& n, StoredSets& sets) : Bag("sets"), n(&n), sets(&sets) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(n); }
  Re<Holder> Base() override { return Re<Holder>::Of(n); }
  void Run() override;

  Holder* n;
  StoredSets* sets;
};

class TestSetEvaluator {
 public:
  StoredSets& s;
  HolderRunTime_Base& type;

  explicit TestSetEvaluator(TestSetBag& o) : s(*o.sets), type(*o.n->RunTime()) {}

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) {
    const Natural k = key ? key->GetNatural() : 0;
    Depend::SegmentRead(s.Segment(k));
    const std::set<Natural>& set = s.sets[k];
    auto at = set.lower_bound(start ? start->GetNatural() : 0);
    if (at == set.end()) return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
    return BagRunTime_Found(Recno_Level(type.CreateNatural(*at), Level(1)), new TestSetCursor(type, set, at));
  }
  Cost GetMaxCost() { return s.cost; }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return type; }
};

template <>
struct SecondaryBag_Params<-1301> {
  typedef ::TestSetEvaluator Evaluator;
};

inline void TestSetBag::Run() { SecondaryBag<-1301>::Create(*this); }

// A stored column from keys to values, on one segment.
template <class V>
struct StoredValuesOf {
  std::map<Natural, V> values;
  Depend_PrimarySegment segment = Depend::PutPrimary(false);
  void Write(Natural key, const V& value) {
    values[key] = value;
    Depend::PrimaryChanged(segment);
  }
  void Erase(Natural key) {
    values.erase(key);
    Depend::PrimaryChanged(segment);
  }
  bool Has(Natural key) const { return values.count(key) != 0; }
};

// Naturals (or booleans: 0 false); a static column is never written.
typedef StoredValuesOf<Natural> StoredValues;

// The (order, element) pairs of the elements of a set that have an order
// value, ascending.
inline std::vector<std::pair<Natural, Natural>> OrderPairs(const std::set<Natural>& set,
                                                           const StoredValues& order) {
  std::vector<std::pair<Natural, Natural>> out;
  for (Natural e : set)
    if (order.Has(e)) out.emplace_back(order.values.at(e), e);
  std::sort(out.begin(), out.end());
  return out;
}

class TestValueColumn : public Column {
 public:
  TestValueColumn(Holder& n, Holder& type, StoredValues& v, bool isstatic)
      : Column("values"), n(&n), type(&type), v(&v), isstatic(isstatic) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(n); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(type); }
  bool Static() override { return isstatic; }
  void Run() override;

  Holder* n;
  Holder* type;
  StoredValues* v;
  bool isstatic;
};

// The evaluator of a stored column over values V: a read takes the column's
// segment and counts down to the time-slice cut; E::Make turns a stored
// value into its record.
template <class V, class E>
class StoredValuesEvaluator {
 public:
  StoredValuesOf<V>& v;
  HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;

  StoredValuesEvaluator(StoredValuesOf<V>& v, HolderRunTime_Base& type, const HolderRunTime_Base& holder)
      : v(v), type(type), holder(holder) {}

  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    auto it = record ? v.values.find(record->GetNatural()) : v.values.end();
    if (it == v.values.end()) return Recno_Ref();
    return static_cast<E*>(this)->Make(it->second);
  }
  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    if (cut_countdown >= 0 && cut_countdown-- == 0) Timer_data.isoff = true;
    Depend::SegmentRead(v.segment);
    return Recno_Level(GetStatic(record, shared), Level(1));
  }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

class TestValueEvaluator : public StoredValuesEvaluator<Natural, TestValueEvaluator> {
 public:
  bool isbool;

  explicit TestValueEvaluator(TestValueColumn& o)
      : StoredValuesEvaluator(*o.v, *o.type->RunTime(), *o.n->RunTime()), isbool(type.Kind() == RK_BOOL) {}

  Recno_Ref Make(Natural value) { return isbool ? type.CreateBool(value != 0) : type.CreateNatural(value); }
};

template <>
struct SecondaryColumn_Params<-1302> {
  typedef ::TestValueEvaluator Evaluator;
};

inline void TestValueColumn::Run() { SecondaryColumn<-1302>::Create(*this); }
