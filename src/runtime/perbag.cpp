// The persistent-bag engine: stored form of items, the item cache, cached
// fetches of runs, the merge of a batch into a group and the readers.
#include "runtime/perbag.h"

#include <algorithm>
#include <string>

#include "error/errors.h"
#include "runtime/bagrt.h"
#include "runtime/holderrt.h"
#include "runtime/sortkey.h"
#include "util/timer.h"

namespace {

constexpr const char* FILE_ = "runtime/perbag";
// Run limit of the persistent form (P): a run longer than 16 entries is split into pieces of about
// 8.
constexpr size_t RUNMAX = 16;
// The rebuildable form edits its runs where they lie and splits a run only
// past this size, so that a change of a large group moves a few thousand
// entries rather than the whole group.
constexpr size_t REBUILDMAX = 4096;
// The deepest path a group's tree may have. A cursor needing a deeper one is damage, and the top
// stops splitting once this depth is reached.
constexpr int LEVELS = PersistentBag_ComplexCursor::LEVELS;

// A null run counts as empty.
size_t RunSize(const Sorted_Ref& run) { return run.IsNull() ? 0 : run.ref->Size(); }

// Removes the positions gone (ascending, at least one) from v, moving the
// entries behind the first of them down once.
template <class V>
void EraseAt(V& v, const std::vector<size_t>& gone) {
  // Example: for v = [a,b,c,d,e] and gone = [1,3], w starts at 1, c moves to 1 and e to 2, giving
  // [a,c,e]. gone must not be empty, because gone[0] is read first.
  size_t w = gone[0], g = 0;
  for (size_t i = gone[0]; i < v.size(); i++) {
    if (g < gone.size() && gone[g] == i) {
      g++;
      continue;
    }
    v[w++] = v[i];
  }
  v.resize(w);
}

// Puts the entries fresh[j] into v, each before the old position at[j]
// (ascending; equal positions keep their order), moving the entries behind
// the first of them up once.
template <class V, class F>
void InsertAt(V& v, const std::vector<size_t>& at, const F& fresh) {
  size_t src = v.size(), dst = src + at.size();
  v.resize(dst);
  // Filled from the back: with v = [a,b,c], at = [1,3] and fresh = [x,y], y lands at 4, then c and
  // b move up to 3 and 2, and x lands at 1, giving [a,x,b,c,y].
  for (size_t j = at.size(); j-- > 0;) {
    while (src > at[j]) v[--dst] = v[--src];
    v[--dst] = fresh[j];
  }
}

// A run fetched from the value cache.
Sorted_Ref RunOf(const Recno_Value& value) {
  Sorted_Ref run;
  run.ref = static_cast<Sorted_Shared*>(value.GetObject());
  // The cached object is locked once more for the returned run; a null object gives a null run.
  if (run.ref) run.ref->Lock();
  return run;
}

}  // namespace

// ---------------------------------------------------------------- key

PersistentBag_Key::PersistentBag_Key(Readable& in, const Structure* holder) {
  recno = const_cast<Structure*>(holder)->ReadRecno(in);
  in.Read(subitem);
  // A stream that failed part way clears the record, so the key holds none.
  if (!in.IsOk()) recno.Clear();
}

void PersistentBag_Key::Write(Writable& out) const {
  recno->Write(out);
  // The subitem is written as an unsigned: the 4 bytes that DiskSize adds to the record's size.
  out.Write(unsigned(subitem));
}

uint32_t PersistentBag_Key::DiskSize() const { return recno->DiskSize0() + 4; }

uint64_t PersistentBag_Key::Hash() const {
  uint64_t h = recno.Hash();
  // The subitem is mixed with shifted copies of the record's hash, so the items of one group hash
  // apart.
  return h ^ (uint64_t(subitem) + 0x9E3779B9ull + h * 64 + h / 4);
}

// ---------------------------------------------------------------- items

template <class H>
PersistentBag_Items<H>::PersistentBag_Items(Depend_PrimarySegment segment)
    : sorted(Sorted00(), segment, Sorted_Segments()) {}

// The stored form is the run, then one word that is either lastitems or MARKER. After MARKER come
// the duplicate counts, with a stretch of zeros written as 0 and its length: counts [0,0,0,2,0]
// are written as 0,3,2,0,1.
template <class H>
PersistentBag_Items<H>::PersistentBag_Items(Readable& in, const Structure* holder)
    : sorted(*const_cast<H*>(holder), in) {
  if (!in.IsOk()) return;
  uint32_t c = 0;
  in.Read(c);
  if (!in.IsOk()) return;
  if (c != MARKER) {
    lastitems = c;
    return;
  }
  size_t n = RunSize(sorted);
  // Counts are read until there is one for each entry of the run.
  while (duplicates.size() < n) {
    uint32_t d = 0;
    in.Read(d);
    if (!in.IsOk()) return;
    if (d != 0) {
      duplicates.push_back(d);
      continue;
    }
    uint32_t k = 0;
    in.Read(k);
    if (!in.IsOk()) return;
    // An empty run, or a run of zeros longer than the rest, is damage.
    if (k == 0) Store_Item::Unfitting(ERROR_INTERNAL, FILE_, 329);
    if (k > n - duplicates.size()) Store_Item::Unfitting(ERROR_INTERNAL, FILE_, 331);
    // A stretch of k zeros stands for k entries without extra copies.
    duplicates.insert(duplicates.end(), k, 0u);
  }
}

