// State of the dependency engine shared by its two halves: reads and
// segments (depend.cpp), secondaries and recalculation (depstep.cpp).
// The chains, maps and level lists live from one commit to the next; the
// permanent segment counter and the tables live for the run.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "events/depend.h"
#include "persist/store_tables.h"
#include "util/fastmem.h"

// Flat vectors of 32-bit numbers in the general pool.
typedef std::vector<uint32_t, MakeAllocator<uint32_t, FastMemory<0>::Check<5>>> Depend_Numbers;

// Segment number -> the secondaries that read it. A reader is only noted
// when added, in chunks of notes, so that a commit that comes first drops the
// notes unfiled. A large map is cut by the segment's hash into parts, each
// with its own notes: a question looks only at its own part. A part answers
// its first questions by scanning its notes; once it has scanned SCANS times
// as many notes as it holds, they are filed in an open-addressing table of
// segments, each heading a chain of links that name a secondary, and later
// notes at the next question of the part. The whole map goes at once.
class Depend_ReadsMap {
 public:
  Depend_ReadsMap() : parts(1) {}
  void Add(uint32_t segment, uint32_t secondary);
  // Appends the readers of a segment (in no set order) and forgets them.
  void Take(uint32_t segment, Depend_Numbers& readers);

  // The map is cut in this many parts once it has held this many notes.
  static constexpr size_t PARTS = 4096;
  static constexpr size_t CUTAT = 65536;
  // A part scans its notes until it has scanned this many times as many
  // notes as it holds.
  static constexpr size_t SCANS = 16;

 private:
  struct Note {
    uint32_t segment;  // GONE once taken by a scan
    uint32_t secondary;
  };
  // A part's first chunk is small, so that a cut map of few notes a part
  // stays small; the next ones fill a page, so that a scan reads whole pages.
  // The notes follow the chunk's head.
  struct Chunk {
    Chunk* older;
    uint32_t capacity;
    uint32_t unused;
    Note* Notes() { return reinterpret_cast<Note*>(this + 1); }
    const Note* Notes() const { return reinterpret_cast<const Note*>(this + 1); }
  };
  static constexpr uint32_t FIRSTNOTES = uint32_t((256 - sizeof(Chunk)) / sizeof(Note));
  static constexpr uint32_t CHUNKNOTES = uint32_t((4096 - sizeof(Chunk)) / sizeof(Note));
  static_assert(sizeof(Chunk) == 16 && sizeof(Note) == 8);
  struct Slot {
    uint32_t segment;  // FREE, GONE or a segment
    uint32_t head;     // its first link, counted from 1
  };
  struct Link {
    uint32_t secondary;
    uint32_t next;  // counted from 1; 0 ends the chain
  };
  static constexpr uint32_t FREE = 0;
  static constexpr uint32_t GONE = 0xFFFFFFFFu;  // above every segment number

  class Part {
   public:
    Part() = default;
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    ~Part() { DropNotes(); }

    void Add(uint32_t segment, uint32_t secondary) {
      if (!newest || fill == newest->capacity) NewChunk();
      newest->Notes()[fill++] = Note{segment, secondary};
      count++;
    }
    void Take(uint32_t segment, Depend_Numbers& readers);
    // Every reader held, filed or not, as notes, in no set order.
    void Drain(std::vector<Note>& out) const;

   private:
    void NewChunk();
    void DropNotes();
    // Calls f(notes, count) on each chunk, the newest first.
    template <class F>
    void EachChunk(F f) const;
    // Takes the readers of a segment from the notes.
    void Scan(uint32_t segment, Depend_Numbers& readers);
    // Files the notes in the table.
    void Settle();
    size_t Find(uint32_t segment) const;
    // Doubles the table (or makes it), leaving out the forgotten segments.
    void Grow();

    Chunk* newest = nullptr;
    uint32_t fill = 0;  // notes in the newest chunk; the older ones are full
    size_t count = 0;   // notes in the chunks, taken ones too
    size_t scanned = 0;
    std::vector<Slot, MakeAllocator<Slot, FastMemory<0>::Check<16>>> slots;
    std::vector<Link, MakeAllocator<Link, FastMemory<0>::Check<16>>> links;
    size_t taken = 0;  // slots not FREE
  };

  Part& PartOf(uint32_t segment);
  void Cut();

  // One part, or PARTS once cut.
  std::vector<Part, MakeAllocator<Part, FastMemory<0>::Check<16>>> parts;
  size_t added = 0;
};

// Level -> the invalid secondaries at that level, in ascending order.
typedef std::map<unsigned, Depend_Numbers, std::less<unsigned>,
                 MakeAllocator<std::pair<const unsigned, Depend_Numbers>, FastMemory<0>::Check<6>>>
    Depend_Levels;

