// The free holder's value (the GUID of the run that made it and a local
// number; number 0 is none) and evaluator with the run's numbering.
#pragma once

#include "runtime/holderrt.h"
#include "util/guid.h"

// The stored form of GUIDs: handles (false) or the full 16 bytes (true).
extern bool FreeHolder_fullmode;

struct FreeHolder_Value : Recno_Stub {
  static constexpr Recno_Kind KIND = RK_FREE;
  Guid guid;
  Natural lid = 0;

  FreeHolder_Value() = default;
  FreeHolder_Value(Guid g, Natural l) : guid(g), lid(l) {}

  bool IsNull() const { return lid == 0; }
  Natural GetLid() const { return lid; }
  Guid GetGuid() const { return guid; }
  // The 16 GUID bytes and the local number, least significant byte first.
  String GuidLidString() const;
  void Write(Writable& out) const;
  unsigned DiskSize0() const { return FreeHolder_fullmode ? 20 : 8; }
  int FullCompare(const FreeHolder_Value& other) const {
    int c = Guid::FullCompare(guid, other.guid);
    return c ? c : Recno_Compare(lid, other.lid);
  }
  int HeadCompare(const FreeHolder_Value&) const { AssertFail(ERROR_INTERNAL, "runtime/freeho_e", 48); }
  bool Equal(const FreeHolder_Value& other) const { return lid == other.lid && guid.Equal(other.guid); }
  bool PooledEqual(const Recno_Pooled& pooled) const {
    return pooled.GetLid() == lid && pooled.GetGuid().Equal(guid);
  }
  int CompressedCompare(const FreeHolder_Value& other) const {
    int c = Guid::CompressedCompare(guid, other.guid);
    return c ? c : Recno_Compare(lid, other.lid);
  }
  String ToString() const;
  // Two components: the GUID, then the local number.
  void WriteFrom(unsigned& position, Writable& out) const {
    if (position == 1) {
      out.Write(lid);
      position = 0;
    } else {
      position -= 2;
    }
  }
  unsigned DiskSize0From(unsigned& position) const {
    if (position == 1) {
      position = 0;
      return 4;
    }
    position -= 2;
    return 0;
  }
  unsigned DiffPos(const FreeHolder_Value& other) const {
    if (!guid.Equal(other.guid)) return 0;
    return lid == other.lid ? 2 : 1;
  }
  uint64_t Hash0() const { return Recno_Hash(uint64_t(guid.Hash0()), Recno_Hash(lid)); }
  unsigned ExtraSize() const { return 0; }
  FreeHolder_Value Reconstruct(char*&) const { return *this; }
  FreeHolder_Value Clone(Recno_CloneContext&) const { return *this; }
};

class FreeHolder_RunTime : public HolderRunTime_Stub {
 public:
  typedef FreeHolder_Value Value;
  // The last local number handed out, and the highest of the run.
  Natural lastrecno = 0;
  Natural toprecno = 0;

  Value LowestRecno() const { return Value(Guid::Lowest(), 1); }
  Value HighestRecno() const { return Value(Guid::Highest(), 4294967295u); }
  Value ReadRecno(Readable& in) const;
  Value ReadRecnoFrom(unsigned& position, const Value& previous, Readable& in) const;
  Value ReadFromCString(const char*& text) const;
};
