// A damaged data file on the real vyl. A program fills a few tables (free
// bags and columns keyed by naturals and by texts) at its first start and
// exports them all at every later one; copies of its data file are damaged
// one seed at a time (bits flipped, a short run zeroed or the file cut
// short, inside the header and the blocks handed out) and vyl is started on
// each. A start either runs cleanly, or ends by the abort of one fatal
// report after a warning that names the file and the offset (or with the
// report that refuses to load it), with no sanitizer report, the file's
// bytes as they were, and the next start giving the same report. The two
// damages that crashed the trie's reader are kept as cases of the example
// program's data file.
//
// VYL_DAMAGE_SEEDS sets the number of seeds (200 by default, spread over the
// parts, which ctest runs side by side); VYL_DAMAGE_FIRST the first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/testpaths.h"

namespace {

constexpr uint64_t PAGE = 4096;
constexpr uint64_t HEADERSIZE = 1456;  // the arena header
constexpr uint64_t OPENFLAG = 1448;    // set by every start before it reads anything
constexpr int PARTS = 4;
constexpr int DEFAULTSEEDS = 200;

const char NODES[] = R"(string_natural: BUILD_HOLDER string natural
tags: FREE_BAG global natural "Tags"
score: FREE_COLUMN (NULL_COLUMN natural natural) "Score"
label: FREE_COLUMN (NULL_COLUMN string natural) "Label"
flag: FREE_COLUMN (NULL_COLUMN string_natural natural) "Flag"
groups: FREE_BAG natural natural "Groups"
done: FREE_COLUMN (NULL_COLUMN global natural) "Done"
me: SELF_COLUMN global
n1: CONSTANT_COLUMN_NATURAL global natural 1
fill: CONSTANT_COLUMN_STRING global string "fill.txt"
again: CONSTANT_COLUMN_STRING global string "again.txt"
backup: SYSTEM_METHOD string "Run::Backup"
restore: SYSTEM_METHOD string "Run::Restore"
exit: SYSTEM_METHOD global "Toolkit::Exit"
)";

// The first start restores "fill.txt" and sets Done; every later one writes
// "again.txt", which reads every table back.
const char MAIN[] =
    "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool done) "
    "(SEQUENCE_METHOD [(DEREFERENCE_METHOD fill restore) (ASSIGN_METHOD me done n1) exit]) "
    "(SEQUENCE_METHOD [(DEREFERENCE_METHOD again backup) exit]))";

// A few hundred entries: naturals spread over the key bytes, texts of
// several lengths sharing prefixes, pairs of both, and groups.
std::string FillLines() {
  std::string text;
  for (int i = 1; i <= 120; i++) {
    unsigned n = unsigned(i) * 2654435761u % 100000u + 1;
    text += "Tags; I; " + std::to_string(n) + "\n";
    text += "Score; C; " + std::to_string(n) + "; " + std::to_string(i) + "\n";
  }
  for (int i = 0; i < 80; i++) {
    std::string key = "key" + std::to_string(i * 37 % 101) + std::string(size_t(i % 7), 'x');
    text += "Label; C; " + key + "; " + std::to_string(i + 1) + "\n";
    if (i % 4 == 0) text += "Flag; C; " + key + "; " + std::to_string(i + 1) + "; " + std::to_string(i + 2) + "\n";
  }
  for (int k = 1; k <= 20; k++)
    for (int j = 1; j <= 3; j++) text += "Groups; I; " + std::to_string(k * 7) + "; " + std::to_string(k * j) + "\n";
  return text;
}

uint64_t Word(const std::string& bytes, uint64_t at) {
  uint64_t v = 0;
  memcpy(&v, bytes.data() + at, 8);
  return v;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The data file of a directory (under its plain or its lock name), or "".
std::string DataFile(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("primary.", 0) == 0 && (EndsWith(name, ".mem") || EndsWith(name, ".mem.lock")))
      return entry.path().string();
  }
  return "";
}

// What a data file holds: its length and its first bytes, which take every
// byte that is not zero (the header and the blocks handed out, up to the
// untouched rest's own header).
struct Image {
  std::string name;  // the plain name
  std::string bytes;
  uint64_t length = 0;
  uint64_t used = 0;  // the end of the blocks handed out
};

