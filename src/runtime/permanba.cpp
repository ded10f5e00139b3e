// The permanent bag: changes, reads through the group's value slot, and its
// export and import lines.
#include "runtime/permanba.h"

#include "runtime/holderrt.h"
#include "util/autounlo.h"
#include "util/timer.h"

// A null name gives the export side an empty name.
PermanentBag::PermanentBag(HolderRunTime_Base* holder, HolderRunTime_Base* base, const char* name)
    : Engine(false, holder, base, true, name), Exim(name ? name : "") {}

PermanentBag::~PermanentBag() = default;

// The base class reports nothing, and no group is volatile. A removal that changed nothing
// therefore stays silent unless a subclass overrides IsVolatile.
void PermanentBag::Inserted(const Recno_Ref&, const Recno_Ref&) {}
void PermanentBag::Removed(const Recno_Ref&, const Recno_Ref&) {}
bool PermanentBag::IsVolatile(const Recno_Ref&) { return false; }

// A null record or group is ignored. The element goes to Engine::Set as a one-element sorted set,
// on a cache of the group's primary partition. Inserted or Removed runs only when Set reports a
// change. A removal from a volatile group is reported even when nothing was stored.
void PermanentBag::InsertRemove(const Recno_Ref& recno, const Recno_Ref& group, bool remove) {
  if (!recno || !group) return;
  Sorted00 elements;
  elements.push_back(recno);
  Cache cache(*this, group, group->PrimaryPartition());
  bool changed = Engine::Set(cache, elements, remove, false, nullptr, false, 0);
  if (changed) {
    if (remove)
      Removed(recno, group);
    else
      Inserted(recno, group);
  } else if (remove && IsVolatile(group)) {
    Removed(recno, group);
  }
  // The cache is released only after the callbacks have run.
  cache.Release();
}

// A null group gives an empty result at level 1 with no cursor.
BagRunTime_Found PermanentBag::Find(const Recno_Ref& group, const Recno_Ref& start) {
  if (!group) return BagRunTime_Found(Recno_Level(Recno_Ref(), ::Level(1)), nullptr);
  PersistentBag_Cursor cursor;
  cursor.partition = group->PrimaryPartition();
  cursor.group = group;
  Counter::Increase();
  Recno_ValueGetter getter(*this, group);
  ::Level level;
  // An empty value slot is filled from storage by ExistsGet, and only when a top run exists.
  // Otherwise the slot's run goes into the cursor and is locked before the cursor uses it.
  Recno_Value cached = getter.GetValue(level);
  if (cached.IsNone()) {
    ExistsGet(cursor, true);
    if (!cursor.value[0].IsNull())
      getter.ReplaceValue(Recno_Value::Object(cursor.value[0].ref), 0, ::Level(1));
  } else {
    cursor.value[0].ref = static_cast<Sorted_Shared*>(cached.GetObject());
    cursor.value[0].ref->Lock();
  }
  // The cursor is copied into the result only when an element was found, so StepNext continues
  // from this search state.
  Recno_Ref first = Engine::Find(start, cursor, false, true, true);
  if (!first) return BagRunTime_Found(Recno_Level(Recno_Ref(), ::Level(1)), nullptr);
  return BagRunTime_Found(Recno_Level(first, ::Level(1)), new PermanentBag_Cursor(*this, cursor));
}

// With a start, the group is searched again from it; without one, the cursor steps on from its
// position.
Recno_Level PermanentBag_Cursor::StepNext(const Recno_Ref& start) {
  Recno_Ref next =
      start ? source.Engine::Find(start, cursor, false, true, false) : source.Engine::StepNext(cursor, true);
  return Recno_Level(next, ::Level(1));
}

void PermanentBag::ExportInserted(const Recno_Ref& recno, const Recno_Ref& group) {
  Exim_Value element, key;
  BaseOf()->ExportRecno(recno, element);
  HolderOf()->ExportRecno(group, key);
  ExportInsert(element, key);
}

void PermanentBag::ExportDeleted(const Recno_Ref& recno, const Recno_Ref& group) {
  Exim_Value element, key;
  BaseOf()->ExportRecno(recno, element);
  HolderOf()->ExportRecno(group, key);
  ExportDelete(element, key);
}

// Reads with the value-slot flags off, so a run still held in a slot is not what is listed. The
// group must not be null. A group with nothing stored gives an empty set.
Sorted00 PermanentBag::StoredElements(const Recno_Ref& group) {
  Sorted00 elements;
  PersistentBag_Cursor cursor;
  cursor.partition = group->PrimaryPartition();
  cursor.group = group;
  if (!ExistsGet(cursor, false)) return elements;
  for (Recno_Ref e = Engine::Find(Recno_Ref(), cursor, false, false, true); e;
       e = Engine::StepNext(cursor, false))
    elements.push_back(e);
  return elements;
}

// The group as stored: a value slot may still hold a run from before the
// last change, and an export must not miss it.
void PermanentBag::ExportGroup(const Recno_Ref& group) {
  Sorted00 elements = StoredElements(group);
  for (size_t i = 0; i < elements.size(); i++) ExportInserted(elements.Get(i), group);
}

void PermanentBag::ExportAll() {
  Sorted00 groups = GetAll();
  for (size_t i = 0; i < groups.size(); i++) {
    // Each group is exported inside its own AutoUnlocker frame, which ends with the iteration.
    AutoUnlocker<String> frame;
    ExportGroup(groups.Get(i));
  }
}

void PermanentBag::DeleteAll() {
  Sorted00 groups = GetAll();
  for (size_t i = 0; i < groups.size(); i++) {
    Recno_Ref group = groups.Get(i);
    // Collected first: nothing is removed while the group is walked.
    Sorted00 elements = StoredElements(group);
    // Going through InsertRemove makes Removed fire for each element.
    for (size_t k = 0; k < elements.size(); k++) InsertRemove(elements.Get(k), group, true);
  }
}

void PermanentBag::ImportLine(Import::Line& line, bool clear) {
  // The element is read before the group, which is the field order of the line. A line with either
  // one unresolved is dropped.
  Recno_Ref element = BaseOf()->ImportRecno(line);
  Recno_Ref group = HolderOf()->ImportRecno(line);
  if (element && group) SetValue(group, element, clear);
}

void PermanentBag::ImportGet(Import::Line& line) {
  // When not exporting, the line is skipped. Otherwise the group's stored elements are written,
  // then a null line for its key.
  if (!Exporting()) {
    line.Skip();
    return;
  }
  Recno_Ref group = HolderOf()->ImportRecno(line);
  if (!group) return;
  ExportGroup(group);
  Exim_Value key;
  HolderOf()->ExportRecno(group, key);
  ExportNull(key);
}
