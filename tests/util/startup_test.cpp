// Start-up registries: requested starts, the preparation pass and the passes
// of late activations.
#include "util/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/pools.h"
#include "support/testdir.h"
#include "util/setup.h"

namespace {

// The order in which starts, preparations and activations ran, shared by all the test classes
// below and cleared in SetUp.
std::vector<std::string> events;

class Column : public Startable {
 public:
  explicit Column(std::string name) : name(std::move(name)) {}
  void Start() override {
    events.push_back(name);
    // The hook lets a test create or destroy objects from inside a start.
    if (onstart) onstart();
  }
  std::string name;
  std::function<void()> onstart;
};

class StartupTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Warnings come to rest in the temporary directory, where Warnings() reads them.
    Setup::SetWorkingDirectory(Dir());
    StartPools();
    events.clear();
  }
  int Warnings(const std::string& text) {
    std::string log = ReadFileText(PathOf("warnings.log"));
    int n = 0;
    // Counts the lines that end in ": text"; each search resumes one byte after the last match.
    for (size_t at = log.find(": " + text + "\n"); at != std::string::npos; at = log.find(": " + text + "\n", at + 1))
      n++;
    return n;
  }
};

TEST_F(StartupTest, StartAllStartsEveryObjectOnceAtTheNextStep) {
  std::vector<std::unique_ptr<Column>> columns;
  for (const char* n : {"a", "b", "c"}) columns.push_back(std::make_unique<Column>(n));
  Startable::Step();
  EXPECT_TRUE(events.empty());
  Startable::StartAll();
  // A second request before the Step still starts each object only once.
  Startable::StartAll();
  EXPECT_TRUE(Startable::StartRequested());
  EXPECT_TRUE(events.empty());  // only a request
  Startable::Step();
  EXPECT_FALSE(Startable::StartRequested());
  std::vector<std::string> started = events;
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<std::string>{"a", "b", "c"}));
  // The pass goes in the order of the objects' addresses.
  std::vector<Column*> byaddress;
  for (auto& c : columns) byaddress.push_back(c.get());
  std::sort(byaddress.begin(), byaddress.end());
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(events[i], byaddress[i]->name);
  Startable::Step();
  // A Step without a new request starts nothing.
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(StartupTest, StartsThatCreateOrDestroyObjects) {
  // Every object starts the pass: one destroys the others and creates one more.
  std::vector<std::unique_ptr<Column>> columns;
  for (const char* n : {"a", "b", "c", "d"}) columns.push_back(std::make_unique<Column>(n));
  std::unique_ptr<Column> late;
  auto hook = [&] {
    // Only the first start acts, so the hook runs once in all.
    if (late) return;
    late = std::make_unique<Column>("late");
    for (auto& c : columns)
      if (!events.empty() && c->name != events.back()) c.reset();
  };
  for (auto& c : columns) c->onstart = hook;
  Startable::StartAll();
  Startable::Step();
  // The first object started destroyed the rest before their turn; the new
  // one waits for the next request.
  EXPECT_EQ(events.size(), 1u);
  Startable::StartAll();
  Startable::Step();
  // The second request starts the survivor and "late": 1 + 2 = 3 events.
  EXPECT_EQ(events.size(), 3u);
  EXPECT_NE(std::find(events.begin(), events.end(), "late"), events.end());
}

class Strategy : public Preparable {
 public:
  explicit Strategy(std::string name) : name(std::move(name)) {}
  ~Strategy() = default;
  void Prepare() override {
    events.push_back(name);
    if (onprepare) onprepare();
  }
  std::string name;
  std::function<void()> onprepare;
};

TEST_F(StartupTest, PrepareAllInRegistrationOrderIncludingNewcomers) {
  Preparable::PrepareAll();  // nothing registered: nothing happens
  EXPECT_TRUE(events.empty());
  Strategy a("a"), b("b");
  auto dropped = std::make_unique<Strategy>("dropped");
  std::unique_ptr<Strategy> newcomer;
  Strategy c("c");
  b.onprepare = [&] { newcomer = std::make_unique<Strategy>("newcomer"); };
  // Destroying an object before the pass removes it from the list.
  dropped.reset();
  Preparable::PrepareAll();
  // "newcomer", created during b's preparation, is added to the end and prepared in the same pass.
  EXPECT_EQ(events, (std::vector<std::string>{"a", "b", "c", "newcomer"}));
  // The list is gone: a later registration starts a new one.
  events.clear();
  Strategy d("d");
  Preparable::PrepareAll();
  EXPECT_EQ(events, (std::vector<std::string>{"d"}));
  Preparable::PrepareAll();
  // The list was emptied by the previous pass, so nothing runs again.
  EXPECT_EQ(events.size(), 1u);
}

class Forward : public Recursive {
 public:
  explicit Forward(std::string name) : name(std::move(name)) {}
  ~Forward() = default;
  void Activate(Object* object, const Object_Context& context) override {
    // Logs name, object pointer value and context size, for example "a:1:2".
    events.push_back(name + ":" + std::to_string(reinterpret_cast<uintptr_t>(object)) + ":" +
                     std::to_string(context.size()));
    if (onactivate) onactivate();
  }
  std::string name;
  std::function<void()> onactivate;
};

// Small integers become Object pointers that are only printed, never followed.
Object* FakeObject(uintptr_t n) { return reinterpret_cast<Object*>(n); }

TEST_F(StartupTest, ActivateAllRunsPassesUntilNoneIsLeft) {
  Recursive::ActivateAll();
  // With nothing queued, ActivateAll logs no warning.
  EXPECT_EQ(Warnings("ActivateAll"), 0);
  Forward a("a"), b("b"), c("c");
  auto dropped = std::make_unique<Forward>("dropped");
  Object_Context context{FakeObject(8), FakeObject(16)};
  a.ActivateLater(FakeObject(1), context);
  // The entry of "dropped" goes when that object is destroyed before the run, so it never appears
  // in the events.
  dropped->ActivateLater(FakeObject(2), context);
  context.clear();  // the entry keeps a copy
  b.ActivateLater(FakeObject(3), context);
  dropped.reset();
  // An activation that asks for another makes a second pass.
  a.onactivate = [&] { c.ActivateLater(FakeObject(4), Object_Context{FakeObject(8)}); };
  Recursive::ActivateAll();
  EXPECT_EQ(events, (std::vector<std::string>{"a:1:2", "b:3:0", "c:4:1"}));
  // The run that needed two passes logged two warnings; the empty call after it adds none.
  EXPECT_EQ(Warnings("ActivateAll"), 2);
  Recursive::ActivateAll();
  EXPECT_EQ(Warnings("ActivateAll"), 2);
}

TEST(RecursiveTest, IsFlaggedMarksEachBitOnce) {
  Forward f("f");
  // The first call marks bit 1 and returns false; a repeated call finds it set.
  EXPECT_FALSE(f.IsFlagged(1));
  EXPECT_TRUE(f.IsFlagged(1));
  EXPECT_TRUE(f.IsFlagged(3));   // shares bit 1
  EXPECT_FALSE(f.IsFlagged(4));
  // 4 and then 2 are both unmarked, so each is marked and reports false, and 6 then overlaps both.
  EXPECT_FALSE(f.IsFlagged(2));  // 3 was refused as a whole, so 2 was not marked
  EXPECT_TRUE(f.IsFlagged(6));
}

}  // namespace
