// The data file's bytes as docs/datafile.md describes them, read back from a
// file the store wrote: the header and its open flag, the trie walked from
// its root by the document's node layouts, the tables' keys and data (the
// GUID table among them), and the side file of a commit with its checksum.
// The reader here is the test's own; it quotes the document's offsets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "main/run.h"
#include "persist/store_tables.h"
#include "support/pools.h"
#include "support/testdir.h"
#include "type/strings_.h"
#include "util/fastmem_arena.h"
#include "util/guid.h"
#include "util/setup.h"

namespace {

const char* const DATAFILE = "primary.0000001234.mem";

// Text keys: the text and a natural.
struct TextKey {
  typedef Store_Placeholder Structure;
  std::string text;
  TextKey() = default;
  explicit TextKey(std::string t) : text(std::move(t)) {}
  TextKey(Readable& in, const Structure*) {
    String s;
    in.Read(s);
    text.assign(s.Str() ? s.Str() : "", s.Length());
  }
  void Write(Writable& out) const { out.Write(text.data(), unsigned(text.size())); }
};

// Little-endian and big-endian words, as the document gives them.
uint64_t LE(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | (unsigned char)b.at(at + i);
  return v;
}

std::string BE32(uint32_t v) {
  return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string LE32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string Head(const std::string& path, size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string b(bytes, '\0');
  in.read(b.data(), std::streamsize(bytes));
  b.resize(size_t(in.gcount()));
  return b;
}

// The compact form of a signed 32-bit integer: 0 to 127 in one byte; a first
// byte 128 to 253 and a second byte give first * 256 + second - 0xBF00; 254
// and 255 are followed by 3 or 4 little-endian bytes, sign-extended.
int32_t CompactAt(const std::string& b, size_t& at) {
  unsigned first = (unsigned char)b.at(at);
  if (first < 128) return int32_t(b.at(at++));
  if (first < 254) {
    int32_t v = int32_t(first * 256 + (unsigned char)b.at(at + 1)) - 0xBF00;
    at += 2;
    return v;
  }
  int n = first == 254 ? 3 : 4;
  uint32_t v = uint32_t(LE(b, at + 1, n));
  if (n == 3 && (v & 0x800000)) v |= 0xFF000000u;
  at += 1 + n;
  return int32_t(v);
}

// The trie by the document: keys to data, with the totals the root keeps.
struct Walk {
  const std::string& image;
  std::map<std::string, std::string> entries;
  uint64_t keybytes = 0, databytes = 0;

  static uint32_t Address(const std::string& b, size_t at) { return uint32_t(LE(b, at, 4)); }

  // The children of the mask at `at`: (byte, address), addresses after the mask.
  std::vector<std::pair<int, uint32_t>> Children(size_t maskat) const {
    std::vector<std::pair<int, uint32_t>> children;
    size_t list = maskat + 32;
    for (int byte = 0; byte < 256; ++byte)
      if (LE(image, maskat + 8 * size_t(byte / 64), 8) >> (byte % 64) & 1) {
        children.emplace_back(byte, Address(image, list));
        list += 4;
      }
    return children;
  }

  void Node(uint32_t address, uint32_t parent, int byte, const std::string& key) {
    size_t at = size_t(address) * 8;
    ASSERT_LT(at + 6, image.size());
    EXPECT_EQ(Address(image, at), parent);  // the parent's address
    EXPECT_EQ((unsigned char)image[at + 4], byte);  // the byte it hangs under
    size_t p = at + 5;
    int32_t k = CompactAt(image, p);
    std::string prefix = key + char(byte);
    if (k >= 0) {  // a leaf: key length 0, data length, data
      EXPECT_EQ(k, 0);
      int32_t length = CompactAt(image, p);
      entries[prefix] = image.substr(p, size_t(length));
      keybytes += prefix.size();
      databytes += size_t(length);
      return;
    }
    std::string segment = image.substr(p, size_t(~k));
    for (auto [b, child] : Children(p + segment.size())) Node(child, address, b, prefix + segment);
  }
};

class DataFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    StartPools();
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    Setup::SetWorkingDirectory(cwd);
    Run::PutVersion(1234);
    Persistent::Setup();
  }
  void TearDown() override {
    if (Store_primary.Attached()) Persistent::Shutdown(true);
    TempDirTest::TearDown();
  }
};

