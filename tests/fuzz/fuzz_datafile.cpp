// Fuzzes the data file as loaded: its header and the free lists of the arena
// pages, then allocations, releases, shrinks and growth that follow those
// lists, and a commit. The input is a count n, n operation bytes, and the
// file image: its first 1,456 bytes are the header, the rest the page at
// 4,096 (the first block). The file is as long as the header says (at most
// 8 MiB; longer claims find the file short). A file refused at load ends in
// its fatal report; a loaded one hands out only blocks inside the arena.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "fuzz_support.h"
#include "util/fastmem_arena.h"

namespace {

constexpr uint64_t CHUNK = 1048576;
constexpr uint64_t MOST = 8 * CHUNK;

struct Block {
  void* pointer;
  size_t size;
};

void WriteFile(const std::string& path, const uint8_t* image, size_t size) {
  FastMemory_SharedData header{};
  memcpy(&header, image, std::min(size, sizeof header));
  uint64_t length = header.allocatedsize;
  if (length < CHUNK || length > MOST || length % FASTMEMORY_PAGE) length = CHUNK;
  std::vector<uint8_t> file(length, 0);
  memcpy(file.data(), image, std::min(size, sizeof header));
  if (size > sizeof header)
    memcpy(file.data() + FASTMEMORY_PAGE, image + sizeof header, std::min<size_t>(size - sizeof header, length - FASTMEMORY_PAGE));
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, file.data(), file.size()) != ssize_t(file.size()) || close(fd) != 0)
    Fuzz_Fail("cannot write the data file");
}

void CheckBlock(FastMemory_Shared& arena, void* p, size_t size) {
  if (size == 0) return;
  uint64_t offset = arena.OffsetOf(p);
  FUZZ_ASSERT(offset >= FASTMEMORY_PAGE && offset % 8 == 0);
  FUZZ_ASSERT(offset + size <= arena.data->allocatedsize);
}

void Operate(FastMemory_Shared& arena, const uint8_t* ops, size_t n) {
  std::vector<Block> live;
  for (size_t i = 0; i + 2 < n; i += 3) {
    uint32_t arg = ops[i + 1] | ops[i + 2] << 8;
    switch (ops[i] % 4) {
      case 0: {
        // Sizes across the segregated families and above them.
        size_t size = ops[i] & 4 ? 32257 + arg : 1 + arg % 32256;
        void* p = arena.Allocate(size);
        CheckBlock(arena, p, size);
        memset(p, 0xA5, size);
        live.push_back({p, size});
        break;
      }
      case 1:
        if (!live.empty()) {
          size_t k = arg % live.size();
          arena.Deallocate(live[k].pointer, live[k].size);
          live.erase(live.begin() + ptrdiff_t(k));
        }
        break;
      case 2:
        if (!live.empty()) {
          Block& b = live[arg % live.size()];
          size_t smaller = b.size / 2;
          if (smaller) {
            arena.Reallocate(b.pointer, b.size, smaller);
            b.size = smaller;
          }
        }
        break;
      default:
        arena.Resize();
    }
    FUZZ_ASSERT(arena.data->allocatedsize <= FASTMEMORY_MAXSIZE);
  }
  arena.Commit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (FastMemory_memchunk == 0) FastMemory_New::Setup(CHUNK);
  if (size == 0) return 0;
  size_t n = std::min<size_t>(data[0], size - 1);
  const uint8_t* ops = data + 1;
  std::string path = Fuzz_Dir() + "/primary.mem";
  WriteFile(path, data + 1 + n, size - 1 - n);
  std::set<int> before = Fuzz_OpenFiles();
  {
    FastMemory_Shared arena;
    try {
      int result = arena.Init(path.c_str());
      FUZZ_ASSERT(result == 1 || result == 2);
      Operate(arena, ops, n);
      arena.Detach(true);
    } catch (const Fuzz_Fatal& f) {
      // A refused file (WriteError), or damage found while following a list.
      Fuzz_Check(f, {{"util/fastmem", 1025}, {"util/fastmem", 1100}}, {"The data file "});
    }
  }
  Fuzz_TakeWarnings();
  // Whatever happened, nothing is left for the next input.
  Fuzz_CloseAndRemove(before, path);
  return 0;
}

void Fuzz_MakeSeeds() {
  FastMemory_New::Setup(CHUNK);
  std::string path = Fuzz_Dir() + "/seed.mem";
  // An arena that allocated and released blocks of every family: its header
  // and first page, as committed.
  FastMemory_Shared arena;
  arena.Init(path.c_str());
  std::vector<void*> blocks;
  size_t sizes[] = {8, 24, 504, 600, 4100, 30000, 40000, 16, 8, 1000};
  for (size_t s : sizes) blocks.push_back(arena.Allocate(s));
  for (size_t i = 0; i < blocks.size(); i += 2) arena.Deallocate(blocks[i], sizes[i]);
  arena.Commit();
  std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(arena.data),
                             reinterpret_cast<uint8_t*>(arena.data) + sizeof(FastMemory_SharedData));
  const uint8_t* page = static_cast<uint8_t*>(arena.At(FASTMEMORY_PAGE));
  image.insert(image.end(), page, page + FASTMEMORY_PAGE);
  std::vector<uint8_t> ops = {0, 1, 0, 4, 0, 1, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 200, 0};
  std::vector<uint8_t> seed = {uint8_t(ops.size())};
  seed.insert(seed.end(), ops.begin(), ops.end());
  seed.insert(seed.end(), image.begin(), image.end());
  Fuzz_Seed("used", seed);
  // A fresh arena, and a header alone.
  FastMemory_Shared fresh;
  std::string other = Fuzz_Dir() + "/fresh.mem";
  fresh.Init(other.c_str());
  fresh.Commit();
  std::vector<uint8_t> header = {3, 0, 16, 0};
  header.insert(header.end(), reinterpret_cast<uint8_t*>(fresh.data),
                reinterpret_cast<uint8_t*>(fresh.data) + sizeof(FastMemory_SharedData));
  Fuzz_Seed("fresh", header);
  arena.Detach(true);
  fresh.Detach(true);
}
