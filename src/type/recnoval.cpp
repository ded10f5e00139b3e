// The record value cache: users, lookups that replay the cached reads,
// replacement, the reset that drops every entry and the retirement that
// drops them from lookups at once and lets go of a large map's values in
// idle time.
#include "type/recnoval.h"

#include <vector>

#include "util/timer.h"

Recno_ValueMap* Recno_valuemaps = nullptr;

namespace {

Natural lastuser = 0;
bool cachesetup = false;
// The entries the cache held when last reset: the first cache filled after a
// reset starts with room for as many (not one after a retirement: a change
// after a large read would pay for a table it may never fill).
size_t lastsize = 0;

// A map of at most this many entries is let go of at once when it retires.
constexpr size_t RETIRE_ABOVE = 65536;
// Retired entries kept at most: beyond them the oldest maps go at once.
constexpr size_t RETIRED_MOST = 4194304;

// Maps taken out of lookups whose entries are still to be let go of, the
// oldest first, and their entries in all.
std::vector<Recno_ValueMap*>* retired = nullptr;
size_t retiredcount = 0;

void ReleaseOldest() {
  Recno_ValueMap* map = retired->front();
  retiredcount -= map->size();
  for (auto& [index, entry] : *map) entry.value.Unlock();
  delete map;
  retired->erase(retired->begin());
  if (retired->empty()) {
    delete retired;
    retired = nullptr;
  }
}

void ReleaseMap(Recno_ValueMap* map) {
  for (auto& [index, entry] : *map) entry.value.Unlock();
  delete map;
}

}  // namespace

Recno_ValueUser::Recno_ValueUser() : myid(lastuser++) {
  if (!cachesetup) {
    cachesetup = true;
    Recno_valuemaps = nullptr;
  }
}

Recno_ValueGetter::Recno_ValueGetter(Recno_ValueUser& u, const Recno_Ref& r)
    : user(u), recno(r), step(Depend::ActiveStep()) {}

void Recno_ValueGetter::Reset() { step = Depend::ActiveStep(); }

Recno_Value Recno_ValueGetter::GetValue(Level& level) {
  if (Recno_valuemaps) {
    auto found = Recno_valuemaps->find(Recno_Index{user.myid, recno});
    if (found != Recno_valuemaps->end()) {
      const Recno_ValueEntry& entry = found->second;
      if (entry.cost != 0) Counter::Increase(entry.cost);
      Depend::CacheRead(entry.first, entry.second);
      level = entry.level;
      return entry.value;
    }
  }
  level = Level(1);
  return Recno_Value();
}

void Recno_ValueGetter::ReplaceValue(Recno_Value value, uint32_t cost, Level level) {
  if (!Recno_valuemaps) {
    Recno_valuemaps = new Recno_ValueMap();
    if (lastsize != 0) Recno_valuemaps->reserve(lastsize);
    lastsize = 0;
  }
  Depend::Reads reads = Depend::ReadsCached(step);
  value.Lock();
  auto [slot, inserted] = Recno_valuemaps->try_emplace(Recno_Index{user.myid, recno});
  Recno_ValueEntry& entry = slot->second;
  if (!inserted) entry.value.Unlock();
  entry.value = value;
  entry.level = level;
  entry.cost = cost;
  entry.first = reads.first;
  entry.second = reads.second;
}

void Recno::Reset() {
  while (retired) ReleaseOldest();
  Recno_ValueMap* map = Recno_valuemaps;
  if (!map) return;
  Recno_valuemaps = nullptr;
  lastsize = map->size();
  ReleaseMap(map);
}

void Recno_Retire() {
  Recno_ValueMap* map = Recno_valuemaps;
  if (!map) return;
  Recno_valuemaps = nullptr;
  if (map->size() <= RETIRE_ABOVE) {
    ReleaseMap(map);
    return;
  }
  if (!retired) retired = new std::vector<Recno_ValueMap*>();
  retired->push_back(map);
  retiredcount += map->size();
  while (retiredcount > RETIRED_MOST) ReleaseOldest();
}

size_t Recno_ReleaseRetired(size_t count) {
  size_t released = 0;
  while (retired && released < count) {
    Recno_ValueMap* map = retired->front();
    auto at = map->begin();
    for (; at != map->end() && released < count; released++) {
      at->second.value.Unlock();
      at = map->erase(at);
      retiredcount--;
    }
    if (at != map->end()) break;
    ReleaseOldest();
  }
  return released;
}

size_t Recno_RetiredCount() { return retiredcount; }
