// The splitter engine: an incremental per-group fold over the elements of a
// source walk, kept in parts ("-R"). A part covers the walk from a start
// element up to an end element and holds the fold of that stretch with its
// level; each stored part is one derived result of the splitter's dependency
// node ("-SPLITTER"), so that a change folds again only the parts that read it.
// This file owns the parts, their computation (Calculate), their recalculation
// (Recalculate) and the part-by-part reader (Get).
//
// A value type V supplies: a default value and copies, Equal, Combine,
// Reduce and GetResult over its Instance; and the walk: a Cursor type,
// Init, ProcessNext, Finish, Ascending (the walk's direction) and Parcel
// (split points of the rest of the walk).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "error/errors.h"
#include "events/depend.h"
#include "persist/store_tables.h"
#include "runtime/bagrt.h"
#include "runtime/bldholdr_e.h"
#include "runtime/holderrt.h"
#include "runtime/recnogen.h"
#include "type/recno.h"
#include "type/recnoval.h"
#include "type/sorted.h"
#include "util/alarm.h"
#include "util/fastmem.h"
#include "util/level.h"
#include "util/timer.h"

// The key of a part: the group and the part's first element (null: the part
// at the beginning of the group).
struct Splitter_PartKey {
  typedef HolderRunTime_Base Structure;
  Recno_Ref group;
  Recno_Ref startswith;

  Splitter_PartKey() = default;
  Splitter_PartKey(const Recno_Ref& g, const Recno_Ref& s) : group(g), startswith(s) {}
  uint64_t Hash() const;
  bool operator==(const Splitter_PartKey& o) const {
    return group.Equal(o.group) && startswith.Equal(o.startswith);
  }
  void Flush() {}
};

// The data of a part: it covers the elements before endsbefore (null: to
// the end of the group).
template <class V>
struct Splitter_PartData {
  typedef HolderRunTime_Base Structure;
  Recno_Ref endsbefore;
  V value;
  Depend_PrimarySegment segment = 0;
  Level level = Level(1);
  void Flush() {}
};

// A job: the start element and the end element of a stretch still to fold.
typedef std::pair<Recno_Ref, Recno_Ref> Splitter_Job;
typedef std::vector<Splitter_Job, MakeAllocator<Splitter_Job, FastMemory<0>::Check<5>>> Splitter_Work;

// Largest number of pending jobs a group keeps.
constexpr size_t SPLITTER_WORK = 64;
// Milliseconds a part runs before a cut by time is allowed.
constexpr uint32_t SPLITTER_CUTBYTIME = 1000;

// Helpers shared by every splitter.
void Splitter_Report(const char* text);
[[noreturn]] void Splitter_NoRecalculated();
// The text of a record through its holder, "null" for none.
StdString Splitter_Text(HolderRunTime_Base* holder, const Recno_Ref& record);
// The value-cache key of a part.
Recno_Ref Splitter_CacheKey(const Recno_Ref& group, const Recno_Ref& start);

template <class V>
class Splitter : public Depend, public Recno_ValueUser {
 public:
  typedef typename V::Instance ValueInstance;
  typedef Splitter_PartData<V> Data;
  typedef Store_Secondary<Splitter_PartKey, Data> Parts;
  typedef typename Parts::Map::value_type Entry;

  ValueInstance instance;
  Parts parts;
  HolderRunTime_Base* holder;  // of the group records
  HolderRunTime_Base* base;    // of the elements

  Splitter(const ValueInstance& i, HolderRunTime_Base* h, HolderRunTime_Base* b, const char* name)
      : instance(i), parts(Name(name, "-R").c_str(), h, h), holder(h), base(b) {}
  ~Splitter() override = default;

  // Told whenever the value or level of a part without a segment changes;
  // every user whose parts have no segment replaces it.
  virtual void Recalculated(const Recno_Ref& /*group*/, const V& /*oldvalue*/, const V& /*newvalue*/,
                            Level /*oldlevel*/, Level /*newlevel*/) {
    Splitter_NoRecalculated();
  }

  void Report(const char* text, const Instance&) override { Splitter_Report(text); }

  // Whether element lies before end in the walk's order (a null end bounds
  // nothing).
  bool Before(const Recno_Ref& element, const Recno_Ref& end) const {
    if (!end) return true;
    if (element.Equal(end)) return false;
    int c = element.FullCompareNN(end);
    return V::Ascending(instance) ? c < 0 : c > 0;
  }