template <class H>
void PersistentBag_Items<H>::Write(Writable& out) const {
  sorted.Write(out);
  if (duplicates.empty()) {
    out.Write(unsigned(lastitems));
    return;
  }
  // Counts, when present, need one per run entry and leave lastitems at 0, because the same word
  // carries MARKER.
  if (duplicates.size() != RunSize(sorted)) AssertFail(ERROR_INTERNAL, FILE_, 352);
  if (lastitems != 0) AssertFail(ERROR_INTERNAL, FILE_, 353);
  out.Write(unsigned(MARKER));
  uint32_t zeros = 0;
  for (uint32_t count : duplicates) {
    if (count == 0) {
      zeros++;
      continue;
    }
    if (zeros) {
      out.Write(0u);
      out.Write(unsigned(zeros));
      zeros = 0;
    }
    out.Write(unsigned(count));
  }
  if (zeros) {
    out.Write(0u);
    out.Write(unsigned(zeros));
  }
}

template <class H>
uint32_t PersistentBag_Items<H>::DiskSize() const {
  // The run, plus 4 for the word, 4 for each nonzero count and 8 for each stretch of zeros:
  // [0,0,0,2,0] adds 8 + 4 + 8 = 20.
  uint32_t size = sorted.DiskSize0() + 4;
  bool inzeros = false;
  for (uint32_t count : duplicates) {
    if (count != 0) {
      size += 4;
      inzeros = false;
    } else if (!inzeros) {
      size += 8;
      inzeros = true;
    }
  }
  return size;
}

template struct PersistentBag_Items<HolderRunTime_Base>;

// ---------------------------------------------------------------- value-cache key

void PersistentBag_Recno::Write(Writable&) const { AssertFail(ERROR_INTERNAL, FILE_, 379); }
unsigned PersistentBag_Recno::DiskSize0() const { AssertFail(ERROR_INTERNAL, FILE_, 380); }
// The value-cache key of a run, ordered by group and then by item id. Writing, printing, cloning
// or sizing it is an internal error.
int PersistentBag_Recno::FullCompare(const Recno& other) const {
  const auto& o = static_cast<const PersistentBag_Recno&>(other);
  int c = group.FullCompareNN(o.group);
  if (c) return c;
  return itemid < o.itemid ? -1 : itemid > o.itemid ? 1 : 0;
}
int PersistentBag_Recno::HeadCompare(const Recno&) const { AssertFail(ERROR_INTERNAL, FILE_, 388); }
bool PersistentBag_Recno::Equal(const Recno& other) const {
  const auto& o = static_cast<const PersistentBag_Recno&>(other);
  return itemid == o.itemid && group.Equal(o.group);
}
int PersistentBag_Recno::CompressedCompare(const Recno& other) const {
  const auto& o = static_cast<const PersistentBag_Recno&>(other);
  // Uses the compressed comparison of the groups when both are present; a null group falls back to
  // the full comparison.
  int c = group && o.group ? group->CompressedCompare(*o.group) : group.FullCompareNN(o.group);
  if (c) return c;
  return itemid < o.itemid ? -1 : itemid > o.itemid ? 1 : 0;
}
String PersistentBag_Recno::ToString() const { AssertFail(ERROR_INTERNAL, FILE_, 397); }
void PersistentBag_Recno::WriteFrom(unsigned&, Writable&) const { AssertFail(ERROR_INTERNAL, FILE_, 399); }
unsigned PersistentBag_Recno::DiskSize0From(unsigned&) const { AssertFail(ERROR_INTERNAL, FILE_, 400); }
unsigned PersistentBag_Recno::DiffPos(const Recno&) const { AssertFail(ERROR_INTERNAL, FILE_, 401); }
uint64_t PersistentBag_Recno::Hash0() const { return Recno_Hash(group.Hash(), Recno_Hash(Natural(itemid))); }
char* PersistentBag_Recno::ReconstructAt(char*) const { AssertFail(ERROR_INTERNAL, FILE_, 405); }
Recno_Ref PersistentBag_Recno::Clone(Recno_CloneContext&) const { AssertFail(ERROR_INTERNAL, FILE_, 405); }
Recno_Kind PersistentBag_Recno::Kind() const { AssertFail(ERROR_INTERNAL, FILE_, 406); }

// ---------------------------------------------------------------- comparison

template <class H>
int PersistentBag_Compare<H>::Compare(const Recno_Ref& a, const Recno_Ref& b) const {
  // Null ranks lowest and ignores the direction: a null b gives 1 at once, and otherwise a null a
  // gives -1.
  if (!b) return 1;
  if (!a) return -1;
  int c;
  // With ignoretail only the heads are compared; otherwise an object compared with itself gives 0
  // without a full comparison.
  if (ignoretail)
    c = holder->GetHead(a).FullCompareNN(holder->GetHead(b));
  else
    c = a.ref == b.ref ? 0 : a->FullCompare(*b);
  return ascending ? c : -c;
}

template struct PersistentBag_Compare<HolderRunTime_Base>;

// ---------------------------------------------------------------- engine

template <class H, bool P>
PersistentBag_Complex<H, P>::PersistentBag_Complex(bool, H* h, H* r, bool a, const char* n)
    : ascending(a),
      groups(PersistentBag_ComplexTraits<H, P>::Make((std::string(n ? n : "") + "-PERSISTENTBAG-G").c_str(),
                                                     h, r)) {}

template <class H, bool P>
PersistentBag_Complex<H, P>::Cache::~Cache() {
  if (cache.empty()) return;
  // Only the persistent form may still hold items here; they are released to the store now.
  if (!P) AssertFail(ERROR_INTERNAL, FILE_, 415);
  Release();
}

template <class H, bool P>
typename PersistentBag_Complex<H, P>::Item& PersistentBag_Complex<H, P>::Cache::Lookup(uint32_t itemid) {
  // Each item id is looked up in the store once per cache. Later calls return the same heap item,
  // which stays held until Release.
  auto found = cache.find(itemid);
  if (found != cache.end()) return *found->second;
  Item* item = new Item();
  cache.emplace(itemid, item);
  groups.Lookup(*item, PersistentBag_Key(group, itemid), partition);
  return *item;
}

