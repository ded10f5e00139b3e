// Record numbers: hashing, the handle's operations, the fatal accessors of
// kinds without a value, the pooled compact form and the clone context.
#include "type/recno.h"

#include <cstring>

#include "error/errors.h"
#include "util/guid.h"

namespace {

const char* const TAG = "type/recno";

// Payload offsets of a pooled block, after its count and hash.
constexpr size_t HEAD = sizeof(Recno_PooledContent);
constexpr size_t SIZE_GLOBAL = HEAD;
constexpr size_t SIZE_SCALAR = HEAD + 8;
constexpr size_t SIZE_PAIR = HEAD + 16;
// A string keeps its length in the first word of the payload, the bytes after it.
constexpr size_t STRING_BYTES = HEAD + 8;

// Returns the first byte after the 16-byte head. Const is cast away so the const accessors and
// Store can share this one helper.
char* Payload(const Recno_PooledContent* content) {
  return reinterpret_cast<char*>(const_cast<Recno_PooledContent*>(content)) + HEAD;
}

// Reads a value of T at a byte offset into the payload. memcpy is used because the payload is raw
// bytes with no alignment promised for T.
template <class T>
T Load(const Recno_PooledContent* content, size_t offset = 0) {
  T value;
  std::memcpy(&value, Payload(content) + offset, sizeof value);
  return value;
}

template <class T>
void Store(Recno_PooledContent* content, T value, size_t offset = 0) {
  std::memcpy(Payload(content) + offset, &value, sizeof value);
}

// The whole block is zeroed, so payload bytes a kind leaves unused stay 0. The count starts at 1
// for the returned handle, and the hash is stored as given; a hash of 0 makes Equal skip its hash
// test.
Recno_PooledContent* Make(FastMemory_Pool& pool, size_t size, uint64_t hash) {
  auto* content = static_cast<Recno_PooledContent*>(pool.Allocate(size));
  std::memset(content, 0, size);
  content->ref_count = 1;
  content->hash = hash;
  return content;
}

}  // namespace

uint64_t Recno_Hash(bool b) { return b ? 1 : 0; }

uint64_t Recno_Hash(Natural n) { return n; }

// Polynomial hash with base 131 over the bytes, each read as a signed char, so a byte of 0x80 or
// above adds a negative amount with wrapping. For example, "ab" gives 97*131+98 = 12805, and the
// empty string gives 0.
uint64_t Recno_Hash(const String& s) {
  uint64_t h = 0;
  const char* p = s.Str();
  for (uint32_t i = 0; i < s.Length(); i++) h = h * 131 + uint64_t(int64_t(int8_t(p[i])));
  return h;
}

// Splits the 64 bits into the low and high 32-bit halves, hashes each as a Natural and combines
// the two with the two-hash form, low half first. For example, n = 5 combines the hash of 5 with
// the hash of 0.
uint64_t Recno_Hash(int64_t n) {
  uint64_t u = uint64_t(n);
  return Recno_Hash(Recno_Hash(Natural(u & 0xFFFFFFFFu)), Recno_Hash(Natural(u >> 32)));
}

// Kinds without the value asked for.

bool Recno_Stub::GetBool() const { AssertFail(ERROR_INTERNAL, TAG, 41); }
// Each accessor passes its own code, 41 to 52, so the failure names the accessor that was asked
// for.
Natural Recno_Stub::GetNatural() const { AssertFail(ERROR_INTERNAL, TAG, 42); }
Number Recno_Stub::GetNumber() const { AssertFail(ERROR_INTERNAL, TAG, 43); }
String Recno_Stub::GetString() const { AssertFail(ERROR_INTERNAL, TAG, 44); }
Natural Recno_Stub::GetLid() const { AssertFail(ERROR_INTERNAL, TAG, 45); }
Guid Recno_Stub::GetGuid() const { AssertFail(ERROR_INTERNAL, TAG, 46); }
String Recno_Stub::GuidLidString() const { AssertFail(ERROR_INTERNAL, TAG, 47); }
Natural Recno_Stub::GetDescendant() const { AssertFail(ERROR_INTERNAL, TAG, 48); }
Recno_Ref Recno_Stub::GetContext() const { AssertFail(ERROR_INTERNAL, TAG, 49); }
Recno_Ref Recno_Stub::GetHead() const { AssertFail(ERROR_INTERNAL, TAG, 50); }
Recno_Ref Recno_Stub::GetTail() const { AssertFail(ERROR_INTERNAL, TAG, 51); }
bool Recno_Stub::PooledEqual(const Recno_Pooled&) const { AssertFail(ERROR_INTERNAL, TAG, 52); }