Image ReadImage(const std::string& path) {
  Image image;
  image.name = std::filesystem::path(path).filename().string();
  std::string whole = ReadFileText(path);
  image.length = whole.size();
  uint64_t allocated = Word(whole, 0), free = Word(whole, 8);
  image.used = allocated - free;
  image.bytes = whole.substr(0, image.used + PAGE);
  return image;
}

// Writes a data file of the given length whose first bytes are bytes.
bool WriteImage(const std::string& path, const std::string& bytes, uint64_t length) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  size_t n = std::min<uint64_t>(bytes.size(), length);
  bool ok = pwrite(fd, bytes.data(), n, 0) == ssize_t(n) && ftruncate(fd, off_t(length)) == 0;
  return close(fd) == 0 && ok;
}

// Why the data file at path no longer holds bytes (and zeros after them up
// to length), the open flag aside; "" when it does.
std::string Changed(const std::string& path, const std::string& bytes, uint64_t length) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "the data file is gone";
  if (uint64_t(st.st_size) != length)
    return "its length is " + std::to_string(st.st_size) + ", not " + std::to_string(length);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "it cannot be read";
  uint64_t n = std::min<uint64_t>(bytes.size(), length);
  std::string held(n, '\0');
  bool ok = pread(fd, held.data(), n, 0) == ssize_t(n);
  std::string why = ok ? "" : "it cannot be read";
  for (uint64_t i = 0; ok && why.empty() && i < n; i++)
    if (held[i] != bytes[i] && i != OPENFLAG) why = "the byte at " + std::to_string(i) + " changed";
  // Past the image only holes or zeros.
  std::vector<char> buffer(1 << 16);
  for (off_t at = off_t(n); why.empty() && at < off_t(length);) {
    off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0) break;
    ssize_t got = pread(fd, buffer.data(), buffer.size(), data);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && why.empty(); i++)
      if (buffer[size_t(i)] != 0) why = "the byte at " + std::to_string(data + i) + " was written";
    at = data + got;
  }
  close(fd);
  return why;
}

// A report line without its head (program, process, time).
std::string Message(const std::string& line) {
  size_t at = line.find(" : ");
  return at == std::string::npos ? line : line.substr(at + 3);
}

bool SanitizerReport(const std::string& err) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
    if (err.find(mark) != std::string::npos) return true;
  return false;
}

std::string Tail(const std::string& text) { return text.size() > 3000 ? text.substr(text.size() - 3000) : text; }

enum class Outcome { CLEAN, REPORTED, REFUSED, FAILED };

struct Start {
  Outcome outcome = Outcome::FAILED;
  std::string why;     // for FAILED
  std::string report;  // the fatal report's message
  std::string warning; // the warning naming the damage
};

// Starts vyl in dir on a data file that was written as bytes and length,
// and judges what the start did.
Start StartOn(const std::string& dir, const std::string& bytes, uint64_t length, const std::string& plain) {
  Start s;
  VylRun r = RunVyl(dir, {"-current", "0", "BLIND"});
  std::string what = "exit " + std::to_string(r.exitcode) + ", signal " + std::to_string(r.signal) +
                     (r.timedout ? ", timed out" : "") + "\nstderr: " + Tail(r.err) +
                     "\nerrors.log: " + r.errorslog + "\nwarnings.log: " + Tail(r.warningslog);
  if (SanitizerReport(r.err)) {
    s.why = "a sanitizer report: " + what;
    return s;
  }
  if (r.exited && r.exitcode == 0 && r.errorslog.empty()) {
    s.outcome = Outcome::CLEAN;
    return s;
  }
  size_t lines = size_t(std::count(r.errorslog.begin(), r.errorslog.end(), '\n'));
  if (r.signal != SIGABRT || lines != 1) {
    s.why = "neither a clean run nor one fatal report ending in its abort: " + what;
    return s;
  }
  s.report = Message(r.errorslog.substr(0, r.errorslog.size() - 1));
  std::string path = DataFile(dir);
  std::string name = std::filesystem::path(path).filename().string();
  if (s.report.rfind("The data file " + dir + "/" + plain, 0) == 0 &&
      s.report.find("and is not loaded") != std::string::npos) {
    s.outcome = Outcome::REFUSED;
  } else {
    const std::string head = "The data file " + dir + "/" + name + " is damaged at offset ";
    size_t at = r.warningslog.find(head);
    if (at == std::string::npos) {
      s.why = "no warning names the damaged file " + name + ": " + what;
      return s;
    }
    s.warning = r.warningslog.substr(at, r.warningslog.find('\n', at) - at);
    if (s.warning.find("the file is kept as it is") == std::string::npos) {
      s.why = "the warning does not say that the file is kept: " + s.warning;
      return s;
    }
    s.outcome = Outcome::REPORTED;
  }
  std::string changed = Changed(path, bytes, length);
  if (!changed.empty()) {
    s.outcome = Outcome::FAILED;
    s.why = "the report left the file changed (" + changed + "): " + what;
  }
  return s;
}

