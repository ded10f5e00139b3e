// The store's tables: key encoding and order, tables kept apart in one trie,
// the item protocol (refresh after another item's change, stepping rules),
// one persisted value, keyless records, in-memory tables, the decoding check,
// and the data file across a restart and a killed process.
#include "persist/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "main/run.h"
#include "persist/storecache.h"
#include "persist/store_tables.h"
#include "support/childprocess.h"
#include "support/pools.h"
#include "support/testdir.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/setup.h"

namespace {

// A key of every field kind the key writer knows.
struct MixedKey {
  typedef Store_Placeholder Structure;
  LongInt number = 0;
  std::string text;
  bool flag = false;

  MixedKey() = default;
  MixedKey(LongInt n, std::string t, bool f) : number(n), text(std::move(t)), flag(f) {}
  // Reads the fields in the order Write writes them: number, text, flag; the store decodes keys
  // through this constructor.
  MixedKey(Readable& in, const Structure*) {
    in.ReadLL(number);
    String s;
    in.Read(s);
    // A null Str() is taken as empty text, and Length() gives the byte count, so NUL bytes inside
    // the text are kept.
    text.assign(s.Str() ? s.Str() : "", s.Length());
    in.Read(flag);
  }
  void Write(Writable& out) const {
    out.WriteLL(number);
    // The text goes out with its length, so embedded NULs survive; the key writer escapes each NUL
    // as 00 01 and ends the text with 00 00 (see KeyBytesSortInFieldOrder).
    out.Write(text.data(), unsigned(text.size()));
    out.Write(flag);
  }
  // Compares number, then text, then flag, the same order the key bytes sort in, so std::sort over
  // these keys gives the order the table returns them in; std::string compares bytes as unsigned,
  // as the key bytes do.
  bool operator<(const MixedKey& o) const {
    if (number != o.number) return number < o.number;
    if (text != o.text) return text < o.text;
    return flag < o.flag;
  }
  // Two keys are equal when neither sorts before the other, that is, when every field matches.
  bool operator==(const MixedKey& o) const { return !(*this < o) && !(o < *this); }
};

// Data of any length.
struct Blob {
  typedef Store_Placeholder Structure;
  std::string bytes;

