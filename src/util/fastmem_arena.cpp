// The store's arenas: size classes and free lists of the allocator, growth in
// place, and the data file behind the persistent arena (lock name, advisory
// lock, loading, page-wise commits).
#include "util/fastmem_arena.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "error/errors.h"
#include "persist/lowfile.h"
#include "persist/sidefile.h"
#include "util/fastmem.h"
#include "util/mainmode.h"
#include "util/setup.h"

uint64_t FastMemory_memchunk = 0;

namespace {

const char* const SOURCE = "util/fastmem";

constexpr mode_t DATAFILE_MODE = 0600;
constexpr uint64_t WORDBITS = 64;
constexpr int MESSAGE_DISKFULL = 202;

// Address space kept for one arena: the persistent arena cannot mark more
// pages than this, and the volatile one needs no more.
constexpr uint64_t RESERVATION = FASTMEMORY_MAXSIZE;

// Memory is committed in whole large pages, so that the system can back a
// growing arena with them (the volatile arena grows in small steps).
constexpr uint64_t COMMITUNIT = 2097152;

uint64_t CommitSize(uint64_t size) {
  uint64_t rounded = (size + COMMITUNIT - 1) / COMMITUNIT * COMMITUNIT;
  return rounded < RESERVATION ? rounded : RESERVATION;
}

char emptybyte = 0;
uint64_t writecount = 0;

// Size that ends a segregated family (exclusive): the multiples of a size
// searched for a free block stay below it.
uint64_t FamilyEnd(uint64_t roundedsize) {
  if (roundedsize <= 504) return 512;
  if (roundedsize <= 4032) return 4096;
  return 32768;
}

// A free block the lists name: the data file is outside input, so a link or
// size that leaves the arena is damage, reported rather than followed.
FastMemory_FreeNode* FreeNode(const FastMemory_New& arena, uint64_t offset, uint64_t size) {
  uint64_t end = arena.data->allocatedsize;
  if (offset < FASTMEMORY_PAGE || offset % 8 != 0 || offset > end || size > end - offset ||
      size < sizeof(FastMemory_Pointer))
    arena.Damaged(offset, SOURCE, 1100);
  return static_cast<FastMemory_FreeNode*>(arena.At(offset));
}

// A block of the list of large blocks, whose size it holds itself.
FastMemory_FreeNode* LargeNode(const FastMemory_New& arena, uint64_t offset) {
  FastMemory_FreeNode* node = FreeNode(arena, offset, sizeof(FastMemory_FreeNode));
  FreeNode(arena, offset, node->size);
  return node;
}

// Blocks of the list of large blocks are larger than the segregated sizes
// and do not overlap: a longer walk is a loop in a damaged list.
uint64_t MostLargeNodes(const FastMemory_New& arena) {
  return arena.data->allocatedsize / FASTMEMORY_SEGREGATED + 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// The allocator

FastMemory_New::~FastMemory_New() { Unmap(); }

void FastMemory_New::PrepareForWrite(const void*, size_t) {}

void FastMemory_New::WarnDamaged(uint64_t) const {}

void FastMemory_New::Damaged(uint64_t offset, const char* source, int line) const {
  WarnDamaged(offset);
  AssertFail(ERROR_INTERNAL, source, line);
}

void FastMemory_New::Setup(uint64_t memchunk) {
  if (FastMemory_memchunk != 0 && FastMemory_memchunk != memchunk) AssertFail(ERROR_INTERNAL, SOURCE, 330);
  FastMemory_memchunk = memchunk;
}

size_t FastMemory_New::Alignment(size_t size) {
  if (size <= 504) return 8;
  if (size <= 4032) return 64;
  if (size <= FASTMEMORY_SEGREGATED) return 512;
  return 4096;
}

size_t FastMemory_New::AllocatedSize(size_t size) {
  size_t a = Alignment(size);
  return (size + a - 1) & ~(a - 1);
}

bool FastMemory_New::SameSize(size_t a, size_t b) {
  if (a == b) return true;
  return a != 0 && b != 0 && AllocatedSize(a) == AllocatedSize(b);
}

// The segregated lists in ascending size: the 8-byte family, then the
// 64-byte one, then the 512-byte one.
uint64_t FastMemory_New::ListIndex(uint64_t s) {
  if (s <= 504) return s / 8 - 1;
  if (s <= 4032) return 63 + (s - 512) / 64;
  return 119 + (s - 4096) / 512;
}

uint64_t FastMemory_New::ListSize(uint64_t index) {
  if (index < 63) return (index + 1) * 8;
  if (index < 119) return 512 + (index - 63) * 64;
  return 4096 + (index - 119) * 512;
}

FastMemory_Pointer* FastMemory_New::ListAt(uint64_t index) {
  if (index < 63) return &data->segregated8[index];
  if (index < 119) return &data->segregated64[index - 63];
  return &data->segregated512[index - 119];
}

FastMemory_Pointer* FastMemory_New::ListOf(uint64_t s) {
  if (s > FASTMEMORY_SEGREGATED) return &data->mixed;
  return ListAt(ListIndex(s));
}

void FastMemory_New::Link(FastMemory_Pointer* link, uint64_t value) {
  PrepareForWrite(link, sizeof *link);
  link->value = value;
  uint64_t at = OffsetOf(link);
  if (listsknown && at >= SEGREGATEDAT && at < SEGREGATEDAT + SEGREGATEDLISTS * sizeof *link) {
    uint64_t index = (at - SEGREGATEDAT) / sizeof *link;
    if (value)
      nonempty[index / 64] |= uint64_t(1) << (index % 64);
    else
      nonempty[index / 64] &= ~(uint64_t(1) << (index % 64));
  }
}

// The list of the smallest size above a list's that holds a block, or -1.
int64_t FastMemory_New::LargerList(uint64_t index) {
  if (!listsknown) {
    for (uint64_t i = 0; i < SEGREGATEDLISTS; i++) {
      if (ListAt(i)->value)
        nonempty[i / 64] |= uint64_t(1) << (i % 64);
      else
        nonempty[i / 64] &= ~(uint64_t(1) << (i % 64));
    }
    listsknown = true;
  }
  for (uint64_t i = index + 1; i < SEGREGATEDLISTS;) {
    uint64_t word = nonempty[i / 64] >> (i % 64);
    if (word) return int64_t(i + uint64_t(__builtin_ctzll(word)));
    i = (i / 64 + 1) * 64;
  }
  return -1;
}

void FastMemory_New::Push(FastMemory_Pointer* list, uint64_t offset, uint64_t size) {
  auto* node = static_cast<FastMemory_FreeNode*>(At(offset));
  bool large = size > FASTMEMORY_SEGREGATED;
  PrepareForWrite(node, large ? sizeof *node : sizeof node->next);
  node->next = *list;
  if (large) node->size = size;
  Link(list, offset);
}

// Cuts a remainder of at most 32,256 bytes from its start into pieces that
// fit the three segregated families.
void FastMemory_New::FreePieces(uint64_t offset, uint64_t size) {
  uint64_t piece = size % 512;
  if (piece) {
    Push(ListOf(piece), offset, piece);
    offset += piece;
    size -= piece;
  }
  piece = size % 4096;
  if (piece) {
    Push(ListOf(piece), offset, piece);
    offset += piece;
    size -= piece;
  }
  if (size) Push(ListOf(size), offset, size);
}

void* FastMemory_New::Allocate(size_t size) {
  if (size == 0) return &emptybyte;
  uint64_t s = AllocatedSize(size);
  // The rest is grown (in place) rather than running out.
  if (data->free < size) {
    uint64_t step = Step();
    uint64_t needed = size - data->free;
    if (!Grow((needed + step - 1) / step * step)) AssertFail(ERROR_MISMATCH, SOURCE, 410);
  }
  PrepareForWrite(data, sizeof *data);
  data->full += size;
  data->rounded += s - size;

  FastMemory_Pointer* link = nullptr;
  uint64_t c = 0;
  bool large = false;
  if (s <= FASTMEMORY_SEGREGATED) {
    uint64_t end = FamilyEnd(s);
    for (uint64_t m = s; m < end; m += s) {
      FastMemory_Pointer* list = ListOf(m);
      if (list->value) {
        link = list;
        c = m;
        break;
      }
    }
    // Otherwise the smallest larger free block of any family is split, so
    // that blocks no size divides (left by nodes that grew, or by the rest
    // cut into pieces) are used before the untouched rest.
    if (!link) {
      int64_t larger = LargerList(ListIndex(s));
      if (larger >= 0) {
        link = ListAt(uint64_t(larger));
        c = ListSize(uint64_t(larger));
      }
    }
  }
  for (int attempt = 0; !link; attempt++) {
    uint64_t walked = 0;
    for (FastMemory_Pointer* l = &data->mixed; l->value;) {
      if (++walked > MostLargeNodes(*this)) Damaged(OffsetOf(l), SOURCE, 1100);
      auto* node = LargeNode(*this, l->value);
      if (node->size >= s) {
        link = l;
        c = node->size;
        large = true;
        break;
      }
      l = &node->next;
    }
    if (link) break;
    if (attempt > 0) AssertFail(ERROR_SYSTEMCALL, SOURCE, 454);
    // The rounded size is larger than the rest: give the rest room for it.
    uint64_t step = Step();
    uint64_t needed = s > data->free ? s - data->free : step;
    if (!Grow((needed + step - 1) / step * step)) AssertFail(ERROR_MISMATCH, SOURCE, 410);
  }

  uint64_t offset = link->value;
  auto* node = large ? LargeNode(*this, offset) : FreeNode(*this, offset, c);
  uint64_t next = node->next.value;
  bool rest = large && next == 0 && data->free > 0;
  uint64_t r = c - s;
  if (rest) {
    if (r > FASTMEMORY_SEGREGATED) {
      data->free -= s;
    } else {
      data->free -= c;
      data->fragmented += r;
    }
    if (FastMemory_grew) FastMemory_grew();
  } else {
    data->fragmented -= s;
  }
  if (r > FASTMEMORY_SEGREGATED) {
    auto* remainder = static_cast<FastMemory_FreeNode*>(At(offset + s));
    PrepareForWrite(remainder, sizeof *remainder);
    remainder->next.value = next;
    remainder->size = r;
    Link(link, offset + s);
  } else {
    Link(link, next);
    if (r) FreePieces(offset + s, r);
  }
  void* p = At(offset);
  PrepareForWrite(p, size);
  return p;
}

void FastMemory_New::Deallocate(void* pointer, size_t size) {
  if (size == 0) return;
  PrepareForWrite(data, sizeof *data);
  uint64_t s = AllocatedSize(size);
  data->full -= size;
  data->rounded -= s - size;
  data->fragmented += s;
  Push(ListOf(s), OffsetOf(pointer), s);
}

void FastMemory_New::Reallocate(void* pointer, size_t oldsize, size_t newsize) {
  uint64_t so = AllocatedSize(oldsize);
  uint64_t sn = AllocatedSize(newsize);
  if (sn > so) AssertFail(ERROR_INTERNAL, SOURCE, 574);
  PrepareForWrite(data, sizeof *data);
  data->rounded = data->rounded - (so - oldsize) + (sn - newsize);
  data->full = data->full - oldsize + newsize;
  if (so == sn) return;
  uint64_t tail = so - sn;
  uint64_t offset = OffsetOf(pointer) + sn;
  data->fragmented += tail;
  // Free the tail in pieces that are themselves rounded sizes.
  while (AllocatedSize(tail) != tail) {
    uint64_t piece = AllocatedSize(tail) - Alignment(tail);
    if (piece == 0 || piece >= tail) AssertFail(ERROR_INTERNAL, SOURCE, 585);
    Push(ListOf(piece), offset, piece);
    offset += piece;
    tail -= piece;
  }
  if (tail == 0) AssertFail(ERROR_INTERNAL, SOURCE, 586);
  Push(ListOf(tail), offset, tail);
}

void FastMemory_New::Reset() {
  PrepareForWrite(data, sizeof *data);
  data->full = 0;
  data->fragmented = 0;
  data->rounded = 0;
  data->free = data->allocatedsize - FASTMEMORY_PAGE;
  memset(data->segregated8, 0, sizeof data->segregated8);
  memset(data->segregated64, 0, sizeof data->segregated64);
  memset(data->segregated512, 0, sizeof data->segregated512);
  listsknown = false;
  auto* node = static_cast<FastMemory_FreeNode*>(At(FASTMEMORY_PAGE));
  PrepareForWrite(node, sizeof *node);
  node->next.value = 0;
  node->size = data->free;
  data->mixed.value = FASTMEMORY_PAGE;
}

void FastMemory_New::Resize() {
  if (IsCritical()) DoResize();
}

void* FastMemory_New::First() { return data->full != 0 ? At(FASTMEMORY_PAGE) : nullptr; }

void FastMemory_New::Report() {
  WriteWarning("SharedData %p full %zu rounded %zu fragmented %zu free %zu", static_cast<void*>(data),
               (size_t)data->full, (size_t)data->rounded, (size_t)data->fragmented, (size_t)data->free);
}

bool FastMemory_New::Map(uint64_t size) {
  if (size > RESERVATION) return false;
  // The reservation starts on a large-page boundary: one more large page is
  // reserved and the unaligned ends are given back.
  void* mapped = mmap(nullptr, RESERVATION + COMMITUNIT, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  auto start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = (start + COMMITUNIT - 1) / COMMITUNIT * COMMITUNIT;
  if (aligned > start) munmap(mapped, aligned - start);
  if (aligned + RESERVATION < start + RESERVATION + COMMITUNIT)
    munmap(reinterpret_cast<void*>(aligned + RESERVATION), start + COMMITUNIT - aligned);
  void* base = reinterpret_cast<void*>(aligned);
  // Large pages make growth and every random access to the room not mapped
  // from a file fault far less; dirty pages are tracked by the arena itself,
  // so their size does not matter.
  madvise(base, RESERVATION, MADV_HUGEPAGE);
  uint64_t commit = CommitSize(size);
  if (mprotect(base, commit, PROT_READ | PROT_WRITE) != 0) {
    munmap(base, RESERVATION);
    return false;
  }
  data = static_cast<FastMemory_SharedData*>(base);
  reserved = commit;
  listsknown = false;
  return true;
}

void FastMemory_New::Unmap() {
  if (!data) return;
  munmap(data, RESERVATION);
  data = nullptr;
  reserved = 0;
}

bool FastMemory_New::Grow(uint64_t bytes) {
  uint64_t oldsize = data->allocatedsize;
  uint64_t newsize = oldsize + bytes;
  if (bytes == 0 || newsize > RESERVATION || newsize < oldsize) return false;
  if (newsize > reserved) {
    uint64_t commit = CommitSize(newsize);
    if (mprotect(Start() + reserved, commit - reserved, PROT_READ | PROT_WRITE) != 0) return false;
    reserved = commit;
  }
  int line = GrowthFaultLine();
  PrepareForWrite(data, sizeof *data);
  if (data->free == 0) {
    // The rest was used up: the new room is a new rest at the list's end.
    FastMemory_Pointer* link = &data->mixed;
    for (uint64_t walked = 0; link->value; link = &LargeNode(*this, link->value)->next)
      if (++walked > MostLargeNodes(*this)) Damaged(OffsetOf(link), SOURCE, 1100);
    auto* node = static_cast<FastMemory_FreeNode*>(At(oldsize));
    PrepareForWrite(node, sizeof *node);
    node->next.value = 0;
    node->size = bytes;
    Link(link, oldsize);
  } else {
    // Only a damaged list lacks the rest at the arena's end.
    if (!data->mixed.value) Damaged(OffsetOf(&data->mixed), SOURCE, line);
    uint64_t last = data->mixed.value;
    auto* node = LargeNode(*this, last);
    for (uint64_t walked = 0; node->next.value;) {
      if (++walked > MostLargeNodes(*this)) Damaged(last, SOURCE, 1100);
      last = node->next.value;
      node = LargeNode(*this, last);
    }
    if (last + node->size != oldsize) Damaged(last, SOURCE, line);
    PrepareForWrite(node, sizeof *node);
    node->size += bytes;
  }
  data->allocatedsize = newsize;
  data->free += bytes;
  return true;
}

// ---------------------------------------------------------------------------
// The persistent arena and its data file

FastMemory_Shared::~FastMemory_Shared() {
  if (fd != -1) Files_Close(fd);
}

uint64_t FastMemory_Shared::Step() const { return FastMemory_memchunk; }

int FastMemory_Shared::GrowthFaultLine() const { return 1025; }

uint64_t FastMemory_Shared::WriteCount() { return writecount; }

bool FastMemory_Shared::IsCritical() { return data->free < FastMemory_memchunk; }

void FastMemory_Shared::DoResize() {
  if (!Grow(FastMemory_memchunk)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 820);
}

void FastMemory_Shared::MarkPage(uint64_t page) {
  if (page >= FASTMEMORY_MAXPAGES) AssertFail(ERROR_INTERNAL, SOURCE, 1046);
  dirty[page / WORDBITS] |= uint64_t(1) << (page % WORDBITS);
}

void FastMemory_Shared::PrepareForWrite(const void* address, size_t size) {
  uint64_t p = OffsetOf(address);
  uint64_t page = p / FASTMEMORY_PAGE;
  uint64_t extent = size + p % FASTMEMORY_PAGE;
  for (;;) {
    MarkPage(page);
    if (extent <= FASTMEMORY_PAGE) break;
    extent -= FASTMEMORY_PAGE;
    page++;
  }
}

uint64_t FastMemory_Shared::FindPage(uint64_t from, uint64_t limit, bool isdirty) const {
  uint64_t page = from;
  while (page < limit) {
    uint64_t word = dirty[page / WORDBITS];
    if (!isdirty) word = ~word;
    word >>= page % WORDBITS;
    if (word) return std::min(limit, page + (uint64_t)__builtin_ctzll(word));
    page = (page / WORDBITS + 1) * WORDBITS;
  }
  return limit;
}

void FastMemory_Shared::ClearDirty() {
  if (dirty.empty()) dirty.assign(FASTMEMORY_MAXPAGES / WORDBITS, 0);
  else std::fill(dirty.begin(), dirty.end(), 0);
}

std::string FastMemory_Shared::CurrentName() const { return locked ? name + ".lock" : name; }

// The run ends at once after this (nothing more is written): the file keeps
// the bytes it had, under the name it has now, and the next start finds it.
void FastMemory_Shared::WarnDamaged(uint64_t offset) const {
  WriteWarning("The data file %s is damaged at offset %llu: the run ends and the file is kept as it is",
               CurrentName().c_str(), (unsigned long long)offset);
}

void FastMemory_Shared::WriteRun(uint64_t first, uint64_t end) {
  if (Files_Seek(fd, (int64_t)(first * FASTMEMORY_PAGE), true) != (int64_t)(first * FASTMEMORY_PAGE))
    AssertFail(ERROR_SYSTEMCALL, SOURCE, 837);
  Files_CompleteWrite(fd, At(first * FASTMEMORY_PAGE), (end - first) * FASTMEMORY_PAGE);
  writecount++;
  if (writehook) writehook();
}

void FastMemory_Shared::SyncFile() {
  if (!Files_Sync(fd)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 863);
}

bool FastMemory_Shared::Commit(bool sidefile) {
  uint64_t pages = data->allocatedsize / FASTMEMORY_PAGE;
  std::vector<SideFile_Run> runs;
  for (uint64_t page = FindPage(0, pages, true); page < pages;) {
    uint64_t end = FindPage(page, pages, false);
    runs.push_back({page, end});
    page = FindPage(end, pages, true);
  }
  if (runs.empty()) return false;
  if (sidefile && Files_Fault(FILES_DATAFILE)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 829);
  std::string lockname = name + ".lock";
  if (!locked && !Files_Rename(name.c_str(), lockname.c_str())) AssertFail(ERROR_SYSTEMCALL, SOURCE, 831);
  std::string side = SideFile_Name(name);
  if (sidefile) SideFile_Write(side, data->allocatedsize, runs, Start(), writehook);
  if (!Files_Truncate(fd, (int64_t)data->allocatedsize)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 837);

  // The data pages first, then the header page: a crash in between leaves the
  // old header, whose open flag still tells that the run did not end cleanly.
  bool header = runs.front().first == 0;
  bool written = false;
  for (SideFile_Run run : runs) {
    if (run.first == 0) run.first = 1;
    if (run.first == run.end) continue;
    WriteRun(run.first, run.end);
    written = true;
  }
  if (written) SyncFile();
  if (header) {
    WriteRun(0, 1);
    SyncFile();
  }
  ClearDirty();
  if (sidefile) {
    if (oncommitted) oncommitted();
    SideFile_Remove(side);
  }

  if (!locked || unlock) {
    if (!Files_Rename(lockname.c_str(), name.c_str())) AssertFail(ERROR_SYSTEMCALL, SOURCE, 866);
    if (locked) {
      WriteWarning("mem file unlocked");
      locked = false;
    }
  }
  return true;
}

void FastMemory_Shared::Sync() {
  Commit(true);
  Resize();
}

void FastMemory_Shared::Unlock() {
  if (!locked || unlock) AssertFail(ERROR_INTERNAL, SOURCE, 1008);
  unlock = true;
}

void FastMemory_Shared::Detach(bool remove) {
  PrepareForWrite(data, sizeof *data);
  data->open = 0;
  Commit(true);
  std::string current = CurrentName();
  if (remove) {
    if (!Files_Remove(current.c_str())) WriteWarning("Cannot remove file %s in Detach", current.c_str());
  } else if (locked) {
    if (!Files_Rename(current.c_str(), name.c_str())) AssertFail(ERROR_SYSTEMCALL, SOURCE, 993);
  }
  // Only now may another process take the file.
  if (fd != -1 && !Files_Close(fd)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 973);
  fd = -1;
  name.clear();
  locked = false;
  unlock = false;
  Unmap();
}

namespace {

// The file at path is the one open as fd (not replaced since it was opened).
bool SameFile(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  if (fstat(fd, &a) != 0 || stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool TryLock(int fd) {
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

void CloseCandidate(int fd, int line) {
  if (!Files_Close(fd)) AssertFail(ERROR_SYSTEMCALL, SOURCE, line);
}

// Why a data file cannot be loaded, or null when its header and length fit.
const char* Refusal(int fd, FastMemory_SharedData& header) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "cannot be examined";
  uint64_t length = (uint64_t)st.st_size;
  if (length < FASTMEMORY_MINFILE) return "is shorter than 1 MiB";
  if (!Files_ReadAt(fd, &header, sizeof header, 0)) return "cannot be read";
  uint64_t size = header.allocatedsize;
  if (size < FASTMEMORY_MINFILE || size > FASTMEMORY_MAXSIZE || size % FASTMEMORY_PAGE != 0)
    return "has a damaged header";
  if (length < size) return "is shorter than its header says";
  return nullptr;
}

[[noreturn]] void Refuse(const std::string& path, const char* reason) {
  WriteError("The data file %s %s and is not loaded", path.c_str(), reason);
}

// A file that was created but never written: the header page is still zero.
bool NeverWritten(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if ((uint64_t)st.st_size < sizeof(FastMemory_SharedData)) return true;
  FastMemory_SharedData header{};
  if (!Files_ReadAt(fd, &header, sizeof header, 0)) return false;
  return header.allocatedsize == 0;
}

// Reads bytes [0, size) of the file into a fresh (zero-filled) mapping, only
// where the file holds data: a hole reads as zeros, which the mapping already
// is, so an arena mostly never written costs neither reading nor memory.
// Where the file system cannot tell holes apart, everything is read.
bool ReadHeld(int fd, char* to, uint64_t size) {
  uint64_t at = 0;
  while (at < size) {
    off_t found = lseek(fd, off_t(at), SEEK_DATA);
    if (found < 0) {
      if (errno == ENXIO) return true;  // a hole up to the file's end
      return Files_ReadAt(fd, to + at, size - at, at);
    }
    uint64_t start = uint64_t(found);
    if (start < at) return Files_ReadAt(fd, to + at, size - at, at);
    if (start >= size) return true;
    off_t hole = lseek(fd, found, SEEK_HOLE);
    uint64_t end = hole < 0 ? size : std::min<uint64_t>(size, uint64_t(hole));
    if (end <= start) end = size;
    if (!Files_ReadAt(fd, to + start, end - start, start)) return false;
    at = end;
  }
  return true;
}

}  // namespace

void FastMemory_Shared::Load(int file, const std::string& shownname, bool* wasopen) {
  FastMemory_SharedData header{};
  if (const char* reason = Refusal(file, header)) Refuse(shownname, reason);
  uint64_t size = header.allocatedsize;
  if (!Map(size)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 808);
  if (!MapFile(file, size)) {
    // A failed mapping may have taken the reservation's start with it.
    Unmap();
    if (!Map(size)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 808);
    if (!ReadHeld(file, Start(), size)) {
      Unmap();
      Refuse(shownname, "cannot be read");
    }
  }
  *wasopen = data->open != 0;
  ClearDirty();
}

// Places bytes [0, size) of the file over the start of the reservation,
// private to this process: a page is read when it is first touched and takes
// memory of its own only once it is changed, so a start costs what the run
// reads, not what the file holds. The file changes only through commits,
// which write the changed pages from this image and never shorten the file
// below what is mapped, so an untouched page always shows what the file
// holds. False where the file cannot be mapped.
bool FastMemory_Shared::MapFile(int file, uint64_t size) {
  void* at = mmap(Start(), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file, 0);
  return at == Start();
}

// Loads the file held as fd and marks it in use; whether the last run left
// it in use.
bool FastMemory_Shared::Open(int file, const std::string& candidate, const std::string& lockname) {
  bool wasopen = false;
  Load(file, lockname, &wasopen);
  fd = file;
  name = candidate;
  MarkOpen();
  return wasopen;
}

// Sets the open flag and writes it at once, so that a crash from now on is
// detected at the next start.
void FastMemory_Shared::MarkOpen() {
  PrepareForWrite(data, sizeof *data);
  data->open = 1;
  Commit(false);
  Resize();
}

bool FastMemory_Shared::Create(const std::string& candidate, const std::string& lockname) {
  // The new file is locked before it takes the lock name (a link to it under
  // a name of this process's own), so a lock name that nobody holds is always
  // one whose process has ended.
  std::string unnamed = lockname + "." + std::to_string(getpid());
  Files_Remove(unnamed.c_str());  // left by an ended process of the same id
  int file = -1;
  if (!Files_Open(file, unnamed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, DATAFILE_MODE))
    AssertFail(ERROR_SYSTEMCALL, SOURCE, 918);
  int r;
  do {
    r = flock(file, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) AssertFail(ERROR_SYSTEMCALL, SOURCE, 918);
  bool named = link(unnamed.c_str(), lockname.c_str()) == 0;
  // A file system without hard links: the name is taken by a rename.
  if (!named && errno != EEXIST) named = Files_Rename(unnamed.c_str(), lockname.c_str());
  Files_Remove(unnamed.c_str());
  if (!named) AssertFail(ERROR_SYSTEMCALL, SOURCE, 918);
  uint64_t size = FastMemory_memchunk;
  if (!Files_Truncate(file, (int64_t)size)) {
    Files_Remove(lockname.c_str());
    Files_Close(file);
    std::string message = Setup::GetMessage(language ? language() : "en", MESSAGE_DISKFULL);
    if (message.empty()) WriteError("Cannot resize data file. Disk full?");
    WriteError("%s", message.c_str());
  }
  if (!Map(size)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 808);
  fd = file;
  name = candidate;
  ClearDirty();
  data->allocatedsize = size;
  Reset();
  return true;
}

int FastMemory_Shared::Init(const char* filename) {
  locked = true;
  unlock = false;
  recovered = false;
  if (FastMemory_memchunk == 0) AssertFail(ERROR_INTERNAL, SOURCE, 893);
  if (!filename || !*filename) AssertFail(ERROR_INTERNAL, SOURCE, 895);
  for (unsigned i = 0;; i++) {
    std::string candidate = filename;
    if (i > 0) candidate += "." + std::to_string(i);
    instance = i;
    std::string lockname = candidate + ".lock";

    int file = -1;
    if (Files_Open(file, lockname.c_str(), O_RDWR | O_CLOEXEC)) {
      // A lock name in use belongs to a live process. One nobody holds was
      // left by a run of this user that ended abnormally: load it.
      if (!TryLock(file) || !SameFile(file, lockname) || Main_IsSlave()) {
        CloseCandidate(file, 939);
        continue;
      }
      recovered = SideFile_Apply(SideFile_Name(candidate), file);
      if (NeverWritten(file)) {
        // Its creator ended before writing anything: nothing to load. The
        // name is this run's again (taking the next one would make this run
        // a further instance, without a journal, and every later one too).
        WriteWarning("Data file %s was never written and is removed", lockname.c_str());
        if (!Files_Remove(lockname.c_str()) && errno != ENOENT) AssertFail(ERROR_SYSTEMCALL, SOURCE, 939);
        CloseCandidate(file, 939);
        --i;  // the same candidate again
        continue;
      }
      Open(file, candidate, lockname);
      return 2;
    }
    if (errno != ENOENT) Refuse(lockname, "cannot be opened");

    if (!Files_Open(file, candidate.c_str(), O_RDWR | O_CLOEXEC)) {
      if (errno != ENOENT) Refuse(candidate, "cannot be opened");
      Create(candidate, lockname);
      MarkOpen();
      return 0;
    }
    // A secondary instance never loads an existing file; nor does anyone
    // load a file another process has in use.
    if (Main_IsSlave() || !TryLock(file) || !SameFile(file, candidate)) {
      CloseCandidate(file, 925);
      continue;
    }
    recovered = SideFile_Apply(SideFile_Name(candidate), file);
    FastMemory_SharedData header{};
    if (const char* reason = Refusal(file, header)) Refuse(candidate, reason);
    if (!Files_Rename(candidate.c_str(), lockname.c_str())) AssertFail(ERROR_SYSTEMCALL, SOURCE, 933);
    return Open(file, candidate, lockname) ? 2 : 1;
  }
}

// ---------------------------------------------------------------------------
// The volatile arena

FastMemory_Private::~FastMemory_Private() = default;

uint64_t FastMemory_Private::Step() const { return FASTMEMORY_PRIVATESTEP; }

int FastMemory_Private::GrowthFaultLine() const { return 1374; }

void FastMemory_Private::Init() {
  if (!Map(FASTMEMORY_PRIVATESTEP)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 1370);
  data->allocatedsize = FASTMEMORY_PRIVATESTEP;
  Reset();
}

void FastMemory_Private::Detach() { Unmap(); }

bool FastMemory_Private::IsCritical() { return data->free < FASTMEMORY_PRIVATESTEP; }

void FastMemory_Private::DoResize() {
  if (!Grow(FASTMEMORY_PRIVATESTEP)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 1370);
}
