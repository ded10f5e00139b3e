// The categorizer engine: parts of a group's walk, the reader that computes
// them on demand, and their recalculation.
#include "runtime/categori.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "error/errors.h"
#include "runtime/holderrt.h"
#include "runtime/jobpick.h"
#include "runtime/sortkey.h"
#include "util/alarm.h"

namespace {

// The file name that every AssertFail in this file reports.
constexpr const char* FILE_ = "runtime/categori";
// Records between two charges for sorting and duplicate removal.
constexpr int BATCH = 128;
// Milliseconds a walk from Find runs before it may be cut without the
// slice ending.
constexpr uint32_t CUTAFTER = 500;
// Units of counted work after which a walk from Find is cut into a new
// part although time is left: a change walks one part again in full, so
// parts stay short enough for that to go unnoticed.
constexpr uint32_t PARTWORK = 160;
// Steps between two looks at the clock during a walk from Find: a step is
// far shorter than a look, and the cut may come a few steps late.
constexpr int CLOCKSTEPS = 16;

// Levels may be negative (pending is -1), so the secondary level stored with a part is the
// absolute value.
unsigned Magnitude(Level l) { return unsigned(std::abs(l.Get())); }

// Text for warnings only: a null record prints as "null", and without a holder the record's own
// ToString is used, with a null string pointer read as empty text.
std::string Text(HolderRunTime_Base* holder, const Recno_Ref& record) {
  if (!record) return "null";
  if (!holder) {
    String s = record->ToString();
    return std::string(s.Str() ? s.Str() : "", s.Length());
  }
  StdString s = holder->RecnoToString(record, false);
  return std::string(s.data(), s.size());
}

// Floor of the base-2 logarithm: 1000 gives 9, while 0 and 1 both give 0.
uint32_t Log2(size_t n) {
  uint32_t l = 0;
  while (n > 1) {
    n >>= 1;
    l++;
  }
  return l;
}

// Equal neighbours count as ordered, and an empty or one-record list is always in order.
bool IsInOrder(const Sorted00& records, bool ascending) {
  for (size_t i = 1; i < records.size(); i++) {
    int c = records[i - 1]->FullCompare(*records[i]);
    if (ascending ? c > 0 : c < 0) return false;
  }
  return true;
}

}  // namespace

// A null end major record is an open end, so every position lies before it. With equal major
// records p must have a minor record, and e must have none or a greater one: (m, null) never lies
// before (m, x).
bool Categorizer_LiesBefore(const Categorizer_Position& p, const Categorizer_Position& e) {
  if (!e.first) return true;
  if (p.first.Equal(e.first)) return p.second && (!e.second || e.second.FullCompareNN(p.second) > 0);
  return p.first.FullCompareNN(e.first) < 0;
}

bool Categorizer_Same(const Categorizer_Position& a, const Categorizer_Position& b) {
  return a.first.Equal(b.first) && a.second.Equal(b.second);
}

// Each pointer is nulled after deletion, so a second call deletes nothing.
void Categorizer_Cursor::Delete() {
  delete major.second;
  major.second = nullptr;
  delete minor.second;
  minor.second = nullptr;
}

// Null start records add nothing to the hash, so keys equal under operator== (null equal to null)
// hash alike.
uint64_t Categorizer_PartKey::Hash() const {
  uint64_t h = group.Hash();
  if (startswith.first) h = Recno_Hash(h, startswith.first.Hash());
  if (startswith.second) h = Recno_Hash(h, startswith.second.Hash());
  return h;
}

// The chosen job is copied out while work stays unchanged; removing it is FinishJob's task.
bool Categorizer_Last::NextJob(Categorizer_Job& job) const {
  if (work.empty()) return false;
  job = JobPick_One(work);
  return true;
}

// A job is matched by its start position alone; its end is not compared.
bool Categorizer_Last::FinishJob(const Categorizer_Job& job, const Work& remaining) {
  auto found = std::find_if(work.begin(), work.end(),
                            [&](const Categorizer_Job& j) { return Categorizer_Same(j.first, job.first); });
  if (found == work.end()) return false;
  work.erase(found);
  work.insert(work.end(), remaining.begin(), remaining.end());
  return true;
}

