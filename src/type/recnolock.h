// Record locks, keeping record numbers beyond the general pool: Recno_Locker
// carries a record across a commit in its disk form, and the two store record
// types hold one record number in a table's key or data.
#pragma once

#include <cstdint>

#include "persist/readtok.h"
#include "persist/writetok.h"
#include "type/recno.h"

class HolderRunTime_Base;

// Carries a record across a commit: Save before the general pool is emptied,
// Restore with the record's holder afterwards.
class Recno_Locker {
 public:
  Recno_Ref recno;
  StdString saved;
  bool savednull = false;
  bool issaved = false;

  Recno_Locker() = default;
  explicit Recno_Locker(const Recno_Ref& r) : recno(r) {}
  Recno_Locker(const Recno_Locker&) = delete;
  Recno_Locker& operator=(const Recno_Locker&) = delete;

  // Keeps the record's disk form and releases the record.
  void Save();
  // Reads the record back through its holder's run-time.
  template <class Holder>
  void Restore(Holder& holder) {
    CheckSaved();
    if (savednull) {
      recno.Clear();
    } else {
      ReadToken reader(saved);
      recno = holder.ReadRecno(reader);
      saved.clear();
      saved.shrink_to_fit();
    }
    issaved = false;
  }

 private:
  void CheckSaved() const;
};

// One record number, never null, read and written by its holder's run-time
// (the table's structure). A record the holder cannot read leaves the stream
// not ok and the record null.
template <class Holder>
struct Record_RecnoNotNullOf {
  typedef Holder Structure;
  Recno_Ref recno;

  Record_RecnoNotNullOf() = default;
  explicit Record_RecnoNotNullOf(const Recno_Ref& r) : recno(r) {}
  Record_RecnoNotNullOf(Readable& in, const Structure* holder) {
    recno = const_cast<Holder*>(holder)->ReadRecno(in);
    if (!in.IsOk()) recno.Clear();
  }
  void Write(Writable& out) const { recno->Write(out); }
  uint32_t DiskSize() const { return recno->DiskSize0(); }
  const Recno_Ref& GetRef() const { return recno; }
  uint64_t Hash() const { return recno.Hash(); }
  void Flush() {}
  bool operator==(const Record_RecnoNotNullOf& o) const { return recno.Equal(o.recno); }
  bool operator<(const Record_RecnoNotNullOf& o) const { return recno.FullCompareNN(o.recno) < 0; }
};

// One record number or null: a boolean (true for null), then the record.
template <class Holder>
struct Record_RecnoOrNullOf {
  typedef Holder Structure;
  Recno_Ref recno;

  Record_RecnoOrNullOf() = default;
  explicit Record_RecnoOrNullOf(const Recno_Ref& r) : recno(r) {}
  Record_RecnoOrNullOf(Readable& in, const Structure* holder) {
    bool isnull = true;
    in.Read(isnull);
    if (isnull || !in.IsOk()) return;
    recno = const_cast<Holder*>(holder)->ReadRecno(in);
    if (!in.IsOk()) recno.Clear();
  }
  void Write(Writable& out) const {
    out.Write(recno.IsNull());
    if (recno) recno->Write(out);
  }
  uint32_t DiskSize() const { return 1 + (recno ? recno->DiskSize0() : 0); }
  const Recno_Ref& GetRef() const { return recno; }
  uint64_t Hash() const { return recno.Hash(); }
  void Flush() {}
  bool operator==(const Record_RecnoOrNullOf& o) const { return recno.Equal(o.recno); }
  bool operator<(const Record_RecnoOrNullOf& o) const { return recno.FullCompareNN(o.recno) < 0; }
};

typedef Record_RecnoNotNullOf<HolderRunTime_Base> Record_RecnoNotNull;
typedef Record_RecnoOrNullOf<HolderRunTime_Base> Record_RecnoOrNull;
