// The persistent-bag engine: per group record, a sorted set of element
// records kept as a small tree of sorted runs in a store table ("-PERSISTENTBAG-G").
// It owns the key and item records with their stored form, the item cache of
// one update, the cached fetch of a run, the merge of a sorted batch into a
// group (Set, with splits and push-downs) and the readers (ExistsGet, Find,
// PessimisticFind, StepNext, ParcelRest, GetAllGroups).
//
// The permanent form (P true) keeps its groups in the data file and splits
// every run past sixteen entries; the rebuildable form (P false) keeps them
// in the secondary store, one leaf run per group, which an update edits in
// place (one move of the entries behind the change) unless a reader still
// holds it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "events/depend.h"
#include "persist/store_tables.h"
#include "type/recno.h"
#include "type/recnoval.h"
#include "type/sorted.h"
#include "util/fastmem.h"

class HolderRunTime_Base;
class BagRunTime_ParcelCallback;

// The key of one item: the group record and the item number (0: the top).
struct PersistentBag_Key {
  typedef HolderRunTime_Base Structure;
  Recno_Ref recno;
  uint32_t subitem = 0;

  PersistentBag_Key() = default;
  PersistentBag_Key(const Recno_Ref& group, uint32_t item) : recno(group), subitem(item) {}
  PersistentBag_Key(Readable& in, const Structure* holder);
  void Write(Writable& out) const;
  uint32_t DiskSize() const;
  uint64_t Hash() const;
  void Flush() {}
  bool operator==(const PersistentBag_Key& o) const { return subitem == o.subitem && recno.Equal(o.recno); }
};

typedef std::vector<uint32_t, MakeAllocator<uint32_t, FastMemory<0>::Check<5>>> PersistentBag_Counts;

// The data of one item: its run, the occurrence counts of a leaf run (empty,
// or one per element) and, in the top item, the highest item number given.
template <class H>
struct PersistentBag_Items {
  typedef H Structure;
  static constexpr uint32_t MARKER = 0xFFFFFFFFu;

  Sorted_Ref sorted;
  PersistentBag_Counts duplicates;
  uint32_t lastitems = 0;

  PersistentBag_Items() = default;
  // An empty leaf run on a segment.
  explicit PersistentBag_Items(Depend_PrimarySegment segment);
  explicit PersistentBag_Items(const Sorted_Ref& run) : sorted(run) {}
  PersistentBag_Items(const Sorted_Ref& run, const PersistentBag_Counts& counts)
      : sorted(run), duplicates(counts) {}
  PersistentBag_Items(Readable& in, const Structure* holder);

  void Write(Writable& out) const;
  uint32_t DiskSize() const;
  void Flush() {}
};

// The value-cache key of one item's run. It has no stored, text or cloned form.
class PersistentBag_Recno final : public Recno {
 public:
  Recno_Ref group;
  uint32_t itemid;

  PersistentBag_Recno(const Recno_Ref& g, uint32_t id) : group(g), itemid(id) {}
  static Recno_Ref Make(const Recno_Ref& group, uint32_t itemid) {
    return Recno_Ref(new PersistentBag_Recno(group, itemid));
  }

  bool GetBool() const override { return stub.GetBool(); }
  Natural GetNatural() const override { return stub.GetNatural(); }
  Number GetNumber() const override { return stub.GetNumber(); }
  String GetString() const override { return stub.GetString(); }
  Natural GetLid() const override { return stub.GetLid(); }
  Guid GetGuid() const override { return stub.GetGuid(); }
  String GuidLidString() const override { return stub.GuidLidString(); }
  Natural GetDescendant() const override { return stub.GetDescendant(); }
  Recno_Ref GetContext() const override { return stub.GetContext(); }
  Recno_Ref GetHead() const override { return stub.GetHead(); }
  Recno_Ref GetTail() const override { return stub.GetTail(); }
  bool PooledEqual(const Recno_Pooled& other) const override { return stub.PooledEqual(other); }
  void Write(Writable& out) const override;
  unsigned DiskSize0() const override;
  int FullCompare(const Recno& other) const override;
  int HeadCompare(const Recno& other) const override;
  bool Equal(const Recno& other) const override;
  int CompressedCompare(const Recno& other) const override;
  String ToString() const override;
  void WriteFrom(unsigned& position, Writable& out) const override;
  unsigned DiskSize0From(unsigned& position) const override;
  unsigned DiffPos(const Recno& other) const override;
  uint64_t Hash0() const override;
  unsigned MemSize() const override { return sizeof(PersistentBag_Recno); }
  char* ReconstructAt(char* area) const override;
  Recno_Ref Clone(Recno_CloneContext& context) const override;
  Recno_Kind Kind() const override;

 private:
  Recno_Stub stub;
};

// The element order of one engine: +1 when b is null, else -1 when a is
// null; then the full records (or their heads), negated when descending.
template <class H>
struct PersistentBag_Compare {
  bool ascending;
  bool ignoretail;
  H* holder;

  int Compare(const Recno_Ref& a, const Recno_Ref& b) const;
  bool operator()(const Recno_Ref& a, const Recno_Ref& b) const { return Compare(a, b) < 0; }
};

// A reader's path through one group: the run at each level and the position
// in it. The caller sets partition and group and the top run (value[0]).
struct PersistentBag_ComplexCursor {
  static constexpr int LEVELS = 5;