// The parts and the per-group state are named after the engine with "-Q" and "-K".
Categorizer_Base::Categorizer_Base(HolderRunTime_Base* h,
                                   std::pair<HolderRunTime_Base*, HolderRunTime_Base*> p,
                                   HolderRunTime_Base* element, bool a, const char* name)
    : Engine(false, h, element, a, name),
      parts((std::string(name) + "-Q").c_str(), h, h),
      lasts((std::string(name) + "-K").c_str(), h, h),
      holder(h),
      major(p.first),
      minor(p.second) {}

Categorizer_Base::~Categorizer_Base() = default;

void Categorizer_Base::Report(const char* text, const Instance&) {
  WriteWarning("%s %s %s: %s", "Sorter", "unknown", "unknown", text);
}

// Sorting comes before duplicate removal, and sorting is skipped when the walk already yielded its
// records in order.
void Categorizer_Base::Finish(Sorted00& records, bool needssort, bool needsunique) {
  if (records.empty()) return;
  // A walk that gives its records in order already needs no sort.
  if (needssort && !IsInOrder(records, ascending)) SortKey_Sort(records, ascending);
  if (needsunique) records.EraseDuplicates();
}

// Gets the start cursor and level from the definition's Find0, then steps with StepNext0 until the
// major record is null or the position reaches data.endsbefore. A cut returns true, ends the part
// at the cut and pushes the rest onto jobs. False means the timer went off before anything could
// be kept.
bool Categorizer_Base::Calculate(const Categorizer_PartKey& key, Categorizer_PartData& data, Counter& counter,
                                 Categorizer_Last::Work& jobs, bool alap) {
  if (Timer::IsOff()) return false;
  Categorizer_Found found = Find0(key.group, key.startswith);
  data.level = found.first;
  Categorizer_Cursor current = found.second;
  bool needssort = NeedsSort(), needsunique = NeedsUnique();
  if (Timer::IsOff()) {
    current.Delete();
    return false;
  }
  // A cut only counts once the part has cost more than eleven times what the counter held on
  // entry.
  uint32_t basecost = 11 * counter.Cost();
  Natural started = alap ? Alarm::Now2() : 0;
  int steps = 0, batch = BATCH;
  size_t records = 0;
  bool cut = false;
  while (current.major.first && Categorizer_LiesBefore(current.Position(), data.endsbefore)) {
    // Never cut while reporting or before three steps. From Recalculate (alap false) any cost over
    // basecost qualifies. From Find it also needs cost over PARTWORK, the timer about to end, or
    // more than CUTAFTER ms seen at a clock look. The counter's own verdict has the last word.
    if (!ShouldReport() && steps > 2 && counter.Cost() > basecost &&
        (!alap || counter.Cost() > PARTWORK || Timer::ShouldBeOff() ||
         (steps % CLOCKSTEPS == 0 && Alarm::Now2() - started > CUTAFTER)) &&
        counter.IsTooBigReset(false)) {
      cut = true;
      break;
    }
    // Kept so that if the timer goes off during this step, the part can end just before it.
    Categorizer_Position before = current.Position();
    Categorizer_Step step = StepNext0(current);
    current = step.second.second;
    // After enough progress inside Find, the part so far is kept and ends before this step.
    // Otherwise the whole part is dropped and false is returned.
    if (Timer::IsOff()) {
      if (steps > 2 && alap && counter.Cost() > basecost) {
        counter.IsTooBigReset(true);
        // Cut before this step: its record is dropped and the next job
        // starts where it stood.
        current.Delete();
        jobs.push_back(Categorizer_Job(before, data.endsbefore));
        data.endsbefore = before;
        Finish(data.value, needssort, needsunique);
        return true;
      }
      current.Delete();
      return false;
    }
    // The part's level takes in the level of everything this step read.
    data.level.Absorb(step.second.first);
    steps++;
    if (step.first) {
      data.value.push_back(step.first);
      records++;
      // Every BATCH records, the counter is charged for the later work: one unit for duplicate
      // removal and Log2 of the records so far for sorting (7 at 128 records, 8 at 256).
      if (--batch == 0) {
        if (needsunique) Counter::Increase();
        if (needssort) Counter::Increase(Log2(records));
        batch = BATCH;
      }
    }
  }
  // The stretch from the cut to the old end becomes a new job, and this part now ends at the cut.
  if (cut) {
    jobs.push_back(Categorizer_Job(current.Position(), data.endsbefore));
    data.endsbefore = current.Position();
  }
  Finish(data.value, needssort, needsunique);
  current.Delete();
  return true;
}

