// The side file of all-or-nothing data-file writes. Layout (little-endian):
// "VYLSIDE1", the data file's length, the number of runs; per run its first
// page, its page count and its pages; then "VYLSIDE$", the checksum of all
// bytes before it and their count. Only a side file whose end record and
// checksum fit is complete.
#include "persist/sidefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error/errors.h"
#include "persist/lowfile.h"

namespace {

const char* const SOURCE = "persist/sidefile";
constexpr mode_t SIDEFILE_MODE = 0600;
constexpr uint64_t PAGE = 4096;
constexpr char HEAD[8] = {'V', 'Y', 'L', 'S', 'I', 'D', 'E', '1'};
constexpr char TAIL[8] = {'V', 'Y', 'L', 'S', 'I', 'D', 'E', '$'};
// Starting value of the checksum, shared by the writer and by Complete.
constexpr uint64_t SEED = 0x9E3779B97F4A7C15ull;
// Piece size for buffered writes and for the checking and copying reads; in SideFile_Apply one
// piece holds 256 pages.
constexpr size_t BUFFER = 1 << 20;

// Collects small pieces into one buffer; large page runs go straight out.
class Writer {
 public:
  explicit Writer(int fd) : fd(fd) { buffer.reserve(BUFFER); }
  void Put(const void* bytes, size_t size) {
    // Checksum and length count every byte, also those of a large run written directly, so the end
    // record covers all bytes before it.
    checksum = SideFile_Checksum(checksum, bytes, size);
    length += size;
    // Draining first keeps the buffered bytes ahead of the large run in the file.
    if (size >= BUFFER) {
      Drain();
      Files_CompleteWrite(fd, bytes, size);
      return;
    }
    if (buffer.size() + size > BUFFER) Drain();
    buffer.append(static_cast<const char*>(bytes), size);
  }
  void PutWord(uint64_t word) { Put(&word, sizeof word); }
  void Drain() {
    if (!buffer.empty()) Files_CompleteWrite(fd, buffer.data(), buffer.size());
    buffer.clear();
  }
  uint64_t checksum = SEED;
  uint64_t length = 0;

