// Move-to-front lists: positions and misses byte for byte, eviction of the
// least recently used value, refusals, lists per context, users registered
// after a context was made, and the release of every list when a context
// ends.
#include "connect/compress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/pools.h"
#include "support/testbytes.h"
#include "support/warnlog.h"

namespace {

using Bytes = TestBytes;

// Entries are naturals; the plain form is the natural; 0 is the empty entry.
struct Code {
  uint32_t n = 0;
  Code() = default;
  explicit Code(uint32_t v) : n(v) {}
  // Builds an entry from four bytes read off the wire; the read side uses it on a miss.
  explicit Code(Readable& in) { in.Read(n); }
  // On a miss these four bytes follow the 255 marker, low byte first: 10 goes out as 255, 10, 0,
  // 0, 0.
  void Write(Writable& out) const { out.Write(n); }
  bool operator==(const Code& o) const { return n == o.n; }
};

// Counts releases so that a test sees every list emptied.
class Codes : public Compressable_Simple<Code, Code> {
 public:
  // Raised once per entry released from either list, so a test can count the entries a context
  // held.
  int released = 0;
  void DestroyRead(FastMemory_Pool&, Code&) override { released++; }
  void DestroyWrite(FastMemory_Pool&, Code&) override { released++; }
};

class CompressTest : public FrameTest {
 protected:
  FastMemory_Pool pool;
  Codes codes;

