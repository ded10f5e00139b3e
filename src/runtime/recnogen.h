// The generic record, the record class of every value structure
// (Recno_Generic): a record number whose content is a kind's plain value, with
// each record operation forwarded to the content. Holder kinds make their
// records with it, and so can other subsystems for their internal structures.
//
// A value structure V provides: a default constructor giving its null value,
// IsNull, the accessors it answers (the others come from Recno_Stub), Write,
// DiskSize0, FullCompare, HeadCompare, Equal, PooledEqual, CompressedCompare,
// ToString, WriteFrom, DiskSize0From, DiffPos, Hash0, KIND, ExtraSize (bytes
// a copy needs beyond the record), Reconstruct (a copy whose parts are laid
// from the given address on, which it advances) and Clone.
#pragma once

#include <cstddef>
#include <new>

#include "type/recno.h"
#include "util/fastmem.h"

// Statistics slot of the general pool that counts records.
constexpr int RECNO_SLOT = 10;

template <class V>
class Recno_Generic final : public Recno {
 public:
  V content;

  explicit Recno_Generic(const V& value) : content(value) {}

  // No record for the null value; else a new record (count 1, hash 0).
  static Recno_Ref Create(const V& value) {
    if (value.IsNull()) return Recno_Ref();
    return Recno_Ref(new Recno_Generic(value));
  }
  // The content of a record known to be of this kind.
  static const V& Get(const Recno_Ref& record) { return RecnoToC(*record.ref); }
  static const V& RecnoToC(const Recno& record) { return static_cast<const Recno_Generic&>(record).content; }
  const V& Content() const { return content; }

  static Recno_Ref ToRef(const V& value) { return Create(value); }
  // The null value for no record.
  static V FromRef(const Recno_Ref& record) { return record ? Get(record) : V(); }
  static const V& FromRefNotNull(const Recno_Ref& record) { return Get(record); }

  bool GetBool() const override { return content.GetBool(); }
  Natural GetNatural() const override { return content.GetNatural(); }
  Number GetNumber() const override { return content.GetNumber(); }
  String GetString() const override { return content.GetString(); }
  Natural GetLid() const override { return content.GetLid(); }
  Guid GetGuid() const override { return content.GetGuid(); }
  String GuidLidString() const override { return content.GuidLidString(); }
  Natural GetDescendant() const override { return content.GetDescendant(); }
  Recno_Ref GetContext() const override { return content.GetContext(); }
  Recno_Ref GetHead() const override { return content.GetHead(); }
  Recno_Ref GetTail() const override { return content.GetTail(); }
  void Write(Writable& out) const override { content.Write(out); }
  unsigned DiskSize0() const override { return content.DiskSize0(); }
  int FullCompare(const Recno& other) const override { return content.FullCompare(RecnoToC(other)); }
  int HeadCompare(const Recno& other) const override { return content.HeadCompare(RecnoToC(other)); }
  bool Equal(const Recno& other) const override { return content.Equal(RecnoToC(other)); }
  bool PooledEqual(const Recno_Pooled& other) const override { return content.PooledEqual(other); }
  int CompressedCompare(const Recno& other) const override {
    return content.CompressedCompare(RecnoToC(other));
  }
  String ToString() const override { return content.ToString(); }
  void WriteFrom(unsigned& position, Writable& out) const override { content.WriteFrom(position, out); }
  unsigned DiskSize0From(unsigned& position) const override { return content.DiskSize0From(position); }
  unsigned DiffPos(const Recno& other) const override { return content.DiffPos(RecnoToC(other)); }
  uint64_t Hash0() const override { return content.Hash0(); }
  unsigned MemSize() const override { return unsigned(sizeof(Recno_Generic)) + content.ExtraSize(); }
  char* ReconstructAt(char* area) const override {
    char* end = area + sizeof(Recno_Generic);
    V copy = content.Reconstruct(end);
    auto* placed = new (area) Recno_Generic(copy);
    placed->Lock();
    return end;
  }
  Recno_Ref Clone(Recno_CloneContext& context) const override { return Create(content.Clone(context)); }
  Recno_Kind Kind() const override { return V::KIND; }

  static void* operator new(size_t size) { return FastMemory<0>::Allocate(size, RECNO_SLOT); }
  static void* operator new(size_t, void* place) { return place; }
  static void operator delete(void* block, size_t size) {
    FastMemory<0>::Deallocate(block, size, RECNO_SLOT);
  }
};

// Comparison of two ordered scalars: -1, 0 or 1.
template <class T>
inline int Recno_Compare(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// The parts of a value structure that holds one component and no memory of
// its own: the prefix coding of a single component, a copy for the
// reconstruction and the clone.
template <class V>
struct Recno_OneComponent : Recno_Stub {
  // Called with a position of at least 1: nothing is written.
  void WriteFrom(unsigned& position, Writable&) const { position--; }
  unsigned DiskSize0From(unsigned& position) const {
    position--;
    return 0;
  }
  unsigned DiffPos(const V& other) const { return Self().Equal(other) ? 1 : 0; }
  unsigned ExtraSize() const { return 0; }
  V Reconstruct(char*&) const { return Self(); }
  V Clone(Recno_CloneContext&) const { return Self(); }

 private:
  const V& Self() const { return static_cast<const V&>(*this); }
};