  // Folds one part from key's start up to data's end (data: the end, a
  // default value, level 1). A cut leaves the cut element as data's end and,
  // with work, queues the rest. False when the slice stopped the walk before
  // its end (data then holds what was folded so far).
  bool Calculate(const Splitter_PartKey& key, Data& data, Counter& counter, bool fullonly,
                 Splitter_Work* work, bool parceljobs) {
    typename V::Cursor cursor;
    Recno_Level current = V::Init(cursor, instance, key.group, key.startswith);
    if (Timer::IsOff()) {
      V::Finish(cursor);
      return false;
    }
    data.value = V();
    data.level = current.second;
    int steps = 0;
    uint32_t basecost = 11 * counter.Cost();
    Natural started = Alarm::Now2();
    Recno_Ref element = current.first;
    bool complete = true;
    while (element && Before(element, data.endsbefore)) {
      if (!fullonly && steps > 2 && counter.Cost() > basecost && counter.IsTooBigReset(false)) {
        Cut(cursor, element, data, work, parceljobs);
        break;
      }
      V copy = data.value;
      Recno_Level next = copy.ProcessNext(cursor, instance, element);
      if (Timer::IsOff()) {
        if (work && steps >= 1 && Alarm::Now2() - started > SPLITTER_CUTBYTIME) {
          counter.IsTooBigReset(true);
          Cut(cursor, element, data, work, parceljobs);
        } else {
          complete = false;
        }
        break;
      }
      data.value = copy;
      steps++;
      element = next.first;
      data.level.Absorb(next.second);
    }
    V::Finish(cursor);
    return complete;
  }

  // Folds again a stored part whose reads changed (instance (0, its entry)).
  // True only when the part was cut into pieces.
  bool Recalculate(Instance& inst, Mark& mark, unsigned& level, uint32_t secondary) override {
    Entry* entry = static_cast<Entry*>(const_cast<void*>(inst.pointer));
    if (!entry) {
      WriteWarning("Splitter::Recalculate %s : not exists in %u : %s", "unknown", unsigned(inst.number),
                   "NOT USED");
      AssertFail(ERROR_INTERNAL, "runtime/splitter", 180);
    }
    Splitter_PartKey key = entry->first;
    Data kept = entry->second->data;
    Recno_Ref oldend = kept.endsbefore;
    bool first = true;
    Counter counter;
    for (;;) {
      Data data;
      data.endsbefore = oldend;
      bool complete = Calculate(key, data, counter, false, nullptr, false);
      bool off = Timer::IsOff();
      bool cut = !data.endsbefore.Equal(oldend);
      bool done = off || !cut;
      if (off && first) return false;
      if (first && !cut) {
        (void)complete;
        if (data.value.Equal(kept.value) && data.level == kept.level) return false;
        if (kept.segment == 0) Recalculated(key.group, kept.value, data.value, kept.level, data.level);
        Data& stored = entry->second->data;
        stored.value = data.value;
        stored.level = data.level;
        if (stored.segment) PrimaryChanged(stored.segment);
        inst = Instance{0, entry};
        level = Magnitude(data.level);
        ReportChanged(key.group);
        return false;
      }
      if (first) {
        if (kept.segment == 0) Recalculated(key.group, kept.value, data.value, kept.level, data.level);
        kept.endsbefore = data.endsbefore;
        kept.value = data.value;
        kept.level = data.level;
        PutSecondary(Instance{0, entry}, mark, Magnitude(data.level), secondary);
        key.startswith = data.endsbefore;
        mark = ActiveStep();
        first = false;
        continue;
      }
      // A later piece.
      if (off) {
        data = Data();
        data.endsbefore = oldend;
      }
      if (kept.segment) {
        data.segment = PutPrimary(true);
      } else {
        Recalculated(key.group, V(), data.value, Level(1), data.level);
      }
      typename Parts::Item item;
      parts.Lookup(item, key);
      if (parts.Exists(item)) {
        WriteWarning("%u Splitter %s - duplicate insert %u %s %s endsbefore %s (%s) %s %s", unsigned(GetId()),
                     "unknown", unsigned(inst.number), Splitter_Text(holder, key.group).c_str(),
                     Splitter_Text(base, key.startswith).c_str(),
                     Splitter_Text(base, data.endsbefore).c_str(), Splitter_Text(base, oldend).c_str(),
                     data.level.Pending() ? "pending" : "", off ? "off" : "");
        AssertFail(ERROR_INTERNAL, "runtime/splitter", 247);
      }
      parts.Insert(item, data);
      parts.Release(item);
      Entry* fresh = StoredEntry(key);
      inst = Instance{0, fresh};
      level = Magnitude(data.level);
      if (!done) {
        PutSecondary(inst, mark, level, 0);
        key.startswith = data.endsbefore;
        mark = ActiveStep();
        continue;
      }
      Data& stored = entry->second->data;
      stored.endsbefore = kept.endsbefore;
      stored.value = kept.value;
      stored.level = kept.level;
      if (stored.segment) PrimaryChanged(stored.segment);
      ReportChanged(entry->first.group);
      MoveSecondary(secondary, Magnitude(kept.level), Instance{0, entry});
      return true;
    }
  }

