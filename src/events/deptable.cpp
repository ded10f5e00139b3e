// The dependency engine's tables in the store and its lifecycle: the
// permanent segment counter in "DEPEND-L", the disk form of the secondaries'
// blocks, and the stored chains of readers per segment in "DEPEND-O" and
// "DEPEND-DEPENDENCIES".
#include <type_traits>

#include "events/depend.h"
#include "events/depend_state.h"
#include "persist/lowfile.h"

Depend_Tables* Depend_tables = nullptr;

namespace {

Depend_State& S = Depend_state;

}  // namespace

// Disk forms.

Depend_Secondaries::Depend_Secondaries(Readable& in, const Structure*) {
  // Each entry takes 20 bytes on disk (three 32-bit numbers and the pointer as a 64-bit integer),
  // which is where DiskSize's DEPEND_BLOCK * 20 comes from. The fields are read in the same order
  // Write puts them.
  for (Depend_SecondaryEntry& e : secondaries) {
    LongInt pointer = 0;
    in.Read(e.objectid);
    in.Read(e.level);
    in.Read(e.number);
    in.ReadLL(pointer);
    e.pointer = reinterpret_cast<const void*>(intptr_t(pointer));
  }
}

void Depend_Secondaries::Write(Writable& out) const {
  for (const Depend_SecondaryEntry& e : secondaries) {
    out.Write(e.objectid);
    out.Write(e.level);
    out.Write(e.number);
    out.WriteLL(LongInt(reinterpret_cast<intptr_t>(e.pointer)));
  }
}

Depend_Primaries::Depend_Primaries(Readable& in, const Structure*) {
  for (uint32_t& n : lastdependencies) in.Read(n);
}

void Depend_Primaries::Write(Writable& out) const {
  for (uint32_t n : lastdependencies) out.Write(n);
}

Depend_Dependencies::Depend_Dependencies(Readable& in, const Structure*) {
  uint32_t count = 0;
  in.Read(count);
  // IsOk is checked before each number, so a count larger than the record holds ends the loop
  // right after the first failed read.
  for (uint32_t i = 0; i < count && in.IsOk(); i++) {
    uint32_t n = 0;
    in.Read(n);
    dependencies.push_back(n);
  }
  in.Read(next);
}

// The layout is the count, the numbers, then next, which gives DiskSize's 8 + 4 * size bytes.
void Depend_Dependencies::Write(Writable& out) const {
  out.Write(uint32_t(dependencies.size()));
  for (uint32_t n : dependencies) out.Write(n);
  out.Write(next);
}

// The store side of the engine.

void Depend_StoredReaders(const uint32_t* segments, size_t count, bool keep, Depend_Numbers& readers) {
  auto& table = Depend_tables->primaries;
  // Segments arrive ascending, so those sharing a 64-entry block are adjacent and the block is
  // looked up once. For example, {3, 70, 100} gives block 0 for 3 and block 1 for both 70 and 100.
  for (size_t i = 0; i < count;) {
    uint32_t block = (segments[i] - 1) / DEPEND_SEGMENTBLOCK;
    size_t end = i;
    while (end < count && (segments[end] - 1) / DEPEND_SEGMENTBLOCK == block) end++;
    std::remove_reference_t<decltype(table)>::Item item;
    table.Lookup(item, Record_Natural(block));
    // A block with no record adds nothing; its segments are skipped by the i = end below.
    if (table.Exists(item)) {
      for (; i < end; i++) {
        uint32_t slot = (segments[i] - 1) % DEPEND_SEGMENTBLOCK;
        uint32_t number = table.GetData(item).lastdependencies[slot];
        if (number == 0) continue;
        // Walks the chain through next until 0, appending every link's readers. Duplicates are
        // left for the caller to remove.
        while (number != 0) {
          Depend_Dependencies link = Depend_tables->dependencies.Get(0, number);
          readers.insert(readers.end(), link.dependencies.begin(), link.dependencies.end());
          number = link.next;
        }
        // Only the head number is cleared; the links themselves stay in "DEPEND-DEPENDENCIES".
        if (!keep) table.GetDirtyData(item).lastdependencies[slot] = 0;
      }
    }
    // Every looked-up item is released, whether or not it existed.
    table.Release(item);
    i = end;
  }
}

// Lifecycle.

void Depend::Setup() {
  Depend_tables = new Depend_Tables();
  LowFile::SetWatchHooks(LastSegmentRead, PrimaryChanged);
  // Anything left from an earlier run lived in a general pool since emptied.
  S.changedlog = nullptr;
  S.readsmap = nullptr;
  S.readchain = nullptr;
  S.cachechain = nullptr;
}

void Depend::Start() {
  S.lastprimary = Depend_tables->last.Get().lastprimary;
  S.lastprimarychanged = false;
}

void Depend::Sync() {
  // The counter is written to "DEPEND-L" only when it changed since Start or the last Sync.
  if (!S.lastprimarychanged) return;
  Depend_tables->last.GetDirty().lastprimary = S.lastprimary;
  S.lastprimarychanged = false;
}

void Depend::Stop() {
  Sync();
  delete S.readsmap;
  S.readsmap = nullptr;
}

void Depend::Shutdown() {
  delete Depend_tables;
  Depend_tables = nullptr;
}

void Depend::TransactionStarted(const char*) {}
void Depend::TransactionEnded() {}
