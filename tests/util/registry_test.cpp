// Base classes and lookup registries: reference counting, registration by
// number and by name, duplicates and destruction.
#include "util/registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "persist/rw.h"
#include "support/pools.h"

namespace {

class Counted : public Lockable {
 public:
  explicit Counted(bool& gone) : gone(gone) {}
  // Sets the caller's flag, so the test can see when the last Unlock deletes the object.
  ~Counted() override { gone = true; }
  bool& gone;
};

TEST(LockableTest, LastUnlockDeletes) {
  bool gone = false;
  // Allocated with new because the final Unlock deletes the object itself.
  Counted* c = new Counted(gone);
  c->Lock();
  c->Lock();
  c->Unlock();
  EXPECT_FALSE(gone);
  EXPECT_EQ(c->LockCount(), 1u);
  // The copy's own count starts at 0 and leaves c's count of 1 alone.
  Counted copy(*c);  // a copy has references of its own
  EXPECT_EQ(copy.LockCount(), 0u);
  c->Unlock();
  EXPECT_TRUE(gone);
}

class Endpoint : public Convertable<Endpoint> {
 public:
  // Registers this object under id for ExistsId and ConvertId; its destruction removes the entry,
  // as the tests below check.
  explicit Endpoint(uint32_t id) : Convertable<Endpoint>(this, id) {}
};

class ConvertableTest : public ::testing::Test {
 protected:
  // Pools are started before any Endpoint is made in a test.
  void SetUp() override { StartPools(); }
};

TEST_F(ConvertableTest, FindsLiveObjectsByNumber) {
  auto a = std::make_unique<Endpoint>(5);
  auto b = std::make_unique<Endpoint>(9);
  EXPECT_TRUE(Endpoint::ExistsId(5));
  EXPECT_FALSE(Endpoint::ExistsId(6));
  // ConvertId returns a reference, so the address is compared with the owning pointer.
  EXPECT_EQ(&Endpoint::ConvertId(9), b.get());
  EXPECT_EQ(a->GetId(), 5u);
  b.reset();
  EXPECT_FALSE(Endpoint::ExistsId(9));
  EXPECT_EQ(&Endpoint::ConvertId(5), a.get());
}

TEST_F(ConvertableTest, DuplicateNumberKeepsTheFirst) {
  // Destroying the refused duplicate leaves the first registered; destroying
  // the first removes the number even while the duplicate lives.
  for (bool firstgoesfirst : {false, true}) {
    SCOPED_TRACE(firstgoesfirst);
    auto first = std::make_unique<Endpoint>(7);
    // The second registration of 7 is refused, so ConvertId still finds the first.
    auto second = std::make_unique<Endpoint>(7);
    EXPECT_EQ(&Endpoint::ConvertId(7), first.get());
    if (firstgoesfirst) {
      first.reset();
      EXPECT_FALSE(Endpoint::ExistsId(7));
    } else {
      second.reset();
      EXPECT_EQ(&Endpoint::ConvertId(7), first.get());
    }
  }
  // Both objects die at the end of every round, so nothing is left under 7, and the second round's
  // registrations started from an empty entry.
  EXPECT_FALSE(Endpoint::ExistsId(7));
}

TEST_F(ConvertableTest, ForAllInNumberOrderWhileObjectsDie) {
  std::vector<std::unique_ptr<Endpoint>> owned;
  // Created out of order (30, 10, 20, 40) so that ForAll's ascending number order is visible.
  for (uint32_t id : {30, 10, 20, 40}) owned.push_back(std::make_unique<Endpoint>(id));
  std::vector<uint32_t> seen;
  Endpoint::ForAll([&](Endpoint* e) {
    seen.push_back(e->GetId());
    if (e->GetId() == 20) owned[0].reset();  // 30, the next one, goes
  });
  // 30 was destroyed while 20 was visited and is skipped, not visited after its destruction.
  EXPECT_EQ(seen, (std::vector<uint32_t>{10, 20, 40}));
}

// A stream over a byte string.
class ByteStream : public Writable, public Readable {
 public:
  using Readable::Read;
  using Writable::Write;
  void WriteMem(const void* source, int length) override { bytes.append(static_cast<const char*>(source), length); }
  void ReadMem(void* destination, int length) override {
    // Each read copies from the current offset and advances it, so bytes come back in the order
    // they were written.
    bytes.copy(static_cast<char*>(destination), length, offset);
    offset += length;
  }
  std::string bytes;
  size_t offset = 0;
};

TEST_F(ConvertableTest, NumbersOnStreams) {
  Endpoint a(0x01020304);
  ByteStream s;
  a.WriteId(s);
  Identifiable::WriteId2(&a, s);
  Identifiable::WriteId2(nullptr, s);
  // Numbers are written as four bytes, low byte first (0x01020304 becomes 04 03 02 01), and a null
  // pointer as four zero bytes.
  EXPECT_EQ(s.bytes, std::string("\x04\x03\x02\x01\x04\x03\x02\x01\0\0\0\0", 12));
  EXPECT_EQ(&Endpoint::ReadId(s), &a);
  EXPECT_EQ(Endpoint::ReadId2(s), &a);
  // The four zero bytes read back as nullptr through ReadId2.
  EXPECT_EQ(Endpoint::ReadId2(s), nullptr);
}

TEST_F(ConvertableTest, UnregisteredNumberIsFatal) {
  // EXPECT_EXIT runs the call in a child process, which must abort with this error text.
  EXPECT_EXIT(Endpoint::ConvertId(12345), testing::KilledBySignal(SIGABRT), "Error #7re47");
}

class Exportable : public Namable<Exportable> {
 public:
  explicit Exportable(const std::string& name) : Namable<Exportable>(this, name) {}
};

class NamableTest : public ::testing::Test {
 protected:
  void SetUp() override { StartPools(); }
};

TEST_F(NamableTest, FindsLiveObjectsByName) {
  auto a = std::make_unique<Exportable>("Order-PERSISTENTBAG-G");
  auto b = std::make_unique<Exportable>(std::string(300, 'n'));  // longer than any inline buffer
  EXPECT_TRUE(Exportable::ExistsName("Order-PERSISTENTBAG-G"));
  // Names are matched whole: the prefix "Order" finds nothing.
  EXPECT_FALSE(Exportable::ExistsName("Order"));
  EXPECT_EQ(&Exportable::ConvertName(std::string(300, 'n')), b.get());
  EXPECT_EQ(Exportable::ConvertName2("Order-PERSISTENTBAG-G"), a.get());
  // ConvertName2 gives nullptr for an unknown name, where ConvertName aborts, as
  // UnregisteredNameIsFatal shows.
  EXPECT_EQ(Exportable::ConvertName2("nothing"), nullptr);
  EXPECT_EQ(a->GetName(), "Order-PERSISTENTBAG-G");
  a.reset();
  EXPECT_EQ(Exportable::ConvertName2("Order-PERSISTENTBAG-G"), nullptr);
}

TEST_F(NamableTest, DuplicateNameKeepsTheFirst) {
  for (bool firstgoesfirst : {false, true}) {
    SCOPED_TRACE(firstgoesfirst);
    auto first = std::make_unique<Exportable>("x");
    auto second = std::make_unique<Exportable>("x");
    EXPECT_EQ(Exportable::ConvertName2("x"), first.get());
    if (firstgoesfirst) {
      first.reset();
      EXPECT_FALSE(Exportable::ExistsName("x"));
      // The refused duplicate keeps its own name even though no entry points to it.
      EXPECT_EQ(second->GetName(), "x");
    } else {
      second.reset();
      EXPECT_EQ(Exportable::ConvertName2("x"), first.get());
    }
  }
}

TEST_F(NamableTest, UnregisteredNameIsFatal) {
  EXPECT_EXIT(Exportable::ConvertName("none"), testing::KilledBySignal(SIGABRT), "Error #7re83");
}

}  // namespace