  // The seek reader: the value of the part of group that starts at position
  // (null: the first part); position moves to that part's end.
  std::pair<V, Level> Get(const Recno_Ref& group, Recno_Ref& position) {
    if (Timer::IsOff()) return std::pair<V, Level>(V(), Level(-1));
    if (!group) {
      position.Clear();
      return std::pair<V, Level>(V(), Level(1));
    }
    Counter::Increase();
    Counter counter;
    Recno_Ref cachekey = Splitter_CacheKey(group, position);
    Recno_ValueGetter getter(*this, cachekey);
    Level cachedlevel;
    Recno_Value cached = getter.GetValue(cachedlevel);
    Data data;
    if (!cached.IsNone()) {
      data = static_cast<const CachedPart*>(cached.GetObject())->data;
    } else {
      Splitter_PartKey key(group, position);
      typename Parts::Item item;
      parts.Lookup(item, key);
      if (parts.Exists(item)) {
        data = parts.GetData(item);
      } else {
        Mark mark = ActiveStep();
        Calculate(key, data, counter, false, nullptr, false);
        bool cut = !data.endsbefore.IsNull();
        if (cut || (!Timer::IsOff() && position)) {
          if (!cut) counter.IsTooBigReset(true);
          typename Parts::Item fresh;
          parts.Lookup(fresh, key);
          if (parts.Exists(fresh)) AssertFail(ERROR_INTERNAL, "runtime/splitter", 330);
          data.segment = PutPrimary(true);
          parts.Insert(fresh, data);
          parts.Release(fresh);
          PutSecondary(Instance{0, StoredEntry(key)}, mark, Magnitude(data.level), 0);
          getter.Reset();
        }
      }
    }
    Level level = data.level;
    if (data.segment) {
      SegmentRead(data.segment);
      level.Increase();
    }
    if (!Timer::IsOff() && cached.IsNone()) {
      CachedPart* keep = new CachedPart(data);
      keep->Lock();
      getter.ReplaceValue(Recno_Value::Object(keep), counter.Cost(), Level(1));
      keep->Unlock();
    }
    position = data.endsbefore;
    return std::pair<V, Level>(data.value, level);
  }

 protected:
  static unsigned Magnitude(Level l) { return unsigned(std::abs(l.Get())); }
  static StdString Name(const char* name, const char* suffix) { return StdString(name) + suffix; }

  Entry* StoredEntry(const Splitter_PartKey& key) {
    typename Parts::Item item;
    parts.Lookup(item, key);
    return &*parts.GetAddress(item);
  }

  void ReportChanged(const Recno_Ref& group) {
    if (ShouldReport())
      WriteWarning("Recalculate changed: Splitter %s: %s", "unknown", Splitter_Text(holder, group).c_str());
  }

 private:
  // A part's data as kept in the value cache.
  struct CachedPart : public Lockable {
    Data data;
    explicit CachedPart(const Data& d) : data(d) {}
  };

  void Cut(typename V::Cursor& cursor, const Recno_Ref& element, Data& data, Splitter_Work* work,
           bool parceljobs) {
    if (work) {
      Recno_Ref from = element;
      if (parceljobs) {
        Sorted00 points = V::Parcel(cursor, instance, data.endsbefore);
        for (size_t i = 0; i < points.size(); i++) {
          Recno_Ref point = points.Get(i);
          // Only points strictly inside the rest keep the jobs tiling it.
          if (!Before(from, point) || !Before(point, data.endsbefore)) continue;
          work->push_back(Splitter_Job(from, point));
          from = point;
        }
      }
      work->push_back(Splitter_Job(from, data.endsbefore));
    }
    data.endsbefore = element;
  }
};