// The handle.

bool Recno_Ref::Equal(const Recno_Ref& other) const {
  // Identity comes first: it covers two nulls and the same record without a virtual call.
  if (ref == other.ref) return true;
  if (!ref || !other.ref) return false;
  return ref->Equal(*other.ref);
}

// Same pointer gives 0 without calling FullCompare, and a null handle sorts before any record.
int Recno_Ref::FullCompareNN(const Recno_Ref& other) const {
  if (ref == other.ref) return 0;
  if (!ref) return -1;
  if (!other.ref) return 1;
  return ref->FullCompare(*other.ref);
}

// No kind check here, unlike GetNaturalOrZero: a record of another kind reaches that kind's
// GetBool.
bool Recno_Ref::GetBoolOrFalse() const { return ref ? ref->GetBool() : false; }

// The kind is tested first, so a record of another kind gives 0 instead of reaching its kind's
// GetNatural.
Natural Recno_Ref::GetNaturalOrZero() const {
  return ref && ref->Kind() == RK_NATURAL ? ref->GetNatural() : 0;
}

// Any non-null record goes to its kind's GetString, whatever its kind.
String Recno_Ref::GetStringOrEmpty() const { return ref ? ref->GetString() : String(""); }

char* Recno_Ref::ReconstructAt(char* area) {
  // With no record nothing is written and the area is returned as its end, matching a MemSize of
  // 0.
  if (!ref) return area;
  char* end = ref->ReconstructAt(area);
  // The copy starts with one reference: this handle's.
  Recno* old = ref;
  ref = reinterpret_cast<Recno*>(area);
  // The old record is released only after the handle points at the copy, so the handle never names
  // a freed record.
  old->Unlock();
  return end;
}

// The pooled form.

Recno_Pooled Recno_Pooled::CreateGlobal(FastMemory_Pool& pool, uint64_t hash) {
  // A global has no payload: the block is just the count and the hash.
  return Recno_Pooled(Make(pool, SIZE_GLOBAL, hash));
}

Recno_Pooled Recno_Pooled::CreateBool(FastMemory_Pool& pool, bool value, uint64_t hash) {
  Recno_Pooled p(Make(pool, SIZE_SCALAR, hash));
  // The bool is one byte at the start of the payload, and the other seven bytes stay zero from
  // Make.
  Store<uint8_t>(p.content, value ? 1 : 0);
  return p;
}

Recno_Pooled Recno_Pooled::CreateNatural(FastMemory_Pool& pool, Natural value, uint64_t hash) {
  Recno_Pooled p(Make(pool, SIZE_SCALAR, hash));
  Store<Natural>(p.content, value);
  return p;
}

Recno_Pooled Recno_Pooled::CreateNumber(FastMemory_Pool& pool, Number value, uint64_t hash) {
  Recno_Pooled p(Make(pool, SIZE_SCALAR, hash));
  Store<Number::Real>(p.content, value.Raw());
  return p;
}

Recno_Pooled Recno_Pooled::CreateFree(FastMemory_Pool& pool, Guid guid, Natural lid, uint64_t hash) {
  Recno_Pooled p(Make(pool, SIZE_SCALAR, hash));
  // The guid's 4-byte compressed handle goes at offset 0 and the lid at offset 4. GetGuid and
  // GetLid read the same offsets.
  Store<uint32_t>(p.content, guid.compressed);
  Store<Natural>(p.content, lid, 4);
  return p;
}

Recno_Pooled Recno_Pooled::CreateString(FastMemory_Pool& pool, const char* bytes, uint32_t length,
                                        uint64_t hash) {
  // The block is HEAD + 8 + length bytes, and no terminator is stored. The length is a 4-byte word
  // in an 8-byte slot, and the bytes start at payload + 8. For example, "abc" takes 16+8+3 = 27
  // bytes. With length 0 the bytes pointer is never read.
  Recno_Pooled p(Make(pool, STRING_BYTES + length, hash));
  Store<uint32_t>(p.content, length);
  if (length) std::memcpy(Payload(p.content) + 8, bytes, length);
  return p;
}

