// The operator columns' record value cache: one map from (user, key
// record) to the value computed for it, with its level, its cost and the
// data segments its computation read, so that a hit reports the same reads.
// The whole cache is dropped at every commit (Recno::Reset) and whenever
// changed data are processed (Recno_Retire).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "events/depend.h"
#include "type/recno.h"
#include "util/level.h"

// One user of the cache (an operator column's evaluator), numbered from 0.
class Recno_ValueUser {
 public:
  Natural myid;
  Recno_ValueUser();
};

// The key of an entry.
struct Recno_Index {
  Natural userid;
  Recno_Ref recno;
};

// A cached value: a small code or a counted object (a record, a sorted set or
// another Lockable). The code 1 marks that nothing is cached.
class Recno_Value {
 public:
  static constexpr uintptr_t NONE = 1;

  Recno_Value() : code(NONE) {}
  static Recno_Value Code(uintptr_t c) { return Recno_Value(c); }
  static Recno_Value Object(Lockable* object) { return Recno_Value(object); }

  // Codes are small numbers no object can have as its address.
  bool IsCode() const { return code < 4096; }
  bool IsNone() const { return code == NONE; }
  uintptr_t GetCode() const { return code; }
  Lockable* GetObject() const { return IsCode() ? nullptr : lockable; }
  // The record held; only for values that are records.
  Recno* GetRecno() const { return static_cast<Recno*>(GetObject()); }

  void Lock() const {
    if (!IsCode()) lockable->Lock();
  }
  void Unlock() const {
    if (!IsCode()) lockable->Unlock();
  }

 private:
  explicit Recno_Value(uintptr_t c) : code(c) {}
  explicit Recno_Value(Lockable* object) : lockable(object) {}

  union {
    uintptr_t code;
    Lockable* lockable;
  };
};

// What the map keeps for one key.
struct Recno_ValueEntry {
  Recno_Value value;
  Level level;
  uint32_t cost = 0;
  uint32_t first = 0;
  uint32_t second = 0;
};

struct Recno_IndexHash {
  size_t operator()(const Recno_Index& index) const {
    return size_t(Recno_Hash(Recno_Hash(index.userid), index.recno.Hash()));
  }
};
struct Recno_IndexEqual {
  bool operator()(const Recno_Index& a, const Recno_Index& b) const {
    return a.userid == b.userid && a.recno.Equal(b.recno);
  }
};

typedef std::unordered_map<
    Recno_Index, Recno_ValueEntry, Recno_IndexHash, Recno_IndexEqual,
    MakeAllocator<std::pair<const Recno_Index, Recno_ValueEntry>, FastMemory<0>::Check<56>>>
    Recno_ValueMap;

// The one map; null until its first entry and after every reset.
extern Recno_ValueMap* Recno_valuemaps;

// Looks up and stores the value of one user for one record, taking the reads
// made since it was made (or reset) as the value's dependencies.
class Recno_ValueGetter {
 public:
  Recno_ValueUser& user;
  Recno_Ref recno;
  Depend::Mark step;

  Recno_ValueGetter(Recno_ValueUser& user, const Recno_Ref& recno);

  // The cached value and its level, reporting its reads to the current
  // reader; NONE at level 1 when nothing is cached.
  Recno_Value GetValue(Level& level);
  // Caches a value (referenced by the map) with its cost and level.
  void ReplaceValue(Recno_Value value, uint32_t cost, Level level);
  // Takes the active step again.
  void Reset();
};

// Drops every entry from lookups at once, as Recno::Reset does. A large map
// is not let go of in one long run: its values and keys go when the main
// loop is idle (Recno_ReleaseRetired), all that is left at the next
// Recno::Reset, and the oldest maps at once when over four million entries
// wait.
void Recno_Retire();
// Lets go of up to count retired entries, the oldest first; the number let go of.
size_t Recno_ReleaseRetired(size_t count);
// Retired entries not let go of yet.
size_t Recno_RetiredCount();
