// The dependency engine's reads: segment numbers, the read chain of the
// computations in progress, the cache read chain of cached computations,
// saving a finished computation's reads against its secondary, and the
// owners' identities and flags.
#include "events/depend.h"

#include <algorithm>
#include <unordered_set>

#include "error/errors.h"
#include "events/depend_state.h"

Depend_State Depend_state;

namespace {

Depend_State& S = Depend_state;

// The cache read chain may hold this many bytes before memory counts as critical.
constexpr size_t CRITICAL_BYTES = 200000000;

uint32_t lastid = 0;

// An entry above DEPEND_READ is a segment read, stored as the segment plus DEPEND_READ. Any other
// entry starts a pair of 1-based cache chain positions, first and then last.
bool IsSegmentEntry(uint32_t entry) { return entry > DEPEND_READ; }

Depend_Numbers& ReadChain() {
  // Both chains are made on first use; Depend_DiscardReads deletes them, and the next use starts
  // empty.
  if (!S.readchain) S.readchain = new Depend_Numbers();
  return *S.readchain;
}

Depend_Numbers& CacheChain() {
  if (!S.cachechain) S.cachechain = new Depend_Numbers();
  return *S.cachechain;
}

// Scratch of the walk that collects the segments of a secondary's reads.
struct Collector {
  std::vector<uint32_t> segments;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  std::unordered_set<uint32_t> visited;

  // Entries [begin, end) of a chain: segments are collected, ranges queued
  // once per first position.
  void Walk(const Depend_Numbers& chain, size_t begin, size_t end) {
    for (size_t i = begin; i < end;) {
      uint32_t entry = chain[i];
      if (IsSegmentEntry(entry)) {
        segments.push_back(entry - DEPEND_READ);
        i++;
        continue;
      }
      // A range takes two entries, so one cut off at the end is fatal. Each range must keep 1 <=
      // first <= last <= DEPEND_READ.
      if (i + 1 >= end) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1317);
      uint32_t first = entry, last = chain[i + 1];
      if (last == 0) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1307);
      if (last < first) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1308);
      if (first == 0) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1309);
      if (last > DEPEND_READ) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1310);
      // visited is keyed by first alone, so a range met again is walked only once.
      if (visited.insert(first).second) ranges.emplace_back(first, last);
      i += 2;
    }
  }

  void Clear() {
    segments.clear();
    ranges.clear();
    visited.clear();
  }
};

Collector collector;

}  // namespace

// Owners.

Depend::Depend() : Convertable<Depend>(this, ++lastid) {}

Depend::~Depend() {}

void Depend::Report(const char*, const Instance&) {}

// Succeeds only when none of the bits were set: with flags 01 and bits 11 it returns false and
// sets nothing.
bool Depend::SetFlag(uint32_t bits) {
  if (flags & bits) return false;
  flags |= bits;
  return true;
}

// Writers.

Depend_PrimarySegment Depend::PutPrimary(bool temporary) {
  // Temporary segments count down from S.temporary and leave lastprimarychanged alone; the others
  // count up from lastprimary.
  if (temporary) return --S.temporary;
  S.lastprimarychanged = true;
  return ++S.lastprimary;
}

void Depend::PrimaryChanged(Depend_PrimarySegment segment) {
  // speedup runs once, when the first change creates the log; later changes only append to it.
  if (!S.changedlog) {
    if (S.speedup) S.speedup();
    S.changedlog = new Depend_Numbers();
  }
  S.changedlog->push_back(segment);
}

void Depend::SetSpeedUp(void (*speedup)()) { S.speedup = speedup; }

// Readers.

Depend::Mark Depend::ActiveStep() { return S.readchain ? S.readchain->size() + 1 : 1; }

void Depend::SegmentRead(Depend_PrimarySegment segment) {
  if (segment == 0) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1189);
  // Segment 0 is an internal fault and a segment above DEPEND_LASTSEGMENT is a mismatch. The
  // offset keeps every stored segment above DEPEND_READ.
  if (segment > DEPEND_LASTSEGMENT) AssertFail(ERROR_MISMATCH, DEPEND_TAG, 1191);
  ReadChain().push_back(segment + DEPEND_READ);
}