template <class H, bool P>
void PersistentBag_Complex<H, P>::Cache::Release() {
  // Every cached item is released to the store and freed, leaving the cache empty.
  for (auto& [id, item] : cache) {
    groups.Release(*item);
    delete item;
  }
  cache.clear();
}

template <class H, bool P>
bool PersistentBag_Complex<H, P>::GetNext(bool usecache, uint32_t partition, const Recno_Ref& group,
                                          uint32_t link, Sorted_Ref& result) {
  // The value cache is keyed by (group, link) in the first value user.
  Recno_ValueGetter getter(valueusers[0], PersistentBag_Recno::Make(group, link));
  if (usecache) {
    ::Level level;
    Recno_Value cached = getter.GetValue(level);
    if (!cached.IsNone()) {
      result = RunOf(cached);
      return true;
    }
  }
  Item item;
  groups.Lookup(item, PersistentBag_Key(group, link), partition);
  if (groups.Exists(item)) {
    result = groups.GetData(item).sorted;
    groups.Release(item);
    // A run read from the store is put in the value cache at level 1 for the next fetch; a null
    // run is not cached.
    if (!result.IsNull()) getter.ReplaceValue(Recno_Value::Object(result.ref), 0, ::Level(1));
    return true;
  }
  groups.Release(item);
  // With the cache, a missing run gives false, which Find and StepNext answer by searching again
  // from the store.
  if (usecache) return false;
  // Read from the store itself, a link names no run: damage.
  Store_Item::Unfitting(ERROR_INTERNAL, FILE_, 502);
}