// Returns the address of the stored map entry; that pointer is what Recalculate later receives in
// its instance.
Categorizer_Base::Entry* Categorizer_Base::StoredEntry(const Categorizer_PartKey& key) {
  Parts::Item item;
  parts.Lookup(item, key);
  return &*parts.GetAddress(item);
}

// The part must be new for its key. It is stored, then registered as a derived result with the
// given mark and the magnitude of its level.
void Categorizer_Base::StorePart(const Categorizer_PartKey& key, const Categorizer_PartData& data,
                                 Depend::Mark mark) {
  Parts::Item item;
  parts.Lookup(item, key);
  if (item.exists) AssertFail(ERROR_INTERNAL, FILE_, 310);
  parts.Insert(item, data);
  parts.Release(item);
  PutSecondary(Instance{0, StoredEntry(key)}, mark, Magnitude(data.level), 0);
}

// Tries the value cache first, then a stored result with pending jobs, then walks part by part,
// merging stored parts into the result. Returns level -1 while the result is not ready.
Recno_Level Categorizer_Base::Find(const Recno_Ref& group, const Recno_Ref& start,
                                   PersistentBag_ComplexCursor& cursor, bool ignoretail, bool initpos) {
  cursor.group = group;
  cursor.partition = 0;
  // No group record has no result.
  if (!group) {
    cursor.value[0] = Sorted_Ref();
    return Recno_Level(Recno_Ref(), Level(1));
  }
  Level level(1);
  Counter::Increase();
  // On a hit, a code value means no result run, and an object value is the top run, locked before
  // the cursor takes it.
  Recno_ValueGetter getter(partscache, group);
  Level cachedlevel;
  Recno_Value cached = getter.GetValue(cachedlevel);
  if (!cached.IsNone()) {
    cursor.value[0] = Sorted_Ref();
    if (!cached.IsCode()) {
      Sorted_Shared* run = static_cast<Sorted_Shared*>(cached.GetObject());
      run->Lock();
      cursor.value[0].ref = run;
    }
    level = cachedlevel;
    return Recno_Level(Engine::Find(start, cursor, ignoretail, true, initpos), level);
  }

  Counter counter;
  Categorizer_Job job;
  Depend_PrimarySegment levelsegment = 0;
  // For a stored result the group's state must exist; its next job (if any) resumes the walk, and
  // its level and segment carry over.
  bool exists = ExistsGet(cursor, false);
  bool walk = true;
  if (exists) {
    Lasts::Item item;
    lasts.Lookup(item, Record_RecnoNotNull(group));
    if (!item.exists) AssertFail(ERROR_INTERNAL, FILE_, 420);
    const Categorizer_Last& last = lasts.GetData(item);
    walk = last.NextJob(job);
    level = last.levelmap.MaxLevel();
    levelsegment = last.levelsegment;
  }
  if (walk) {
    Cache cache(*this, group, 0);
    // The records of the parts this walk stored, added to the result group
    // in one merge when the walk stops rather than part by part.
    std::vector<Sorted00> unmerged;
    auto merge = [&]() {
      if (unmerged.empty()) return;
      Sorted00 records = SortKey_MergeRuns(unmerged, ascending);
      unmerged.clear();
      // The reader lets go of the top run first, so that the records go
      // into it where it lies rather than into a copy.
      cursor.value[0] = Sorted_Ref();
      Set(cache, records, false, true, &cursor, true, 0);
    };
    for (;;) {
      Categorizer_PartKey key(group, job.first);
      Categorizer_PartData data;
      data.endsbefore = job.second;
      Categorizer_Last::Work fresh;
      // A job whose start major record is null begins at the walk's start.
      bool groupfirst = !job.first.first;
      bool finished = Calculate(key, data, counter, fresh, true);
      // No new jobs means no cut. If the part also did not finish, what was stored is merged and
      // the result is reported pending.
      if (fresh.empty()) {
        if (!finished) {
          merge();
          cache.Release();
          return Recno_Level(Recno_Ref(), Level(-1));
        }
        // A first walk, not already stored, that finished in one piece and is not judged too big,
        // stays in the value cache only; nothing is stored.
        if (!counter.IsTooBigReset(!groupfirst || exists)) {
          // The whole walk in one go and cheaply: kept only in the value cache.
          cursor.value[0] = Sorted_Ref(data.value, 0, Sorted_Segments());
          level = data.level;
          cache.Release();
          break;
        }
      }
      // The counter must be back at zero before a part is stored; a nonzero cost after the reset
      // is an internal error.
      if (counter.Cost() != 0) counter.IsTooBigReset(true);
      if (counter.Cost() != 0) AssertFail(ERROR_INTERNAL, FILE_, 470);
      Lasts::Item item;
      lasts.Lookup(item, Record_RecnoNotNull(group));
      bool keep = true;
      // Only a later job still pending is finished and its level recorded. Otherwise the part is
      // not kept, and the group's top run must already exist.
      if (item.exists) {
        Categorizer_Last& last = lasts.GetDirtyData(item);
        if (!groupfirst && last.FinishJob(job, fresh)) {
          last.levelmap.Insert(data.level);
        } else {
          merge();
          Engine::Item top;
          groups.Lookup(top, PersistentBag_Key(group, 0));
          if (!top.exists) AssertFail(ERROR_INTERNAL, FILE_, 490);
          keep = false;
        }
      } else {
        if (!groupfirst) AssertFail(ERROR_INTERNAL, FILE_, 495);
        Categorizer_Last last;
        last.work = fresh;
        last.levelmap.Insert(data.level);
        last.levelsegment = Depend::PutPrimary(true);
        levelsegment = last.levelsegment;
        lasts.Insert(item, last);
      }
      // The group's level is the highest over its stored parts.
      Categorizer_Last& last = lasts.GetDirtyData(item);
      bool next = last.NextJob(job);
      level = last.levelmap.MaxLevel();
      lasts.Release(item);
      // The part is stored under the getter's current mark, and its records are moved to wait for
      // the single merge.
      if (keep) {
        StorePart(key, data, getter.step);
        getter.Reset();
        unmerged.push_back(static_cast<Sorted00&&>(data.value));
      }
      if (!next) {
        merge();
        cache.Release();
        break;
      }
    }
    // A stored result's top run is read again: a dropped part leaves the
    // cursor on an older one.
    if (levelsegment) ExistsGet(cursor, false);
  }
  // Reading the group's level segment makes this result depend on it, and the level is raised by
  // one.
  if (levelsegment) {
    Depend::SegmentRead(levelsegment);
    level.Increase();
  }
  // The cache keeps code 0 when there is no result run, else the run itself, together with the
  // cost spent.
  if (cursor.value[0].IsNull()) {
    getter.ReplaceValue(Recno_Value::Code(0), counter.Cost(), level);
  } else {
    getter.ReplaceValue(Recno_Value::Object(cursor.value[0].ref), counter.Cost(), level);
  }
  return Recno_Level(Engine::Find(start, cursor, ignoretail, true, initpos), level);
}

