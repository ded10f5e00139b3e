// The permanent column: cells, region nodes, reads and writes with their
// dependency segments, and the export and import lines.
#include "runtime/permanco.h"

#include <string>

#include "error/errors.h"
#include "runtime/bagrt.h"
#include "runtime/holderrt.h"
#include "util/autounlo.h"
#include "util/timer.h"

namespace {

// The tag passed to AssertFail, together with a per-site number.
constexpr const char* FILE_ = "runtime/permanco";

// A null name yields the suffix alone.
std::string Named(const char* name, const char* suffix) { return std::string(name ? name : "") + suffix; }

}  // namespace

// The layout is a null flag, then the value only when present, then the segment. If reading the
// flag fails, nothing else is read. A failed value read clears the value.
PermanentColumn_RecnoSegment::PermanentColumn_RecnoSegment(Readable& in, const Structure* holder) {
  bool isnull = true;
  in.Read(isnull);
  if (!in.IsOk()) return;
  if (!isnull) {
    value = const_cast<Structure*>(holder)->ReadRecno(in);
    if (!in.IsOk()) value.Clear();
  }
  in.Read(segment);
  // A cell is written with a segment of its own.
  if (segment == 0 || segment > DEPEND_LASTSEGMENT) in.SetNotOk();
}

void PermanentColumn_RecnoSegment::Write(Writable& out) const {
  out.Write(value.IsNull());
  if (value) value->Write(out);
  // The segment is written as unsigned, matching the reader.
  out.Write(unsigned(segment));
}

// The fixed 5 covers the null flag and the segment; the value's size is added only when there is
// one.
uint32_t PermanentColumn_RecnoSegment::DiskSize() const { return 5 + (value ? value->DiskSize0() : 0); }

PermanentColumn::PermanentColumn(HolderRunTime_Base* key, HolderRunTime_Base* value, const char* name)
    : Exim(name ? name : ""),
      cells(Named(name, "-H").c_str(), true, true, key, value),
      empty(Named(name, "-E").c_str(), true, true) {}

PermanentColumn::~PermanentColumn() = default;

// Walks the region tree from node ekey. A missing node returns 0, with e and ekey left at it so
// the caller can insert there. A node with a segment answers it. A split node above SPLITMAX
// answers FIXEDSEGMENT. Otherwise the walk goes to child ekey*256+(hash%255)+1; from ekey 0 with
// hash 600 that is node 91, and hash becomes 2. Child digits run from 1 to 255, so children never
// reuse their parent's number.
Depend_PrimarySegment PermanentColumn::FindEmptySegment(uint32_t partition, uint64_t& hash, Natural& ekey,
                                                        Store_Item& e) {
  for (;;) {
    empty.Lookup(e, Record_Natural(ekey), partition);
    if (!empty.Exists(e)) return 0;
    Depend_PrimarySegment segment = empty.GetData(e).segment;
    if (segment) return segment;
    if (ekey > SPLITMAX) return FIXEDSEGMENT;
    // Released before the next lookup reuses e.
    empty.Release(e);
    ekey = ekey * 256 + Natural(hash % 255) + 1;
    hash /= 255;
  }
}

// Setting the segment to 0 sends later searches to the children. A missing node is left untouched.
void PermanentColumn::SplitNode(uint32_t partition, Natural ekey) {
  if (ekey > SPLITMAX) return;
  Store_Item e;
  empty.Lookup(e, Record_Natural(ekey), partition);
  if (empty.Exists(e)) empty.GetDirtyData(e).segment = 0;
  empty.Release(e);
}

