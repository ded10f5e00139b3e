// The splitting column: a per-group total ("-G") over the splitter's parts
// of a source bag's walk, with the jobs of the group still to fold; the
// adaptor from a bag to a value type (SplittingColumn_Value) and the count
// column's value type (CountColumn_Value).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "runtime/bagrt.h"
#include "runtime/jobpick.h"
#include "runtime/splitter.h"
#include "type/recnolock.h"

// What the count column's values need: the holder of the result and the
// source bag.
struct CountColumn_Instance {
  HolderRunTime_Base* type = nullptr;
  BagRunTime_Base* bag = nullptr;
};

// The count of a part or a group; null at 0.
struct CountColumn_Value {
  typedef CountColumn_Instance Instance;
  uint32_t count = 0;

  bool Equal(const CountColumn_Value& o) const { return count == o.count; }
  Level Process(Instance&, const Recno_Ref&) {
    count++;
    return Level(1);
  }
  void Combine(Instance&, const CountColumn_Value& o) { count += o.count; }
  void Reduce(Instance&, const CountColumn_Value& o) { count -= o.count; }
  Recno_Ref GetResult(Instance& instance) const {
    return count ? instance.type->CreateNatural(count) : Recno_Ref();
  }
};

// A value type V folded over the walk of a source bag B.
template <class V, class B>
struct SplittingColumn_Value {
  struct Instance {
    typename V::Instance value;
    B* bag = nullptr;
    // The source's direction: the walk's order.
    bool ascending = true;
  };
  // The source bag's cursor, owned by the walk.
  struct Cursor {
    BagRunTime_Cursor<Recno_Ref>* cursor = nullptr;
  };

  V value;

  bool Equal(const SplittingColumn_Value& o) const { return value.Equal(o.value); }
  void Combine(Instance& i, const SplittingColumn_Value& o) { value.Combine(i.value, o.value); }
  void Reduce(Instance& i, const SplittingColumn_Value& o) { value.Reduce(i.value, o.value); }
  Recno_Ref GetResult(Instance& i) const { return value.GetResult(i.value); }

  static bool Ascending(const Instance& i) { return i.ascending; }
  // Marks the source bag with an executor's bits.
  static void FlagDependencies(Instance& i, uint32_t flags) { i.bag->FlagDependencies(flags); }

  // The first element at or after start, keeping the bag's cursor.
  static Recno_Level Init(Cursor& c, Instance& i, const Recno_Ref& group, const Recno_Ref& start) {
    BagRunTime_Found found = i.bag->Find(group, start);
    c.cursor = found.second;
    return found.first;
  }
  // Folds element in and steps on: the next element with both levels.
  Recno_Level ProcessNext(Cursor& c, Instance& i, const Recno_Ref& element) {
    Level level = value.Process(i.value, element);
    if (!c.cursor) return Recno_Level(Recno_Ref(), level);
    Recno_Level next = c.cursor->StepNext(Recno_Ref());
    level.Absorb(next.second);
    return Recno_Level(next.first, level);
  }
  static void Finish(Cursor& c) {
    delete c.cursor;
    c.cursor = nullptr;
  }
  // Split points of the rest of the walk before end, in the walk's order.
  static Sorted00 Parcel(Cursor& c, Instance& i, const Recno_Ref& end) {
    if (!c.cursor) return Sorted00();
    Sorted00 points = c.cursor->LimitedParcel(end);
    if (!i.ascending) std::reverse(points.begin(), points.end());
    return points;
  }
};

// The total of one group.
template <class V>
struct SplittingColumn_Group {
  typedef HolderRunTime_Base Structure;
  V value;
  Depend_PrimarySegment segment = 0;
  Level_Map levelmap;
  Splitter_Work work;
  void Flush() {}

  // Takes job out of work and appends the remaining jobs, never letting
  // work pass 64 entries; false when job is no longer pending.
  bool FinishJob(const Splitter_Job& job, const Splitter_Work& remaining) {
    auto found = std::find_if(work.begin(), work.end(),
                              [&](const Splitter_Job& j) { return j.first.Equal(job.first); });
    if (found == work.end()) return false;
    work.erase(found);
    if (remaining.empty()) return true;
    if (remaining.size() == 1 || remaining.size() + work.size() < SPLITTER_WORK) {
      work.insert(work.end(), remaining.begin(), remaining.end());
      return true;
    }
    size_t taken = 0;
    if (work.size() < SPLITTER_WORK - 1) {
      taken = std::min(remaining.size() - 1, SPLITTER_WORK - 1 - work.size());
      work.insert(work.end(), remaining.begin(), remaining.begin() + taken);
    }
    work.push_back(Splitter_Job(remaining[taken].first, remaining.back().second));
    return true;
  }
};

template <class V, class B>
class SplittingColumn : public Splitter<SplittingColumn_Value<V, B>> {
 public:
  typedef SplittingColumn_Value<V, B> Value;
  typedef Splitter<Value> Engine;
  typedef SplittingColumn_Group<Value> Group;
  typedef Store_Secondary<Record_RecnoNotNull, Group> Groups;
  typedef typename Engine::Data Data;
  using Engine::Get;
  using Engine::instance;

  Groups groups;