  Blob() = default;
  explicit Blob(std::string b) : bytes(std::move(b)) {}
  // Reads a 4-byte count, then that many bytes; a count above 1000000 marks the reader not ok and
  // leaves bytes empty instead of resizing to it.
  Blob(Readable& in, const Structure*) {
    unsigned int n = 0;
    in.Read(n);
    if (n > 1000000) {
      in.SetNotOk();
      return;
    }
    bytes.resize(n);
    if (n) in.ReadMem(bytes.data(), int(n));
  }
  void Write(Writable& out) const {
    out.Write(unsigned(bytes.size()));
    if (!bytes.empty()) out.WriteMem(bytes.data(), int(bytes.size()));
  }
  // Matches Write: 4 bytes of count plus the bytes, so Blob("eight") takes 9.
  uint32_t DiskSize() const { return 4 + uint32_t(bytes.size()); }
};

// Natural keys with data of any length; the table most tests use.
typedef Store_Primary<Record_Natural, Blob> BlobTable;
typedef Store_Primary<Record_Natural, Record_Natural> NaturalTable;

class StoreTest : public TempDirTest {
 protected:
  // Pools come first, then the version, which names the data file (1234 gives
  // primary.0000001234.mem, checked in SetupReportsTheStepAndHowTheFileWasFound), then the store's
  // setup.
  void SetUp() override {
    TempDirTest::SetUp();
    StartPools();
    Run::PutVersion(1234);
    Persistent::Setup();
  }
  void TearDown() override {
    // Shutdown runs only while the primary store is attached.
    if (Store_primary.Attached()) Persistent::Shutdown(true);
    TempDirTest::TearDown();
  }
  // SyncAll first so every change reaches the file; the second Setup then reads the file back as a
  // new run would.
  void Restart() {
    Store_Flushable::SyncAll();
    Persistent::Shutdown(false);
    Persistent::Setup();
  }
  template <class Table>
  static void Put(Table& table, uint32_t key, const std::string& data) {
    Store_Item item;
    table.Lookup(item, Record_Natural(key));
    if (table.Exists(item))
      table.GetDirtyData(item).bytes = data;
    else
      table.Insert(item, Blob(data));
    table.Release(item);
  }
  template <class Table>
  static std::string Get(Table& table, uint32_t key) {
    Store_Item item;
    table.Lookup(item, Record_Natural(key));
    std::string data = table.Exists(item) ? table.GetData(item).bytes : "<none>";
    table.Release(item);
    return data;
  }
  template <class Table>
  static std::vector<uint32_t> Keys(Table& table, bool backward = false) {
    std::vector<uint32_t> keys;
    Store_Item item;
    // Forward starts from First at key 0; backward starts with Near from 0xffffffff, the largest
    // natural; each found key is written back into key, and Next moves on from it.
    Record_Natural key(backward ? 0xffffffffu : 0u);
    bool found = backward ? table.Near(item, key, 0, true) : table.First(item, key);
    while (found) {
      keys.push_back(key.GetRef());
      found = table.Next(item, key, backward);
    }
    table.Release(item);
    return keys;
  }
};

// Prints the key bytes that follow the Store_Key header as uppercase hex pairs separated by
// spaces, so 256u prints "00 00 01 00".
std::string Hex(const Store_Key* key) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key + 1);
  for (uint32_t i = 0; i < key->size; i++) {
    if (i) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Naturals are big-endian; LongInts are two's complement with the top bit flipped, so -1 gives 7F
// FF.. below 0's 80 00..; bools take one byte; text escapes NUL as 00 01 and ends with 00 00;
// WriteMem writes raw bytes.
TEST_F(StoreTest, KeyBytesSortInFieldOrder) {
  struct Case {
    std::function<void(Writable&)> write;
    const char* bytes;
  } cases[] = {
      {[](Writable& w) { w.Write(1u); }, "00 00 00 01"},
      {[](Writable& w) { w.Write(256u); }, "00 00 01 00"},
      {[](Writable& w) { w.WriteLL(-1); }, "7F FF FF FF FF FF FF FF"},
      {[](Writable& w) { w.WriteLL(0); }, "80 00 00 00 00 00 00 00"},
      {[](Writable& w) { w.WriteLL(int64_t(1) << 40); }, "80 00 01 00 00 00 00 00"},
      {[](Writable& w) { w.Write(false); }, "00"},
      {[](Writable& w) { w.Write(true); }, "01"},
      {[](Writable& w) { w.Write("", 0); }, "00 00"},
      {[](Writable& w) { w.Write("a", 1); }, "61 00 00"},
      {[](Writable& w) { w.Write("a\0", 2); }, "61 00 01 00 00"},
      {[](Writable& w) { w.Write("ab", 2); }, "61 62 00 00"},
      {[](Writable& w) { w.WriteMem("\0\1", 2); }, "00 01"},
  };
  for (const Case& c : cases) {
    Store_Item item;
    // The key bytes can be read only after ReleaseKeyWriter, and EraseKey clears them for the next
    // case; taking a second item's key writer while one is open ends the process (see
    // FaultsEndTheProcess).
    c.write(item.KeyWriter());
    item.ReleaseKeyWriter();
    EXPECT_EQ(Hex(item.key), c.bytes);
    item.EraseKey();
  }
}

TEST_F(StoreTest, KeysComeBackInTheirOrder) {
  AutoUnlocker<String> frame;
  Store_Primary<MixedKey, Record_Natural> table("mixed", true, true);
  // Edge cases of each field: the LongInt extremes, prefixes, and embedded NULs. "a" gives 61 00
  // 00, "a\0" gives 61 00 01 00 00 and "ab" gives 61 62 00 00, so "a\0" falls between "a" and
  // "ab", in key bytes as in std::string.
  std::vector<MixedKey> keys = {
      {1, "a", false},
      {0, "a", false},
      {-1, "a", false},
      {256, "a", false},
      {0, "ab", false},
      {0, std::string("a\0", 2), false},
      {0, "", true},
      {0, "", false},
      {INT64_MIN, "z", false},
      {INT64_MAX, "", false},
      {0, std::string("\0\0x", 3), true},
  };
  std::mt19937 rng(3);
  std::vector<MixedKey> shuffled = keys;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  // Inserting in shuffled order makes the returned order come from the key bytes, not from the
  // order of insertion.
  for (const MixedKey& k : shuffled) table.StartLookupInsertStop(k, Record_Natural(1));
  std::sort(keys.begin(), keys.end());
  Store_Item item;
  MixedKey found;
  std::vector<MixedKey> order;
  for (bool more = table.First(item, found); more; more = table.Next(item, found)) order.push_back(found);
  table.Release(item);
  ASSERT_EQ(order.size(), keys.size());
  for (size_t i = 0; i < keys.size(); i++) {
    EXPECT_EQ(order[i].number, keys[i].number) << i;
    EXPECT_EQ(order[i].text, keys[i].text) << i;
    EXPECT_EQ(order[i].flag, keys[i].flag) << i;
  }
}

TEST_F(StoreTest, TablesKeepTheirEntriesApart) {
  BlobTable first("first", true, true);
  BlobTable second("second", true, true);
  BlobTable empty("empty", true, true);
  // Table ids follow the order of construction.
  EXPECT_EQ(second.tableid, first.tableid + 1);
  for (uint32_t k : {5u, 1u, 3u}) Put(first, k, "f" + std::to_string(k));
  for (uint32_t k : {2u, 4u}) Put(second, k, "s" + std::to_string(k));
  EXPECT_EQ(Keys(first), (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_EQ(Keys(first, true), (std::vector<uint32_t>{5, 3, 1}));
  EXPECT_EQ(Keys(second), (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(Keys(second, true), (std::vector<uint32_t>{4, 2}));
  // "empty" returns nothing, though the other tables hold entries, so a step never crosses into
  // another table's keys.
  EXPECT_TRUE(Keys(empty).empty());
  EXPECT_EQ(Get(first, 3), "f3");
  EXPECT_EQ(Get(second, 3), "<none>");

  // Near between two entries: the next one forward, the previous one backward.
  Store_Item item;
  Record_Natural key(2);
  // From the absent key 2, a forward Near lands on 3 and rewrites key to it.
  ASSERT_TRUE(first.Near(item, key, 0, false));
  EXPECT_EQ(key.GetRef(), 3u);
  EXPECT_EQ(first.GetData(item).bytes, "f3");
  first.Release(item);
  key = Record_Natural(4);
  ASSERT_TRUE(first.Near(item, key, 0, true));
  EXPECT_EQ(key.GetRef(), 3u);
  first.Release(item);
  key = Record_Natural(6);
  // Past the last entry Near fails; the item is still released.
  EXPECT_FALSE(first.Near(item, key, 0, false));
  first.Release(item);
}

TEST_F(StoreTest, ChangesWhileSteppingAreWrittenAsTheItemMovesOn) {
  BlobTable table("t", true, true);
  for (uint32_t k = 1; k <= 50; k++) Put(table, k, "v");
  Store_Item item;
  Record_Natural key;
  for (bool more = table.First(item, key); more; more = table.Next(item, key)) {
    // Each entry grows from 1 byte to k bytes while the item steps, so its leaf moves; every
    // change must be written before the item moves on, as the check below shows.
    table.GetDirtyData(item).bytes = std::string(key.GetRef(), 'x');  // grows: leaves move
  }
  table.Release(item);
  for (uint32_t k = 1; k <= 50; k++) ASSERT_EQ(Get(table, k), std::string(k, 'x'));
}

// Backward through a table of many entries, with every entry's data
// resized on the way (leaves move), and QuickNext skipping in both
// directions: every key comes in order and every change lands.
TEST_F(StoreTest, StepsBothWaysWhileChangingEveryEntry) {
  BlobTable table("t", true, true);
  std::vector<uint32_t> keys;
  std::mt19937 rng(11);
  // Multiples of 7 below 700000, sorted and deduplicated, so there are at most 3000 distinct keys.
  for (int i = 0; i < 3000; i++) keys.push_back(rng() % 100000 * 7);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<uint32_t> shuffled = keys;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (uint32_t k : shuffled) Put(table, k, "v");

  Store_Item item;
  Record_Natural key(0xffffffffu);
  std::vector<uint32_t> seen;
  // 0xffffffff is never a key here, so a backward Near from it lands on the largest key.
  for (bool more = table.Near(item, key, 0, true); more; more = table.Next(item, key, true)) {
    seen.push_back(key.GetRef());
    // The new size, 1 + k % 37, ranges from 1 to 37 bytes.
    table.GetDirtyData(item).bytes = std::string(1 + key.GetRef() % 37, 'b');
  }
  table.Release(item);
  EXPECT_EQ(seen, std::vector<uint32_t>(keys.rbegin(), keys.rend()));
  for (uint32_t k : keys) ASSERT_EQ(Get(table, k), std::string(1 + k % 37, 'b'));
  EXPECT_EQ(Keys(table), keys);

  for (bool backward : {false, true}) {
    Record_Natural at(backward ? 0xffffffffu : 0);
    std::vector<uint32_t> skipped;
    // Each skipping walk must keep moving in one direction, land only on real keys and visit fewer
    // than a quarter of them.
    for (bool more = table.Near(item, at, 0, backward); more;
         more = table.QuickNext(item, at, backward, 2, 8))
      skipped.push_back(at.GetRef());
    table.Release(item);
    ASSERT_GT(skipped.size(), 1u);
    ASSERT_LT(skipped.size(), keys.size() / 4);
    for (size_t i = 1; i < skipped.size(); i++) ASSERT_EQ(backward, skipped[i] < skipped[i - 1]);
    for (uint32_t k : skipped) ASSERT_TRUE(std::binary_search(keys.begin(), keys.end(), k));
  }
}

TEST_F(StoreTest, PositionedItemLooksItsKeyUpAgainAfterAnotherChange) {
  BlobTable table("t", true, true);
  Put(table, 7, "old");
  Store_Item reader;
  // The reader stays positioned on key 7 while other items change the table below.
  table.Lookup(reader, Record_Natural(7));
  ASSERT_TRUE(table.Exists(reader));
  // Another item changes the entry so that its leaf moves, and adds others.
  Put(table, 7, std::string(500, 'n'));
  for (uint32_t k = 100; k < 200; k++) Put(table, k, "more");
  // The reader still gets the new 500-byte data after its entry's leaf moved and 100 keys were
  // added.
  EXPECT_EQ(table.GetData(reader).bytes, std::string(500, 'n'));
  table.Release(reader);

  // An inserted entry is found by a second item.
  Store_Item writer;
  table.Lookup(writer, Record_Natural(8));
  table.Insert(writer, Blob("eight"));
  // Release returns the entry's address, nonzero while it exists and 0 after a Delete (see below);
  // Seek takes the address and fills key with the entry's key.
  uint32_t address = table.Release(writer);
  EXPECT_NE(address, 0u);
  EXPECT_EQ(Get(table, 8), "eight");
  // And its address leads back to it.
  Store_Item seeker;
  Record_Natural key;
  table.Seek(address, seeker, key);
  EXPECT_EQ(key.GetRef(), 8u);
  EXPECT_EQ(table.GetData(seeker).bytes, "eight");
  table.Release(seeker);
  // Deleted through an item, it is gone.
  Store_Item deleter;
  table.Lookup(deleter, Record_Natural(8));
  table.Delete(deleter);
  EXPECT_EQ(table.Release(deleter), 0u);
  EXPECT_EQ(Get(table, 8), "<none>");
}

TEST_F(StoreTest, VariableReadsItsDefaultUntilWritten) {
  {
    // Before any write, Get gives the default zeros; the pair FlushAll, AfterFlush writes the
    // dirty value to the trie, and after Restart a new variable of the same name reads 41 and 42.
    Store_Variable<Record_Natural2> variable("v");
    EXPECT_EQ(variable.Get().n[0], 0u);
    variable.GetDirty().n[0] = 41;
    variable.GetDirty().n[1] = 42;
    Store_Flushable::FlushAll();
    Store_Flushable::AfterFlush();
    EXPECT_EQ(variable.Get().n[1], 42u);  // read back from the trie
    Restart();
  }
  Store_Variable<Record_Natural2> again("v");
  EXPECT_EQ(again.Get().n[0], 41u);
  EXPECT_EQ(again.Get().n[1], 42u);
}

// The decoded records a cached table holds reach the trie at a flush and at
// the table's end; a deletion and an insertion reach it at once.
TEST_F(StoreTest, CachedTableWritesItsChangesBackAtFlushAndAtItsEnd) {
  {
    Store_CachedPrimary<Record_Natural, Blob> table("c", true, true);
    Put(table, 1, "one");
    Put(table, 2, "two");
    Put(table, 3, "three");
    // Key 1 is written three times; only the last value, "eins", may survive.
    Put(table, 1, "uno");
    Put(table, 1, "eins");
    EXPECT_EQ(Get(table, 1), "eins");
    Store_Item item;
    table.Lookup(item, Record_Natural(2));
    EXPECT_EQ(table.GetData(item).bytes, "two");
    table.Delete(item);
    EXPECT_FALSE(table.Exists(item));
    table.Release(item);
    EXPECT_EQ(Get(table, 2), "<none>");
    EXPECT_EQ(Keys(table), (std::vector<uint32_t>{1, 3}));
    Store_Flushable::FlushAll();
    Store_Flushable::AfterFlush();
    EXPECT_EQ(Get(table, 1), "eins");  // read back from the trie
    // Changed after the last flush: only the table's end writes "tres" back, before Restart syncs
    // it.
    Put(table, 3, "tres");             // changed, then the table ends
  }
  Restart();
  Store_CachedPrimary<Record_Natural, Blob> again("c", true, true);
  EXPECT_EQ(Get(again, 1), "eins");
  EXPECT_EQ(Get(again, 2), "<none>");
  EXPECT_EQ(Get(again, 3), "tres");
  EXPECT_EQ(Keys(again), (std::vector<uint32_t>{1, 3}));
}

TEST_F(StoreTest, SecondaryIsEmptyAfterEveryFlush) {
  // A secondary table has its own Item type, and its entries last only until a flush.
  Store_Secondary<Record_Natural, Blob> cache("c");
  Store_Secondary<Record_Natural, Blob>::Item item;
  cache.Lookup(item, Record_Natural(1));
  EXPECT_FALSE(cache.Exists(item));
  cache.Insert(item, Blob("one"));
  cache.Release(item);
  cache.Lookup(item, Record_Natural(1));
  ASSERT_TRUE(cache.Exists(item));
  EXPECT_EQ(cache.GetData(item).bytes, "one");
  cache.GetDirtyData(item).bytes = "uno";
  cache.Release(item);
  cache.Lookup(item, Record_Natural(1));
  EXPECT_EQ(cache.GetData(item).bytes, "uno");
  cache.Delete(item);
  cache.Release(item);
  EXPECT_EQ(cache.Size(), 0u);
  cache.Lookup(item, Record_Natural(2));
  // Insert with no data still adds an entry, so Size goes from 0 to 1.
  cache.Insert(item);
  cache.Release(item);
  EXPECT_EQ(cache.Size(), 1u);
  Store_Flushable::FlushAll();
  Store_Flushable::AfterFlush();
  EXPECT_EQ(cache.Size(), 0u);
  cache.Lookup(item, Record_Natural(2));
  EXPECT_FALSE(cache.Exists(item));
  // Refilled after the flush in one search each; an entry stays put while
  // the table grows.
  auto first = cache.InsertNew(Record_Natural(3), Blob("three"));
  const auto* address = &*first;
  for (uint32_t n = 100; n < 1100; n++) cache.InsertNew(Record_Natural(n), Blob("n"));
  cache.Lookup(item, Record_Natural(3));
  ASSERT_TRUE(cache.Exists(item));
  EXPECT_EQ(&*cache.GetAddress(item), address);
  EXPECT_EQ(cache.GetData(item).bytes, "three");
  EXPECT_EQ(cache.Size(), 1001u);
}

TEST_F(StoreTest, KeylessRecordsLiveAtTheirAddresses) {
  Store_SimplePrimary<Blob> records("r", true);
  uint32_t a = records.Push(0, Blob("first"));
  uint32_t b = records.Push(0, Blob(""));
  // Addresses count 8-byte units, so a * 8 is a byte offset; it cannot be the first page's block,
  // which the trie root holds.
  EXPECT_NE(uint64_t(a) * 8, FASTMEMORY_PAGE);  // the root keeps the first block
  EXPECT_EQ(records.Get(0, a).bytes, "first");
  records.Put(0, a, Blob("FIRST"));
  EXPECT_EQ(records.Get(0, b).bytes, "");
  // Both records must keep their addresses and values across the restart.
  Restart();
  EXPECT_EQ(records.Get(0, a).bytes, "FIRST");
  EXPECT_EQ(records.Pop(0, b).bytes, "");
}

TEST_F(StoreTest, VolatileTableIsEmptiedByAFlush) {
  // Built with false, false, the table loses its entries at the next flush.
  Store_Primary<Record_Natural, Record_Natural> table("vol", false, false);
  table.StartLookupInsertStop(Record_Natural(1), Record_Natural(2));
  Store_Item item;
  table.Lookup(item, Record_Natural(1));
  EXPECT_TRUE(table.Exists(item));
  table.Release(item);
  Store_Flushable::FlushAll();
  Store_Flushable::AfterFlush();
  table.Lookup(item, Record_Natural(1));
  EXPECT_FALSE(table.Exists(item));
  table.Release(item);
}

TEST_F(StoreTest, SetupReportsTheStepAndHowTheFileWasFound) {
  // 67108864 is 64 × 1048576 bytes.
  EXPECT_NE(ReadFileText("warnings.log").find("Setting up memchunk to 67108864"), std::string::npos);
  EXPECT_TRUE(Store_Item::StartedWithEmptyData());
  EXPECT_FALSE(Store_Item::StartedAfterCrash());
  // Bits 24 and 25 tell how the data file was found: bit 24 on a first start with empty data,
  // neither bit after a clean restart, bit 25 after a crash (see KilledRunKeepsWhatWasSynced).
  EXPECT_EQ(Setup::VvmClone() & (3u << 24), 1u << 24);
  EXPECT_TRUE(FileExists("primary.0000001234.mem.lock"));
  Restart();
  EXPECT_FALSE(Store_Item::StartedWithEmptyData());
  EXPECT_FALSE(Store_Item::StartedAfterCrash());
  EXPECT_EQ(Setup::VvmClone() & (3u << 24), 0u);
}

TEST_F(StoreTest, KilledRunKeepsWhatWasSynced) {
  // The store is shut down so the child sets up its own, and the parent's later Setup then finds
  // the killed child's file.
  Persistent::Shutdown(true);
  ChildProcess child([] {
    Persistent::Setup();
    BlobTable table("t", true, true);
    for (uint32_t k = 0; k < 1000; k++) Put(table, k, "synced" + std::to_string(k));
    Store_Item::Unlock();
    Store_Flushable::SyncAll();
    // After the sync, the child overwrites the even keys up to 1998, 500 of them new; none of this
    // may survive, so exactly 1000 keys with "synced" data remain.
    for (uint32_t k = 0; k < 2000; k += 2) Put(table, k, "lost");
    return true;
  });
  ASSERT_TRUE(child.Ok());
  child.Kill();
  Persistent::Setup();
  EXPECT_TRUE(Store_Item::StartedAfterCrash());
  EXPECT_EQ(Setup::VvmClone() & (3u << 24), 1u << 25);
  BlobTable table("t", true, true);
  std::vector<uint32_t> keys = Keys(table);
  ASSERT_EQ(keys.size(), 1000u);
  for (uint32_t k = 0; k < 1000; k++) ASSERT_EQ(Get(table, k), "synced" + std::to_string(k));
}

TEST_F(StoreTest, FaultsEndTheProcess) {
  // As ids follow construction order, "b" after the restart gets the id "longer" had, and reading
  // its two-natural record as one natural leaves bytes unread.
  NaturalTable wide("wide", true, true);
  Store_Primary<Record_Natural, Record_Natural2> longer("longer", true, true);
  longer.StartLookupInsertStop(Record_Natural(1), Record_Natural2(1, 2));
  Restart();
  // The same table id read with a shorter record leaves bytes unread.
  EXPECT_EXIT(
      {
        NaturalTable a("a", true, true);
        NaturalTable b("b", true, true);
        Store_Item item;
        b.Lookup(item, Record_Natural(1));
        b.GetData(item);
      },
      testing::KilledBySignal(SIGABRT), "Internal Error 7qz275: ok - not exhausted - .*Record_Natural");
  // Inserting the same key twice through StartLookupInsertStop ends the process.
  EXPECT_EXIT(
      {
        NaturalTable a("a", true, true);
        a.StartLookupInsertStop(Record_Natural(1), Record_Natural(1));
        a.StartLookupInsertStop(Record_Natural(1), Record_Natural(1));
      },
      testing::KilledBySignal(SIGABRT), "Error #7st358");
  // An item stepping from First cannot go on with Next after another insertion into its table.
  EXPECT_EXIT(
      {
        NaturalTable a("a", true, true);
        for (uint32_t k = 0; k < 3; k++) a.StartLookupInsertStop(Record_Natural(k), Record_Natural(k));
        Store_Item stepping;
        Record_Natural key;
        a.First(stepping, key);
        a.StartLookupInsertStop(Record_Natural(9), Record_Natural(9));
        a.Next(stepping, key);
      },
      testing::KilledBySignal(SIGABRT), "Error #7st1667");
  // Two key writers open at once end the process.
  EXPECT_EXIT(
      {
        Store_Item item;
        item.KeyWriter();
        Store_Item other;
        other.KeyWriter();
      },
      testing::KilledBySignal(SIGABRT), "Error #7st165");
}

}  // namespace