// Both lists are sorted in the engine's direction, and negating c makes c < 0 mean a comes first.
// For example, old [1,3] and new [1,2,3] ascending: 1 matches; 3 against 2 inserts 2; 3 matches,
// so insertions is [2].
bool Categorizer_Base::SetDiff(Cache& cache, const Sorted00& oldrecords, const Sorted00& newrecords) {
  Sorted00 removals, insertions;
  size_t i = 0, j = 0;
  while (i < oldrecords.size() && j < newrecords.size()) {
    Recno_Ref a = oldrecords.Get(i), b = newrecords.Get(j);
    int c = a.FullCompareNN(b);
    if (!ascending) c = -c;
    if (a.Equal(b)) {
      i++;
      j++;
    } else if (c < 0) {
      removals.push_back(a);
      i++;
    } else {
      insertions.push_back(b);
      j++;
    }
  }
  for (; i < oldrecords.size(); i++) removals.push_back(oldrecords.Get(i));
  for (; j < newrecords.size(); j++) insertions.push_back(newrecords.Get(j));
  // Removals are applied before insertions, each as one set operation on the group.
  if (!removals.empty()) Set(cache, removals, true, true, nullptr, false, 0);
  if (!insertions.empty()) Set(cache, insertions, false, true, nullptr, false, 0);
  return !removals.empty() || !insertions.empty();
}