  // Compresses one value into a fresh buffer and returns only the bytes that value produced.
  std::vector<uint8_t> Send(Compressable_Context& c, uint32_t n) {
    Bytes out;
    codes.CompressWrite(c, Code(n), out);
    return out.bytes;
  }
};

// Trace: 10 and 20 miss, leaving the list as [20, 10]. 10 is then found at position 1, sent as the
// byte 1, and moved to the front, giving [10, 20]. Sent again it sits at position 0.
TEST_F(CompressTest, HitsAreOneByteAndMoveToTheFront) {
  Compressable_Context* c = Compressable_Context::Create(pool, 3, 1);
  EXPECT_EQ(c->ConnectionId(), 3u);
  EXPECT_EQ(c->Backend(), 1);
  EXPECT_EQ(Send(*c, 10), (std::vector<uint8_t>{255, 10, 0, 0, 0}));
  EXPECT_EQ(Send(*c, 20), (std::vector<uint8_t>{255, 20, 0, 0, 0}));
  EXPECT_EQ(Send(*c, 10), (std::vector<uint8_t>{1}));
  EXPECT_EQ(Send(*c, 10), (std::vector<uint8_t>{0}));
  auto* list = codes.GetWriteIndex(*c);
  EXPECT_EQ(list->occupied, 2u);
  EXPECT_EQ(list->values[0].n, 10u);
  EXPECT_EQ(list->values[1].n, 20u);
  c->Destroy();
  EXPECT_EQ(codes.released, 2);
}

// After 255 distinct values the list is full with 255 at the front and 1 in the last slot, 254.
// Sending 1 moves it to the front, so 2 becomes the oldest. The miss on 1000 evicts 2 while the
// count stays at 255.
TEST_F(CompressTest, TheLeastRecentlyUsedValueGoesAfter255) {
  Compressable_Context* c = Compressable_Context::Create(pool, 1, 0);
  Compressable_Context* r = Compressable_Context::Create(pool, 1, 0);
  for (uint32_t v = 1; v <= 255; v++) Send(*c, v);
  EXPECT_EQ(Send(*c, 1), (std::vector<uint8_t>{254}));  // still there, at the end
  Send(*c, 1000);                                       // drops 2, now the oldest
  EXPECT_EQ(Send(*c, 2)[0], 255);
  EXPECT_EQ(codes.GetWriteIndex(*c)->occupied, 255u);

  // The receiver mirrors every step.
  Bytes wire;
  // v % 260 + 1 yields 2 to 260, then 1, then 2 to 41 again. These are 260 distinct values in 255
  // slots, so evictions happen. A fresh read context must decode each one, which shows that it
  // evicts in step with the writer.
  for (uint32_t v = 1; v <= 300; v++) codes.CompressWrite(*r, Code(v % 260 + 1), wire);
  Compressable_Context* back = Compressable_Context::Create(pool, 1, 0);
  for (uint32_t v = 1; v <= 300; v++) EXPECT_EQ(codes.ReadUncompress(*back, wire).n, v % 260 + 1);
  c->Destroy();
  r->Destroy();
  back->Destroy();
}

TEST_F(CompressTest, UnknownPositionsAndUnreadableBytes) {
  Compressable_Context* c = Compressable_Context::Create(pool, 1, 0);
  Bytes wire;
  for (uint32_t v : {7u, 8u, 9u}) codes.CompressWrite(*c, Code(v), wire);
  Compressable_Context* r = Compressable_Context::Create(pool, 1, 0);
  for (int i = 0; i < 3; i++) codes.ReadUncompress(*r, wire);
  // Position 5 lies beyond the three entries the read list holds.
  wire.bytes.push_back(5);
  Compressable_Outcome outcome;
  EXPECT_EQ(codes.ReadUncompress(*r, wire, &outcome).n, 0u);
  EXPECT_EQ(outcome, COMPRESS_UNKNOWN);
  std::string w = LoggedWarnings().back();
  EXPECT_EQ(w.rfind("Compressable_Readable - recno not identified (3) ", 0), 0u) << w;
  EXPECT_EQ(w.substr(w.size() - 8), ": 5 >= 3");
  EXPECT_EQ(codes.GetReadIndex(*r)->values[0].n, 9u);  // unchanged
  // The byte 5 was consumed, so this read finds nothing left to read.
  EXPECT_EQ(codes.ReadUncompress(*r, wire, &outcome).n, 0u);
  EXPECT_EQ(outcome, COMPRESS_UNREADABLE);
  EXPECT_EQ(LoggedWarnings().back(), "Compressable_Readable - recno not identified");
  c->Destroy();
  r->Destroy();
}

TEST_F(CompressTest, ContextsGrowForLaterUsersAndKeepTheirOwnLists) {
  Compressable_Context* c = Compressable_Context::Create(pool, 1, 0);
  // Same connection id but backend 1; lists are kept per context, so 4 is a miss here.
  Compressable_Context* other = Compressable_Context::Create(pool, 1, 1);
  Send(*c, 4);
  EXPECT_EQ(Send(*other, 4)[0], 255);  // each backend has its own lists
  {
    // Registered after c exists, so c must grow a list for it on first use. The first write is a
    // miss; the second is a hit at position 0.
    Codes later;
    EXPECT_GT(later.compressid, codes.compressid);
    Bytes out;
    later.CompressWrite(*c, Code(4), out);
    EXPECT_EQ(out.bytes[0], 255);
    later.CompressWrite(*c, Code(4), out);
    EXPECT_EQ(out.bytes.back(), 0);
    // Destroying c releases later's single entry together with the one codes holds in c.
    c->Destroy();
    EXPECT_EQ(later.released, 1);
  }
  other->Destroy();
  // One entry of 4 from c and one from other.
  EXPECT_EQ(codes.released, 2);
  EXPECT_EQ(pool.Allocated(), 0u);
}

// A list is a count and 255 slots of 8 bytes: one 2,048-byte block.
static_assert(sizeof(Compressable_Index<uint64_t>) == 2048);
static_assert(sizeof(Compressable_Index<void*>) == 2048);

TEST_F(CompressTest, TheRegistryStopsAtItsLastSlot) {
  // Filling the registry gives the last user the id MAXKINDS - 1; one more registration ends the
  // process with the matched error.
  EXPECT_DEATH(
      {
        std::vector<std::unique_ptr<Codes>> users;
        while (Compressable_Context::Count() < Compressable_Context::MAXKINDS)
          users.push_back(std::make_unique<Codes>());
        EXPECT_EQ(users.back()->compressid, Compressable_Context::MAXKINDS - 1);
        Codes past;
      },
      "Error #7co17");
}

TEST_F(CompressTest, ShutdownEmptiesTheRegistry) {
  uint32_t count = Compressable_Context::Count();
  // codes itself is registered, so the count exceeds its id.
  EXPECT_GT(count, codes.compressid);
  Compressable_Context::Shutdown();
  EXPECT_EQ(Compressable_Context::Count(), 0u);
  EXPECT_EQ(LoggedWarnings().back(), "Compressable_Context::Shutdown with " + std::to_string(count));
  Codes next;
  // After Shutdown, ids are handed out from 0 again.
  EXPECT_EQ(next.compressid, 0u);
}

}  // namespace
