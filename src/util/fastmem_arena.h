// The store's two arenas: one allocator over an offset-addressed block of
// memory, kept either as the image of the data file (persistent: mapped from
// the file copy-on-write, written back page by page) or in an anonymous
// mapping that every flush throws away (volatile). The arena header is the
// first 1,456 bytes of the data file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Offset of a block from the arena's start; 0 means none.
struct FastMemory_Pointer {
  uint64_t value;
};

// A free block: the link to the next free block of its list and, in the
// list of large blocks only, its size.
struct FastMemory_FreeNode {
  FastMemory_Pointer next;
  uint64_t size;
};

// The arena header, at offset 0 of every arena (little-endian on disk).
struct FastMemory_SharedData {
  uint64_t allocatedsize;                 // the whole arena, header included
  uint64_t free;                          // the untouched rest
  uint64_t full;                          // requested sizes handed out
  uint64_t fragmented;                    // free blocks other than the rest
  uint64_t rounded;                       // padding added by rounding
  FastMemory_Pointer segregated8[63];     // 8, 16, ..., 504
  FastMemory_Pointer segregated64[56];    // 512, 576, ..., 4,032
  FastMemory_Pointer segregated512[56];   // 4,096, 4,608, ..., 32,256
  FastMemory_Pointer mixed;               // larger blocks, first fit; the rest last
  uint8_t open;                           // 1 while a process uses the file
  uint8_t padding[7];
};

static_assert(sizeof(FastMemory_SharedData) == 1456);
static_assert(offsetof(FastMemory_SharedData, segregated8) == 40);
static_assert(offsetof(FastMemory_SharedData, segregated64) == 544);
static_assert(offsetof(FastMemory_SharedData, segregated512) == 992);
static_assert(offsetof(FastMemory_SharedData, mixed) == 1440);
static_assert(offsetof(FastMemory_SharedData, open) == 1448);

constexpr uint64_t FASTMEMORY_PAGE = 4096;         // dirty-page unit; offset of the first block
constexpr uint64_t FASTMEMORY_SEGREGATED = 32256;  // largest size of the segregated lists
constexpr uint64_t FASTMEMORY_MAXPAGES = 8388608;  // pages the persistent arena can mark
constexpr uint64_t FASTMEMORY_MAXSIZE = FASTMEMORY_MAXPAGES * FASTMEMORY_PAGE;  // 32 GiB
constexpr uint64_t FASTMEMORY_MINFILE = 1048576;   // no data file is shorter
constexpr uint64_t FASTMEMORY_PRIVATESTEP = 131072;

// Growth step of the persistent arena (set once).
extern uint64_t FastMemory_memchunk;

// The allocator. The arena's address space is reserved up front and
// committed as it grows, so the arena never moves and pointers into it stay
// valid while it grows.
class FastMemory_New {
 public:
  FastMemory_SharedData* data = nullptr;

  FastMemory_New() = default;
  FastMemory_New(const FastMemory_New&) = delete;
  FastMemory_New& operator=(const FastMemory_New&) = delete;
  virtual ~FastMemory_New();

  // Grows the arena by one step.
  virtual void DoResize() = 0;
  // True when the arena should grow at the next opportunity.
  virtual bool IsCritical() = 0;
  // Announces a write of the range; the volatile arena ignores it.
  virtual void PrepareForWrite(const void* address, size_t size);

  static void Setup(uint64_t memchunk);

  void* Allocate(size_t size);
  void Deallocate(void* pointer, size_t size);
  // Shrinks a block in place; never grows one.
  void Reallocate(void* pointer, size_t oldsize, size_t newsize);
  void Reset();
  void Resize();
  // The block at offset 4,096 (the trie's root) once anything was allocated.
  void* First();
  void Report();
  // The end of the blocks handed out: the untouched rest starts there. What
  // the arena holds (the trie's nodes, records) lies below it.
  uint64_t UsedEnd() const {
    return data->free < data->allocatedsize ? data->allocatedsize - data->free : 0;
  }
  // Damage found in what the arena holds, at an offset from its start. The
  // data file's arena warns first, naming the file and the offset and that
  // the file is kept as it is; Damaged then makes the fatal report.
  virtual void WarnDamaged(uint64_t offset) const;
  [[noreturn]] void Damaged(uint64_t offset, const char* source, int line) const;

  static size_t Alignment(size_t size);
  static size_t AllocatedSize(size_t size);
  static bool SameSize(size_t a, size_t b);

