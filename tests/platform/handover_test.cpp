// The single-instance hand-over between this test process, owning the
// region of its directory, and real windowless vyl processes joining it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSharedMemory>
#include <cstring>
#include <string>

#include "main/run.h"
#include "main/runstate.h"
#include "platform/main.h"
#include "support/commandline.h"
#include "support/runvyl.h"
#include "support/warnlog.h"
#include "tierwriter.h"
#include "util/setup.h"

namespace {

using testing::HasSubstr;
using testing::Not;

class HandOverTest : public CommandLineTest {
 protected:
  // Parsing without -join and resetting state make this process the owner of the region for its
  // directory. The assembled DEFAULT.tier gives any joiner that starts on its own something to
  // load. The view attaches to that region by its key so tests can inspect and corrupt it.
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
    Run_ResetState();
    Main_SetBlind(false);
    Main_SetupSharedMessage();
    ASSERT_FALSE(Main_IsSlave());
    std::string bytes, error;
    ASSERT_TRUE(TierWriter_Assemble("prelude\n", bytes, error)) << error;
    WriteFileText(PathOf("DEFAULT.tier"), bytes);
    view = std::make_unique<QSharedMemory>(QString::fromStdString(Main_RegionKey()));
    ASSERT_TRUE(view->attach());
  }
  void TearDown() override {
    // The view is dropped before the application is deleted.
    view.reset();
    Main_DeleteApplication();
    Run_ResetState();
    CommandLineTest::TearDown();
  }

  VylRun Join(const std::vector<std::string>& parameters, const std::string& directory = "") {
    // The "0" and a trailing BLIND are passed through to the joiner on every call.
    std::vector<std::string> args = {"-join", "-current", "0"};
    args.insert(args.end(), parameters.begin(), parameters.end());
    args.push_back("BLIND");
    return RunVyl(directory.empty() ? Dir() : directory, args);
  }
  // The first 5000 bytes are read under the region's lock; zero means any hand-over has been taken
  // and wiped.
  bool RegionZero() {
    view->lock();
    const char* data = static_cast<const char*>(view->constData());
    bool zero = true;
    for (int i = 0; i < 5000; ++i) zero = zero && data[i] == 0;
    view->unlock();
    return zero;
  }

  std::unique_ptr<QSharedMemory> view;
};

TEST_F(HandOverTest, AJoiningInstanceHandsItsParametersOverAndExits) {
  VylRun r = Join({"a", "b"});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_THAT(r.warningslog, Not(HasSubstr("Checksum is"))) << "it never loads";
  // PickUp gathers the handed-over parameters into one entry, each one followed by a NUL, and
  // wipes the region.
  Main_PickUp();
  ASSERT_EQ(Run_state.remoteinvokes.size(), 1u);
  // "BLIND" is a parameter like any other.
  EXPECT_EQ(Run_state.remoteinvokes.back(), std::string("a\0b\0BLIND\0", 10));
  EXPECT_TRUE(RegionZero());

  // Without parameters (a graphical joiner on the offscreen platform): the
  // empty string.
  r = RunVyl(Dir(), {"-join", "-current"});
  EXPECT_EQ(r.exitcode, 0) << r.err;
  Main_PickUp();
  ASSERT_EQ(Run_state.remoteinvokes.size(), 2u);
  EXPECT_EQ(Run_state.remoteinvokes.back(), "");
  EXPECT_TRUE(RegionZero());
}

TEST_F(HandOverTest, AFullRegionOrAnEmptyFirstParameterStartsASecondInstance) {
  // A non-zero first byte marks the region as occupied, so the joiner cannot leave its message and
  // loads on its own instead.
  view->lock();
  static_cast<char*>(view->data())[0] = 1;
  view->unlock();
  VylRun r = Join({"a"});
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_THAT(r.warningslog, HasSubstr("Cannot pass message to another instance - shared region is full"));
  EXPECT_THAT(r.warningslog, HasSubstr("Checksum is"));

  Main_PickUp();
  std::remove(PathOf("warnings.log").c_str());
  // An empty first parameter also makes the joiner start on its own rather than hand over.
  r = Join({"", "b"});
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_THAT(r.warningslog, HasSubstr("its first parameter is empty"));
  EXPECT_THAT(r.warningslog, HasSubstr("Checksum is"));
  EXPECT_TRUE(RegionZero());
}

TEST_F(HandOverTest, ACopyWithoutAnEndIsDroppedAndTheRegionWiped) {
  // Filling the region with 'x' leaves no terminator, so PickUp must discard it and log rather
  // than queue garbage.
  view->lock();
  memset(view->data(), 'x', 5000);
  view->unlock();
  Main_PickUp();
  EXPECT_TRUE(Run_state.remoteinvokes.empty());
  EXPECT_TRUE(RegionZero());
  EXPECT_THAT(LoggedWarnings(), testing::Contains(HasSubstr("Hand-over dropped")));
}

TEST_F(HandOverTest, OtherDirectoriesAreNotSeen) {
  // The region key depends on the directory, so a joiner in another directory finds no owner and
  // starts normally without any hand-over warning.
  std::string other = PathOf("other");
  mkdir(other.c_str(), 0700);
  std::string bytes, error;
  ASSERT_TRUE(TierWriter_Assemble("prelude\n", bytes, error));
  WriteFileText(other + "/DEFAULT.tier", bytes);
  VylRun r = Join({"a"}, other);
  EXPECT_EQ(r.exitcode, 0) << r.err;
  // Nothing to join there: a normal, silent start.
  std::string warnings = ReadFileText(other + "/warnings.log");
  EXPECT_THAT(warnings, HasSubstr("Checksum is"));
  EXPECT_THAT(warnings, Not(HasSubstr("another instance")));
  EXPECT_TRUE(RegionZero());
}

}  // namespace
