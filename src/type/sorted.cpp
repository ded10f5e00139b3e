// Sorted record vectors, shared set values and their front-coded disk form.
#include "type/sorted.h"

#include <algorithm>

namespace {

// Statistics slot of the general pool that counts shared sets and their keys.
constexpr int kSortedSlot = 9;

// The largest count of a Sorted_Shared0 that its count word can hold.
constexpr uint32_t kMaxCount0 = Sorted_Ref::EMPTY0 - 1;

// e before v: not v itself, and ordered before it.
inline bool Before(const Recno* e, const Recno& v, bool ascending) {
  // A record is never before itself, and identity skips the virtual compare. When descending, a
  // positive compare means before.
  if (e == &v) return false;
  int c = e->FullCompare(v);
  return ascending ? c < 0 : c > 0;
}

// e after v by the leading part.
inline bool HeadAfter(const Recno* e, const Recno& v, bool ascending) {
  // The compare is v against e, so a negative result when ascending means v's leading part comes
  // first, that is, e is after v.
  if (e == &v) return false;
  int c = v.HeadCompare(*e);
  return ascending ? c < 0 : c > 0;
}

// The first position of [begin, end) where `past` holds, for a predicate that
// is false on a prefix of the range and true on the rest.
template <class Iterator, class Past>
Iterator FirstWhere(Iterator begin, Iterator end, Past past) {
  // Binary search for the boundary, in the manner of std::partition_point. For example, with 5
  // elements where past holds from index 3: middle 2 fails, so begin is 3 and count 2; middle 4
  // holds, so count is 1; middle 3 holds, so count is 0; the result is 3. An empty range returns
  // begin.
  auto count = end - begin;
  while (count > 0) {
    auto half = count / 2;
    Iterator middle = begin + half;
    if (!past(*middle)) {
      begin = middle + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return begin;
}

}  // namespace

Sorted00& Sorted00::operator=(const Sorted00& other) {
  if (this != &other) {
    // Other's records are locked before our own are unlocked, so a record held by both keeps a
    // reference throughout.
    other.Lock();
    Unlock();
    base = other.base;
  }
  return *this;
}

Sorted00& Sorted00::operator=(Sorted00&& other) noexcept {
  if (this != &other) {
    // Our records are released, then other's pointers are taken along with their references.
    // Clearing other stops its later Unlock from dropping them a second time.
    Unlock();
    base = static_cast<Base&&>(other.base);
    other.base.clear();
  }
  return *this;
}

// Adds one reference to each record held. Unlock drops one from each, and every copy and clear
// keeps the two balanced.
void Sorted00::Lock() const {
  for (Recno* record : base) record->Lock();
}

void Sorted00::Unlock() const {
  for (Recno* record : base) record->Unlock();
}

void Sorted00::Put(size_t i, const Recno_Ref& record) {
  if (record.IsNull()) AssertFail(ERROR_INTERNAL, "type/sorted", 76);
  // Storing the same pointer again changes nothing. Otherwise the new record is locked before the
  // old one is released. i is not bounds-checked.
  if (base[i] == record.ref) return;
  record->Lock();
  base[i]->Unlock();
  base[i] = record.ref;
}

void Sorted00::push_back(const Recno_Ref& record) {
  if (record.IsNull()) AssertFail(ERROR_INTERNAL, "type/sorted", 84);
  base.push_back(record.ref);
  // The vector adds its own reference, and the caller's handle keeps its own.
  record->Lock();
}

Sorted00::iterator Sorted00::insert(iterator position, const Recno_Ref& record) {
  if (record.IsNull()) AssertFail(ERROR_INTERNAL, "type/sorted", 90);
  iterator at = base.insert(position, record.ref);
  record->Lock();
  return at;
}

Sorted00::iterator Sorted00::erase(iterator position) { return erase(position, position + 1); }

Sorted00::iterator Sorted00::erase(iterator first, iterator last) {
  // Each removed record loses the vector's reference before the pointers leave the vector.
  for (iterator it = first; it != last; ++it) (*it)->Unlock();
  return base.erase(first, last);
}

void Sorted00::clear() {
  Unlock();
  // Swapping with an empty vector frees the capacity too, not only the size.
  Base().swap(base);
}

Sorted00::const_iterator Sorted00::LowerBound(const_iterator begin, const_iterator end, const Recno& v,
                                              bool ascending) {
  // Returns the first element that is not before v, that is, the first element equal to v or after
  // it.
  return FirstWhere(begin, end, [&](const Recno* e) { return !Before(e, v, ascending); });
}

Sorted00::const_iterator Sorted00::UpperBound(const_iterator begin, const_iterator end, const Recno& v,
                                              bool ascending) {
  // The test is on the leading part only, so the span from LowerBound to UpperBound covers the
  // elements whose leading part is not after v's.
  return FirstWhere(begin, end, [&](const Recno* e) { return HeadAfter(e, v, ascending); });
}

Sorted00::iterator Sorted00::LowerBound(iterator begin, iterator end, const Recno& v, bool ascending) {
  return FirstWhere(begin, end, [&](const Recno* e) { return !Before(e, v, ascending); });
}

Sorted00::iterator Sorted00::UpperBound(iterator begin, iterator end, const Recno& v, bool ascending) {
  return FirstWhere(begin, end, [&](const Recno* e) { return HeadAfter(e, v, ascending); });
}

void Sorted00::Sort(bool ascending) {
  // The identity test keeps a record never before itself. std::sort is not stable, so records that
  // compare equal may end up in any order.
  std::sort(base.begin(), base.end(), [ascending](const Recno* a, const Recno* b) {
    if (a == b) return false;
    int c = a->FullCompare(*b);
    return ascending ? c < 0 : c > 0;
  });
}

// Equal records must already be adjacent, as after Sort. The first of each run is kept and the
// rest are unlocked. For example, with [a, a2, b] where a2 equals a, a2 is unlocked, b moves to
// slot 1, and the size becomes 2.
void Sorted00::EraseDuplicates() {
  if (base.empty()) return;
  size_t kept = 0;
  for (size_t i = 1; i < base.size(); i++) {
    Recno* record = base[i];
    if (record == base[kept] || record->Equal(*base[kept])) {
      record->Unlock();
    } else {
      base[++kept] = record;
    }
  }
  base.resize(kept + 1);
}

void Sorted1::EraseAt(size_t i) { EraseBetween(i, i + 1); }

void Sorted1::EraseBetween(size_t first, size_t last) {
  // recnos and links are parallel, so both are cut with the same bounds and index i keeps naming
  // one record and its link.
  recnos.erase(recnos.begin() + ptrdiff_t(first), recnos.begin() + ptrdiff_t(last));
  links.erase(links.begin() + ptrdiff_t(first), links.begin() + ptrdiff_t(last));
}

void Sorted1::InsertAt(size_t i, const Recno_Ref& record, uint32_t link) {
  recnos.insert(recnos.begin() + ptrdiff_t(i), record);
  links.insert(links.begin() + ptrdiff_t(i), link);
}

size_t Sorted1::LowerBound(size_t first, size_t last, const Recno& v, bool ascending) const {
  // The index is measured from recnos.begin(), so the result is absolute, not relative to first.
  return size_t(Sorted00::LowerBound(recnos.begin() + ptrdiff_t(first), recnos.begin() + ptrdiff_t(last), v,
                                     ascending) -
                recnos.begin());
}

size_t Sorted1::UpperBound(size_t first, size_t last, const Recno& v, bool ascending) const {
  return size_t(Sorted00::UpperBound(recnos.begin() + ptrdiff_t(first), recnos.begin() + ptrdiff_t(last), v,
                                     ascending) -
                recnos.begin());
}

// Shared sets and their keys come from general-pool slot 9, so its statistics count them. The
// matching delete returns the same size to the same slot.
void* Sorted_Shared::operator new(size_t size) { return FastMemory<0>::Allocate(size, kSortedSlot); }

void Sorted_Shared::operator delete(void* block, size_t size) {
  FastMemory<0>::Deallocate(block, size, kSortedSlot);
}

Sorted_Shared::~Sorted_Shared() { delete keys; }

void* Sorted_Keys::operator new(size_t size) { return FastMemory<0>::Allocate(size, kSortedSlot); }

void Sorted_Keys::operator delete(void* block, size_t size) { FastMemory<0>::Deallocate(block, size, kSortedSlot); }

const Sorted_Segments& Sorted_Shared::Segments0() const { AssertFail(ERROR_INTERNAL, "type/sorted", 178); }

// Front coding. The first record is written whole. Each later record is preceded by one byte, d+1,
// where d is the number of leading components it shares with the previous record, capped at 254.
// It is then written without those d components. For example, sharing 2 components gives the byte
// 3, then the record from its third component.
void Sorted_Write0(const Sorted00& records, Writable& out) {
  for (size_t i = 0; i < records.size(); i++) {
    const Recno* record = records[i];
    unsigned d = i == 0 ? 0 : std::min(record->DiffPos(*records[i - 1]), 254u);
    if (i > 0) {
      uint8_t byte = uint8_t(d + 1);
      out.WriteMem(&byte, 1);
    }
    if (d == 0) {
      record->Write(out);
    } else {
      unsigned position = d;
      record->WriteFrom(position, out);
    }
  }
}

// Mirrors Sorted_Write0 byte for byte: one byte for each record after the first, plus each
// record's full or prefix-coded size.
unsigned Sorted_DiskSize0(const Sorted00& records) {
  unsigned size = 0;
  for (size_t i = 0; i < records.size(); i++) {
    const Recno* record = records[i];
    unsigned d = i == 0 ? 0 : std::min(record->DiffPos(*records[i - 1]), 254u);
    if (i > 0) size += 1;
    if (d == 0) {
      size += record->DiskSize0();
    } else {
      unsigned position = d;
      size += record->DiskSize0From(position);
    }
  }
  return size;
}

void Sorted_Shared0::Write(Writable& out) const {
  size_t n = content0.size();
  // The records and their segments must be parallel, and the count must fit below EMPTY0. An empty
  // set is written with the count EMPTY0 instead of 0.
  if (segments0.size() != n || n > kMaxCount0) AssertFail(ERROR_INTERNAL, "type/sorted", 214);
  out.Write(n == 0 ? Sorted_Ref::EMPTY0 : uint32_t(n));
  out.Write(segment);
  Sorted_Write0(content0, out);
  Depend_PrimarySegment previous = 0;
  // Segments are written as differences from the previous one, starting from 0, in the compact
  // signed form. For example, 5, 7, 6 is written as 5, 2, -1.
  for (Depend_PrimarySegment element : segments0) {
    Compact::Write(out, int32_t(element - previous));
    previous = element;
  }
}

unsigned Sorted_Shared0::DiskSize0() const {
  // The 8 is the 4-byte count word plus the 4-byte segment.
  unsigned size = 8 + Sorted_DiskSize0(content0);
  Depend_PrimarySegment previous = 0;
  for (Depend_PrimarySegment element : segments0) {
    size += unsigned(Compact::Size(int32_t(element - previous)));
    previous = element;
  }
  return size;
}

Sorted_Shared* Sorted_Shared0::Copy() const {
  Sorted_Shared0* copy = new Sorted_Shared0();
  copy->segment = segment;
  // The copy assignment of Sorted00 locks each record, so the copy holds its own references.
  copy->content0 = content0;
  copy->segments0 = segments0;
  return copy;
}

void Sorted_Shared1::Write(Writable& out) const {
  size_t n = content1.size();
  if (n > kMaxCount0) AssertFail(ERROR_INTERNAL, "type/sorted", 243);
  // At level 1 the count word is EMPTY0 plus the count. The links follow the records as 4-byte
  // words, which is the 4 per link in DiskSize0.
  out.Write(Sorted_Ref::EMPTY0 + uint32_t(n));
  out.Write(segment);
  Sorted_Write0(content1.recnos, out);
  for (uint32_t link : content1.links) out.Write(link);
}

unsigned Sorted_Shared1::DiskSize0() const {
  return 8 + Sorted_DiskSize0(content1.recnos) + 4 * unsigned(content1.links.size());
}

Sorted_Shared* Sorted_Shared1::Copy() const {
  Sorted_Shared1* copy = new Sorted_Shared1();
  copy->segment = segment;
  copy->content1 = content1;
  return copy;
}

Sorted_Ref Sorted_Ref::Adopt(Sorted_Shared* shared) {
  Sorted_Ref made;
  // Adds the reference the returned handle holds.
  shared->Lock();
  made.ref = shared;
  return made;
}

Sorted_Ref::Sorted_Ref(const Sorted00& records, Depend_PrimarySegment segment,
                       const Sorted_Segments& segments) {
  // An empty set with segment 0 stays a null handle, which writes as a single 0 word.
  if (records.empty() && segment == 0) return;
  Sorted_Shared0* set = new Sorted_Shared0();
  set->segment = segment;
  set->content0 = records;
  set->segments0 = segments;
  *this = Adopt(set);
}

Sorted_Ref::Sorted_Ref(const Sorted1& records, Depend_PrimarySegment segment) {
  if (records.empty() && segment == 0) return;
  Sorted_Shared1* set = new Sorted_Shared1();
  set->segment = segment;
  set->content1 = records;
  *this = Adopt(set);
}

Sorted_Ref& Sorted_Ref::operator=(const Sorted_Ref& other) {
  if (ref != other.ref) {
    if (other.ref) other.ref->Lock();
    Sorted_Shared* old = ref;
    ref = other.ref;
    if (old) old->Unlock();
  }
  return *this;
}

Sorted_Ref& Sorted_Ref::operator=(Sorted_Ref&& other) noexcept {
  if (this != &other) {
    Sorted_Shared* old = ref;
    ref = other.ref;
    other.ref = nullptr;
    if (old) old->Unlock();
  }
  return *this;
}

// Copy on write. A null handle gets a new, empty level-0 set. A set that other handles also hold
// is replaced by a private copy, and the move assignment releases this handle's reference to the
// original. Only then is the segment changed.
void Sorted_Ref::ChangeSegment(Depend_PrimarySegment segment) {
  if (!ref) {
    Sorted_Shared0* set = new Sorted_Shared0();
    *this = Adopt(set);
  } else if (ref->LockCount() > 1) {
    *this = Adopt(ref->Copy());
  }
  ref->segment = segment;
}

const Sorted_Segments& Sorted_Ref::Segments0() const {
  // A shared, empty value stands in for a null handle, so callers always get a reference.
  static const Sorted_Segments none;
  return ref ? ref->Segments0() : none;
}

const Sorted00* Sorted_Ref::Get0() const {
  if (!ref) return nullptr;
  // Asking for level-0 content of a level-1 set is fatal (code 317). A null handle gives nullptr
  // instead.
  if (ref->Level() != 0) AssertFail(ERROR_INTERNAL, "type/sorted", 317);
  return &static_cast<const Sorted_Shared0*>(ref)->content0;
}

const Sorted00& Sorted_Ref::Content0() const {
  static const Sorted00 none;
  const Sorted00* content = Get0();
  return content ? *content : none;
}

const Sorted1* Sorted_Ref::Get1() const {
  if (!ref) return nullptr;
  if (ref->Level() != 1) AssertFail(ERROR_INTERNAL, "type/sorted", 329);
  return &static_cast<const Sorted_Shared1*>(ref)->content1;
}

const Sorted1& Sorted_Ref::Content1() const {
  static const Sorted1 none;
  const Sorted1* content = Get1();
  return content ? *content : none;
}

void Sorted_Ref::Write(Writable& out) const {
  if (!ref) {
    // A null set is written as one 0 word, matching the 4 that DiskSize0 gives for null.
    out.Write(0u);
    return;
  }
  ref->Write(out);
}

unsigned Sorted_Ref::DiskSize0() const { return ref ? ref->DiskSize0() : 4; }