// A read in the chains is the segment plus this; smaller entries are
// positions of the cache read chain, in pairs.
constexpr uint32_t DEPEND_READ = 100000000;
static_assert(DEPEND_LASTSEGMENT == UINT32_MAX - DEPEND_READ);
const char* const DEPEND_TAG = "events/depend";

struct Depend_State {
  Depend_Numbers* readchain = nullptr;
  Depend_Numbers* cachechain = nullptr;
  Depend_Numbers* changedlog = nullptr;
  Depend_ReadsMap* readsmap = nullptr;
  Depend_Levels* levels = nullptr;
  unsigned currentlevel = 0;
  unsigned flushing = 0;
  bool instep = false;
  bool reporting = false;
  uint32_t temporary = DEPEND_LASTSEGMENT + 1;
  // The last permanent segment number handed out, kept in the store.
  uint32_t lastprimary = 0;
  bool lastprimarychanged = false;
  uint32_t lastsecondary = 0;
  void (*speedup)() = nullptr;
};

extern Depend_State Depend_state;

// One secondary: its owner (0 once released), level and instance.
struct Depend_SecondaryEntry {
  uint32_t objectid = 0;
  uint32_t level = 0;
  uint32_t number = 0;
  const void* pointer = nullptr;
};

// Secondaries are kept sixteen to a record: s is entry (s - 1) % 16 of block (s - 1) / 16.
constexpr uint32_t DEPEND_BLOCK = 16;
struct Depend_Secondaries {
  typedef Store_Placeholder Structure;
  Depend_SecondaryEntry secondaries[DEPEND_BLOCK];

  Depend_Secondaries() = default;
  Depend_Secondaries(Readable& in, const Structure*);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return DEPEND_BLOCK * 20; }
  uint32_t Hash() const { return 0; }
  void Flush() {}
};

// Segment s is entry (s - 1) % 64 of block (s - 1) / 64 of "DEPEND-O".
constexpr uint32_t DEPEND_SEGMENTBLOCK = 64;
struct Depend_Primaries {
  typedef Store_Placeholder Structure;
  // The first "DEPEND-DEPENDENCIES" record of each segment's readers; 0 for none.
  uint32_t lastdependencies[DEPEND_SEGMENTBLOCK] = {};

  Depend_Primaries() = default;
  Depend_Primaries(Readable& in, const Structure*);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return DEPEND_SEGMENTBLOCK * 4; }
  uint32_t Hash() const { return 0; }
  void Flush() {}
};

// One link of a segment's chain of readers in "DEPEND-DEPENDENCIES".
struct Depend_Dependencies {
  typedef Store_Placeholder Structure;
  std::vector<uint32_t> dependencies;
  uint32_t next = 0;

  Depend_Dependencies() = default;
  Depend_Dependencies(Readable& in, const Structure*);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return uint32_t(8 + 4 * dependencies.size()); }
  uint32_t Hash() const { return 0; }
  void Flush() {}
};

// The last permanent segment number, in "DEPEND-L".
struct Depend_LastPrimary {
  typedef Store_Placeholder Structure;
  uint32_t lastprimary = 0;

  Depend_LastPrimary() = default;
  Depend_LastPrimary(Readable& in, const Structure*) {
    in.Read(lastprimary);
    if (lastprimary > DEPEND_LASTSEGMENT) in.SetNotOk();
  }
  void Write(Writable& out) const { out.Write(lastprimary); }
  uint32_t DiskSize() const { return 4; }
  uint32_t Hash() const { return 0; }
  void Flush() {}
};

// The engine's tables, made in this order at set-up.
struct Depend_Tables {
  Store_Secondary<Record_Natural, Depend_Primaries> primaries{"DEPEND-O"};
  // Made for its table id only: the secondaries live in memory until the
  // commit drops them with this table's contents.
  Store_Secondary<Record_Natural, Depend_Secondaries> secondaries{"DEPEND-T"};
  Store_Variable<Depend_LastPrimary> last{"DEPEND-L"};
  Store_SimplePrimary<Depend_Dependencies> dependencies{"DEPEND-DEPENDENCIES", false};
};

// Null outside Setup ... Shutdown.
extern Depend_Tables* Depend_tables;

// The store side (deptable.cpp).
// Adds the secondaries that "DEPEND-O" and "DEPEND-DEPENDENCIES" list for the
// segments (ascending) to readers, clearing their entries unless keep is set.
void Depend_StoredReaders(const uint32_t* segments, size_t count, bool keep, Depend_Numbers& readers);

// Saves the reads made since mark for a secondary and takes them off the read chain.
void Depend_SaveReads(uint32_t secondary, Depend::Mark mark);
// Turns the primary-changed log into invalid secondaries at a level.
void Depend_ProcessChanged(unsigned level);
// Discards what the engine keeps of reads until the next commit.
void Depend_DiscardReads();