// Recomputes one stored part from its start to its old end with alap off, so it may come out in
// several pieces. The group's result is corrected by the difference from the part's old records.
// The return is always false.
bool Categorizer_Base::Recalculate(Instance& instance, Mark& mark, unsigned& level, uint32_t) {
  Entry* entry = static_cast<Entry*>(const_cast<void*>(instance.pointer));
  if (!entry) {
    WriteWarning("Sorter::Recalculate %s : not exists in partion %u/%u : %s", "unknown",
                 unsigned(instance.number), 0u, "NOT USED");
    AssertFail(ERROR_INTERNAL, FILE_, 560);
  }
  Categorizer_PartKey key = entry->first;
  const Categorizer_PartData kept = entry->second->data;
  Categorizer_Position end = kept.endsbefore;
  bool first = true, stepped = false;
  int pieces = 0;
  Sorted00 all;
  Counter counter;
  bool needssort = NeedsSort();
  for (bool done = false; !done;) {
    Categorizer_PartData data;
    data.endsbefore = end;
    Categorizer_Last::Work fresh;
    bool ok = Calculate(key, data, counter, fresh, false);
    // If the first piece already fails, nothing has been changed yet.
    if (!ok && first) return false;
    if (!ok) {
      // Time ran out on the rest: it keeps the old records the pieces so far
      // did not produce, at level 1, until it is recalculated again.
      Sorted00 sofar = all;
      if (needssort) SortKey_Sort(sofar, ascending);
      data = Categorizer_PartData();
      data.endsbefore = end;
      // Each old record is looked up in the sorted records produced so far, and kept only where no
      // equal record is found.
      for (size_t i = 0; i < kept.value.size(); i++) {
        Recno_Ref r = kept.value.Get(i);
        auto at = Sorted00::LowerBound(sofar.begin(), sofar.end(), *r, ascending);
        if (at == sofar.end() || !sofar.Get(at).Equal(r)) data.value.push_back(r);
      }
      done = true;
    } else {
      done = fresh.empty();
    }
    // The first piece replaces the kept entry, so its old level is the one being changed; later
    // pieces are new parts measured against level 1.
    Level previous = first ? kept.level : Level(1);
    Entry* stored = entry;
    // The first piece is written into the existing entry in place; each later piece becomes a new
    // part keyed by its own start.
    if (first) {
      Categorizer_PartData& target = entry->second->data;
      target.value = data.value;
      target.endsbefore = data.endsbefore;
      if (!(target.level == data.level)) target.level = data.level;
    } else {
      Parts::Item item;
      parts.Lookup(item, key);
      if (item.exists) AssertFail(ERROR_INTERNAL, FILE_, 610);
      parts.Insert(item, data);
      parts.Release(item);
      stored = StoredEntry(key);
    }
    pieces++;
    instance = Instance{0, stored};
    level = Magnitude(data.level);
    // A changed level is moved in the group's level map, and only when the map's highest level
    // moves is the group's segment marked changed.
    if (!(previous == data.level)) {
      Lasts::Item item;
      lasts.Lookup(item, Record_RecnoNotNull(key.group));
      if (!item.exists) AssertFail(ERROR_INTERNAL, FILE_, 625);
      Categorizer_Last& last = lasts.GetDirtyData(item);
      Level before = last.levelmap.MaxLevel();
      last.levelmap.Erase(previous);
      last.levelmap.Insert(data.level);
      bool moved = !(before == last.levelmap.MaxLevel());
      Depend_PrimarySegment segment = last.levelsegment;
      lasts.Release(item);
      if (moved) PrimaryChanged(segment);
    }
    all.insert(all.end(), data.value.begin(), data.value.end());
    // An unfinished piece is registered under the current mark; the next piece starts where it
    // ended and gets a new mark.
    if (!done) {
      PutSecondary(instance, mark, level, 0);
      key.startswith = data.endsbefore;
      mark = ActiveStep();
      first = false;
      stepped = true;
    }
  }
  (void)stepped;
  Cache cache(*this, key.group, 0);
  // Pieces are concatenated, so more than one piece needs a sort when the definition asks for
  // sorted records.
  if (pieces > 1 && needssort) SortKey_Sort(all, ascending);
  bool changed = SetDiff(cache, kept.value, all);
  cache.Release();
  if (ShouldReport() && changed) {
    const Categorizer_Position& s = entry->first.startswith;
    WriteWarning("Part startswith %s %s endsbefore %s %s", Text(major, s.first).c_str(),
                 Text(minor, s.second).c_str(), Text(major, kept.endsbefore.first).c_str(),
                 Text(minor, kept.endsbefore.second).c_str());
  }
  return false;
}