std::pair<bool, Recno_Ref> PermanentColumn::Apply2(const Recno_Ref& recno, bool diff, bool get,
                                                   Natural& version, Change& cchange, Change& schange) {
  // Callers must pass NOVERSION, a COPY schange, a COPY cchange when get is set, and a non-null
  // record.
  if (version != NOVERSION) AssertFail(ERROR_INTERNAL, FILE_, 140);
  if (schange.GetType() != Change::COPY) AssertFail(ERROR_INTERNAL, FILE_, 141);
  if (get && cchange.GetType() != Change::COPY) AssertFail(ERROR_INTERNAL, FILE_, 142);
  if (!recno) AssertFail(ERROR_INTERNAL, FILE_, 143);
  Counter::Increase();
  Recno_ValueGetter getter(*this, recno);
  if (get) {
    ::Level level;
    Recno_Value cached = getter.GetValue(level);
    // A filled slot answers without touching the cell, and reports that a cell existed.
    if (!cached.IsNone()) {
      auto* slot = static_cast<PermanentColumn_Recno*>(cached.GetObject());
      version = slot->version;
      schange = Change(Change::REPLACE, slot->recno);
      return {false, slot->recno};
    }
  }

  uint32_t partition = recno->PrimaryPartition();
  Store_Item cell;
  cells.Lookup(cell, Record_RecnoOrNull(recno), partition);
  bool hascell = cells.Exists(cell);
  Depend_PrimarySegment segment = 0;
  Natural ekey = 0;
  Recno_Ref oldvalue;
  if (hascell) {
    const PermanentColumn_RecnoSegment& data = cells.GetData(cell);
    segment = data.segment;
    oldvalue = data.value;
  } else {
    uint64_t hash = recno.Hash();
    Store_Item e;
    segment = FindEmptySegment(partition, hash, ekey, e);
    // A missing node gets a fresh segment at the position the search left in e.
    if (!segment) {
      segment = Depend::PutPrimary(false);
      empty.Insert(e, PermanentColumn_Segment(segment));
    }
    empty.Release(e);
    oldvalue = CalculateDefault(recno);
  }
  if (get) schange = Change(Change::REPLACE, oldvalue);

  // A diff needs a REPLACE carrying the wanted value. When both values exist, it becomes their
  // Diff. When both are null, it becomes COPY. When one is null, the REPLACE stays.
  if (diff) {
    if (cchange.GetType() != Change::REPLACE) AssertFail(ERROR_INTERNAL, FILE_, 144);
    Recno_Ref wanted = cchange.GetValue();
    if (oldvalue && wanted) {
      Change difference;
      TypeOf()->Diff(oldvalue, wanted, difference);
      cchange = static_cast<Change&&>(difference);
    } else if (!oldvalue && !wanted) {
      cchange = Change(Change::COPY);
    }
  } else if (cchange.GetType() == Change::REPLACE && cchange.GetValue().Equal(oldvalue)) {
    cchange = Change(Change::COPY);
  }

  version = 0;
  Recno_Ref newvalue = oldvalue;
  if (cchange.GetType() != Change::COPY) {
    if (!TypeOf()->ApplyChange(cchange, newvalue)) {
      WriteWarning("PermanentColumn::Apply2: cannot apply change %s",
                   TypeOf()->ChangeToString(cchange).c_str());
      // A change that cannot be applied leaves the old value and NOVERSION.
      version = NOVERSION;
      newvalue = oldvalue;
    }
    if (newvalue.Equal(oldvalue)) {
      cchange = Change(Change::COPY);
    } else if (hascell) {
      // Readers of the cell's segment are told; the cell keeps the same segment.
      Depend::PrimaryChanged(segment);
      cells.GetDirtyData(cell) = PermanentColumn_RecnoSegment(newvalue, segment);
    } else {
      // Readers of the region's default are told. The node is split so that the region's other
      // records get finer nodes, and the new cell gets a segment of its own.
      Depend::PrimaryChanged(segment);
      SplitNode(partition, ekey);
      segment = Depend::PutPrimary(false);
      cells.Insert(cell, PermanentColumn_RecnoSegment(newvalue, segment));
    }
  }
  cells.Release(cell);
  // The read is recorded on the cell's or the region's segment after the cell is released.
  Depend::SegmentRead(segment);
  if (get)
    getter.ReplaceValue(Recno_Value::Object(new PermanentColumn_Recno(newvalue, version)), 0, ::Level(1));
  return {!hascell, newvalue};
}

