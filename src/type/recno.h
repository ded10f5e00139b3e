// Record numbers: the abstract value of every holder (Recno), its counted
// handle (Recno_Ref), the hashing helpers, the compact pooled form
// (Recno_Pooled) and the context that clones values between arenas.
// The concrete record classes belong to the holder kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "type/natural.h"
#include "type/numbers.h"
#include "type/strings_.h"
#include "util/fastmem.h"
#include "util/guid.h"
#include "util/registry.h"

class Readable;
class Writable;
class Recno_Ref;
class Recno_Pooled;
class Recno_CloneContext;

enum Recno_Kind {
  RK_GLOBAL = 0,
  RK_BOOL = 1,
  RK_NATURAL = 2,
  RK_NUMBER = 3,
  RK_STRING = 4,
  RK_FREE = 5,
  RK_VIRTUAL = 6,
  RK_BUILD = 7,
};

// Hashing, in wrapping 64-bit arithmetic. The two-hash form combines.
uint64_t Recno_Hash(bool b);
uint64_t Recno_Hash(Natural n);
uint64_t Recno_Hash(const String& s);
uint64_t Recno_Hash(int64_t n);
inline uint64_t Recno_Hash(uint64_t h1, uint64_t h2) {
  return h1 ^ ((h1 << 6) + h2 + 2654435769ull + (h1 >> 2));
}

// The abstract record number. Records are compared only with records of the
// same holder; order, disk form and text are the holder kind's.
class Recno : public Lockable {
 public:
  // The cached hash; 0 means not computed yet.
  mutable uint64_t hash = 0;

  virtual bool GetBool() const = 0;
  virtual Natural GetNatural() const = 0;
  virtual Number GetNumber() const = 0;
  virtual String GetString() const = 0;
  virtual Natural GetLid() const = 0;
  virtual Guid GetGuid() const = 0;
  virtual String GuidLidString() const = 0;
  virtual Natural GetDescendant() const = 0;
  virtual Recno_Ref GetContext() const = 0;
  virtual Recno_Ref GetHead() const = 0;
  virtual Recno_Ref GetTail() const = 0;
  virtual void Write(Writable& out) const = 0;
  virtual unsigned DiskSize0() const = 0;
  virtual int FullCompare(const Recno& other) const = 0;
  virtual int HeadCompare(const Recno& other) const = 0;
  virtual bool Equal(const Recno& other) const = 0;
  virtual bool PooledEqual(const Recno_Pooled& other) const = 0;
  virtual int CompressedCompare(const Recno& other) const = 0;
  virtual String ToString() const = 0;
  // The disk form without the first `position` components (prefix coding);
  // each skipped component takes one from position.
  virtual void WriteFrom(unsigned& position, Writable& out) const = 0;
  virtual unsigned DiskSize0From(unsigned& position) const = 0;
  // The number of leading components equal in both records.
  virtual unsigned DiffPos(const Recno& other) const = 0;
  virtual uint64_t Hash0() const = 0;
  // Bytes ReconstructAt needs; ReconstructAt lays a copy (count 1, hash 0)
  // at the area and returns the area's end.
  virtual unsigned MemSize() const = 0;
  virtual char* ReconstructAt(char* area) const = 0;
  virtual Recno_Ref Clone(Recno_CloneContext& context) const = 0;
  virtual Recno_Kind Kind() const = 0;

  // The cached hash, computed on first use (a hash of 0 is computed each time).
  uint64_t Hash() const {
    if (hash == 0) hash = Hash0();
    return hash;
  }
  // Partition of a record in the store's primary tables.
  Natural PrimaryPartition() const { return 0; }

  // Drops every entry of the record value cache (commit, changed data).
  static void Reset();
};

// Accessors for value structures of kinds that do not have the value:
// asking for one is a fatal internal error.
struct Recno_Stub {
  bool GetBool() const;
  Natural GetNatural() const;
  Number GetNumber() const;
  String GetString() const;
  Natural GetLid() const;
  Guid GetGuid() const;
  String GuidLidString() const;
  Natural GetDescendant() const;
  Recno_Ref GetContext() const;
  Recno_Ref GetHead() const;
  Recno_Ref GetTail() const;
  bool PooledEqual(const Recno_Pooled& other) const;
};

// The counted handle on a record; null is no record.
class Recno_Ref {
 public:
  Recno* ref = nullptr;

  Recno_Ref() = default;
  // Holds the record, adding a reference.
  explicit Recno_Ref(Recno* record) : ref(record) {
    if (ref) ref->Lock();
  }
  Recno_Ref(const Recno_Ref& other) : ref(other.ref) {
    if (ref) ref->Lock();
  }
  Recno_Ref(Recno_Ref&& other) noexcept : ref(other.ref) { other.ref = nullptr; }
  ~Recno_Ref() {
    if (ref) ref->Unlock();
  }
  Recno_Ref& operator=(const Recno_Ref& other) {
    Assign(other.ref);
    return *this;
  }
  Recno_Ref& operator=(Recno_Ref&& other) noexcept {
    if (this != &other) {
      Recno* old = ref;
      ref = other.ref;
      other.ref = nullptr;
      if (old) old->Unlock();
    }
    return *this;
  }
  // Takes over a record whose count already includes this handle.
  static Recno_Ref Adopt(Recno* record) {
    Recno_Ref r;
    r.ref = record;
    return r;
  }
  // Drops the record.
  void Clear() { Assign(nullptr); }

