// Test support for the persistent-bag engine and the permanent kinds: a
// natural holder, engines of both forms, a reader that records which of its
// segments were told changed, and a walk that checks a group's tree.
#pragma once

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "kindfix.h"
#include "runtime/perbag.h"

typedef PersistentBag_Complex<HolderRunTime_Base, true> PermanentEngine;
typedef PersistentBag_Complex<HolderRunTime_Base, false> RebuildableEngine;

// One reader per watched segment; a recalculation records the segment and
// drops the reader.
class SegmentWatch : public Depend {
 public:
  std::set<Depend_PrimarySegment> told;

  void Watch(Depend_PrimarySegment segment) {
    Mark mark = ActiveStep();
    SegmentRead(segment);
    PutSecondary(Instance{segment, this}, mark, 1, 0);
  }
  bool Recalculate(Instance& instance, Mark&, unsigned&, uint32_t) override {
    told.insert(instance.number);
    instance.pointer = nullptr;
    return false;
  }
};

// What a walk of one group's tree found.
struct TreeFacts {
  bool exists = false;
  std::vector<Natural> elements;  // every occurrence, in order
  int depth = 0;                  // runs on a path, the top included
  size_t items = 0;
  uint32_t lastitems = 0;
  Depend_PrimarySegment topsegment = 0;
  std::string problem;  // empty when every invariant holds
};

class PerBagTest : public KindTest {
 protected:
  void SetUp() override {
    KindTest::SetUp();
    n = &Make<ConstantHolder>();
  }
  HolderRunTime_Base* Nh() { return &H(*n); }
  Recno_Ref N(Natural v) { return Nat(*n, v); }
  Sorted00 Batch(const std::vector<Natural>& values) {
    Sorted00 batch;
    for (Natural v : values) batch.push_back(N(v));
    return batch;
  }
  // Runs the dependency engine until it is idle.
  void StepEngine() { RecalculateAll(); }

  template <class E>
  bool Set(E& engine, Natural group, const std::vector<Natural>& values, bool clear,
           bool countduplicates = false, bool first = false) {
    typename E::Cache cache(engine, N(group), 0);
    bool changed = engine.Set(cache, Batch(values), clear, countduplicates, nullptr, first, 0);
    cache.Release();
    return changed;
  }

  // Every element from the first, by Find and StepNext.
  template <class E>
  std::vector<Natural> Read(E& engine, Natural group, bool usecache = true) {
    PersistentBag_ComplexCursor cursor;
    cursor.group = N(group);
    std::vector<Natural> out;
    if (!engine.ExistsGet(cursor, false)) return out;
    for (Recno_Ref r = engine.Find(Recno_Ref(), cursor, false, usecache, true); r;
         r = engine.StepNext(cursor, usecache))
      out.push_back(r->GetNatural());
    return out;
  }

  // The permanent form splits runs past sixteen entries; the rebuildable
  // form edits its runs in place and splits them only past 4,096.
  template <class E>
  static constexpr bool Permanent = std::is_same_v<E, PermanentEngine>;
  template <class E>
  static constexpr size_t RunMax = Permanent<E> ? 16 : 4096;

  template <class E>
  TreeFacts Walk(E& engine, Natural group) {
    TreeFacts facts;
    typename E::Cache cache(engine, N(group), 0);
    auto& top = cache.Lookup(0);
    if (!engine.groups.Exists(top)) {
      cache.Release();
      return facts;
    }
    facts.exists = true;
    const auto& data = engine.groups.GetData(top);
    facts.lastitems = data.lastitems;
    facts.topsegment = data.sorted.Segment();
    int leafdepth = -1;
    Visit(engine, cache, 0, 1, Recno_Ref(), facts, leafdepth);
    facts.depth = leafdepth;
    // The top may stay long only when the tree already has five levels.
    size_t topsize = data.sorted.IsNull() ? 0 : data.sorted.ref->Size();
    if (topsize > RunMax<E> && facts.depth < 5) facts.problem += " top run of " + std::to_string(topsize);
    cache.Release();
    return facts;
  }

  Holder* n = nullptr;

 private:
  template <class E>
  void Visit(E& engine, typename E::Cache& cache, uint32_t id, int depth, const Recno_Ref& separator,
             TreeFacts& facts, int& leafdepth) {
    auto& item = cache.Lookup(id);
    std::string where = " item " + std::to_string(id) + ":";
    if (!engine.groups.Exists(item)) {
      facts.problem += where + " missing";
      return;
    }
    facts.items++;
    if (id > facts.lastitems && id != 0) facts.problem += where + " above lastitems";
    const auto& data = engine.groups.GetData(item);
    if (id != 0 && data.lastitems != 0) facts.problem += where + " lastitems below the top";
    if (depth > 5) facts.problem += where + " too deep";
    size_t size = data.sorted.IsNull() ? 0 : data.sorted.ref->Size();
    if (size > RunMax<E> && id != 0) facts.problem += where + " run of " + std::to_string(size);
    if (id != 0 && size == 0) facts.problem += where + " empty run below the top";
    Recno_Ref last;
    if (data.sorted.Level() == 1) {
      const Sorted1& br = data.sorted.Content1();
      for (size_t i = 0; i < br.size(); i++) {
        if (i > 0 && br.RecnoAt(i - 1)->FullCompare(*br.RecnoAt(i)) >= 0)
          facts.problem += where + " separators";
        size_t before = facts.elements.size();
        Visit(engine, cache, br.LinkAt(i), depth + 1, br.RecnoAt(i), facts, leafdepth);
        if (facts.elements.size() == before) facts.problem += where + " empty subtree";
      }
      if (!br.empty()) last = br.BackRecno();
    } else {
      if (leafdepth < 0)
        leafdepth = depth;
      else if (leafdepth != depth)
        facts.problem += where + " leaves at different depths";
      const Sorted00* recs = data.sorted.Get0();
      size_t count = recs ? recs->size() : 0;
      if (!data.duplicates.empty() && data.duplicates.size() != count) facts.problem += where + " counts";
      if (count && data.sorted.Segments0().size() != count) facts.problem += where + " element segments";
      for (size_t i = 0; i < count; i++) {
        Natural v = (*recs)[i]->GetNatural();
        if (!facts.elements.empty() && facts.elements.back() >= v) facts.problem += where + " order";
        uint32_t extra = data.duplicates.empty() ? 0 : data.duplicates[i];
        for (uint32_t k = 0; k <= extra; k++) facts.elements.push_back(v);
      }
      if (count) last = recs->Back();
    }
    if (separator && (!last || !last.Equal(separator)))
      facts.problem += where + " separator above is not its last";
  }
};