// One damage of a data file's image, from a seed.
struct Damage {
  std::string bytes;
  uint64_t length;
  std::string text;  // what was done, for a failure's message
};

Damage Damaged(const Image& image, uint64_t seed) {
  std::mt19937_64 random(seed);
  Damage d{image.bytes, image.length, ""};
  // An offset inside the header or the blocks handed out.
  uint64_t blocks = image.used - PAGE;
  auto offset = [&]() {
    uint64_t at = random() % (HEADERSIZE + blocks);
    return at < HEADERSIZE ? at : PAGE + (at - HEADERSIZE);
  };
  unsigned kind = unsigned(random() % 10);
  if (kind < 7) {
    d.text = "flips";
    for (unsigned i = 0, n = 1 + unsigned(random() % 8); i < n; i++) {
      uint64_t at = offset();
      unsigned bit = unsigned(random() % 8);
      d.bytes[at] = char(uint8_t(d.bytes[at]) ^ (1u << bit));
      d.text += " (" + std::to_string(at) + "," + std::to_string(bit) + ")";
    }
  } else if (kind < 9) {
    uint64_t at = offset(), n = 1 + random() % 16;
    uint64_t end = at < HEADERSIZE ? HEADERSIZE : image.used;
    n = std::min(n, end - at);
    memset(d.bytes.data() + at, 0, n);
    d.text = "zeroed " + std::to_string(n) + " bytes at " + std::to_string(at);
  } else {
    d.length = PAGE + random() % blocks;
    d.text = "cut at " + std::to_string(d.length);
  }
  return d;
}

// Writes the directory of one start: the program and the damaged file under
// its plain name.
void Prepare(const std::string& dir, const std::string& program, const Image& image, const Damage& d) {
  std::filesystem::remove_all(dir);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  WriteFileText(dir + "/DEFAULT.tier", program);
  ASSERT_TRUE(WriteImage(dir + "/" + image.name, d.bytes, d.length));
}

int Seeds() {
  const char* text = getenv("VYL_DAMAGE_SEEDS");
  int n = text ? atoi(text) : DEFAULTSEEDS;
  return n > 0 ? n : DEFAULTSEEDS;
}

// The first seed (VYL_DAMAGE_FIRST, 0 by default): a long sweep runs in
// several processes, each on its own range.
int FirstSeed() {
  const char* text = getenv("VYL_DAMAGE_FIRST");
  int n = text ? atoi(text) : 0;
  return n > 0 ? n : 0;
}

class DamageVylTest : public TempDirTest {
 protected:
  // A start on the file as it was left gives the same report again.
  void StartsAgainAlike(const std::string& dir, const Start& first, const Damage& d, const std::string& plain,
                        const std::string& label) {
    std::filesystem::remove(dir + "/errors.log");
    std::filesystem::remove(dir + "/warnings.log");
    Start again = StartOn(dir, d.bytes, d.length, plain);
    EXPECT_EQ(again.outcome, first.outcome) << label << ": " << again.why;
    EXPECT_EQ(again.report, first.report) << label;
    EXPECT_EQ(again.warning, first.warning) << label;
  }
};

class DamageSweepTest : public DamageVylTest, public testing::WithParamInterface<int> {};

