// The categorizer engine: the materialised result of a bag kind per group, kept
// in the rebuildable form of the persistent-bag engine ("-PERSISTENTBAG-G"). A
// definition walks one group position by position; the walk is computed in
// parts ("-Q": from a start position up to an end position, with the records it
// produced and their level), each part one derived result of the categorizer's
// dependency node, with the per-group state ("-K": the jobs still to compute,
// the levels of the stored parts and the group's level segment). A group whose
// whole walk is cheap lives only in the value cache. This file owns the parts,
// their computation (Calculate), the reader (Find) and the recalculation of a
// part (Recalculate, SetDiff).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "events/depend.h"
#include "persist/store_tables.h"
#include "runtime/bagrt.h"
#include "runtime/perbag.h"
#include "type/recno.h"
#include "type/recnolock.h"
#include "type/recnoval.h"
#include "type/sorted.h"
#include "util/level.h"
#include "util/timer.h"

// A place in a definition's walk: the major and the minor record. A null
// major record is the end of the walk; (null, null) as a start is its
// beginning.
typedef std::pair<Recno_Ref, Recno_Ref> Categorizer_Position;

// Whether p lies before the end position e.
bool Categorizer_LiesBefore(const Categorizer_Position& p, const Categorizer_Position& e);
// Both records equal, null equal to null.
bool Categorizer_Same(const Categorizer_Position& a, const Categorizer_Position& b);

// A definition's walking state: the major record with the cursor that
// yields major records, the minor record with its cursor (either cursor
// may be null).
struct Categorizer_Cursor {
  std::pair<Recno_Ref, BagRunTime_Cursor<Recno_Ref>*> major{Recno_Ref(), nullptr};
  std::pair<Recno_Ref, BagRunTime_Cursor<Recno_Ref>*> minor{Recno_Ref(), nullptr};

  Categorizer_Position Position() const { return Categorizer_Position(major.first, minor.first); }
  // Deletes both cursors.
  void Delete();
};

// What a definition's step gives: the record the position contributes
// (null: none) and the next position with the level of what was read.
typedef std::pair<Level, Categorizer_Cursor> Categorizer_Found;
typedef std::pair<Recno_Ref, Categorizer_Found> Categorizer_Step;

struct Categorizer_PartKey {
  typedef HolderRunTime_Base Structure;
  Recno_Ref group;
  Categorizer_Position startswith;

  Categorizer_PartKey() = default;
  Categorizer_PartKey(const Recno_Ref& g, const Categorizer_Position& s) : group(g), startswith(s) {}
  uint64_t Hash() const;
  bool operator==(const Categorizer_PartKey& o) const {
    return group.Equal(o.group) && Categorizer_Same(startswith, o.startswith);
  }
  void Flush() {}
};

struct Categorizer_PartData {
  typedef HolderRunTime_Base Structure;
  Categorizer_Position endsbefore;
  Sorted00 value;
  Level level = Level(1);
  void Flush() {}
};

// A job: start position and end position of a stretch still to compute.
typedef std::pair<Categorizer_Position, Categorizer_Position> Categorizer_Job;

struct Categorizer_Last {
  typedef HolderRunTime_Base Structure;
  typedef std::vector<Categorizer_Job, MakeAllocator<Categorizer_Job, FastMemory<0>::Check<5>>> Work;

  Work work;
  Level_Map levelmap;
  Depend_PrimarySegment levelsegment = 0;
  void Flush() {}

  // A pending job (one at random when there are several), left in work;
  // false when none is left.
  bool NextJob(Categorizer_Job& job) const;
  // Takes job out of work and appends the remaining work; false when job is
  // no longer pending.
  bool FinishJob(const Categorizer_Job& job, const Work& remaining);
};

// The reader's cursor into a group's result.
struct Categorizer_PersistentCursor {
  PersistentBag_ComplexCursor cursor;
};

