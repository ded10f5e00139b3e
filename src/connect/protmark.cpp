// The high-water marks of message ids, the assigned identities and their
// side file: after an 8-byte magic, one entry per connection id of seven
// little-endian words (connection id, mark, flags, signature, seed,
// backends word, the signature the last reset dropped; flag 1: the identity
// is held, flag 2: a reset was recorded), written to a new file, synced and
// renamed over the old one. The first version's entries were (connection id, mark) only.
#include "connect/protmark.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "error/errors.h"
#include "persist/lowfile.h"
#include "util/setup.h"

namespace {

// The marks file is created readable and writable by its owner only.
constexpr mode_t MARKS_MODE = 0600;
constexpr char MAGIC1[8] = {'V', 'Y', 'L', 'I', 'D', 'S', '0', '1'};
constexpr char MAGIC[8] = {'V', 'Y', 'L', 'I', 'D', 'S', '0', '2'};
// Seven 4-byte words per current entry.
constexpr size_t ENTRY = 28;
constexpr Natural HELD = 1;
constexpr Natural RESET = 2;

struct Entry {
  Natural mark = 0;
  Natural flags = 0;
  Protocol_Identity identity;
  Natural resetfrom = 0;
};

// A function-local map shared by every method here: Setup fills it from the file, and each change
// goes back to disk through Save.
std::map<Natural, Entry>& Entries() {
  static std::map<Natural, Entry> entries;
  return entries;
}

// Appends the value as four bytes, lowest first, the order GetWord reads.
void PutWord(std::vector<unsigned char>& bytes, Natural value) {
  for (int i = 0; i < 4; i++) bytes.push_back((unsigned char)(value >> (8 * i)));
}

Natural GetWord(const unsigned char* p) {
  return Natural(p[0]) | Natural(p[1]) << 8 | Natural(p[2]) << 16 | Natural(p[3]) << 24;
}

// Reads the file's entries; false when its form is damaged.
bool Parse(const std::vector<unsigned char>& bytes) {
  // An entry whose connection id repeats overwrites the earlier one; a first-version entry sets
  // only its mark, leaving the other fields at their defaults.
  if (bytes.size() < sizeof MAGIC) return false;
  const bool first = std::memcmp(bytes.data(), MAGIC1, sizeof MAGIC1) == 0;
  if (!first && std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) return false;
  const size_t size = first ? 8 : ENTRY;
  // A trailing partial entry rejects the whole file: a current file of 8 + 2 × 28 = 64 bytes
  // parses, one of 65 bytes does not.
  if ((bytes.size() - sizeof MAGIC) % size != 0) return false;
  for (size_t at = sizeof MAGIC; at < bytes.size(); at += size) {
    Entry& entry = Entries()[GetWord(&bytes[at])];
    entry.mark = GetWord(&bytes[at + 4]);
    if (first) continue;
    entry.flags = GetWord(&bytes[at + 8]);
    entry.identity.signature = GetWord(&bytes[at + 12]);
    entry.identity.seed = GetWord(&bytes[at + 16]);
    entry.identity.backends = GetWord(&bytes[at + 20]);
    entry.resetfrom = GetWord(&bytes[at + 24]);
  }
  return true;
}

}  // namespace

std::string Protocol_IdMarks::Path() {
  char name[32];
  // The version is padded to ten digits, so each program version has its own marks file.
  snprintf(name, sizeof name, "primary.%010u.ids", Setup::ProgramVersion());
  return Files_Extend(Setup::WorkingDirectory(), name);
}

