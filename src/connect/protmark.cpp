// The high-water marks of message ids and their side file: a list of
// (connection id, mark) pairs of little-endian words, written to a new file,
// synced and renamed over the old one.
#include "connect/protmark.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "error/errors.h"
#include "main/run.h"
#include "persist/lowfile.h"
#include "util/setup.h"

namespace {

constexpr mode_t MARKS_MODE = 0600;
constexpr char MAGIC[8] = {'V', 'Y', 'L', 'I', 'D', 'S', '0', '1'};

std::map<Natural, Natural>& Marks() {
  static std::map<Natural, Natural> marks;
  return marks;
}

void PutWord(std::vector<unsigned char>& bytes, Natural value) {
  for (int i = 0; i < 4; i++) bytes.push_back((unsigned char)(value >> (8 * i)));
}

Natural GetWord(const unsigned char* p) {
  return Natural(p[0]) | Natural(p[1]) << 8 | Natural(p[2]) << 16 | Natural(p[3]) << 24;
}

}  // namespace

std::string Protocol_IdMarks::Path() {
  char name[32];
  snprintf(name, sizeof name, "primary.%010u.ids", Run::GetVersion());
  return Files_Extend(Setup::WorkingDirectory(), name);
}

void Protocol_IdMarks::Setup() {
  Marks().clear();
  int fd = -1;
  if (!Files_Open(fd, Path().c_str(), O_RDONLY | O_CLOEXEC, MARKS_MODE) || fd == -1) return;
  std::vector<unsigned char> bytes;
  unsigned char buffer[4096];
  for (;;) {
    ssize_t n = Files_Read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  Files_Close(fd);
  if (bytes.size() < sizeof MAGIC || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0 ||
      (bytes.size() - sizeof MAGIC) % 8 != 0) {
    WriteWarning("Ignoring the damaged message id marks");
    return;
  }
  for (size_t at = sizeof MAGIC; at < bytes.size(); at += 8)
    Marks()[GetWord(&bytes[at])] = GetWord(&bytes[at + 4]);
}

void Protocol_IdMarks::Shutdown(bool remove) {
  Marks().clear();
  if (remove) Files_Remove(Path().c_str());
}

void Protocol_IdMarks::Save() {
  std::vector<unsigned char> bytes(MAGIC, MAGIC + sizeof MAGIC);
  for (auto [cid, mark] : Marks()) {
    PutWord(bytes, cid);
    PutWord(bytes, mark);
  }
  std::string path = Path(), fresh = path + ".new";
  int fd = -1;
  if (!Files_Open(fd, fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, MARKS_MODE) || fd == -1) {
    // Without the mark an id could be made twice after a crash.
    WriteWarning("Cannot write the message id marks");
    AssertFail(ERROR_SYSTEMCALL, "connect/protmark", 78);
  }
  Files_CompleteWrite(fd, bytes.data(), bytes.size());
  bool synced = fsync(fd) == 0;
  Files_Close(fd);
  if (!synced || !Files_Rename(fresh.c_str(), path.c_str())) {
    WriteWarning("Cannot write the message id marks");
    AssertFail(ERROR_SYSTEMCALL, "connect/protmark", 85);
  }
  int dir = -1;
  if (Files_Open(dir, Setup::WorkingDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, MARKS_MODE) &&
      dir != -1) {
    fsync(dir);
    Files_Close(dir);
  }
}

void Protocol_IdMarks::Reserve(Natural cid, Natural id) {
  Natural& mark = Marks()[cid];
  if (id <= mark) return;
  mark = (id / STEP + 1) * STEP;
  Save();
}

Natural Protocol_IdMarks::Mark(Natural cid) {
  auto it = Marks().find(cid);
  return it == Marks().end() ? 0 : it->second;
}

const std::map<Natural, Natural>& Protocol_IdMarks::All() { return Marks(); }

void Protocol_IdMarks::Clear(Natural cid) {
  if (Marks().erase(cid)) Save();
}