 private:
  int fd;
  std::string buffer;
};

void WriteAt(int fd, const void* buffer, uint64_t size, uint64_t offset) {
  if (!Files_WriteAt(fd, buffer, size, offset)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 75);
}

void SyncFolderOf(const std::string& name) {
  size_t slash = name.rfind('/');
  // For "d/f.commit" the folder is "d", for "/f.commit" it is "/", and for "f.commit" it is ".".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  int fd = -1;
  if (!Files_Open(fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    AssertFail(ERROR_SYSTEMCALL, SOURCE, 85);
  bool synced = Files_Sync(fd, true);
  Files_Close(fd);
  if (!synced) AssertFail(ERROR_SYSTEMCALL, SOURCE, 88);
}

// Whether the side file is complete: its end record and its checksum.
bool Complete(int fd, uint64_t size, uint64_t& filelength, uint64_t& runs) {
  // Head holds the magic, the data file length and the run count; tail holds the magic, the
  // checksum and the byte count; each field is 8 bytes.
  char head[24], tail[24];
  if (size < sizeof head + sizeof tail) return false;
  if (!Files_ReadAt(fd, head, sizeof head, 0) || !Files_ReadAt(fd, tail, sizeof tail, size - sizeof tail))
    return false;
  uint64_t checksum = 0, length = 0;
  memcpy(&checksum, tail + 8, 8);
  memcpy(&length, tail + 16, 8);
  // The recorded count must reach exactly to the end record: an 8,248-byte side file needs 8,224.
  if (memcmp(head, HEAD, 8) != 0 || memcmp(tail, TAIL, 8) != 0 || length != size - sizeof tail) return false;
  std::string buffer(BUFFER, '\0');
  uint64_t sum = SEED;
  for (uint64_t at = 0; at < length;) {
    uint64_t piece = std::min<uint64_t>(BUFFER, length - at);
    if (!Files_ReadAt(fd, buffer.data(), piece, at)) return false;
    sum = SideFile_Checksum(sum, buffer.data(), piece);
    at += piece;
  }
  if (sum != checksum) return false;
  memcpy(&filelength, head + 8, 8);
  memcpy(&runs, head + 16, 8);
  // A data file length that is not whole pages makes the side file count as incomplete.
  return filelength % PAGE == 0;
}

}  // namespace

std::string SideFile_Name(const std::string& datafile) { return datafile + ".commit"; }

uint64_t SideFile_Checksum(uint64_t h, const void* bytes, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  // Whole 8-byte words go first, the rest byte by byte. Pieces that are multiples of 8 therefore
  // chain like one call over all bytes. The writer's words and pages and Complete's 1 MiB pieces
  // are all such multiples.
  for (; size >= 8; p += 8, size -= 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 31;
  }
  for (; size > 0; p++, size--) h = (h ^ *p) * 0x100000001B3ull;
  return h;
}

void SideFile_Write(const std::string& name, uint64_t filelength, const std::vector<SideFile_Run>& runs,
                    const char* image, void (*after)()) {
  int fd = -1;
  if (!Files_Open(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, SIDEFILE_MODE))
    AssertFail(ERROR_SYSTEMCALL, SOURCE, 140);
  Writer out(fd);
  out.Put(HEAD, sizeof HEAD);
  out.PutWord(filelength);
  out.PutWord(runs.size());
  for (const SideFile_Run& run : runs) {
    out.PutWord(run.first);
    out.PutWord(run.end - run.first);
    out.Put(image + run.first * PAGE, (run.end - run.first) * PAGE);
    // Drained first so that this run's bytes are written before the callback runs.
    if (after) {
      out.Drain();
      after();
    }
  }
  // Taken before the end record is added, so they cover exactly the bytes Complete sums.
  uint64_t checksum = out.checksum, length = out.length;
  out.Put(TAIL, sizeof TAIL);
  out.PutWord(checksum);
  out.PutWord(length);
  out.Drain();
  if (!Files_Sync(fd)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 158);
  if (!Files_Close(fd)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 159);
  // The side file must be found after a crash of the whole system too.
  SyncFolderOf(name);
  if (after) after();
}

bool SideFile_Apply(const std::string& name, int datafd) {
  int fd = -1;
  if (!Files_Open(fd, name.c_str(), O_RDONLY | O_CLOEXEC)) {
    // No side file: nothing to complete.
    if (errno == ENOENT) return false;
    WriteError("The side file %s of the data file cannot be opened", name.c_str());
  }
  struct stat st {};
  uint64_t filelength = 0, runs = 0;
  // A failing fstat counts as incomplete.
  bool complete = fstat(fd, &st) == 0 && Complete(fd, (uint64_t)st.st_size, filelength, runs);
  bool applied = false;
  if (complete) {
    // Check every run before the first page is written.
    uint64_t at = 24, end = (uint64_t)st.st_size - 24;
    std::vector<SideFile_Run> found;
    for (uint64_t i = 0; i < runs && complete; i++) {
      uint64_t word[2];
      complete = at + 16 <= end && Files_ReadAt(fd, word, 16, at);
      if (!complete) break;
      uint64_t pages = word[1];
      // The run must start inside the data file's pages, end within them and fit in the bytes
      // left. With a length of 10 pages, a first page of 8 allows at most 2 pages.
      complete = pages != 0 && word[0] < filelength / PAGE && pages <= filelength / PAGE - word[0] &&
                 pages * PAGE <= end - at - 16;
      found.push_back({word[0], word[0] + pages});
      at += 16 + pages * PAGE;
    }
    // The runs must fill the space up to the end record exactly.
    complete = complete && at == end;
    if (complete) {
      struct stat ds {};
      if (fstat(datafd, &ds) != 0) AssertFail(ERROR_SYSTEMCALL, SOURCE, 190);
      // The data file is grown to the recorded length, never shortened.
      if ((uint64_t)ds.st_size < filelength && !Files_Truncate(datafd, (int64_t)filelength))
        AssertFail(ERROR_SYSTEMCALL, SOURCE, 192);
      std::string buffer(BUFFER, '\0');
      at = 24;
      for (const SideFile_Run& run : found) {
        // Skips the run's first page and page count.
        at += 16;
        for (uint64_t page = run.first; page < run.end;) {
          uint64_t count = std::min<uint64_t>(BUFFER / PAGE, run.end - page);
          if (!Files_ReadAt(fd, buffer.data(), count * PAGE, at)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 199);
          WriteAt(datafd, buffer.data(), count * PAGE, page * PAGE);
          at += count * PAGE;
          page += count;
        }
      }
      if (!Files_Sync(datafd)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 205);
      applied = true;
      WriteWarning("Data file write completed from %s (%u runs)", name.c_str(), unsigned(runs));
    }
  }
  if (!complete) WriteWarning("Incomplete side file %s dropped", name.c_str());
  Files_Close(fd);
  // Removed in either case; a complete one only once its pages are synced into the data file.
  SideFile_Remove(name);
  return applied;
}

void SideFile_Remove(const std::string& name) {
  // A side file that is already gone is not an error.
  if (!Files_Remove(name.c_str()) && errno != ENOENT) AssertFail(ERROR_SYSTEMCALL, SOURCE, 217);
}