  // instance: what the values need; bag: the source; holder: of the groups;
  // base: of the elements.
  SplittingColumn(const typename V::Instance& i, B* bag, bool ascending, HolderRunTime_Base* holder,
                  HolderRunTime_Base* base, const char* name)
      : Engine(MakeInstance(i, bag, ascending), holder, base, name),
        groups((StdString(name) + "-G").c_str(), holder, holder) {}

  // The group's result with its level; pending while jobs remain.
  Recno_Level Get(const Recno_Ref& group) {
    // No group record has nothing to fold.
    if (!group) return Recno_Level(Value().GetResult(instance), Level(1));
    Level level(1);
    Counter counter;
    Counter::Increase();
    Value total;
    Depend_PrimarySegment segment = 0;
    Splitter_Job job;
    bool parcel = true;
    bool totalexists = false;
    {
      typename Groups::Item item;
      groups.Lookup(item, Record_RecnoNotNull(group));
      if (item.exists) {
        totalexists = true;
        const Group& g = groups.GetData(item);
        total = g.value;
        if (g.work.empty()) {
          level = g.levelmap.MaxLevel();
          segment = g.segment;
          return Answer(total, level, segment);
        }
        job = JobPick_One(g.work);
        parcel = g.work.size() < SPLITTER_WORK;
      }
    }
    for (;;) {
      if (Timer::IsOff()) {
        level = Level(-1);
        break;
      }
      Splitter_PartKey key(group, job.first);
      Data data;
      data.endsbefore = job.second;
      Splitter_Work fresh;
      Depend::Mark mark = Depend::ActiveStep();
      bool complete = this->Calculate(key, data, counter, false, &fresh, parcel);
      bool cut = !data.endsbefore.Equal(job.second);
      bool groupfirst = !job.first && !totalexists;
      if (!complete) {
        // The slice stopped the walk: the part is dropped, the job stays.
        if (groupfirst) total = data.value;
        level = Level(-1);
        break;
      }
      if (!cut && groupfirst && !counter.IsTooBigReset(false)) {
        // Folded in one go and cheaply: nothing is kept.
        total = data.value;
        level = data.level;
        break;
      }
      if (counter.Cost() != 0) counter.IsTooBigReset(true);
      if (counter.Cost() != 0) AssertFail(ERROR_INTERNAL, "runtime/splittco", 170);
      typename Groups::Item item;
      groups.Lookup(item, Record_RecnoNotNull(group));
      if (item.exists) {
        Group& g = groups.GetDirtyData(item);
        if (!g.FinishJob(job, fresh)) {
          total = g.value;
          if (g.work.empty()) {
            level = g.levelmap.MaxLevel();
            segment = g.segment;
            break;
          }
          job = JobPick_One(g.work);
          parcel = g.work.size() < SPLITTER_WORK;
          continue;
        }
        g.value.Combine(instance, data.value);
        g.levelmap.Insert(data.level);
      } else {
        if (job.first) AssertFail(ERROR_INTERNAL, "runtime/splittco", 190);
        Group g;
        g.value = data.value;
        g.levelmap.Insert(data.level);
        g.segment = Depend::PutPrimary(true);
        g.work = fresh;
        groups.Insert(item, g);
        totalexists = true;
      }
      const Group& g = groups.GetData(item);
      total = g.value;
      bool finished = g.work.empty();
      if (finished) {
        level = g.levelmap.MaxLevel();
        segment = g.segment;
      } else {
        job = JobPick_One(g.work);
        parcel = g.work.size() < SPLITTER_WORK;
      }
      groups.Release(item);
      StorePart(key, data, mark);
      if (finished) break;
    }
    return Answer(total, level, segment);
  }

  // A part without a segment changed: the total follows.
  void Recalculated(const Recno_Ref& group, const Value& oldvalue, const Value& newvalue, Level oldlevel,
                    Level newlevel) override {
    typename Groups::Item item;
    groups.Lookup(item, Record_RecnoNotNull(group));
    if (!item.exists) AssertFail(ERROR_INTERNAL, "persist/store", 617);
    Group& g = groups.GetDirtyData(item);
    g.value.Reduce(instance, oldvalue);
    g.value.Combine(instance, newvalue);
    g.levelmap.Erase(oldlevel);
    g.levelmap.Insert(newlevel);
    Depend_PrimarySegment segment = g.segment;
    groups.Release(item);
    Depend::PrimaryChanged(segment);
  }

 private:
  static typename Value::Instance MakeInstance(const typename V::Instance& i, B* bag, bool ascending) {
    typename Value::Instance made;
    made.value = i;
    made.bag = bag;
    made.ascending = ascending;
    return made;
  }

  Recno_Level Answer(const Value& total, Level level, Depend_PrimarySegment segment) {
    if (segment != 0) {
      Depend::SegmentRead(segment);
      level.Increase();
    }
    return Recno_Level(total.GetResult(instance), level);
  }

  void StorePart(const Splitter_PartKey& key, const Data& data, Depend::Mark mark) {
    typename Engine::Parts::Item item;
    this->parts.Lookup(item, key);
    if (item.exists) AssertFail(ERROR_INTERNAL, "runtime/splittco", 215);
    this->parts.Insert(item, data);
    this->parts.Release(item);
    this->PutSecondary(Depend::Instance{0, this->StoredEntry(key)}, mark,
                       unsigned(std::abs(data.level.Get())), 0);
  }
};
