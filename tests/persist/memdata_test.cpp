// The arena trie: its node layouts byte by byte, splits, frees, replacement
// in place, ordered steps, seeking by address, and a differential test
// against std::map over random operations, also across a restart.
#include "persist/memdata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "support/childprocess.h"
#include "support/privatearena.h"
#include "support/testdir.h"
#include "support/warnlog.h"
#include "util/compact.h"
#include "util/fastmem_arena.h"

namespace {

constexpr uint64_t CHUNK = 64 * 1048576;
const char* const FILE0 = "primary.0000000077.mem";

MemData_Chunk Bytes(const std::string& s) { return MemData_Chunk(s.data(), uint32_t(s.size())); }

std::string Text(MemData_Chunk c) { return std::string(reinterpret_cast<const char*>(c.chunk), c.length); }

// The key a cursor stands on, rebuilt from its path.
std::string KeyOf(const MemData_Cursor& c) {
  std::vector<MemData_PathPart> parts;
  c.GetPath(parts);
  std::string key;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    key += char(it->byte);
    key += Text(it->chunk);
  }
  return key;
}

// A small map interface over one arena's trie.
struct Trie {
  FastMemory_New* arena;

  void Put(const std::string& key, const std::string& data) {
    MemData_Cursor c;
    c.Lookup(arena, Bytes(key), false);
    if (c.Exists())
      c.Replace(uint32_t(data.size()));
    else
      c.Insert(uint32_t(data.size()));
    if (!data.empty()) memcpy(c.DirtyData(), data.data(), data.size());
  }
  bool Get(const std::string& key, std::string* data = nullptr) {
    MemData_Cursor c;
    c.Lookup(arena, Bytes(key), false);
    if (!c.Exists()) return false;
    if (data) *data = Text(c.ConstData());
    return true;
  }
  void Delete(const std::string& key) {
    MemData_Cursor c;
    c.Lookup(arena, Bytes(key), false);
    ASSERT_TRUE(c.Exists());
    c.Delete();
  }
  // The entry at or after (before, backward) a key, or "" when none.
  std::string Near(const std::string& key, bool backward) {
    MemData_Cursor c;
    c.Lookup(arena, Bytes(key), true);
    if (!c.Exists() && !c.Next(backward)) return "";
    return KeyOf(c);
  }
  std::vector<std::pair<std::string, std::string>> All(bool backward) {
    std::vector<std::pair<std::string, std::string>> all;
    MemData_Cursor c;
    c.Lookup(arena, Bytes(backward ? std::string(8, '\xff') : std::string()), true);
    bool found = c.Exists() || c.Next(backward);
    while (found) {
      all.emplace_back(KeyOf(c), Text(c.ConstData()));
      found = c.Next(backward);
    }
    return all;
  }
};

uint32_t AddressAt(const unsigned char* p) {
  uint32_t a;
  memcpy(&a, p, 4);
  return a;
}

class MemDataTest : public PrivateArenaTest {
 protected:
  const unsigned char* Node(uint32_t address) {
    return static_cast<const unsigned char*>(arena.At(uint64_t(address) * 8));
  }
  Trie trie{&arena};
};