void Protocol_IdMarks::Setup() {
  Entries().clear();
  int fd = -1;
  // A missing file is no error: the map stays empty and every mark reads 0.
  if (!Files_Open(fd, Path().c_str(), O_RDONLY | O_CLOEXEC, MARKS_MODE) || fd == -1) return;
  std::vector<unsigned char> bytes;
  unsigned char buffer[4096];
  for (;;) {
    ssize_t n = Files_Read(fd, buffer, sizeof buffer);
    // A read error ends the loop like end of file; Parse then judges what was read.
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  Files_Close(fd);
  if (!Parse(bytes)) {
    Entries().clear();
    WriteWarning("Ignoring the damaged message id marks");
  }
}

void Protocol_IdMarks::Shutdown(bool remove) {
  Entries().clear();
  if (remove) Files_Remove(Path().c_str());
}

// Rewrites the whole map in the current form, so a first-version file is upgraded by the first
// save.
void Protocol_IdMarks::Save() {
  std::vector<unsigned char> bytes(MAGIC, MAGIC + sizeof MAGIC);
  for (const auto& [cid, entry] : Entries()) {
    PutWord(bytes, cid);
    PutWord(bytes, entry.mark);
    PutWord(bytes, entry.flags);
    PutWord(bytes, entry.identity.signature);
    PutWord(bytes, entry.identity.seed);
    PutWord(bytes, entry.identity.backends);
    PutWord(bytes, entry.resetfrom);
  }
  std::string path = Path(), fresh = path + ".new";
  int fd = -1;
  if (!Files_Open(fd, fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, MARKS_MODE) || fd == -1) {
    // Without the mark an id could be made twice after a crash.
    WriteWarning("Cannot write the message id marks");
    AssertFail(ERROR_SYSTEMCALL, "connect/protmark", 78);
  }
  Files_CompleteWrite(fd, bytes.data(), bytes.size());
  // The sync comes before the rename, so the old file is replaced only by data already on disk.
  bool synced = fsync(fd) == 0;
  Files_Close(fd);
  if (!synced || !Files_Rename(fresh.c_str(), path.c_str())) {
    WriteWarning("Cannot write the message id marks");
    AssertFail(ERROR_SYSTEMCALL, "connect/protmark", 85);
  }
  // Syncing the directory makes the rename itself durable; a failure here is not reported.
  int dir = -1;
  if (Files_Open(dir, Setup::WorkingDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, MARKS_MODE) &&
      dir != -1) {
    fsync(dir);
    Files_Close(dir);
  }
}

void Protocol_IdMarks::Reserve(Natural cid, Natural id) {
  Natural& mark = Entries()[cid].mark;
  // Saving only when an id passes the mark keeps disk writes to one per STEP ids.
  if (id <= mark) return;
  // Rounds up to the next multiple strictly above the id: with a STEP of 1000, id 2500 gives 3000
  // and id 3000 gives 4000.
  mark = (id / STEP + 1) * STEP;
  Save();
}

Natural Protocol_IdMarks::Mark(Natural cid) {
  auto it = Entries().find(cid);
  return it == Entries().end() ? 0 : it->second.mark;
}

std::map<Natural, Natural> Protocol_IdMarks::All() {
  std::map<Natural, Natural> marks;
  for (const auto& [cid, entry] : Entries()) marks[cid] = entry.mark;
  return marks;
}

void Protocol_IdMarks::Clear(Natural cid) {
  auto it = Entries().find(cid);
  // Only the mark is cleared; flags, identity and reset record stay, and an unchanged entry is not
  // saved again.
  if (it == Entries().end() || it->second.mark == 0) return;
  it->second.mark = 0;
  Save();
}

bool Protocol_IdMarks::Identity(Natural cid, Protocol_Identity& out) {
  auto it = Entries().find(cid);
  if (it == Entries().end() || !(it->second.flags & HELD)) return false;
  out = it->second.identity;
  return true;
}

void Protocol_IdMarks::SetIdentity(Natural cid, const Protocol_Identity& identity) {
  Entry& entry = Entries()[cid];
  // An identical identity skips the rewrite.
  if ((entry.flags & HELD) && entry.identity == identity) return;
  entry.flags |= HELD;
  entry.identity = identity;
  Save();
}

void Protocol_IdMarks::SetReset(Natural cid, Natural from) {
  Entry& entry = Entries()[cid];
  // A reset also sets HELD with an emptied identity, so Identity afterwards succeeds with that
  // default identity until SetIdentity replaces it.
  entry.flags |= HELD | RESET;
  entry.identity = Protocol_Identity();
  entry.resetfrom = from;
  Save();
}

bool Protocol_IdMarks::ResetFrom(Natural cid, Natural& from) {
  auto it = Entries().find(cid);
  if (it == Entries().end() || !(it->second.flags & RESET)) return false;
  from = it->second.resetfrom;
  return true;
}
