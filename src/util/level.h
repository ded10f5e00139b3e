// Levels: how deep a value's derivation from stored data goes and whether it
// is still pending; a level map counts the levels of a group of results.
#pragma once

#include <cstdint>
#include <map>

#include "util/fastmem.h"

class Writable;

class Level {
 public:
  constexpr Level(int32_t l = 1) : level(l) {}

  // The larger magnitude of the two, pending when either is.
  void Absorb(Level b);
  // The magnitude grows by one, the sign stays.
  void Increase() { level += level < 0 ? -1 : 1; }
  bool Pending() const { return level < 0; }
  int32_t Get() const { return level; }
  void Write(Writable& out) const;

  bool operator==(const Level& b) const { return level == b.level; }
  bool operator<(const Level& b) const { return level < b.level; }

 private:
  int32_t level;
};

class Level_Map {
 public:
  // Level 1, the base level, is never counted.
  void Insert(Level l);
  // Erasing a level that is not held changes nothing.
  void Erase(Level l);
  Level MaxLevel() const { return maxlevel; }
  bool IsEmpty() const { return levels.empty(); }

 private:
  typedef std::pair<const Level, uint32_t> Entry;
  typedef std::map<Level, uint32_t, std::less<Level>, MakeAllocator<Entry, FastMemory<0>::Check<6>>> Levels;

  Level maxlevel = Level(1);
  Levels levels;
};