TEST_F(MemDataTest, FirstKeyMakesRootNodeAndLeaf) {
  trie.Put("ABCDE", "xyz");
  auto* root = static_cast<MemData_RootLayout*>(arena.First());
  ASSERT_EQ(arena.OffsetOf(root), 4096u);
  EXPECT_EQ(root->keylength, 0);
  EXPECT_EQ(root->count, 1u);
  EXPECT_EQ(root->keysize, 5u);
  EXPECT_EQ(root->compressedkeysize, 4u);
  EXPECT_EQ(root->datasize, 3u);
  EXPECT_EQ(root->mask[1], uint64_t(1) << ('A' - 64));
  EXPECT_EQ(root->mask[0] | root->mask[2] | root->mask[3], 0u);

  // The node under 'A' holds "BCD" and the leaf under 'E'.
  uint32_t n = root->subnodes[0];
  const unsigned char* node = Node(n);
  EXPECT_EQ(AddressAt(node), 4096u / 8);
  EXPECT_EQ(node[4], 'A');
  EXPECT_EQ(node[5], 0xBE);  // compact form of -4, the complement of 3
  EXPECT_EQ(node[6], 0xFC);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(node + 7), 3), "BCD");
  uint64_t mask[4];
  memcpy(mask, node + 10, 32);
  EXPECT_EQ(mask[1], uint64_t(1) << ('E' - 64));
  uint32_t l = AddressAt(node + 42);

  const unsigned char* leaf = Node(l);
  EXPECT_EQ(AddressAt(leaf), n);
  EXPECT_EQ(leaf[4], 'E');
  EXPECT_EQ(leaf[5], 0);  // empty key
  EXPECT_EQ(leaf[6], 3);  // data length
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(leaf + 7), 3), "xyz");
  // Sizes as the arena counts them: root, the node (5 + 2 + 3 + 32 + 4) and the leaf (5 + 1 + 1 + 3).
  EXPECT_EQ(arena.data->full, 1104u + 46u + 10u);
}

TEST_F(MemDataTest, SharedPrefixSplitsTheNode) {
  trie.Put("ABCDE", "1");
  trie.Put("ABCxy", "2");
  auto* root = static_cast<MemData_RootLayout*>(arena.First());
  const unsigned char* branch = Node(root->subnodes[0]);
  int n;
  int32_t k = Compact::Read(branch + 5, nullptr, n);
  ASSERT_EQ(~k, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(branch + 5 + n), 2), "BC");
  uint64_t mask[4];
  memcpy(mask, branch + 5 + n + 2, 32);
  EXPECT_EQ(mask[1], (uint64_t(1) << ('D' - 64)) | (uint64_t(1) << ('x' - 64)));
  // The old node keeps what followed 'D' (nothing) above its leaf.
  const unsigned char* lower = Node(AddressAt(branch + 5 + n + 2 + 32));
  EXPECT_EQ(lower[4], 'D');
  EXPECT_EQ(Compact::Read(lower + 5, nullptr, n), -1);
  std::string v;
  EXPECT_TRUE(trie.Get("ABCDE", &v));
  EXPECT_EQ(v, "1");
  EXPECT_TRUE(trie.Get("ABCxy", &v));
  EXPECT_EQ(v, "2");
  EXPECT_FALSE(trie.Get("ABCxz"));
  EXPECT_FALSE(trie.Get("ABDxy"));
}

TEST_F(MemDataTest, DeletingFreesEveryNodeOnlyThatKeyNeeded) {
  trie.Put("ABCDE", "1");
  uint64_t onekey = arena.data->full;
  trie.Put("ABCxy", "2");
  trie.Put("Q", "3");
  trie.Delete("ABCxy");
  trie.Delete("Q");
  EXPECT_FALSE(trie.Get("ABCxy"));
  std::string v;
  EXPECT_TRUE(trie.Get("ABCDE", &v));
  // The branch node and the old node stay (never merged), the rest is gone.
  EXPECT_GT(arena.data->full, onekey);
  trie.Delete("ABCDE");
  EXPECT_EQ(arena.data->full, 1104u);
  auto* root = static_cast<MemData_RootLayout*>(arena.First());
  EXPECT_EQ(root->count, 0u);
  EXPECT_EQ(root->keysize, 0u);
  EXPECT_EQ(root->datasize, 0u);
  EXPECT_EQ(trie.Near("", false), "");
}

