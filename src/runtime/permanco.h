// The permanent column: the values a column owns in the data file. One cell
// per record that ever got a value ("-H": value and dependency segment) and a
// tree of region nodes ("-E": node number to segment, 0 when split) that
// stands for every record without a cell; the per-record value slot of reads;
// the text export and import of its lines ("C", "N", "G"). Subclasses decide
// what a read means (Apply0, CalculateDefault) and how a value is set.
#pragma once

#include <utility>

#include "events/depend.h"
#include "persist/store_tables.h"
#include "runtime/bagrt.h"
#include "type/change.h"
#include "type/recnolock.h"
#include "type/recnoval.h"
#include "type/sorted.h"
#include "util/exim.h"
#include "util/level.h"

class HolderRunTime_Base;

// The data of a cell: the value (possibly none) and its segment.
struct PermanentColumn_RecnoSegment {
  typedef HolderRunTime_Base Structure;
  Recno_Ref value;
  Depend_PrimarySegment segment = 0;

  PermanentColumn_RecnoSegment() = default;
  PermanentColumn_RecnoSegment(const Recno_Ref& v, Depend_PrimarySegment s) : value(v), segment(s) {}
  PermanentColumn_RecnoSegment(Readable& in, const Structure* holder);
  void Write(Writable& out) const;
  uint32_t DiskSize() const;
  void Flush() {}
};

// The data of a region node: its segment, 0 when the node is split.
struct PermanentColumn_Segment {
  typedef Store_Placeholder Structure;
  Depend_PrimarySegment segment = 0;

  PermanentColumn_Segment() = default;
  explicit PermanentColumn_Segment(Depend_PrimarySegment s) : segment(s) {}
  PermanentColumn_Segment(Readable& in, const Structure*) {
    in.Read(segment);
    if (segment > DEPEND_LASTSEGMENT) in.SetNotOk();
  }
  void Write(Writable& out) const { out.Write(unsigned(segment)); }
  uint32_t DiskSize() const { return 4; }
  void Flush() {}
};

// What a read keeps in the record's value slot; from the general pool, as
// the slot itself.
class PermanentColumn_Recno : public Lockable {
 public:
  Recno_Ref recno;
  Natural version;
  PermanentColumn_Recno(const Recno_Ref& r, Natural v) : recno(r), version(v) {}

  static void* operator new(size_t size) { return FastMemory<0>::Allocate(size); }
  static void operator delete(void* block, size_t size) { FastMemory<0>::Deallocate(block, size); }
};

class PermanentColumn : public Exim, public Recno_ValueUser {
 public:
  static constexpr Natural NOVERSION = 0xFFFFFFFFu;
  // Nodes above this number are never split.
  static constexpr Natural SPLITMAX = 0xFFFFFF;
  // The segment answered below a split node that may not be split.
  static constexpr Depend_PrimarySegment FIXEDSEGMENT = 1000000;

  Store_Primary<Record_RecnoOrNull, PermanentColumn_RecnoSegment> cells;
  Store_Primary<Record_Natural, PermanentColumn_Segment> empty;
  bool versioned = false;

  // key: the holder of the records; value: the holder of the values.
  PermanentColumn(HolderRunTime_Base* key, HolderRunTime_Base* value, const char* name);
  ~PermanentColumn() override;

  // The read-or-write entry of the subclass (true: pending).
  virtual bool Apply0(const Recno_Ref& recno, Natural& version, Change& change) = 0;
  // The value of a record without a cell.
  virtual Recno_Ref CalculateDefault(const Recno_Ref& recno) = 0;
  virtual void SetValue(const Recno_Ref& recno, const Recno_Ref& value) = 0;

  HolderRunTime_Base* HolderOf() const { return const_cast<HolderRunTime_Base*>(cells.keystructure); }
  HolderRunTime_Base* TypeOf() const { return const_cast<HolderRunTime_Base*>(cells.datastructure); }

  Recno_Level Get(const Recno_Ref& recno);
  // The cell operation: (the record had no cell, its value afterwards).
  std::pair<bool, Recno_Ref> Apply2(const Recno_Ref& recno, bool diff, bool get, Natural& version,
                                    Change& cchange, Change& schange);
  // Tells the readers of a record's value that it changed, writing nothing.
  void Changed(const Recno_Ref& recno);
  // The region search from node ekey with the remaining hash digits; 0 when
  // it ends at a missing node (left in e and ekey).
  Depend_PrimarySegment FindEmptySegment(uint32_t partition, uint64_t& hash, Natural& ekey, Store_Item& e);
  void FlagVersioned() { versioned = true; }
  void ExportChanged(const Recno_Ref& recno, const Recno_Ref& value);
  // Every key with a cell, in key order.
  Sorted00 GetAll();

  void ExportAll() override;
  void DeleteAll() override;
  void CleanAll() override {}
  void ImportValue(Import::Line& line) override;
  void ImportNull(Import::Line& line) override;
  void ImportInsert(Import::Line& line) override { line.Skip(); }
  void ImportDelete(Import::Line& line) override { line.Skip(); }
  void ImportGet(Import::Line& line) override;

 private:
  // Marks node ekey split, unless it is too deep to split.
  void SplitNode(uint32_t partition, Natural ekey);
};
