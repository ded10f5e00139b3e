// The computed column's cache store: a volatile table, named after the
// column with "-F", from a record to its value, the level the value was
// computed with and the data segment that stands for the value in the
// dependency engine. Every commit drops it.
#pragma once

#include <string>

#include "events/depend.h"
#include "persist/store_tables.h"
#include "type/recnolock.h"
#include "util/distinct.h"
#include "util/level.h"

class HolderRunTime_Base;

// The data of one cache entry.
struct PersistentColumn_RecnoSegment {
  typedef HolderRunTime_Base Structure;

  Record_RecnoOrNull value;
  Level level;
  Depend_PrimarySegment segment = 0;
};

class PersistentColumn : public Distinct {
 public:
  typedef Store_Secondary<Record_RecnoNotNull, PersistentColumn_RecnoSegment> Cells;
  // One entry of the table; its address is stable while the entry exists.
  typedef Cells::Map::value_type Entry;

  // key: the holder whose records the column maps; value: the holder of its values.
  PersistentColumn(const char* name, const HolderRunTime_Base* key, const HolderRunTime_Base* value);

  const HolderRunTime_Base* BaseHolderOf() const { return cells.keystructure; }
  const HolderRunTime_Base* BaseTypeOf() const { return cells.datastructure; }

  Cells cells;
};