TEST_F(MemDataTest, ReplaceKeepsTheLeafWhileItsBlockFits) {
  trie.Put("key1", std::string(10, 'a'));  // leaf of 17 bytes, block of 24
  MemData_Cursor c;
  c.Lookup(&arena, Bytes("key1"), false);
  uint32_t before = c.Address();
  c.Replace(12);  // 19 bytes: same block
  EXPECT_EQ(c.Address(), before);
  memcpy(c.DirtyData(), "bbbbbbbbbbbb", 12);
  c.Replace(40);  // a larger block: the leaf moves and its parent points to it
  EXPECT_NE(c.Address(), before);
  memset(c.DirtyData(), 'c', 40);
  std::string v;
  ASSERT_TRUE(trie.Get("key1", &v));
  EXPECT_EQ(v, std::string(40, 'c'));
  auto* root = static_cast<MemData_RootLayout*>(arena.First());
  EXPECT_EQ(root->datasize, 40u);
}

TEST_F(MemDataTest, StepsFromAbsentKeysAndPastTheEnds) {
  for (const char* k : {"b1", "b3", "d1", "d2"}) trie.Put(k, k);
  struct Case {
    std::string key;
    bool backward;
    std::string expected;
  } cases[] = {
      {"a0", false, "b1"}, {"b2", false, "b3"}, {"b2", true, "b1"}, {"c0", true, "b3"}, {"c0", false, "d1"},
      {"e0", true, "d2"},  {"e0", false, ""},   {"a0", true, ""},   {"b3", true, "b3"}, {"", false, "b1"},
  };
  for (const Case& c : cases) EXPECT_EQ(trie.Near(c.key, c.backward), c.expected) << c.key << c.backward;
  // From a found key: the neighbours.
  MemData_Cursor c;
  c.Lookup(&arena, Bytes("b3"), true);
  ASSERT_TRUE(c.Next(false));
  EXPECT_EQ(KeyOf(c), "d1");
  ASSERT_TRUE(c.Next(true));
  EXPECT_EQ(KeyOf(c), "b3");
  ASSERT_TRUE(c.Next(true));
  EXPECT_EQ(KeyOf(c), "b1");
  EXPECT_FALSE(c.Next(true));
}

TEST_F(MemDataTest, SeekStandsOnALeafByItsAddress) {
  for (const char* k : {"k1", "k22", "x"}) trie.Put(std::string(k) + '\0', k);
  MemData_Cursor c;
  c.Lookup(&arena, Bytes(std::string("k22") + '\0'), false);
  uint32_t address = c.Address();
  MemData_Cursor s;
  s.Seek(&arena, address);
  EXPECT_TRUE(s.Exists());
  EXPECT_EQ(KeyOf(s), std::string("k22") + '\0');
  EXPECT_EQ(Text(s.ConstData()), "k22");
  EXPECT_FALSE(s.HasPath());
}

TEST_F(MemDataTest, QuickNextSkipsForwardInKeyOrder) {
  std::vector<std::string> keys;
  for (int i = 0; i < 200; i++) {
    std::string k = "T" + std::string(1, char(i / 16)) + std::string(1, char(i % 16)) + "!";
    keys.push_back(k);
    trie.Put(k, "v");
  }
  MemData_Cursor c;
  c.Lookup(&arena, Bytes(keys[0]), true);
  ASSERT_TRUE(c.Exists());
  std::string last = KeyOf(c);
  int steps = 0;
  while (c.QuickNext(false, 1, 4)) {
    std::string k = KeyOf(c);
    EXPECT_GT(k, last);
    last = k;
    ASSERT_LT(++steps, 200);
  }
  EXPECT_GT(steps, 0);
  EXPECT_LT(steps, 20);  // skips a quarter of the 13 groups each time
}

