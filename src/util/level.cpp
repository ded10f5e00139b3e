// Levels and level maps: combining levels and keeping the combined level of a
// counted group up to date.
#include "util/level.h"

#include "persist/rw.h"

void Level::Absorb(Level b) {
  int32_t magnitude = level < 0 ? -level : level;
  int32_t other = b.level < 0 ? -b.level : b.level;
  if (other > magnitude) magnitude = other;
  level = level < 0 || b.level < 0 ? -magnitude : magnitude;
}

void Level::Write(Writable& out) const { out.Write((unsigned int)level); }

void Level_Map::Insert(Level l) {
  if (l == Level(1)) return;
  auto found = levels.find(l);
  if (found != levels.end()) {
    ++found->second;
    return;
  }
  levels.emplace(l, 1u);
  maxlevel.Absorb(l);
}

void Level_Map::Erase(Level l) {
  if (l == Level(1)) return;
  auto found = levels.find(l);
  if (found == levels.end()) return;
  if (found->second >= 2) {
    --found->second;
    return;
  }
  levels.erase(found);
  maxlevel = Level(1);
  for (const Entry& entry : levels) maxlevel.Absorb(entry.first);
}