  char* Start() const { return reinterpret_cast<char*>(data); }
  void* At(uint64_t offset) const { return Start() + offset; }
  uint64_t OffsetOf(const void* pointer) const {
    return static_cast<uint64_t>(static_cast<const char*>(pointer) - Start());
  }
  bool Attached() const { return data != nullptr; }

 protected:
  // Reserves address space and commits the first size bytes (zero-filled);
  // false when the system refuses.
  bool Map(uint64_t size);
  void Unmap();
  // Makes the arena bytes longer (committing memory) and gives the new room
  // to the untouched rest; false when no more memory can be had.
  bool Grow(uint64_t bytes);
  // The growth step of this arena.
  virtual uint64_t Step() const = 0;
  // Line of the fatal report for a list of large blocks that cannot grow.
  virtual int GrowthFaultLine() const = 0;

 private:
  static constexpr uint64_t SEGREGATEDLISTS = 175;
  static constexpr uint64_t SEGREGATEDAT = 40;  // offset of the first list head
  int64_t LargerList(uint64_t index);
  static uint64_t ListIndex(uint64_t roundedsize);
  static uint64_t ListSize(uint64_t index);
  FastMemory_Pointer* ListAt(uint64_t index);
  FastMemory_Pointer* ListOf(uint64_t roundedsize);
  void Push(FastMemory_Pointer* list, uint64_t offset, uint64_t size);
  void FreePieces(uint64_t offset, uint64_t size);
  void Link(FastMemory_Pointer* link, uint64_t value);

  uint64_t reserved = 0;
  // Which segregated lists hold a block, kept beside the header once read
  // from it (the header alone is the truth: it is what the file holds).
  uint64_t nonempty[3] = {};
  bool listsknown = false;
};

// The image of the data file in the working directory.
class FastMemory_Shared : public FastMemory_New {
 public:
  std::string name;      // the data file's plain name, empty when none is held
  bool locked = false;   // the file is kept under its lock name
  bool unlock = false;   // give up the lock name at the next commit
  std::vector<uint64_t> dirty;  // one bit per 4 KiB page

  ~FastMemory_Shared() override;

  // 0: a new file was created; 1: an existing file was loaded; 2: the file
  // was left by a run that did not end cleanly.
  int Init(const char* filename);
  // Writes the changed pages back. With sidefile the write is all-or-nothing:
  // the pages go to the side file first (persist/sidefile).
  bool Commit(bool sidefile = true);
  void Sync();
  void Unlock();
  void Detach(bool remove);

  bool IsCritical() override;
  void PrepareForWrite(const void* address, size_t size) override;
  void DoResize() override;
  void WarnDamaged(uint64_t offset) const override;

  // The name the file has now (the lock name while locked).
  std::string CurrentName() const;
  // Number of writes the commits of this process issued (for tests and figures).
  static uint64_t WriteCount();
  // Init completed a write of the data file that a crash had cut off.
  bool recovered = false;
  // Which instance's file this is: 0 for the plain name, n for ".n".
  unsigned instance = 0;
  // Called when an all-or-nothing write has reached the data file, before
  // its side file goes (the shell drops a journal the file now holds).
  static inline void (*oncommitted)() = nullptr;
  // Called after every write of a commit (tests stop a process there).
  static inline void (*writehook)() = nullptr;
  // The language of the disk-full message: the run's, installed by the
  // shell; English without it.
  static inline const char* (*language)() = nullptr;

 protected:
  uint64_t Step() const override;
  int GrowthFaultLine() const override;

 private:
  uint64_t FindPage(uint64_t from, uint64_t limit, bool isdirty) const;
  bool Create(const std::string& candidate, const std::string& lockname);
  bool Open(int file, const std::string& candidate, const std::string& lockname);
  void MarkOpen();
  void Load(int fd, const std::string& shownname, bool* wasopen);
  bool MapFile(int fd, uint64_t size);
  void ClearDirty();
  void MarkPage(uint64_t page);
  void WriteRun(uint64_t first, uint64_t end);
  void SyncFile();

  int fd = -1;  // the data file, open and locked while held
};

// Derived data: an anonymous mapping started anew at every flush.
class FastMemory_Private : public FastMemory_New {
 public:
  ~FastMemory_Private() override;

  void Init();
  void Detach();

  bool IsCritical() override;
  void DoResize() override;

 protected:
  uint64_t Step() const override;
  int GrowthFaultLine() const override;
};
