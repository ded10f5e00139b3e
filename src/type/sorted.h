// Sorted record vectors: the ordered vector of referenced records with binary
// search, sort and duplicate removal (Sorted00), the same with a parallel
// vector of links (Sorted1), the shared, counted set value with its
// dependency segments (Sorted_Shared0, Sorted_Shared1) behind its handle
// (Sorted_Ref), and their disk form, in which consecutive records are
// front-coded.
//
// Whether a vector is ascending or descending is the caller's choice, passed
// to each search and to Sort (true = ascending); the order is the records'
// FullCompare. Vectors, sets and segment lists live in the general pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "error/errors.h"
#include "persist/rw.h"
#include "type/recno.h"
#include "type/segment.h"
#include "util/compact.h"
#include "util/distinct.h"
#include "util/fastmem.h"

class Sorted00 {
 public:
  typedef std::vector<Recno*, MakeAllocator<Recno*, FastMemory<0>::Check<5>>> Base;
  typedef Base::iterator iterator;
  typedef Base::const_iterator const_iterator;

  // Every pointer holds one reference; none is null.
  Base base;

  Sorted00() = default;
  Sorted00(const Sorted00& other) : base(other.base) { Lock(); }
  Sorted00(Sorted00&& other) noexcept : base(static_cast<Base&&>(other.base)) { other.base.clear(); }
  Sorted00& operator=(const Sorted00& other);
  Sorted00& operator=(Sorted00&& other) noexcept;
  ~Sorted00() { Unlock(); }

  // One more, one less reference on every element.
  void Lock() const;
  void Unlock() const;

  size_t size() const { return base.size(); }
  bool empty() const { return base.empty(); }
  iterator begin() { return base.begin(); }
  iterator end() { return base.end(); }
  const_iterator begin() const { return base.begin(); }
  const_iterator end() const { return base.end(); }
  Recno* operator[](size_t i) const { return base[i]; }

  Recno_Ref Get(size_t i) const { return Recno_Ref(base[i]); }
  Recno_Ref Get(const_iterator position) const { return Recno_Ref(*position); }
  Recno_Ref Back() const { return Recno_Ref(base.back()); }
  // Replaces the element at i (nothing when it is the same record).
  void Put(size_t i, const Recno_Ref& record);

  void push_back(const Recno_Ref& record);
  iterator insert(iterator position, const Recno_Ref& record);
  // Inserts the records of a range of record pointers, each referenced.
  template <class Iterator>
  iterator insert(iterator position, Iterator first, Iterator last);
  iterator erase(iterator position);
  iterator erase(iterator first, iterator last);
  // Releases every element and frees the storage.
  void clear();

  // The first position in [begin, end) whose element is not before v.
  static const_iterator LowerBound(const_iterator begin, const_iterator end, const Recno& v, bool ascending);
  // The first position in [begin, end) whose element comes after v by the
  // leading part (HeadCompare): for pairs, the end of the run with v's head.
  static const_iterator UpperBound(const_iterator begin, const_iterator end, const Recno& v, bool ascending);
  static iterator LowerBound(iterator begin, iterator end, const Recno& v, bool ascending);
  static iterator UpperBound(iterator begin, iterator end, const Recno& v, bool ascending);

  void Sort(bool ascending);
  // Keeps the first of every run of equal neighbours; meant for a sorted vector.
  void EraseDuplicates();
};

// A record vector with one link per record, kept in step.
class Sorted1 {
 public:
  typedef std::vector<uint32_t, MakeAllocator<uint32_t, FastMemory<0>::Check<5>>> Links;

  Sorted00 recnos;
  Links links;

  size_t size() const { return recnos.size(); }
  bool empty() const { return recnos.empty(); }
  Recno_Ref RecnoAt(size_t i) const { return recnos.Get(i); }
  uint32_t LinkAt(size_t i) const { return links[i]; }
  Recno_Ref BackRecno() const { return recnos.Back(); }
  void PutRecnoAt(size_t i, const Recno_Ref& record) { recnos.Put(i, record); }
  void PutLinkAt(size_t i, uint32_t link) { links[i] = link; }
  void EraseAt(size_t i);
  // Erases the positions first to last, last not included.
  void EraseBetween(size_t first, size_t last);
  void InsertAt(size_t i, const Recno_Ref& record, uint32_t link);
  void PushBack(const Recno_Ref& record, uint32_t link) { InsertAt(size(), record, link); }
  // The searches of Sorted00 over positions first to last, as positions.
  size_t LowerBound(size_t first, size_t last, const Recno& v, bool ascending) const;
  size_t UpperBound(size_t first, size_t last, const Recno& v, bool ascending) const;
};