TEST(MemDataDeath, Misuse) {
  FastMemory_Private arena;
  arena.Init();
  Trie trie{&arena};
  trie.Put("abc", "1");
  EXPECT_EXIT(
      {
        MemData_Cursor c;
        c.Lookup(&arena, Bytes("abc"), false);
        c.Lookup(&arena, Bytes("abc"), false);
      },
      testing::KilledBySignal(SIGABRT), "Error #7me1021");
  EXPECT_EXIT(
      {
        MemData_Cursor c;
        c.Lookup(&arena, Bytes("abc"), false);
        c.Next(false);
      },
      testing::KilledBySignal(SIGABRT), "Error #7me1423");
  EXPECT_EXIT(
      {
        MemData_Cursor c;
        c.Lookup(&arena, Bytes("ab"), false);
      },
      testing::KilledBySignal(SIGABRT), "Error #7me1040");
  EXPECT_EXIT(
      {
        MemData_Cursor c;
        c.Seek(&arena, 4096 / 8);
      },
      testing::KilledBySignal(SIGABRT), "Error #7me1102");
  arena.Detach();
}

// ---------------------------------------------------------------------------
// Differential test against std::map

// Prefix-free keys as the store writes them: a table id, then text with NUL
// bytes escaped and a terminator. A small alphabet gives long shared prefixes.
std::string RandomKey(std::mt19937& rng) {
  static const char alphabet[] = {'\0', '\1', 'a', 'b', '\xff'};
  std::string key = {'\0', '\0', '\0', char(1 + rng() % 3)};
  int length = rng() % 9;
  for (int i = 0; i < length; i++) {
    char b = alphabet[rng() % sizeof alphabet];
    if (b == '\0')
      key += std::string("\0\1", 2);
    else
      key += b;
  }
  key += std::string("\0\0", 2);
  return key;
}

std::string RandomData(std::mt19937& rng) {
  int size = rng() % 8 == 0 ? rng() % 3000 : rng() % 40;
  std::string data(size, '\0');
  for (char& ch : data) ch = char(rng());
  return data;
}

void Compare(Trie& trie, const std::map<std::string, std::string>& model) {
  std::vector<std::pair<std::string, std::string>> forward(model.begin(), model.end());
  ASSERT_EQ(trie.All(false), forward);
  std::vector<std::pair<std::string, std::string>> backward(model.rbegin(), model.rend());
  ASSERT_EQ(trie.All(true), backward);
  auto* root = MemData_Root(trie.arena);
  uint64_t keysize = 0, datasize = 0;
  for (auto& [k, d] : model) {
    keysize += k.size();
    datasize += d.size();
  }
  ASSERT_EQ(root ? root->count : 0, model.size());
  ASSERT_EQ(root ? root->keysize : 0, keysize);
  ASSERT_EQ(root ? root->datasize : 0, datasize);
}

void RandomOperations(Trie& trie, std::map<std::string, std::string>& model, std::mt19937& rng, int count) {
  for (int i = 0; i < count; i++) {
    std::string key = RandomKey(rng);
    int op = rng() % 10;
    if (op < 5) {
      std::string data = RandomData(rng);
      trie.Put(key, data);
      model[key] = data;
    } else if (op < 7) {
      if (model.count(key)) {
        trie.Delete(key);
        model.erase(key);
      } else {
        ASSERT_FALSE(trie.Get(key));
      }
    } else if (op < 8) {
      std::string data;
      bool found = trie.Get(key, &data);
      ASSERT_EQ(found, model.count(key) == 1);
      if (found) ASSERT_EQ(data, model[key]);
    } else {
      bool backward = op == 9;
      std::string expected;
      auto it = model.lower_bound(key);
      if (!backward) {
        if (it != model.end()) expected = it->first;
      } else if (it != model.end() && it->first == key) {
        expected = key;
      } else if (it != model.begin()) {
        expected = std::prev(it)->first;
      }
      ASSERT_EQ(trie.Near(key, backward), expected);
    }
  }
}

TEST_F(MemDataTest, BehavesLikeAnOrderedMap) {
  std::mt19937 rng(2024);
  std::map<std::string, std::string> model;
  for (int round = 0; round < 10; round++) {
    RandomOperations(trie, model, rng, 1500);
    Compare(trie, model);
  }
  // Emptied, the trie gives back every block but its root.
  for (auto& [k, d] : model) trie.Delete(k);
  EXPECT_EQ(arena.data->full, 1104u);
  EXPECT_EQ(arena.data->full + arena.data->rounded + arena.data->fragmented + arena.data->free + 4096,
            arena.data->allocatedsize);
}