Depend_PrimarySegment Depend::LastSegmentRead() {
  if (!S.readchain || S.readchain->empty() || !IsSegmentEntry(S.readchain->back()))
    AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1181);
  return S.readchain->back() - DEPEND_READ;
}

Depend::Reads Depend::ReadsCached(Mark mark) {
  size_t n = S.readchain ? S.readchain->size() : 0;
  // A mark one past the chain means nothing was read since the mark, so the result is Reads(0, 0),
  // which CacheRead ignores.
  if (mark == n + 1) return Reads(0, 0);
  if (mark == 0 || mark > n + 1) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1232);
  Depend_Numbers& reads = *S.readchain;
  Depend_Numbers& cache = CacheChain();
  size_t a = cache.size() + 1;
  // The copy never holds more than the reads: written in place, then cut.
  cache.resize(a - 1 + (n - (mark - 1)));
  uint32_t* out = cache.data() + (a - 1);
  const uint32_t* in = reads.data();
  uint32_t previous = 0;
  // The reads from the mark on are copied, dropping any entry equal to the one just before it; for
  // a pair, only its first entry is compared.
  for (size_t i = mark - 1; i < n;) {
    uint32_t entry = in[i];
    bool repeated = i >= mark && entry == previous;
    previous = entry;
    if (IsSegmentEntry(entry)) {
      if (!repeated) *out++ = entry;
      i++;
      continue;
    }
    if (i + 1 >= n) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1246);
    uint32_t last = in[i + 1];
    if (last > DEPEND_READ) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1248);
    if (!repeated) {
      *out++ = entry;
      *out++ = last;
    }
    i += 2;
  }
  cache.resize(size_t(out - cache.data()));
  size_t c = cache.size();
  Reads result;
  // A single copied entry is returned as a segment and two as a pair, and either is taken back off
  // the cache chain. More entries stay there, and the result names their 1-based span. With 10
  // cached entries (a is 11) and reads S, S, 3, 5, the copy is S, 3, 5, c is 13 and the result is
  // (11, 13).
  if (c == a) {
    result = Reads(cache.back(), 0);
    cache.pop_back();
    if (!IsSegmentEntry(result.first)) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1258);
  } else if (c == a + 1) {
    result = Reads(cache[c - 2], cache[c - 1]);
    cache.resize(c - 2);
    if (IsSegmentEntry(result.first) != IsSegmentEntry(result.second))
      AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1265);
  } else {
    result = Reads(uint32_t(a), uint32_t(c));
  }
  // The read chain is cut at the mark and the result put in its place, so an enclosing computation
  // sees the cached one as a single entry or pair.
  reads.resize(mark - 1);
  reads.push_back(result.first);
  if (result.second != 0) reads.push_back(result.second);
  return result;
}

void Depend::CacheRead(uint32_t first, uint32_t second) {
  // Replays a result of ReadsCached into the current reads. A pair must be two segments or a
  // range, and a lone entry must be a segment.
  if (first == 0) return;
  if (second != 0) {
    if (IsSegmentEntry(first) != IsSegmentEntry(second)) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1206);
  } else if (!IsSegmentEntry(first)) {
    AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1208);
  }
  Depend_Numbers& reads = ReadChain();
  reads.push_back(first);
  if (second != 0) reads.push_back(second);
}

bool Depend::IsCritical() {
  return S.cachechain && S.cachechain->size() * sizeof(uint32_t) > CRITICAL_BYTES;
}