typedef std::vector<Depend_PrimarySegment, MakeAllocator<Depend_PrimarySegment, FastMemory<0>::Check<5>>>
    Sorted_Segments;

// Packed integer keys of a set's elements in order, made by a reader that
// searches the set often, so that its searches compare integers in one array
// instead of reaching each element's record.
struct Sorted_Keys {
  typedef std::vector<uint64_t, MakeAllocator<uint64_t, FastMemory<0>::Check<5>>> Vector;
  enum Kind : int8_t { NOT_YET = 0, KEYED = 1, NONE = -1 };

  Vector keys;
  uint64_t layout = 0;      // the components' kinds and widths every key shares
  uint64_t headlayout = 0;  // those of the elements' heads, once known
  uint32_t searches = 0;    // searches made while NOT_YET
  uint8_t bits = 0;         // the keys' width
  uint8_t tailbits = 0;     // a key's low bits that are not its head's
  Kind kind = NOT_YET;
  Kind heads = NOT_YET;     // whether the heads' keys are the keys' high bits

  // Keys come from the general pool, as their sets do.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
};

// A shared set value. Immutable once built; freed with its last Sorted_Ref.
class Sorted_Shared : public Lockable {
 public:
  // The dependency segment the whole set belongs to.
  Depend_PrimarySegment segment = 0;
  // The search keys of the elements, kept by the set's readers; null until
  // a reader searches the set.
  mutable Sorted_Keys* keys = nullptr;

  Sorted_Shared() = default;
  Sorted_Shared(const Sorted_Shared&) = delete;
  Sorted_Shared& operator=(const Sorted_Shared&) = delete;
  ~Sorted_Shared() override;

  // Drops the keys: the elements change in place.
  void ForgetKeys() const {
    delete keys;
    keys = nullptr;
  }

  // 0 for Sorted_Shared0, 1 for Sorted_Shared1.
  virtual int Level() const = 0;
  // The per-element segments; a set without them ends the process.
  virtual const Sorted_Segments& Segments0() const;
  virtual void Write(Writable& out) const = 0;
  virtual unsigned DiskSize0() const = 0;
  virtual size_t Size() const = 0;
  virtual Sorted_Shared* Copy() const = 0;

  // Sets come one by one from the general pool.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
};

class Sorted_Shared0 : public Sorted_Shared {
 public:
  Sorted00 content0;
  Sorted_Segments segments0;

  int Level() const override { return 0; }
  const Sorted_Segments& Segments0() const override { return segments0; }
  void Write(Writable& out) const override;
  unsigned DiskSize0() const override;
  size_t Size() const override { return content0.size(); }
  Sorted_Shared* Copy() const override;
};

class Sorted_Shared1 : public Sorted_Shared {
 public:
  Sorted1 content1;

  int Level() const override { return 1; }
  void Write(Writable& out) const override;
  unsigned DiskSize0() const override;
  size_t Size() const override { return content1.size(); }
  Sorted_Shared* Copy() const override;
};

// Front coding of records of one holder: the first in full, each next one as
// the byte d + 1, where d is the number of leading components it shares with
// its predecessor (at most 254), and then its form without those components
// (in full when d is 0). The count is the container's.
void Sorted_Write0(const Sorted00& records, Writable& out);
unsigned Sorted_DiskSize0(const Sorted00& records);
// Reads n front-coded records of holder h into records. Stops at the first
// read that leaves the stream not ok; a null element (the byte 0, or a record
// the holder gives as none) leaves it not ok too. True when all were read.
template <class Holder>
bool Sorted_Read0(Holder& h, Readable& in, uint32_t n, Sorted00& records);

// The handle on a shared set; null is the empty set without segment.
class Sorted_Ref {
 public:
  // Count words of the disk form.
  static constexpr uint32_t EMPTY0 = 0x80000000u;  // an empty Sorted_Shared0; above: a Sorted_Shared1

  Sorted_Shared* ref = nullptr;

  Sorted_Ref() = default;
  // Null when the vector is empty and the segment 0; else a Sorted_Shared0
  // with copies of the records (referenced) and of the per-element segments.
  Sorted_Ref(const Sorted00& records, Depend_PrimarySegment segment, const Sorted_Segments& segments);
  // Null when the vector is empty and the segment 0; else a Sorted_Shared1.
  Sorted_Ref(const Sorted1& records, Depend_PrimarySegment segment);
  // Reads the disk form for records of holder h. A stream that is or becomes
  // not ok gives the null set.
  template <class Holder>
  Sorted_Ref(Holder& h, Readable& in);