class Categorizer_Base : public PersistentBag_Complex<HolderRunTime_Base, false>, public Depend {
 public:
  typedef PersistentBag_Complex<HolderRunTime_Base, false> Engine;
  typedef Store_Secondary<Categorizer_PartKey, Categorizer_PartData> Parts;
  typedef Store_Secondary<Record_RecnoNotNull, Categorizer_Last> Lasts;
  typedef Parts::Map::value_type Entry;

  Parts parts;
  Lasts lasts;
  Recno_ValueUser partscache;
  HolderRunTime_Base* holder;  // of the groups
  HolderRunTime_Base* major;   // of the positions' records
  HolderRunTime_Base* minor;

  // holder: of the groups; positions: of the positions' records (the
  // second may be null); element: of the result.
  Categorizer_Base(HolderRunTime_Base* holder, std::pair<HolderRunTime_Base*, HolderRunTime_Base*> positions,
                   HolderRunTime_Base* element, bool ascending, const char* name);
  ~Categorizer_Base() override;

  // What a definition supplies.
  virtual bool NeedsSort() = 0;
  virtual bool NeedsUnique() = 0;
  virtual Categorizer_Found Find0(const Recno_Ref& group, const Categorizer_Position& start) = 0;
  // Takes over cursor's bag cursors.
  virtual Categorizer_Step StepNext0(Categorizer_Cursor& cursor) = 0;

  // The first record of group's result at or after start (null: the first),
  // with its level; pending (-1) while the result is not ready.
  Recno_Level Find(const Recno_Ref& group, const Recno_Ref& start, PersistentBag_ComplexCursor& cursor,
                   bool ignoretail, bool initpos);
  Recno_Ref StepNext(PersistentBag_ComplexCursor& cursor, const PersistentBag_HeadKey* within = nullptr) {
    return Engine::StepNext(cursor, true, within);
  }
  void ParcelRest(PersistentBag_ComplexCursor& cursor, BagRunTime_ParcelCallback& callback) {
    Engine::ParcelRest(cursor, callback);
  }

  // Computes one part; false when the slice ran out before it was done.
  bool Calculate(const Categorizer_PartKey& key, Categorizer_PartData& data, Counter& counter,
                 Categorizer_Last::Work& jobs, bool alap);

  bool Recalculate(Instance& instance, Mark& mark, unsigned& level, uint32_t secondary) override;
  void Report(const char* text, const Instance& instance) override;
  // Applies the difference between two record lists of one group.
  bool SetDiff(Cache& cache, const Sorted00& oldrecords, const Sorted00& newrecords);

  HolderRunTime_Base* HolderOf() const { return holder; }
  HolderRunTime_Base* SourceHeadType() const { return major; }

 private:
  Entry* StoredEntry(const Categorizer_PartKey& key);
  void StorePart(const Categorizer_PartKey& key, const Categorizer_PartData& data, Depend::Mark mark);
  void Finish(Sorted00& records, bool needssort, bool needsunique);
};

// A categorizer over a definition D, which supplies Find, StepNext,
// NeedsSort and NeedsUnique.
template <class D>
class Categorizer : public Categorizer_Base {
 public:
  D definition;

  template <class... A>
  Categorizer(HolderRunTime_Base* holder, std::pair<HolderRunTime_Base*, HolderRunTime_Base*> positions,
              HolderRunTime_Base* element, bool ascending, const char* name, A&&... args)
      : Categorizer_Base(holder, positions, element, ascending, name),
        definition(static_cast<A&&>(args)...) {}

  bool NeedsSort() override { return definition.NeedsSort(); }
  bool NeedsUnique() override { return definition.NeedsUnique(); }
  Categorizer_Found Find0(const Recno_Ref& group, const Categorizer_Position& start) override {
    return definition.Find(group, start);
  }
  Categorizer_Step StepNext0(Categorizer_Cursor& cursor) override { return definition.StepNext(cursor); }
};