  uint32_t partition = 0;
  Recno_Ref group;
  Sorted_Ref value[LEVELS];
  uint32_t pos[LEVELS] = {};
  uint32_t initpos[LEVELS] = {};
};
typedef PersistentBag_ComplexCursor PersistentBag_Cursor;

// A head that a walk ends at, as a packed key (see SortKey_Stable64): a run
// with the keys of its heads tells a record with another head by its key,
// without reaching the record.
struct PersistentBag_HeadKey {
  uint64_t key = 0;
  uint64_t layout = 0;
  bool known = false;
};

template <class H, bool P>
struct PersistentBag_ComplexTraits;

template <class H>
struct PersistentBag_ComplexTraits<H, true> {
  typedef Store_Primary<PersistentBag_Key, PersistentBag_Items<H>> Groups;
  typedef Store_Item Item;
  static Groups Make(const char* name, H* h, H* r) { return Groups(name, true, true, h, r); }
};

template <class H>
struct PersistentBag_ComplexTraits<H, false> {
  typedef Store_Secondary<PersistentBag_Key, PersistentBag_Items<H>> Groups;
  typedef typename Groups::Item Item;
  static Groups Make(const char* name, H* h, H* r) { return Groups(name, h, r); }
};

template <class H, bool P>
class PersistentBag_Complex {
 public:
  typedef typename PersistentBag_ComplexTraits<H, P>::Groups Groups;
  typedef typename PersistentBag_ComplexTraits<H, P>::Item Item;
  typedef PersistentBag_Items<H> Items;

  // The items of one group that one update touches; written back by Release.
  class Cache {
   public:
    Groups& groups;
    Recno_Ref group;
    uint32_t partition;
    std::map<uint32_t, Item*> cache;

    Cache(PersistentBag_Complex& engine, const Recno_Ref& group, uint32_t partition)
        : groups(engine.groups), group(group), partition(partition) {}
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    ~Cache();

    Item& Lookup(uint32_t itemid);
    void Release();
  };

  Recno_ValueUser valueusers[1];
  bool ascending;
  Groups groups;
  // Entries of leaf runs that updates copied: the permanent form copies
  // every run it changes; the rebuildable form edits a run where it lies
  // and copies it only while a reader or the value cache still holds it.
  uint64_t copiedentries = 0;

  // flag is not used; h: the group holder, r: the element holder, a: the
  // order, n: the name the table is named after.
  PersistentBag_Complex(bool flag, H* h, H* r, bool a, const char* n);

  H* HolderOf() const { return const_cast<H*>(groups.keystructure); }
  H* BaseOf() const { return const_cast<H*>(groups.datastructure); }
  bool Ascending() const { return ascending; }
  static Depend_PrimarySegment PutPrimary() { return Depend::PutPrimary(!P); }

  // Fetches the run of item link of group, through the value cache when
  // usecache; false when the item does not exist.
  bool GetNext(bool usecache, uint32_t partition, const Recno_Ref& group, uint32_t link, Sorted_Ref& result);

  // Inserts (clear false) or removes one sorted batch into the cache's group;
  // true when an element came or went.
  bool Set(Cache& cache, const Sorted00& value, bool clear, bool countduplicates,
           PersistentBag_ComplexCursor* result, bool first, Depend_PrimarySegment topsegment);

  bool ExistsGet(PersistentBag_ComplexCursor& cursor, bool insertempty, bool transaction = false);
  Recno_Ref Find(const Recno_Ref& start, PersistentBag_ComplexCursor& cursor, bool it, bool usecache,
                 bool initpos);
  Recno_Ref PessimisticFind(const Recno_Ref& start, PersistentBag_ComplexCursor& cursor, bool it, bool next);
  // The next record; with within, null for a next record of the same run
  // whose head the run's keys tell apart from within's (the cursor moves on
  // and reads as it would to answer the record).
  Recno_Ref StepNext(PersistentBag_ComplexCursor& cursor, bool usecache,
                     const PersistentBag_HeadKey* within = nullptr);
  void ParcelRest(PersistentBag_ComplexCursor& cursor, BagRunTime_ParcelCallback& callback);
  Sorted00 GetAllGroups();

 private:
  struct PathLevel;
  bool Inconsistent(bool usecache, int line);
  PersistentBag_Compare<H> Comparison(bool it) const {
    return PersistentBag_Compare<H>{ascending, it, BaseOf()};
  }
  // The first position in [from, n) whose record is not before v (with it:
  // after v's head).
  size_t Search(const Sorted00& records, size_t from, const Recno_Ref& v, bool it) const;
  // Search from 0 over the records of a stored run, by the run's packed keys
  // once it has been searched often enough to pay for making them; bykey,
  // when given, is set when the keys answered.
  size_t SearchRun(const Sorted_Ref& run, const Sorted00& records, const Recno_Ref& v, bool it,
                   bool* bykey = nullptr) const;
  // Makes the keys of a run's records (and, with it, of their heads); false
  // when they have none.
  bool MakeKeys(Sorted_Keys& keys, const Sorted00& records, bool it) const;
  void Split(Cache& cache, PathLevel* levels, int at, bool pushdown, uint32_t& lastitems);
};

extern template class PersistentBag_Complex<HolderRunTime_Base, true>;
extern template class PersistentBag_Complex<HolderRunTime_Base, false>;