// The side file of the commit in progress, as its last write left it.
std::string sidefile;
void TakeSideFile() {
  std::string bytes = ReadFileText(std::string(DATAFILE) + ".commit");
  if (!bytes.empty()) sidefile = bytes;
}

TEST_F(DataFileTest, TheWrittenBytesAreAsTheDocumentSays) {
  // While a run holds it, the file has its lock name and the open flag set.
  std::string locked = Head(std::string(DATAFILE) + ".lock", 1456);
  ASSERT_EQ(locked.size(), 1456u);
  EXPECT_EQ(locked[1448], 1);
  EXPECT_FALSE(FileExists(DATAFILE));

  // Table ids count from 1 in the order the tables are made.
  Store_Primary<Record_Natural, Record_Natural> naturals("naturals", true, true);
  Store_Variable<Record_Natural> variable("variable");
  Store_Primary<TextKey, Record_Natural> texts("texts", true, true);
  ASSERT_EQ(naturals.tableid, 1u);
  ASSERT_EQ(texts.tableid, 3u);
  Guid::Setup();  // the GUID tables: "GUIDGATE" 4, "J" 5
  Guid::Start();
  for (uint32_t k : {7u, 300u, 70000u}) naturals.StartLookupInsertStop(Record_Natural(k), Record_Natural(k * 2));
  variable.GetDirty() = Record_Natural(0xA1B2C3D4u);
  texts.StartLookupInsertStop(TextKey(std::string("a\0b", 3)), Record_Natural(9));
  Guid_Full mine;
  for (int i = 0; i < 16; ++i) mine.bytes[i] = (unsigned char)(0x40 + i);
  Guid added(mine);
  std::vector<Guid_Full> guids;
  for (uint32_t h = 1; h <= Guid::Count(); ++h) guids.push_back(Guid::FromHandle(h).Full());
  Guid::Stop();
  Guid::Shutdown();

  sidefile.clear();
  FastMemory_Shared::writehook = TakeSideFile;
  Store_Flushable::SyncAll();
  FastMemory_Shared::writehook = nullptr;
  Persistent::Shutdown(false);

  // The side file: "VYLSIDE1", the file length, the runs with their pages,
  // then "VYLSIDE$", the checksum of the bytes before it and their count.
  ASSERT_GE(sidefile.size(), 48u + 4096u);
  EXPECT_EQ(sidefile.substr(0, 8), "VYLSIDE1");
  size_t end = sidefile.size() - 24;
  EXPECT_EQ(sidefile.substr(end, 8), "VYLSIDE$");
  EXPECT_EQ(LE(sidefile, end + 16, 8), end);
  uint64_t sum = 0x9E3779B97F4A7C15ull;
  size_t at = 0;
  for (; at + 8 <= end; at += 8) {
    sum = (sum ^ LE(sidefile, at, 8)) * 0x100000001B3ull;
    sum ^= sum >> 31;
  }
  for (; at < end; ++at) sum = (sum ^ (unsigned char)sidefile[at]) * 0x100000001B3ull;
  EXPECT_EQ(LE(sidefile, end + 8, 8), sum);

  // The data file under its plain name again, the open flag clear.
  EXPECT_FALSE(FileExists(std::string(DATAFILE) + ".lock"));
  EXPECT_FALSE(FileExists(std::string(DATAFILE) + ".commit"));
  std::string header = Head(DATAFILE, 1456);
  ASSERT_EQ(header.size(), 1456u);
  uint64_t allocated = LE(header, 0, 8), free = LE(header, 8, 8);
  // Made one growth step (64 MiB here) long, and grown by a step at once: the
  // arena grows whenever its untouched rest is below one step.
  EXPECT_EQ(allocated, uint64_t(2 * 67108864));
  EXPECT_GE(free, uint64_t(67108864));
  EXPECT_EQ(std::filesystem::file_size(DATAFILE), allocated);
  EXPECT_EQ(LE(sidefile, 8, 8), allocated);
  EXPECT_EQ(LE(header, 0, 8), LE(header, 8, 8) + LE(header, 16, 8) + LE(header, 24, 8) + LE(header, 32, 8) + 4096);
  EXPECT_EQ(header[1448], 0);
  EXPECT_EQ(header.substr(1449), std::string(7, '\0'));
  // Everything in use lies below the untouched rest, at the arena's end.
  size_t used = size_t((allocated - free + 4095) / 4096 * 4096);
  std::string image = Head(DATAFILE, used);
  ASSERT_EQ(image.size(), used);

  // Each run of the side file holds the pages the file holds now; only the
  // header page changed since (the last write clears the open flag).
  uint64_t runs = LE(sidefile, 16, 8);
  at = 24;
  bool headerpage = false;
  for (uint64_t r = 0; r < runs; ++r) {
    uint64_t first = LE(sidefile, at, 8), count = LE(sidefile, at + 8, 8);
    at += 16;
    for (uint64_t page = first; page < first + count; ++page, at += 4096) {
      std::string taken = sidefile.substr(at, 4096);
      if (page == 0) {
        headerpage = true;
        EXPECT_EQ(taken[1448], 1);
        taken[1448] = 0;
      }
      if ((page + 1) * 4096 <= image.size()) EXPECT_EQ(taken, image.substr(size_t(page) * 4096, 4096)) << page;
    }
  }
  EXPECT_TRUE(headerpage);
  EXPECT_EQ(at, end);

  // The root at 4,096: totals at 16, 24, 32, 40, the mask at 48, the child
  // addresses at 80.
  ASSERT_GT(image.size(), 4096u + 1104u);
  Walk walk{image};
  const size_t root = 4096;
  EXPECT_EQ(LE(image, root, 4), 0u);
  EXPECT_EQ(image[root + 5], 0);
  auto children = walk.Children(root + 48);
  for (auto [byte, child] : children) walk.Node(child, root / 8, byte, "");
  EXPECT_EQ(LE(image, root + 16, 8), walk.entries.size());
  EXPECT_EQ(LE(image, root + 24, 8), walk.keybytes);
  EXPECT_EQ(LE(image, root + 40, 8), walk.databytes);
  // Every key begins with its table id, most significant byte first: below
  // 256 tables the root's one child hangs under 0 and holds the segment 00 00.
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].first, 0);
  size_t node = size_t(children[0].second) * 8, p = node + 5;
  EXPECT_EQ(CompactAt(image, p), ~2);
  EXPECT_EQ(image.substr(p, 2), std::string(2, '\0'));

  // The entries: keys in the order-preserving form, data in the plain one.
  std::map<std::string, std::string> expected;
  for (uint32_t k : {7u, 300u, 70000u}) expected[BE32(1) + BE32(k)] = LE32(k * 2);
  expected[BE32(2)] = LE32(0xA1B2C3D4u);
  expected[BE32(3) + std::string("a\0\1b\0\0", 6)] = LE32(9);
  std::string table = LE32(uint32_t(guids.size()));
  for (const Guid_Full& g : guids) table += std::string(reinterpret_cast<const char*>(g.bytes), 16);
  expected[BE32(5)] = table;
  EXPECT_EQ(walk.entries, expected);
  // The GUID table in handle order: the run's, 16 bytes of 1, of 255, the
  // lowest (twelve 0 bytes, then 1 as a little-endian word), then ours.
  ASSERT_EQ(guids.size(), 5u);
  EXPECT_EQ(table.substr(4 + 16, 16), std::string(16, '\1'));
  EXPECT_EQ(table.substr(4 + 32, 16), std::string(16, '\xFF'));
  EXPECT_EQ(table.substr(4 + 48, 16), std::string(12, '\0') + LE32(1));
  EXPECT_EQ(table.substr(4 + 64, 16), std::string(reinterpret_cast<const char*>(mine.bytes), 16));
  EXPECT_EQ(added.compressed, 5u);
}

}  // namespace