  Sorted_Ref(const Sorted_Ref& other) : ref(other.ref) {
    if (ref) ref->Lock();
  }
  Sorted_Ref(Sorted_Ref&& other) noexcept : ref(other.ref) { other.ref = nullptr; }
  Sorted_Ref& operator=(const Sorted_Ref& other);
  Sorted_Ref& operator=(Sorted_Ref&& other) noexcept;
  ~Sorted_Ref() {
    if (ref) ref->Unlock();
  }

  bool IsNull() const { return ref == nullptr; }
  // No element (the null set included).
  bool IsEmpty() const { return !ref || ref->Size() == 0; }
  int Level() const { return ref ? ref->Level() : 0; }
  Depend_PrimarySegment Segment() const { return ref ? ref->segment : 0; }
  // Gives the set another segment; a set shared with other handles is copied
  // first, and the null set becomes an empty Sorted_Shared0.
  void ChangeSegment(Depend_PrimarySegment segment);
  // The per-element segments (none for the null set).
  const Sorted_Segments& Segments0() const;

  // The content of a Sorted_Shared0 (Get0: null for the null set; Content0:
  // an empty vector for it); asking a Sorted_Shared1 ends the process.
  const Sorted00* Get0() const;
  const Sorted00& Content0() const;
  // The content of a Sorted_Shared1, likewise.
  const Sorted1* Get1() const;
  const Sorted1& Content1() const;

  // Count word, segment, front-coded records, then per-element segment
  // differences as compact integers (Sorted_Shared0) or links (Sorted_Shared1).
  void Write(Writable& out) const;
  unsigned DiskSize0() const;

 private:
  // Takes over a new set (its count already includes this handle).
  static Sorted_Ref Adopt(Sorted_Shared* shared);
};

template <class Iterator>
Sorted00::iterator Sorted00::insert(iterator position, Iterator first, Iterator last) {
  size_t at = size_t(position - base.begin());
  for (Iterator it = first; it != last; ++it) {
    Recno* record = *it;
    if (!record) AssertFail(ERROR_INTERNAL, "type/sorted", 231);
    record->Lock();
    base.insert(base.begin() + ptrdiff_t(at++), record);
  }
  return base.begin() + ptrdiff_t(at);
}

template <class Holder>
bool Sorted_Read0(Holder& h, Readable& in, uint32_t n, Sorted00& records) {
  Recno_Ref previous;
  for (uint32_t i = 0; i < n; i++) {
    Recno_Ref record;
    if (i == 0) {
      record = h.ReadRecno(in);
    } else {
      uint8_t shared = 0;
      in.ReadMem(&shared, 1);
      if (!in.IsOk()) return false;
      if (shared == 0) {
        in.SetNotOk();
        return false;
      }
      if (shared == 1) {
        record = h.ReadRecno(in);
      } else {
        unsigned position = shared - 1u;
        record = h.ReadRecnoFrom(position, previous, in);
      }
    }
    if (!in.IsOk()) return false;
    if (record.IsNull()) {
      in.SetNotOk();
      return false;
    }
    records.push_back(record);
    previous = static_cast<Recno_Ref&&>(record);
  }
  return true;
}

template <class Holder>
Sorted_Ref::Sorted_Ref(Holder& h, Readable& in) {
  uint32_t word = 0;
  in.Read(word);
  if (!in.IsOk() || word == 0) return;
  Depend_PrimarySegment segment = 0;
  in.Read(segment);
  if (segment > DEPEND_LASTSEGMENT) in.SetNotOk();
  if (!in.IsOk()) return;
  if (word > EMPTY0) {
    Sorted_Shared1* set = new Sorted_Shared1();
    Sorted_Ref made = Adopt(set);
    set->segment = segment;
    uint32_t n = word - EMPTY0;
    if (!Sorted_Read0(h, in, n, set->content1.recnos)) return;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t link = 0;
      in.Read(link);
      if (!in.IsOk()) return;
      set->content1.links.push_back(link);
    }
    *this = static_cast<Sorted_Ref&&>(made);
  } else {
    Sorted_Shared0* set = new Sorted_Shared0();
    Sorted_Ref made = Adopt(set);
    set->segment = segment;
    uint32_t n = word == EMPTY0 ? 0 : word;
    if (!Sorted_Read0(h, in, n, set->content0)) return;
    Depend_PrimarySegment element = 0;
    for (uint32_t i = 0; i < n; i++) {
      int32_t difference = Compact::Read(in);
      element += uint32_t(difference);
      if (element > DEPEND_LASTSEGMENT) in.SetNotOk();
      if (!in.IsOk()) return;
      set->segments0.push_back(element);
    }
    *this = static_cast<Sorted_Ref&&>(made);
  }
}