void Depend_SaveReads(uint32_t secondary, Depend::Mark mark) {
  // Marks count from 1.
  if (mark == 0) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1290);
  // A mark one past the chain means nothing was read, so nothing is saved and the chain is left as
  // it is.
  if (!S.readchain || S.readchain->size() < mark) return;
  Depend_Numbers& reads = *S.readchain;
  collector.Clear();
  // Segments are gathered from the reads after the mark and from every cache range those reads
  // name, nested ranges included. The pending ranges are handled as a stack.
  collector.Walk(reads, mark - 1, reads.size());
  while (!collector.ranges.empty()) {
    auto [first, last] = collector.ranges.back();
    collector.ranges.pop_back();
    if (!S.cachechain || last > S.cachechain->size()) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1296);
    collector.Walk(*S.cachechain, first - 1, last);
  }
  // The saved reads leave the chain, and each distinct segment is filed once against the
  // secondary.
  reads.resize(mark - 1);
  std::vector<uint32_t>& segments = collector.segments;
  std::sort(segments.begin(), segments.end());
  segments.erase(std::unique(segments.begin(), segments.end()), segments.end());
  if (segments.empty()) return;
  if (!S.readsmap) S.readsmap = new Depend_ReadsMap();
  for (uint32_t segment : segments) S.readsmap->Add(segment, secondary);
}

// The reads map.

namespace {

constexpr size_t FIRSTSLOTS = 1024;
// How far ahead a note's slot is fetched while filing: in a large table
// each slot is a miss of the cache.
constexpr size_t AHEAD = 32;

uint64_t HashOf(uint32_t segment) { return uint64_t(segment) * 0x9E3779B97F4A7C15ull; }

// A part takes the top bits of the hash, a slot the bits from 32 up.
size_t SlotOf(uint32_t segment, size_t mask) { return size_t(HashOf(segment) >> 32) & mask; }

size_t PartIndex(uint32_t segment) {
  static_assert(Depend_ReadsMap::PARTS == 4096);
  // SlotOf takes the hash bits from 32 up under the mask; PartIndex takes the top 12 bits, one
  // value for each of the 4096 parts.
  return size_t(HashOf(segment) >> 52);
}

}  // namespace

void Depend_ReadsMap::Part::NewChunk() {
  // The first chunk holds FIRSTNOTES notes and later ones hold CHUNKNOTES. The notes follow the
  // header in a single allocation, whose size DropNotes works out again from capacity. Only the
  // newest chunk is partly used: fill counts its notes, and older chunks are full.
  const uint32_t capacity = newest ? CHUNKNOTES : FIRSTNOTES;
  Chunk* chunk = static_cast<Chunk*>(FastMemory<0>::Check<16>::Allocate(sizeof(Chunk) + capacity * sizeof(Note)));
  chunk->older = newest;
  chunk->capacity = capacity;
  chunk->unused = 0;
  newest = chunk;
  fill = 0;
}

void Depend_ReadsMap::Part::DropNotes() {
  while (newest) {
    Chunk* older = newest->older;
    FastMemory<0>::Check<16>::Deallocate(newest, sizeof(Chunk) + newest->capacity * sizeof(Note));
    newest = older;
  }
  fill = 0;
  count = 0;
}

template <class F>
void Depend_ReadsMap::Part::EachChunk(F f) const {
  for (Chunk* chunk = newest; chunk; chunk = chunk->older) f(chunk->Notes(), chunk == newest ? fill : chunk->capacity);
}

void Depend_ReadsMap::Part::Scan(uint32_t segment, Depend_Numbers& readers) {
  // A linear pass over every unsettled note. Taken notes become GONE so that later scans, Settle
  // and Drain skip them, and scanned grows by count to decide when Take stops scanning.
  scanned += count;
  EachChunk([&](Note* notes, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
      if (notes[i].segment == segment) {
        readers.push_back(notes[i].secondary);
        notes[i].segment = GONE;
      }
  });
}

// The slot of a segment, or the free slot where it would go.
size_t Depend_ReadsMap::Part::Find(uint32_t segment) const {
  // Linear probing over a power-of-two table. Only a match or a FREE slot ends the search, and
  // Settle keeps at least half the slots FREE; a GONE slot does not stop it.
  size_t mask = slots.size() - 1;
  for (size_t i = SlotOf(segment, mask);; i = (i + 1) & mask)
    if (slots[i].segment == segment || slots[i].segment == FREE) return i;
}