// The key after (before, backward) a key in the model, "" when none.
std::string Neighbour(const std::map<std::string, std::string>& model, const std::string& key,
                      bool backward) {
  if (!backward) {
    auto it = model.upper_bound(key);
    return it == model.end() ? "" : it->first;
  }
  auto it = model.lower_bound(key);
  return it == model.begin() ? "" : std::prev(it)->first;
}

// One cursor walks both ways through the trie while keys come and go: some
// through the walking cursor itself (it deletes the key it stands on, gives
// its data another size, inserts a key and goes on from there), some through
// other cursors, after which the walker looks its key up again as the
// store's items do. Every step is compared with std::map. Besides the random
// keys there are wide nodes (whole byte ranges under one node) and a chain
// deeper than the cursor keeps in place.
TEST_F(MemDataTest, WalkerKeepsInStepWithAnOrderedMapWhileKeysComeAndGo) {
  std::mt19937 rng(77);
  std::map<std::string, std::string> model;
  auto put = [&](const std::string& key, const std::string& data) {
    trie.Put(key, data);
    model[key] = data;
  };
  for (int i = 1; i <= 40; i++) put(std::string("\0\0\0\4", 4) + std::string(i, 'a') + 'b', "deep");
  auto wide = [&] {
    std::string key = {'\0', '\0', '\0', '\5', char(rng() % 3), char(rng()), char(rng())};
    return key;
  };
  for (int i = 0; i < 3000; i++) put(wide(), RandomData(rng));
  for (int i = 0; i < 1000; i++) put(RandomKey(rng), RandomData(rng));

  MemData_Cursor walker;
  std::string at;  // the key the walker stands on, "" when it ran off an end
  auto place = [&](const std::string& key) {
    walker.Clear();
    walker.Lookup(&arena, Bytes(key), true);
  };
  // A step's outcome against the model's.
  auto check = [&](bool found, const std::string& expected) {
    ASSERT_EQ(found, !expected.empty()) << "expected " << testing::PrintToString(expected);
    if (found) {
      ASSERT_EQ(KeyOf(walker), expected);
      std::vector<unsigned char> bytes;
      walker.GetKey(bytes);
      ASSERT_EQ(std::string(bytes.begin(), bytes.end()), expected);
      ASSERT_EQ(Text(walker.ConstData()), model[expected]);
      ASSERT_TRUE(walker.Exists());
    }
    at = expected;
  };
  auto step = [&](bool backward) {
    if (at.empty()) {
      // From an end: a lookup below (above) every key, then the first step.
      place(backward ? std::string(12, '\xff') : std::string());
      bool found = walker.Exists() || walker.Next(backward);
      std::string expected;
      if (!model.empty()) expected = backward ? model.rbegin()->first : model.begin()->first;
      check(found, expected);
      return;
    }
    check(walker.Next(backward), Neighbour(model, at, backward));
  };

  for (int i = 0; i < 40000; i++) {
    int op = rng() % 100;
    bool backward = rng() % 2;
    if (op < 55 || at.empty()) {
      // Runs of steps in one direction, as scans go.
      for (int n = rng() % 20; n >= 0; n--) {
        step(backward);
        if (HasFatalFailure()) return;
      }
    } else if (op < 62) {
      std::string from = at;
      bool found = walker.QuickNext(backward, 1 + rng() % 3, 1 + rng() % 4);
      if (found) {
        std::string k = KeyOf(walker);
        ASSERT_EQ(model.count(k), 1u);
        ASSERT_TRUE(backward ? k < from : k > from);
        at = k;
      } else {
        at.clear();
      }
    } else if (op < 72) {
      // The walker deletes its key and steps on from the gap.
      std::string gone = at;
      walker.Delete();
      model.erase(gone);
      ASSERT_FALSE(walker.Exists());
      check(walker.Next(backward), Neighbour(model, gone, backward));
    } else if (op < 80) {
      // The walker's data gets another size (its leaf may move).
      std::string data = RandomData(rng);
      walker.Replace(uint32_t(data.size()));
      if (!data.empty()) memcpy(walker.DirtyData(), data.data(), data.size());
      model[at] = data;
      step(backward);
    } else if (op < 88) {
      // The walker inserts a key and steps on from it.
      std::string key = rng() % 2 ? wide() : RandomKey(rng);
      if (model.count(key)) continue;
      place(key);
      ASSERT_FALSE(walker.Exists());
      std::string data = RandomData(rng);
      walker.Insert(uint32_t(data.size()));
      if (!data.empty()) memcpy(walker.DirtyData(), data.data(), data.size());
      model[key] = data;
      ASSERT_EQ(KeyOf(walker), key);
      at = key;
      step(backward);
    } else if (op < 98) {
      // Others change the trie; the walker looks its key up again.
      for (int n = rng() % 8; n >= 0; n--) {
        std::string key = rng() % 2 ? wide() : RandomKey(rng);
        if (key == at) continue;
        if (model.count(key) && rng() % 2) {
          trie.Delete(key);
          model.erase(key);
        } else {
          put(key, RandomData(rng));
        }
      }
      place(at);
      ASSERT_TRUE(walker.Exists());
      step(backward);
    } else {
      // The leaf's address brings a fresh cursor to the same key.
      MemData_Cursor seeker;
      seeker.Seek(&arena, walker.Address());
      ASSERT_EQ(KeyOf(seeker), at);
    }
    if (HasFatalFailure()) return;
    if (i % 10000 == 9999) Compare(trie, model);
  }
  Compare(trie, model);
}

class MemDataFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FastMemory_New::Setup(CHUNK);
  }
};

TEST_F(MemDataFileTest, SurvivesARestart) {
  std::mt19937 rng(99);
  std::map<std::string, std::string> model;
  for (int run = 0; run < 3; run++) {
    FastMemory_Shared file;
    ASSERT_EQ(file.Init(FILE0), run == 0 ? 0 : 1);
    Trie trie{&file};
    Compare(trie, model);
    RandomOperations(trie, model, rng, 3000);
    Compare(trie, model);
    file.Detach(false);
  }
}

// A process killed after a commit and more changes: the next start sees the
// trie exactly as committed, and knows that the run did not end cleanly.
TEST_F(MemDataFileTest, KilledProcessLosesOnlyWhatItDidNotCommit) {
  auto work = [](FastMemory_Shared& file, std::map<std::string, std::string>& model, bool commit) {
    std::mt19937 rng(5);
    Trie trie{&file};
    RandomOperations(trie, model, rng, 4000);
    if (commit) file.Commit();
    RandomOperations(trie, model, rng, 500);
  };
  ChildProcess child([&] {
    static FastMemory_Shared file;
    if (file.Init(FILE0) != 0) return false;
    std::map<std::string, std::string> model;
    work(file, model, true);
    return !::testing::Test::HasFailure();
  });
  ASSERT_TRUE(child.Ok());
  child.Kill();

  // The same operations, in a scratch arena, up to the commit.
  std::map<std::string, std::string> committed;
  {
    FastMemory_Private scratch;
    scratch.Init();
    std::mt19937 rng(5);
    Trie trie{&scratch};
    RandomOperations(trie, committed, rng, 4000);
    scratch.Detach();
  }
  FastMemory_Shared file;
  ASSERT_EQ(file.Init(FILE0), 2);
  Trie trie{&file};
  Compare(trie, committed);
  file.Detach(true);
}