Recno_Pooled Recno_Pooled::CreateBuild(FastMemory_Pool& pool, Recno_Pooled head, Recno_Pooled tail,
                                       uint64_t hash) {
  Recno_Pooled p(Make(pool, SIZE_PAIR, hash));
  // Head goes at offset 0 and tail at offset 8, as raw pointers: passing the handles by value adds
  // no count, and GetHead and GetTail return them uncounted.
  Store<Recno_PooledContent*>(p.content, head.content);
  Store<Recno_PooledContent*>(p.content, tail.content, 8);
  return p;
}

Recno_Pooled Recno_Pooled::CreateVirtual(FastMemory_Pool& pool, Natural descendant, Recno_Pooled context,
                                         uint64_t hash) {
  Recno_Pooled p(Make(pool, SIZE_PAIR, hash));
  // The descendant goes at offset 0 and the context pointer at offset 8, the same slots a build
  // uses for head and tail.
  Store<Natural>(p.content, descendant);
  Store<Recno_PooledContent*>(p.content, context.content, 8);
  return p;
}

// The pool is told the block size, so each Deallocate must pass exactly the size its Create gave
// to Make.
void Recno_Pooled::DeallocateGlobal(FastMemory_Pool& pool) { pool.Deallocate(content, SIZE_GLOBAL); }
void Recno_Pooled::DeallocateBool(FastMemory_Pool& pool) { pool.Deallocate(content, SIZE_SCALAR); }
void Recno_Pooled::DeallocateNatural(FastMemory_Pool& pool) { pool.Deallocate(content, SIZE_SCALAR); }
void Recno_Pooled::DeallocateNumber(FastMemory_Pool& pool) { pool.Deallocate(content, SIZE_SCALAR); }
void Recno_Pooled::DeallocateFree(FastMemory_Pool& pool) { pool.Deallocate(content, SIZE_SCALAR); }
void Recno_Pooled::DeallocateString(FastMemory_Pool& pool) {
  // The length is read back from the block's own length word, which gives the same HEAD + 8 +
  // length as CreateString used.
  pool.Deallocate(content, STRING_BYTES + GetStringSize());
}
void Recno_Pooled::DeallocateBuild(FastMemory_Pool& pool) { pool.Deallocate(content, SIZE_PAIR); }
void Recno_Pooled::DeallocateVirtual(FastMemory_Pool& pool) { pool.Deallocate(content, SIZE_PAIR); }

bool Recno_Pooled::Equal(const Recno_Ref& record) const {
  // A stored hash of 0 means none was given, so the test is skipped. Otherwise the record's hash
  // is computed and cached through Hash. The record must not be null, because it is dereferenced
  // next.
  if (content->hash != 0 && content->hash != record.Hash()) return false;
  return record->PooledEqual(*this);
}

bool Recno_Pooled::GetBool() const { return Load<uint8_t>(content) != 0; }
Natural Recno_Pooled::GetNatural() const { return Load<Natural>(content); }
Number Recno_Pooled::GetNumber() const { return Number(Load<Number::Real>(content), false); }
uint32_t Recno_Pooled::GetStringSize() const { return Load<uint32_t>(content); }
const char* Recno_Pooled::GetStringContent() const { return Payload(content) + 8; }
Natural Recno_Pooled::GetLid() const { return Load<Natural>(content, 4); }
Guid Recno_Pooled::GetGuid() const { return Guid::FromHandle(Load<uint32_t>(content)); }
Natural Recno_Pooled::GetDescendant() const { return Load<Natural>(content); }
// Context and tail share offset 8, and descendant and head share offset 0. The caller must know
// the kind to choose the accessor.
Recno_Pooled Recno_Pooled::GetContext() const {
  return Recno_Pooled(Load<Recno_PooledContent*>(content, 8));
}
Recno_Pooled Recno_Pooled::GetHead() const { return Recno_Pooled(Load<Recno_PooledContent*>(content)); }
Recno_Pooled Recno_Pooled::GetTail() const { return Recno_Pooled(Load<Recno_PooledContent*>(content, 8)); }

// The clone context.

Recno_Ref Recno_CloneContext::GetOrClone(const Recno_Ref& record) {
  // A null record gives null and adds no entry to the map.
  if (record.IsNull()) return Recno_Ref();
  // The slot is keyed by the source record's address and inserted empty. References into an
  // unordered_map survive rehashing, so the slot stays valid while Clone fills other entries.
  Recno_Ref& slot = GetOrInsertNull(record.ref);
  if (slot.IsNull()) slot = record->Clone(*this);
  return slot;
}
