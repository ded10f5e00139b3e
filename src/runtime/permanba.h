// The permanent bag: the program's own per-group sets in the data file, on
// the permanent form of the persistent-bag engine, with a value slot per
// group for its top run, the cursor over one group, and the text export and
// import of its lines ("I", "D", "G", "N"). Subclasses decide what a change
// means to the outside (Inserted, Removed) and how an imported line applies
// (SetValue).
#pragma once

#include "runtime/bagrt.h"
#include "runtime/perbag.h"
#include "type/recnoval.h"
#include "util/exim.h"

class PermanentBag : public PersistentBag_Complex<HolderRunTime_Base, true>,
                     public Recno_ValueUser,
                     public Exim {
 public:
  typedef PersistentBag_Complex<HolderRunTime_Base, true> Engine;

  // holder: the group holder; base: the element holder.
  PermanentBag(HolderRunTime_Base* holder, HolderRunTime_Base* base, const char* name);
  ~PermanentBag() override;

  // Called after an element came into or went out of a group.
  virtual void Inserted(const Recno_Ref& recno, const Recno_Ref& group);
  virtual void Removed(const Recno_Ref& recno, const Recno_Ref& group);
  // A removal from this group is reported even when nothing was stored.
  virtual bool IsVolatile(const Recno_Ref& group);
  // Applies one imported line (clear: a removal).
  virtual void SetValue(const Recno_Ref& group, const Recno_Ref& recno, bool clear) = 0;

  // The only path by which elements change.
  void InsertRemove(const Recno_Ref& recno, const Recno_Ref& group, bool remove);
  // The first element at or after start (null: from the first), at level 1,
  // with a cursor when one was found.
  BagRunTime_Found Find(const Recno_Ref& group, const Recno_Ref& start);

  void ExportInserted(const Recno_Ref& recno, const Recno_Ref& group);
  void ExportDeleted(const Recno_Ref& recno, const Recno_Ref& group);
  Sorted00 GetAll() { return GetAllGroups(); }
  void ExportGroup(const Recno_Ref& group);

  void ExportAll() override;
  void DeleteAll() override;
  void CleanAll() override {}
  void ImportValue(Import::Line&) override {}
  void ImportNull(Import::Line&) override {}
  void ImportInsert(Import::Line& line) override { ImportLine(line, false); }
  void ImportDelete(Import::Line& line) override { ImportLine(line, true); }
  void ImportGet(Import::Line& line) override;

 private:
  void ImportLine(Import::Line& line, bool clear);
  // Every element of a group as stored, read past the value slots.
  Sorted00 StoredElements(const Recno_Ref& group);
};

class PermanentBag_Cursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  PermanentBag& source;
  PersistentBag_Cursor cursor;

  PermanentBag_Cursor(PermanentBag& source, const PersistentBag_Cursor& cursor)
      : source(source), cursor(cursor) {}

  void ParcelRest(BagRunTime_ParcelCallback& callback) override { source.ParcelRest(cursor, callback); }
  Recno_Level StepNext(const Recno_Ref& start) override;
};