TEST_P(DamageSweepTest, EveryStartRunsCleanlyOrReportsTheDamageAndKeepsTheFile) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LauncherProgram(13, NODES, MAIN)));
  WriteFileText(PathOf("fill.txt"), FillLines());
  VylRun filled = RunVyl(Dir(), {"-current", "0", "BLIND"});
  ASSERT_EQ(filled.exitcode, 0) << filled.err << filled.errorslog;
  ASSERT_EQ(ReadFileText(PathOf("restore.log")), "");
  // A clean start exports what was filled: the tables are read back.
  VylRun read = RunVyl(Dir(), {"-current", "0", "BLIND"});
  ASSERT_EQ(read.exitcode, 0) << read.err << read.errorslog;
  std::string exported = ReadFileText(PathOf("again.txt"));
  ASSERT_NE(exported.find("Groups; I;        140;         60"), std::string::npos) << exported;
  const std::string program = ReadFileText(PathOf("DEFAULT.tier"));
  const Image image = ReadImage(DataFile(Dir()));
  ASSERT_GT(image.used, 16 * 1024u) << "a trie of a few pages";

  const int seeds = Seeds(), first = FirstSeed(), part = GetParam();
  int clean = 0, reported = 0, refused = 0, failed = 0;
  for (int seed = first + seeds * part / PARTS; seed < first + seeds * (part + 1) / PARTS && failed < 3; seed++) {
    Damage d = Damaged(image, uint64_t(seed));
    const std::string dir = PathOf("seed" + std::to_string(seed));
    const std::string label = "seed " + std::to_string(seed) + ", " + d.text;
    Prepare(dir, program, image, d);
    Start s = StartOn(dir, d.bytes, d.length, image.name);
    switch (s.outcome) {
      case Outcome::CLEAN: clean++; break;
      case Outcome::REPORTED: reported++; break;
      case Outcome::REFUSED: refused++; break;
      case Outcome::FAILED:
        failed++;
        ADD_FAILURE() << label << ": " << s.why;
        continue;
    }
    // Every eighth damage found starts again on what the run left.
    if (s.outcome != Outcome::CLEAN && (reported + refused) % 8 == 1)
      StartsAgainAlike(dir, s, d, image.name, label);
    std::filesystem::remove_all(dir);
  }
  printf("part %d: %d clean, %d reported as damaged, %d refused at load, %d failed\n", part, clean, reported,
         refused, failed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DamageSweepTest, testing::Range(0, PARTS));

// The damages of the example program's data file (after one windowless
// run) that crashed the trie's reader: a lookup of the protocol engine's
// state that followed a child's address out of the arena, and the first
// step of its connection states that read a node's header there.
TEST_F(DamageVylTest, TheExampleProgramsDamagesThatCrashedAreReported) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, unsigned>> flips;
  };
  const Case cases[] = {
      {"two-flips", {{4179, 1}, {8117, 7}}},
      {"five-flips", {{5372, 5}, {5594, 5}, {5794, 3}, {5962, 2}, {7386, 7}}},
  };
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ReadFileText(TestPaths_SourceDir() + "/examples/hello.txt")));
  VylRun first = RunVyl(Dir(), {"-current", "0", "BLIND"});
  ASSERT_EQ(first.exitcode, 0) << first.err << first.errorslog;
  const std::string program = ReadFileText(PathOf("DEFAULT.tier"));
  Image image = ReadImage(DataFile(Dir()));
  // The flips reach past the blocks handed out.
  image.bytes.resize(std::max<size_t>(image.bytes.size(), 3 * PAGE));
  for (const Case& c : cases) {
    Damage d{image.bytes, image.length, c.name};
    for (auto [at, bit] : c.flips) d.bytes[at] = char(uint8_t(d.bytes[at]) ^ (1u << bit));
    const std::string dir = PathOf(c.name);
    Prepare(dir, program, image, d);
    Start s = StartOn(dir, d.bytes, d.length, image.name);
    if (s.outcome != Outcome::REPORTED) {
      ADD_FAILURE() << c.name << ": " << s.why;
      continue;
    }
    EXPECT_EQ(s.report.rfind("Error #7", 0), 0u) << s.report;
    StartsAgainAlike(dir, s, d, image.name, c.name);
  }
}

}  // namespace