// Damage in a data file's trie, found where the file is read: each case
// spoils one field of a small trie in a forked child and reads it; the read
// ends with the fatal report of the check and, before it, the warning that
// names the file and the offset where the read found the damage.
TEST_F(MemDataFileTest, DamageEndsTheRunWithAReportNamingItsOffset) {
  FastMemory_Shared file;
  ASSERT_EQ(file.Init(FILE0), 0);
  Trie trie{&file};
  const std::string k1("\0\0\0\1ab\0\0", 8), k2("\0\0\0\1ac\0\0", 8), k3("\0\0\0\2x\0\0", 7);
  for (const std::string& k : {k1, k2, k3}) trie.Put(k, "data");
  auto node = [&](uint32_t address) { return static_cast<unsigned char*>(file.At(uint64_t(address) * 8)); };
  // A node's child slots follow its segment and mask.
  auto slots = [&](uint32_t address) {
    int n;
    int32_t k = Compact::Read(node(address) + 5, nullptr, n);
    return node(address) + 5 + n + uint32_t(~k) + 32;
  };
  auto offset = [&](const void* p) { return file.OffsetOf(p); };
  auto* root = static_cast<MemData_RootLayout*>(file.First());
  // Under the root's byte 0 the node of the ids' middle bytes holds the
  // node of table 1 (byte 1) and that of table 2 (byte 2), whose leaf
  // hangs under the key's last byte.
  const uint32_t middle = root->subnodes[0];
  const uint32_t table1 = AddressAt(slots(middle)), table2 = AddressAt(slots(middle) + 4);
  const uint32_t leaf3 = AddressAt(slots(table2));
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::function<void()> read;
    int line;
    uint64_t at;
  };
  auto lookup = [&](const std::string& key) { return [&trie, key] { trie.Get(key); }; };
  auto walk = [&] { trie.All(false); };
  auto seek = [&](uint32_t address) {
    return [&file, address] {
      MemData_Cursor c;
      c.Seek(&file, address);
    };
  };
  const Case cases[] = {
      {"an address past the blocks handed out", [&] { root->subnodes[0] = 0x7FFFFFFF; }, lookup(k1), 960,
       offset(&root->subnodes[0])},
      {"a child that does not hang where it is held", [&] { memcpy(slots(middle), &leaf3, 4); }, lookup(k1), 962,
       offset(slots(middle))},
      {"a segment longer than the blocks handed out", [&] { node(table1)[5] = 0x80; }, walk, 960,
       uint64_t(table1) * 8},
      {"a leaf's data longer than the blocks handed out", [&] { node(leaf3)[6] = 0xFD; node(leaf3)[7] = 0xFF; },
       lookup(k3), 960, uint64_t(leaf3) * 8},
      {"a key length cut off by the blocks' end",
       [&] {
         file.data->free = file.data->allocatedsize - (uint64_t(leaf3) * 8 + 6);
         node(leaf3)[5] = 0xFF;
       },
       seek(leaf3), 1102, uint64_t(leaf3) * 8},
      {"a leaf whose parent does not hold it", [&] { memcpy(node(leaf3), &table1, 4); }, seek(leaf3), 1102,
       uint64_t(leaf3) * 8},
  };
  for (const Case& c : cases) {
    std::remove("warnings.log");
    EXPECT_EXIT(
        {
          c.damage();
          c.read();
        },
        testing::KilledBySignal(SIGABRT), "Error #7me" + std::to_string(c.line))
        << c.name;
    std::vector<std::string> warnings = LoggedWarnings();
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    EXPECT_EQ(warnings[0], "The data file " + std::string(FILE0) + ".lock is damaged at offset " +
                               std::to_string(c.at) + ": the run ends and the file is kept as it is")
        << c.name;
  }
  // Undamaged, every key is there.
  for (const std::string& k : {k1, k2, k3}) EXPECT_TRUE(trie.Get(k));
  file.Detach(true);
}

}  // namespace