void Depend_ReadsMap::Part::Grow() {
  decltype(slots) old;
  old.swap(slots);
  size_t live = 0;
  for (const Slot& slot : old)
    if (slot.segment != FREE && slot.segment != GONE) live++;
  // Only live slots move, so GONE slots stop counting in taken. The size doubles from 1024 until
  // it is at least four times live plus one: 300 live slots give 2048.
  size_t size = FIRSTSLOTS;
  while (size < 4 * (live + 1)) size *= 2;
  slots.assign(size, Slot{FREE, 0});
  taken = 0;
  for (const Slot& slot : old)
    if (slot.segment != FREE && slot.segment != GONE) {
      slots[Find(slot.segment)] = slot;
      taken++;
    }
}

void Depend_ReadsMap::Part::Settle() {
  EachChunk([this](const Note* notes, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
      const Note& note = notes[i];
      if (note.segment == GONE) continue;
      // Growing before the search keeps taken at most half of the slots. The secondaries of each
      // segment form a list in links, newest first, with 1-based indices and 0 as the end.
      if (2 * (taken + 1) > slots.size()) Grow();
      if (i + AHEAD < n) __builtin_prefetch(&slots[SlotOf(notes[i + AHEAD].segment, slots.size() - 1)]);
      Slot& slot = slots[Find(note.segment)];
      if (slot.segment == FREE) {
        slot = Slot{note.segment, 0};
        taken++;
      }
      links.push_back(Link{note.secondary, slot.head});
      slot.head = uint32_t(links.size());
    }
  });
  DropNotes();
}

void Depend_ReadsMap::Part::Take(uint32_t segment, Depend_Numbers& readers) {
  // While no note has been settled, Take scans until scanned reaches SCANS times count. After
  // that, each Take settles the pending notes and looks the segment up.
  if (slots.empty() && scanned < SCANS * count) {
    Scan(segment, readers);
    return;
  }
  Settle();
  if (slots.empty()) return;
  Slot& slot = slots[Find(segment)];
  if (slot.segment != segment) return;
  // The readers of a segment are handed out only once; their links stay in links.
  for (uint32_t at = slot.head; at != 0; at = links[at - 1].next) readers.push_back(links[at - 1].secondary);
  // Still taken: a later search must pass it.
  slot.segment = GONE;
}

void Depend_ReadsMap::Part::Drain(std::vector<Note>& out) const {
  for (const Slot& slot : slots)
    if (slot.segment != FREE && slot.segment != GONE)
      for (uint32_t at = slot.head; at != 0; at = links[at - 1].next)
        out.push_back(Note{slot.segment, links[at - 1].secondary});
  EachChunk([&out](const Note* notes, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
      if (notes[i].segment != GONE) out.push_back(notes[i]);
  });
}

Depend_ReadsMap::Part& Depend_ReadsMap::PartOf(uint32_t segment) {
  // There is one part until the map is cut; after that, the top bits of the hash choose the part.
  return parts.size() == 1 ? parts[0] : parts[PartIndex(segment)];
}

// Hands what the single part holds over to the parts of a cut map.
void Depend_ReadsMap::Cut() {
  std::vector<Note> held;
  parts[0].Drain(held);
  decltype(parts) cut(PARTS);
  cut.swap(parts);
  // Notes drained from the single part are filed again in their own parts; the old part goes away
  // with cut at the end.
  for (const Note& note : held) parts[PartIndex(note.segment)].Add(note.segment, note.secondary);
}

void Depend_ReadsMap::Add(uint32_t segment, uint32_t secondary) {
  if (segment == FREE || segment == GONE) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1189);
  // The cut happens once, when added reaches CUTAT, and the note that triggers it already goes
  // into the cut map.
  if (++added == CUTAT && parts.size() == 1) Cut();
  PartOf(segment).Add(segment, secondary);
}

void Depend_ReadsMap::Take(uint32_t segment, Depend_Numbers& readers) { PartOf(segment).Take(segment, readers); }

void Depend_DiscardReads() {
  // Both chains go together, since ranges in the read chain name positions in the cache chain; the
  // next use starts both empty.
  delete S.readchain;
  S.readchain = nullptr;
  delete S.cachechain;
  S.cachechain = nullptr;
}
