// The record value cache: users, lookups that replay the cached reads,
// replacement, and the reset that drops every entry.
#include "type/recnoval.h"

#include "util/timer.h"

Recno_ValueMap* Recno_valuemaps = nullptr;

namespace {

Natural lastuser = 0;
bool cachesetup = false;
// The entries the cache held when last reset: a cache filled again after a
// reset starts with room for as many.
size_t lastsize = 0;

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
  Recno_ValueMap* map = Recno_valuemaps;
  if (!map) return;
  Recno_valuemaps = nullptr;
  lastsize = map->size();
  for (auto& [index, entry] : *map) entry.value.Unlock();
  delete map;
}