// A COPY with NOVERSION asks Apply0 for a read, which must answer REPLACE. A pending read gives
// level -1.
Recno_Level PermanentColumn::Get(const Recno_Ref& recno) {
  Change change(Change::COPY);
  Natural version = NOVERSION;
  bool pending = Apply0(recno, version, change);
  if (change.GetType() != Change::REPLACE) AssertFail(ERROR_INTERNAL, FILE_, 352);
  return Recno_Level(change.GetValue(), ::Level(pending ? -1 : 1));
}

void PermanentColumn::Changed(const Recno_Ref& recno) {
  if (!recno) return;
  uint32_t partition = recno->PrimaryPartition();
  Store_Item cell;
  cells.Lookup(cell, Record_RecnoOrNull(recno), partition);
  if (cells.Exists(cell)) {
    Depend_PrimarySegment segment = cells.GetData(cell).segment;
    cells.Release(cell);
    Depend::PrimaryChanged(segment);
    return;
  }
  cells.Release(cell);
  uint64_t hash = recno.Hash();
  Natural ekey = 0;
  Store_Item e;
  Depend_PrimarySegment segment = FindEmptySegment(partition, hash, ekey, e);
  empty.Release(e);
  // No node on the path means no read in this region was tied to a segment, so there is no one to
  // tell.
  if (!segment) return;
  SplitNode(partition, ekey);
  Depend::PrimaryChanged(segment);
}

Sorted00 PermanentColumn::GetAll() {
  Sorted00 all;
  Store_Item item;
  Record_RecnoOrNull key;
  for (bool found = cells.First(item, key); found; found = cells.Next(item, key))
    if (key.recno) all.push_back(key.recno);
  cells.Release(item);
  return all;
}

void PermanentColumn::ExportChanged(const Recno_Ref& recno, const Recno_Ref& value) {
  Exim_Value record;
  HolderOf()->ExportRecno(recno, record);
  if (value) {
    Exim_Value fields;
    TypeOf()->ExportRecno(value, fields);
    ExportValue(record, fields);
  } else {
    ExportNull(record);
  }
}

void PermanentColumn::ExportAll() {
  Sorted00 keys = GetAll();
  for (size_t i = 0; i < keys.size(); i++) {
    AutoUnlocker<String> frame;
    Recno_Ref key = keys.Get(i);
    Recno_Ref value = Get(key).first;
    Recno_Ref deflt = CalculateDefault(key);
    // Only values that differ from the default are exported.
    if (!value.Equal(deflt)) ExportChanged(key, value);
  }
}

void PermanentColumn::DeleteAll() {
  Sorted00 keys = GetAll();
  // Each key with a cell is reset to its default through the subclass; the cell itself may remain.
  for (size_t i = 0; i < keys.size(); i++) SetValue(keys.Get(i), CalculateDefault(keys.Get(i)));
}

void PermanentColumn::ImportValue(Import::Line& line) {
  Recno_Ref key = HolderOf()->ImportRecno(line);
  Recno_Ref value = TypeOf()->ImportRecno(line);
  // The key is read before the value; a line with either one unresolved is dropped.
  if (key && value) SetValue(key, value);
}

void PermanentColumn::ImportNull(Import::Line& line) {
  Recno_Ref key = HolderOf()->ImportRecno(line);
  if (key) SetValue(key, Recno_Ref());
}

void PermanentColumn::ImportGet(Import::Line& line) {
  // When not exporting, the line is skipped. Otherwise the current value of the key is written
  // back as a value or null line.
  if (!Exporting()) {
    line.Skip();
    return;
  }
  Recno_Ref key = HolderOf()->ImportRecno(line);
  if (key) ExportChanged(key, Get(key).first);
}