  bool IsNull() const { return ref == nullptr; }
  explicit operator bool() const { return ref != nullptr; }
  Recno* operator->() const { return ref; }
  Recno& operator*() const { return *ref; }
  // The hash of the record; 0 for no record.
  uint64_t Hash() const { return ref ? ref->Hash() : 0; }

  // The same record, or equal records; null equals only null.
  bool Equal(const Recno_Ref& other) const;
  // The holder's order; no record comes before every record.
  int FullCompareNN(const Recno_Ref& other) const;
  bool GetBoolOrFalse() const;
  // The natural of a natural record; 0 for no record or another kind.
  Natural GetNaturalOrZero() const;
  // The string of a string record; an allocated empty string for no record.
  String GetStringOrEmpty() const;
  // Bytes a copy needs (none for no record), and the copy itself: the handle
  // then holds the copy. Returns the end of the copy.
  unsigned MemSize() const { return ref ? ref->MemSize() : 0; }
  char* ReconstructAt(char* area);

 private:
  // The new record is referenced before the old one is released, so that a
  // record reached only through the old one survives the assignment.
  void Assign(Recno* record) {
    if (record == ref) return;
    if (record) record->Lock();
    Recno* old = ref;
    ref = record;
    if (old) old->Unlock();
  }
};

// Head of a pooled block; the kind's payload follows.
struct Recno_PooledContent {
  uint64_t ref_count;
  uint64_t hash;
};

// A record number in compact form inside a bump pool: the count, the hash
// and the payload of its kind. Each block goes back with its own size.
class Recno_Pooled {
 public:
  Recno_PooledContent* content = nullptr;

  Recno_Pooled() = default;
  explicit Recno_Pooled(Recno_PooledContent* c) : content(c) {}

  static Recno_Pooled CreateGlobal(FastMemory_Pool& pool, uint64_t hash);
  static Recno_Pooled CreateBool(FastMemory_Pool& pool, bool value, uint64_t hash);
  static Recno_Pooled CreateNatural(FastMemory_Pool& pool, Natural value, uint64_t hash);
  static Recno_Pooled CreateNumber(FastMemory_Pool& pool, Number value, uint64_t hash);
  static Recno_Pooled CreateFree(FastMemory_Pool& pool, Guid guid, Natural lid, uint64_t hash);
  static Recno_Pooled CreateString(FastMemory_Pool& pool, const char* bytes, uint32_t length, uint64_t hash);
  // The components are stored as given: the caller has already counted them.
  static Recno_Pooled CreateBuild(FastMemory_Pool& pool, Recno_Pooled head, Recno_Pooled tail, uint64_t hash);
  static Recno_Pooled CreateVirtual(FastMemory_Pool& pool, Natural descendant, Recno_Pooled context,
                                    uint64_t hash);

  void DeallocateGlobal(FastMemory_Pool& pool);
  void DeallocateBool(FastMemory_Pool& pool);
  void DeallocateNatural(FastMemory_Pool& pool);
  void DeallocateNumber(FastMemory_Pool& pool);
  void DeallocateFree(FastMemory_Pool& pool);
  void DeallocateString(FastMemory_Pool& pool);
  void DeallocateBuild(FastMemory_Pool& pool);
  void DeallocateVirtual(FastMemory_Pool& pool);

  bool IsNull() const { return content == nullptr; }
  uint64_t Hash() const { return content->hash; }
  uint64_t Count() const { return content->ref_count; }
  void Duplicate() { content->ref_count++; }
  // Drops one reference; at 0 the holder's run-time frees the block and
  // whatever it refers to.
  template <class Holder>
  void Destroy(FastMemory_Pool& pool, Holder& holder) {
    if (--content->ref_count == 0) holder.Deallocate(pool, *this);
  }

  // A differing non-zero hash settles it; else the record compares itself.
  bool Equal(const Recno_Ref& record) const;

  bool GetBool() const;
  Natural GetNatural() const;
  Number GetNumber() const;
  uint32_t GetStringSize() const;
  const char* GetStringContent() const;
  Natural GetLid() const;
  Guid GetGuid() const;
  Natural GetDescendant() const;
  Recno_Pooled GetContext() const;
  Recno_Pooled GetHead() const;
  Recno_Pooled GetTail() const;

  // An ordinary record equal to this value, made once per clone context.
  template <class Holder>
  Recno_Ref UnpooledClone(Holder& holder, Recno_CloneContext& context) const;
};

// Clones values into the current arena; a shared sub-value is cloned once
// per context, so the copy shares exactly what the source shared.
class Recno_CloneContext {
 public:
  typedef std::pair<const void* const, Recno_Ref> Entry;
  typedef std::unordered_map<const void*, Recno_Ref, std::hash<const void*>, std::equal_to<const void*>,
                             MakeAllocator<Entry, FastMemory<0>::Check<71>>>
      Map;

  Map cloned;

  // The slot for a source address, empty when it was not cloned yet.
  Recno_Ref& GetOrInsertNull(const void* source) { return cloned[source]; }
  // The clone of a record made in this context, or a new one.
  Recno_Ref GetOrClone(const Recno_Ref& record);
};

template <class Holder>
Recno_Ref Recno_Pooled::UnpooledClone(Holder& holder, Recno_CloneContext& context) const {
  if (!content) return Recno_Ref();
  auto found = context.cloned.find(content);
  if (found != context.cloned.end() && !found->second.IsNull()) return found->second;
  Recno_Ref made = holder.FromPooled(context, *this);
  context.cloned[content] = made;
  return made;
}