template <class H, bool P>
size_t PersistentBag_Complex<H, P>::Search(const Sorted00& records, size_t from, const Recno_Ref& v,
                                           bool it) const {
  PersistentBag_Compare<H> cmp = Comparison(it);
  // A binary search from `from`, clamped to the size. With it, it finds the first record whose
  // comparison with v is above 0; without it, the first that is not below 0. Comparisons
  // [-1,0,0,1] give 3 with it and 1 without.
  size_t lo = std::min(from, records.size()), hi = records.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = cmp.Compare(records.Get(mid), v);
    if (it ? c <= 0 : c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// A run gets its keys once it has had a search for every KEYED_SEARCHES
// of its elements: a run read often pays for its keys (every record reached
// once) early, and a run edited after a few searches never makes them.
// Short runs are searched as they are.
constexpr size_t KEYED_MIN = 16;
// A 1000-entry run is searched plainly 15 times; at the 16th search, 16 × 64 = 1024 reaches 1000
// and keys are made.
constexpr size_t KEYED_SEARCHES = 64;

template <class H, bool P>
bool PersistentBag_Complex<H, P>::MakeKeys(Sorted_Keys& keys, const Sorted00& records, bool it) const {
  if (keys.kind == Sorted_Keys::NOT_YET) {
    // The kind is marked NONE before building, so a run whose keys cannot be made is never tried
    // again.
    keys.kind = Sorted_Keys::NONE;
    const size_t n = records.size();
    keys.keys.resize(n);
    for (size_t i = 0; i < n; i++) {
      uint64_t layout = 0;
      unsigned bits = 0;
      const Recno* record = records.base[i];
      // Every record needs a stable 64-bit key with the same layout as the first; any failure
      // drops all keys.
      if (!record || !SortKey_Stable64(*record, keys.keys[i], layout, bits) || (i > 0 && layout != keys.layout)) {
        Sorted_Keys::Vector().swap(keys.keys);
        return false;
      }
      keys.layout = layout;
      keys.bits = uint8_t(bits);
    }
    keys.kind = Sorted_Keys::KEYED;
  }
  if (keys.kind != Sorted_Keys::KEYED) return false;
  if (it && keys.heads == Sorted_Keys::NOT_YET) {
    // Every record has the one layout, so every head has its first
    // record's: a pair's key is its head's key followed by its tail's.
    keys.heads = Sorted_Keys::NONE;
    uint64_t key = 0, layout = 0;
    unsigned bits = 0;
    Recno_Ref head = BaseOf()->GetHead(records.Get(0));
    // Head keys are usable only when the head's key takes no more bits than the record's. tailbits
    // is the shift that leaves a record key's head part.
    if (head && SortKey_Stable64(*head, key, layout, bits) && bits <= keys.bits) {
      keys.headlayout = layout;
      keys.tailbits = uint8_t(keys.bits - bits);
      keys.heads = Sorted_Keys::KEYED;
    }
  }
  // True when the keys fit this search: record keys for a plain search, and head keys as well with
  // it.
  return !it || keys.heads == Sorted_Keys::KEYED;
}

template <class H, bool P>
size_t PersistentBag_Complex<H, P>::SearchRun(const Sorted_Ref& run, const Sorted00& records,
                                              const Recno_Ref& v, bool it, bool* bykey) const {
  const size_t n = records.size();
  // A plain search is used when there is no run object, fewer than KEYED_MIN entries or a null v.
  if (!run.ref || n < KEYED_MIN || !v) return Search(records, 0, v, it);
  if (!run.ref->keys) run.ref->keys = new Sorted_Keys;
  Sorted_Keys& keys = *run.ref->keys;
  // Searches are counted only until keys are first tried.
  if (keys.kind == Sorted_Keys::NOT_YET && ++keys.searches * KEYED_SEARCHES < n) return Search(records, 0, v, it);
  if (!MakeKeys(keys, records, it)) return Search(records, 0, v, it);
  uint64_t key = 0, layout = 0;
  unsigned bits = 0;
  if (it) {
    Recno_Ref head = BaseOf()->GetHead(v);
    // v's key must have the layout the run's keys were made with; otherwise the plain search is
    // used.
    if (!head || !SortKey_Stable64(*head, key, layout, bits) || layout != keys.headlayout)
      return Search(records, 0, v, it);
  } else if (!SortKey_Stable64(*v, key, layout, bits) || layout != keys.layout) {
    return Search(records, 0, v, it);
  }
  // As Search: skip the records before v (with it: whose head is not after
  // v's).
  const uint64_t* k = keys.keys.data();
  // With it, the tail bits are shifted off: tailbits 8 turns a record key of 4660 into 18, its
  // head part.
  const unsigned shift = it ? keys.tailbits : 0;
  size_t lo = 0, hi = n;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    const uint64_t m = k[mid] >> shift;
    // A descending run reverses the tests; with it, equal heads are skipped.
    bool before = ascending ? (it ? m <= key : m < key) : (it ? m >= key : m > key);
    if (before)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Tells Find that the keys already place the result at or after start, so its own check is
  // skipped.
  if (bykey) *bykey = true;
  return lo;
}

// ---------------------------------------------------------------- updating

// One level of the path during one Set: the item and a working copy of its
// run (or, in the rebuildable form, the content of a run only the item
// holds), written back to the item when the climb leaves the level.
template <class H, bool P>
struct PersistentBag_Complex<H, P>::PathLevel {
  uint32_t itemid = 0;
  Item* item = nullptr;
  Items* items = nullptr;
  // The position in this run that the batch has passed. A branch search starts there, and skip - 1
  // names the entry last descended through.
  size_t skip = 0;
  bool changed = false;
  // The run's last entry changed, so the parent's separator for this child must be fixed.
  bool lastchanged = false;
  // False once the item is deleted, when emptied or split away, which stops StoreBack.
  bool live = false;
  bool branch = false;
  Depend_PrimarySegment segment = 0;
  Sorted00 recs;                  // a leaf run's elements
  Sorted_Segments segs;           // and their segments
  Sorted1 br;                     // a branch run's separators and links
  Sorted_Shared0* own = nullptr;  // the item's run, when recs and segs were taken out of it

  void Load(Groups& groups, Item& at, uint32_t id, uint64_t& copied) {
    itemid = id;
    item = &at;
    // The item's data is edited in place and marked dirty only by StoreBack, on change.
    items = const_cast<Items*>(&groups.GetData(at));
    skip = 0;
    changed = lastchanged = false;
    live = true;
    const Sorted_Ref& run = items->sorted;
    // A level-1 run is a branch of separators and links; a level-0 run is a leaf of elements.
    branch = run.Level() == 1;
    segment = run.Segment();
    recs.clear();
    segs.clear();
    br = Sorted1();
    own = nullptr;
    if (branch) {
      br = run.Content1();
    } else if (!P && run.ref && run.ref->LockCount() == 1) {
      // Only the item holds its run: it is edited where it lies, its
      // vectors taken out here and put back by StoreBack. A run a reader
      // or the value cache still holds is copied instead.
      own = static_cast<Sorted_Shared0*>(run.ref);
      // Its keys go now: while its vectors are out it is too short for a
      // search to make new ones.
      own->ForgetKeys();
      recs = static_cast<Sorted00&&>(own->content0);
      segs = static_cast<Sorted_Segments&&>(own->segments0);
      // Segments are padded with zeros when their count differs from the records'.
      if (segs.size() != recs.size()) segs.assign(recs.size(), 0);
    } else {
      recs = run.Content0();
      // Entries copied are added to the caller's running count.
      copied += recs.size();
      segs = run.IsNull() ? Sorted_Segments() : run.Segments0();
      if (segs.size() != recs.size()) segs.assign(recs.size(), 0);
    }
  }
  size_t Size() const { return branch ? br.size() : recs.size(); }
  Recno_Ref Last() const { return branch ? br.BackRecno() : recs.Back(); }
  // Writes the working run into the item when it changed; a run taken out
  // of the item's own goes back into it in any case.
  void StoreBack(Groups& groups) {
    if (own) {
      Sorted_Shared0* run = own;
      own = nullptr;
      // While the level is live, vectors taken out go back into the run even when nothing changed.
      // The item is marked dirty only on change, and an emptied run without a segment becomes a
      // null run.
      if (live && !branch) {
        run->content0 = static_cast<Sorted00&&>(recs);
        run->segments0 = static_cast<Sorted_Segments&&>(segs);
        if (!changed) return;
        groups.GetDirtyData(*item);
        if (run->content0.empty() && segment == 0) items->sorted = Sorted_Ref();
        return;
      }
    }
    if (!live || !changed) return;
    groups.GetDirtyData(*item);
    // A copied run is written back as a new run built from the working vectors.
    items->sorted = branch ? Sorted_Ref(br, segment) : Sorted_Ref(recs, segment, segs);
  }
};

template <class H, bool P>
void PersistentBag_Complex<H, P>::Split(Cache& cache, PathLevel* levels, int at, bool pushdown,
                                        uint32_t& lastitems) {
  PathLevel& s = levels[at];
  // A pushdown splits the top in place: the top item stays and becomes a branch over the new
  // pieces, with skip at 1 so each piece is appended. Otherwise the pieces replace this run's
  // entry in its parent.
  PathLevel& above = levels[pushdown ? 0 : at - 1];
  bool branch = s.branch;
  Sorted00 recs = static_cast<Sorted00&&>(s.recs);
  Sorted_Segments segs = static_cast<Sorted_Segments&&>(s.segs);
  Sorted1 br = static_cast<Sorted1&&>(s.br);
  // Duplicate counts are moved out and sliced along with the entries, one slice per piece.
  PersistentBag_Counts counts = static_cast<PersistentBag_Counts&&>(s.items->duplicates);
  s.items->duplicates.clear();
  s.recs.clear();
  s.segs.clear();
  s.br = Sorted1();
  if (pushdown) {
    s.branch = true;
    s.skip = 1;
    s.lastchanged = true;
    s.changed = true;
  }
  size_t n = branch ? br.size() : recs.size();
  const size_t half = (P ? RUNMAX : REBUILDMAX) / 2;
  size_t parts = (n + half - 1) / half;
  // Example: the rebuildable form with 4097 entries gives half 2048, 3 parts and psize 1366, so
  // pieces of 1366, 1366 and 1365.
  size_t psize = (n + parts - 1) / parts;
  for (size_t p = 0; p < parts; p++) {
    size_t from = p * psize;
    size_t to = p + 1 == parts ? n : std::min(n, from + psize);
    // Each piece gets a new item id taken from lastitems.
    uint32_t id = ++lastitems;
    Items part;
    Recno_Ref pivot;
    if (branch) {
      Sorted1 piece;
      for (size_t i = from; i < to; i++) piece.PushBack(br.RecnoAt(i), br.LinkAt(i));
      pivot = piece.BackRecno();
      part.sorted = Sorted_Ref(piece, 0);
    } else {
      Sorted00 piece;
      Sorted_Segments pieceseg;
      for (size_t i = from; i < to; i++) {
        piece.push_back(recs.Get(i));
        pieceseg.push_back(segs[i]);
      }
      pivot = piece.Back();
      part.sorted = Sorted_Ref(piece, 0, pieceseg);
      if (!counts.empty())
        part.duplicates.assign(counts.begin() + ptrdiff_t(from), counts.begin() + ptrdiff_t(to));
    }
    Item& item = cache.Lookup(id);
    groups.Insert(item, part);
    // The last piece takes over the parent's existing entry, whose separator is already its last
    // record. Earlier pieces are inserted before that entry with their own last record as
    // separator.
    if (p + 1 == parts && !pushdown) {
      above.br.PutLinkAt(above.skip - 1, id);
    } else {
      above.br.InsertAt(above.skip - 1, pivot, id);
      above.skip++;
    }
  }
  above.changed = true;
  if (!pushdown) {
    // Outside a pushdown, the old item is deleted and the level dies.
    groups.Delete(*s.item);
    s.live = false;
    s.items = nullptr;
  }
}

template <class H, bool P>
bool PersistentBag_Complex<H, P>::Set(Cache& cache, const Sorted00& value, bool clear, bool countduplicates,
                                      PersistentBag_ComplexCursor* result, bool first,
                                      Depend_PrimarySegment topsegment) {
  if (cache.group.IsNull()) AssertFail(ERROR_INTERNAL, FILE_, 860);
  PathLevel levels[LEVELS];
  Item& top = cache.Lookup(0);
  // The top item, id 0, is created on first use with topsegment, or with a new primary segment
  // when topsegment is 0.
  if (!groups.Exists(top)) groups.Insert(top, Items(topsegment ? topsegment : PutPrimary()));
  levels[0].Load(groups, top, 0, copiedentries);
  uint32_t lastitems = levels[0].items->lastitems;
  // appending means every level passed is at its last entry, so a record past the leaf's end still
  // belongs to that leaf.
  bool changed = false, appending = true, finish = value.empty();
  int lv = 0;
  size_t pos = 0;
  PersistentBag_Compare<H> cmp = Comparison(false);

  // One new entry: its leaf position, its index in value, and the count of equal copies after it,
  // kept as its duplicate count.
  struct Insert {
    size_t k;
    size_t input;
    uint32_t extra;
  };
  std::vector<Insert> inserts;
  std::vector<size_t> clears, at;
  std::vector<Recno*> fresh;
  std::vector<Depend_PrimarySegment> freshsegs;
  std::vector<uint32_t> freshcounts;

  while (!finish) {
    // Descend to the leaf that takes the current record.
    while (levels[lv].branch) {
      PathLevel& l = levels[lv];
      if (l.br.empty()) {
        // A removal emptied the whole tree before its batch ended: the
        // rest of the batch meets an empty top leaf.
        if (lv != 0 || !changed) AssertFail(ERROR_INTERNAL, FILE_, 1166);
        // The top turns back into an empty leaf, and item ids restart from 0.
        l.branch = false;
        l.br = Sorted1();
        lastitems = 0;
        appending = true;
        break;
      }
      const Recno_Ref e = value.Get(pos);
      size_t n = Search(l.br.recnos, l.skip, e, false);
      // Past every separator, the last child takes the record; below the top this is valid only
      // while appending.
      if (n == l.br.size()) {
        if (lv > 0 && !appending) AssertFail(ERROR_INTERNAL, FILE_, 886);
        n = l.br.size() - 1;
        appending = true;
      } else {
        if (lv > 0 && appending) AssertFail(ERROR_INTERNAL, FILE_, 889);
        appending = false;
      }
      // Later records of this descent lie past this child, so the next search at this level starts
      // after it.
      l.skip = n + 1;
      if (lv + 1 >= LEVELS) AssertFail(ERROR_INTERNAL, FILE_, 894);
      uint32_t link = l.br.LinkAt(n);
      Item& child = cache.Lookup(link);
      levels[lv + 1].Load(groups, child, link, copiedentries);
      lv++;
    }

    // One pass over the leaf: collect what changes.
    PathLevel& leaf = levels[lv];
    PersistentBag_Counts& counts = leaf.items->duplicates;
    inserts.clear();
    clears.clear();
    for (; pos < value.size(); pos++) {
      const Recno_Ref e = value.Get(pos);
      // Without countduplicates, equal neighbours in the batch count once.
      if (!countduplicates && pos > 0 && e.Equal(value.Get(pos - 1))) continue;
      size_t end = leaf.recs.size();
      size_t k = Search(leaf.recs, leaf.skip, e, false);
      // A record past the leaf's end belongs to a later leaf, unless this is the last one.
      if (k == end && !appending) break;
      bool present = k < end && e.Equal(leaf.recs.Get(k));
      leaf.skip = k;
      bool remove = false;
      if (clear) {
        // A position already marked for removal in this pass counts as absent.
        if (present && !clears.empty() && clears.back() == k) present = false;
        if (countduplicates) {
          if (!present) AssertFail(ERROR_INTERNAL, FILE_, 917);
          // A counted removal first uses up extra copies: an entry with count 2 goes on the third
          // removal.
          if (!counts.empty() && counts[k] != 0) {
            counts[k]--;
            leaf.changed = true;
          } else {
            remove = true;
          }
        } else if (present && (counts.empty() || counts[k] == 0)) {
          remove = true;
        }
        if (remove) {
          leaf.changed = true;
          // On a first fill no dependent is told; otherwise the removed entry's segment is told.
          if (!first && leaf.segs[k]) Depend::PrimaryChanged(leaf.segs[k]);
          clears.push_back(k);
          if (k + 1 == end) leaf.lastchanged = true;
          changed = true;
        }
      } else if (present) {
        if (countduplicates) {
          leaf.changed = true;
          if (counts.empty()) counts.assign(end, 0u);
          counts[k]++;
        }
      } else {
        leaf.changed = true;
        if (!first) {
          // A new record is told to the segment of the entry it lands before. Past the end, it is
          // told to the top run's segment, which is the one Find reads when it finds nothing.
          Depend_PrimarySegment told = k < end ? leaf.segs[k] : levels[0].segment;
          if (told) Depend::PrimaryChanged(told);
        }
        // Equal consecutive records in the batch become one entry, whose extra counts the copies.
        if (!inserts.empty() && e.Equal(value.Get(inserts.back().input)))
          inserts.back().extra++;
        else
          inserts.push_back(Insert{k, pos, 0});
        if (k == end) leaf.lastchanged = true;
        changed = true;
      }
    }
    // The batch ends here only when every record is handled; otherwise the next record needs
    // another leaf.
    if (pos >= value.size()) finish = true;

    // Apply the pass: one move of the entries behind the first change.
    if (!clears.empty()) {
      // A pass either removes or inserts, as clear decides. Removed records are unlocked, then
      // each vector loses them in one move.
      for (size_t k : clears) leaf.recs[k]->Unlock();
      EraseAt(leaf.recs.base, clears);
      EraseAt(leaf.segs, clears);
      if (!counts.empty()) EraseAt(counts, clears);
    } else if (!inserts.empty()) {
      bool withcounts = !counts.empty();
      if (!withcounts)
        for (const Insert& in : inserts)
          if (in.extra) {
            // A counts vector of zeros is made as soon as one insertion has extra copies.
            counts.assign(leaf.recs.size(), 0u);
            withcounts = true;
            break;
          }
      at.clear();
      fresh.clear();
      freshsegs.clear();
      freshcounts.clear();
      for (const Insert& in : inserts) {
        at.push_back(in.k);
        Recno* record = value[in.input];
        // Each inserted record is locked for the run and gets a new primary segment.
        record->Lock();
        fresh.push_back(record);
        freshsegs.push_back(PutPrimary());
        freshcounts.push_back(in.extra);
      }
      InsertAt(leaf.recs.base, at, fresh);
      InsertAt(leaf.segs, at, freshsegs);
      if (withcounts) InsertAt(counts, at, freshcounts);
    }

    // Climb: fix separators, drop empty runs, split long ones.
    int depth = lv + 1;
    for (;;) {
      PathLevel& c = levels[lv];
      if (c.changed) {
        size_t size = c.Size();
        if (lv == 0) {
          // An oversized top splits in place unless the tree is already as deep as allowed. The
          // climb then resumes at a fresh level 1, which has nothing to store.
          if (size <= (P ? RUNMAX : REBUILDMAX) || depth >= LEVELS) break;
          Split(cache, levels, 0, true, lastitems);
          depth++;
          levels[1] = PathLevel();  // the old top, now split away
          lv = 1;
        } else {
          bool gone = false;
          if (c.lastchanged) {
            PathLevel& a = levels[lv - 1];
            a.changed = true;
            // n is the parent's entry for this child; if it is the parent's last, the change
            // propagates further up.
            size_t n = a.skip - 1;
            if (n + 1 == a.Size()) a.lastchanged = true;
            if (size == 0) {
              groups.Delete(*c.item);
              c.live = false;
              c.items = nullptr;
              a.br.EraseAt(n);
              a.skip = n;
              // An emptied child is deleted along with its parent entry; the last child cannot
              // empty while appending.
              if (appending) AssertFail(ERROR_INTERNAL, FILE_, 1077);
              gone = true;
            } else {
              // The parent's separator becomes the child's new last record.
              a.br.PutRecnoAt(n, c.Last());
            }
          }
          if (!gone && size > (P ? RUNMAX : REBUILDMAX)) Split(cache, levels, lv, false, lastitems);
        }
      }
      if (lv == 0) break;
      // Each level is written back as the climb leaves it.
      levels[lv].StoreBack(groups);
      lv--;
      // Once the batch is done, the climb goes all the way to the top.
      if (finish) continue;
      if (lv == 0) break;
      const PathLevel& l = levels[lv];
      // The climb goes on while the next record lies past this branch's last separator; otherwise
      // it descends again from here.
      if (l.Size() == 0 || cmp.Compare(value.Get(pos), l.br.BackRecno()) > 0) continue;
      break;
    }
  }

  if (lv != 0) AssertFail(ERROR_INTERNAL, FILE_, 1157);
  PathLevel& t = levels[0];
  // A batch that removed every record leaves the top as an empty leaf, and item ids restart.
  if (t.branch && t.br.empty()) {
    if (!changed) AssertFail(ERROR_INTERNAL, FILE_, 1166);
    t.branch = false;
    t.br = Sorted1();
    lastitems = 0;
  }
  t.StoreBack(groups);
  // lastitems, moved by splits or a reset, is written back when it differs.
  if (changed && t.items->lastitems != lastitems) {
    groups.GetDirtyData(*t.item);
    t.items->lastitems = lastitems;
  }
  if (result) result->value[0] = t.items->sorted;
  // True when an entry was inserted or removed; a change of duplicate counts alone gives false.
  return changed;
}

// ---------------------------------------------------------------- reading

template <class H, bool P>
bool PersistentBag_Complex<H, P>::ExistsGet(PersistentBag_ComplexCursor& cursor, bool insertempty, bool) {
  Item item;
  groups.Lookup(item, PersistentBag_Key(cursor.group, 0), cursor.partition);
  if (groups.Exists(item)) {
    cursor.value[0] = groups.GetData(item).sorted;
    groups.Release(item);
    return true;
  }
  groups.Release(item);
  // Without insertempty, a missing group gives false and leaves the cursor untouched. With it, an
  // empty top with a new segment is stored and the cursor gets its run, still reporting false.
  if (!insertempty) return false;
  Depend_PrimarySegment segment = PutPrimary();
  Items empty(segment);
  Item fresh;
  groups.Lookup(fresh, PersistentBag_Key(cursor.group, 0), cursor.partition);
  groups.Insert(fresh, empty);
  groups.Release(fresh);
  cursor.value[0] = empty.sorted;
  return false;
}

// Reached when runs disagree; the callers then search again with PessimisticFind.
template <class H, bool P>
bool PersistentBag_Complex<H, P>::Inconsistent(bool usecache, int line) {
  // Read from the store itself, the runs do not fit together: damage.
  if (!usecache) Store_Item::Unfitting(ERROR_INTERNAL, FILE_, line);
  return true;
}

template <class H, bool P>
Recno_Ref PersistentBag_Complex<H, P>::Find(const Recno_Ref& start, PersistentBag_ComplexCursor& cursor,
                                            bool it, bool usecache, bool initpos) {
  if (cursor.value[0].IsNull()) return Recno_Ref();
  int line = 0;
  for (int b = 0;; b++) {
    const Sorted_Ref& run = cursor.value[b];
    if (run.Level() == 1) {
      const Sorted1& br = run.Content1();
      // Without a start, the walk takes the first entry at every level.
      size_t n = start ? SearchRun(run, br.recnos, start, it) : 0;
      // Past every separator at the top simply means nothing lies at or after start. Lower down,
      // the parent's separator promised a match, so the runs disagree.
      if (n == br.size()) {
        if (b == 0) break;
        line = 599;
        break;
      }
      cursor.pos[b] = uint32_t(n);
      // initpos keeps where the search landed, so that ParcelRest can measure the cursor's steps
      // from there.
      if (initpos) cursor.initpos[b] = uint32_t(n);
      if (b + 1 >= LEVELS) Store_Item::Unfitting(ERROR_INTERNAL, FILE_, 610);
      Counter::Increase();
      // Each child fetch increases the work counter and may be answered from the value cache.
      if (!GetNext(usecache, cursor.partition, cursor.group, br.LinkAt(n), cursor.value[b + 1])) {
        line = 614;
        break;
      }
      continue;
    }
    const Sorted00& recs = run.Content0();
    bool bykey = false;
    size_t k = start ? SearchRun(run, recs, start, it, &bykey) : 0;
    if (k == recs.size()) {
      if (b == 0) break;
      line = 637;
      break;
    }
    cursor.pos[b] = uint32_t(k);
    if (initpos) cursor.initpos[b] = uint32_t(k);
    const Sorted_Segments& segs = run.Segments0();
    // The found entry's segment is registered as read.
    if (k < segs.size() && segs[k]) Depend::SegmentRead(segs[k]);
    Recno_Ref found = recs.Get(k);
    // A search by keys compared the keys of the records themselves: found
    // is not before start.
    if (start && !bykey) {
      int c = Comparison(it).Compare(found, start);
      // A plain search result is checked against start; a result before it means the runs
      // disagree.
      if (it ? c <= 0 : c < 0) {
        line = 665;
        break;
      }
    }
    return found;
  }
  if (line) {
    Inconsistent(usecache, line);
    // After any disagreement, the search is redone from the store with the cache bypassed.
    return PessimisticFind(start, cursor, it, false);
  }
  Depend_PrimarySegment top = cursor.value[0].Segment();
  // When nothing is found, the read registers on the top run's segment, the one Set tells when a
  // record is added past the end.
  if (top) Depend::SegmentRead(top);
  return Recno_Ref();
}

template <class H, bool P>
Recno_Ref PersistentBag_Complex<H, P>::PessimisticFind(const Recno_Ref& start,
                                                       PersistentBag_ComplexCursor& cursor, bool it,
                                                       bool next) {
  // The top item is reread from the store and must exist.
  if (!ExistsGet(cursor, false)) AssertFail(ERROR_INTERNAL, FILE_, 572);
  // A fresh search without the cache, which also resets initpos.
  Recno_Ref found = Find(start, cursor, it, false, true);
  // Step on only past the element the caller stood on; when that one is
  // gone, the element after its old place is the answer.
  if (next && found && found.Equal(start)) found = StepNext(cursor, false);
  return found;
}

template <class H, bool P>
Recno_Ref PersistentBag_Complex<H, P>::StepNext(PersistentBag_ComplexCursor& cursor, bool usecache,
                                                const PersistentBag_HeadKey* within) {
  // The leaf is the first level-0 run of the cursor's path.
  int l = 0;
  while (l < LEVELS && cursor.value[l].Level() != 0) l++;
  if (l == LEVELS) Store_Item::Unfitting(ERROR_INTERNAL, FILE_, 677);
  const Sorted00& leaf = cursor.value[l].Content0();
  uint32_t c = cursor.pos[l];
  if (c >= leaf.size()) return Recno_Ref();  // already past the end
  cursor.pos[l] = c + 1;
  Recno_Ref prev = leaf.Get(c);
  if (c + 1 < leaf.size()) {
    const Sorted_Segments& segs = cursor.value[l].Segments0();
    if (c + 1 < segs.size() && segs[c + 1]) {
      Counter::Increase();
      Depend::SegmentRead(segs[c + 1]);
    }
    // A run that has keys answers another head by its key (its heads' keys
    // made on the first such step).
    Sorted_Keys* keys = cursor.value[l].ref->keys;
    // With a head key known, a keyed run ends the walk at the first entry whose head part differs,
    // without comparing records.
    if (within && within->known && keys && keys->kind == Sorted_Keys::KEYED && MakeKeys(*keys, leaf, true) &&
        keys->headlayout == within->layout && (keys->keys[c + 1] >> keys->tailbits) != within->key)
      return Recno_Ref();
    return leaf.Get(c + 1);
  }
  int line = 0;
  for (int b = l; b > 0 && !line; b--) {
    // Climbs to the nearest ancestor that has a next entry, then descends by first entries to a
    // leaf.
    uint32_t p = cursor.pos[b - 1] + 1;
    cursor.pos[b - 1] = p;
    if (p >= RunSize(cursor.value[b - 1])) continue;
    int i = b;
    for (;;) {
      Counter::Increase();
      if (i >= LEVELS) Store_Item::Unfitting(ERROR_INTERNAL, FILE_, 701);
      uint32_t link = cursor.value[i - 1].Content1().LinkAt(cursor.pos[i - 1]);
      if (!GetNext(usecache, cursor.partition, cursor.group, link, cursor.value[i])) {
        line = 705;
        break;
      }
      cursor.pos[i] = 0;
      if (cursor.value[i].Level() == 0) break;
      i++;
    }
    if (line) break;
    const Sorted_Ref& run = cursor.value[i];
    // A new leaf that is empty, or whose first record is not after the one left, means the runs
    // disagree.
    if (run.IsEmpty() || Comparison(false).Compare(run.Content0().Get(0), prev) <= 0) {
      line = 718;
      break;
    }
    const Sorted_Segments& segs = run.Segments0();
    if (!segs.empty() && segs[0]) {
      Counter::Increase();
      Depend::SegmentRead(segs[0]);
    }
    return run.Content0().Get(0);
  }
  if (line) {
    Inconsistent(usecache, line);
    // Recovery searches again from the record left behind and steps past it if it is still there.
    return PessimisticFind(prev, cursor, false, true);
  }
  // At the end of the whole group, the read registers on the top run's segment.
  Depend_PrimarySegment top = cursor.value[0].Segment();
  if (top) {
    Counter::Increase();
    Depend::SegmentRead(top);
  }
  return Recno_Ref();
}

template <class H, bool P>
void PersistentBag_Complex<H, P>::ParcelRest(PersistentBag_ComplexCursor& cursor,
                                             BagRunTime_ParcelCallback& callback) {
  if (cursor.value[0].IsNull()) return;
  // m is the first level where the cursor moved since Find set initpos, or else the leaf.
  int m = 0;
  while (m < LEVELS && cursor.value[m].Level() != 0 && cursor.pos[m] == cursor.initpos[m]) m++;
  if (m == LEVELS) AssertFail(ERROR_INTERNAL, FILE_, 775);
  // Example: at the leaf with pos and initpos both 3, the stride is 1, so entries 4, 5 and onward
  // are pushed.
  uint32_t stride = cursor.pos[m] + 1 - cursor.initpos[m];
  if (stride == 0) AssertFail(ERROR_INTERNAL, FILE_, 778);
  if (stride > 999999999) AssertFail(ERROR_INTERNAL, FILE_, 779);
  int b = m;
  for (;;) {
    cursor.pos[b] += b == m ? stride : 1;
    // An exhausted run climbs to its parent's next entry; at the top the parcel ends.
    while (cursor.pos[b] >= RunSize(cursor.value[b])) {
      if (b == 0) return;
      b--;
      cursor.pos[b] += 1;
    }
    bool skipped = false;
    // Descending back to level m starts each run at position 0.
    while (b < m) {
      uint32_t link = cursor.value[b].Content1().LinkAt(cursor.pos[b]);
      if (!GetNext(true, cursor.partition, cursor.group, link, cursor.value[b + 1])) {
        // A link with no run is reported with a warning.
        WriteWarning("PersistentBag_Complex - skipping obsolete branch");
        skipped = true;
        break;
      }
      cursor.pos[b + 1] = 0;
      b++;
    }
    (void)skipped;
    const Sorted_Ref& run = cursor.value[b];
    // Level m may be a branch, in which case its separator records are pushed.
    Recno_Ref record =
        run.Level() == 0 ? run.Content0().Get(cursor.pos[b]) : run.Content1().RecnoAt(cursor.pos[b]);
    // The callback stops the parcel by returning false.
    if (!callback.Push(record)) return;
  }
}

template <class H, bool P>
Sorted00 PersistentBag_Complex<H, P>::GetAllGroups() {
  Sorted00 all;
  if constexpr (P) {
    Item item;
    PersistentBag_Key key;
    for (bool found = groups.First(item, key); found; found = groups.Next(item, key))
      if (key.subitem == 0 && key.recno) all.push_back(key.recno);
    groups.Release(item);
  } else {
    if (groups.store)
      for (auto& [key, node] : *groups.store)
        if (key.subitem == 0) all.push_back(key.recno);
  }
  return all;
}

// Both forms, persistent and rebuildable, for the generic holder run-time.
template class PersistentBag_Complex<HolderRunTime_Base, true>;
template class PersistentBag_Complex<HolderRunTime_Base, false>;
