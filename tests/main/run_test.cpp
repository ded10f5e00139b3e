// Loading the program's bytecode: the working directory's file first, the
// executable directory's copy when it fails, and a fatal end without either.
// Each test runs in a copy of the test executable in its own directory.
#include "main/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/commandline.h"
#include "support/runvyl.h"
#include "tierwriter.h"
#include "util/setup.h"

namespace {

using testing::HasSubstr;

const char COMPROMISED[] = "Working directory bytecode compromised - using the one the install directory";

// Set in the copy of this executable that runs a test of the installed copy.
const char COPY[] = "VYL_RUN_TEST_COPY";

// Run::Load looks for the installed copy beside the executable. So that no
// test ever writes into the build tree, nor sees what another test put there,
// each test runs in a copy of this test executable placed in its own
// directory ("install" in the test's directory), which the copy then takes
// as the executable's directory.
class RunLoadTest : public CommandLineTest {
 protected:
  void TearDown() override {
    if (!installed_.empty()) std::remove(installed_.c_str());
    CommandLineTest::TearDown();
  }

  // True in the copy, which goes on with the test. In the original process:
  // runs the current test in a copy, checks that it ran and passed, and
  // gives false.
  bool InCopy() {
    if (getenv(COPY)) return true;
    std::string install = PathOf("install");
    std::error_code ec;
    std::filesystem::create_directory(install, ec);
    std::string copy = install + "/test_main";
    std::filesystem::copy_file("/proc/self/exe", copy, ec);
    EXPECT_FALSE(ec) << ec.message();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    VylOptions o;
    o.binary = copy;
    o.directory = Dir();
    o.args = {std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
    o.env = {std::string(COPY) + "=1"};
    o.timeoutms = 120000;
    VylRun r = RunVyl(o);
    EXPECT_TRUE(r.exited && r.exitcode == 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("[  PASSED  ] 1 test.")) << r.out << r.err;
    return false;
  }

  static std::string Assemble(const std::string& text) {
    std::string bytes, error;
    EXPECT_TRUE(TierWriter_Assemble(text, bytes, error)) << error;
    return bytes;
  }
  static uint32_t Checksum(const std::string& bytes) {
    int64_t table = TierWriter_Offset(bytes, "nodetable");
    return TierWriter_Crc(bytes.data() + table, bytes.size() - table);
  }
  // Puts a copy beside the executable (removed after the test).
  void Install(const std::string& bytes) {
    installed_ = Setup::ByteCodeFileName();
    ASSERT_THAT(installed_, HasSubstr("/install/")) << "not the copy's directory";
    WriteFileText(installed_, bytes);
  }

 private:
  std::string installed_;
};

TEST_F(RunLoadTest, WorkingDirectoryFirstThenTheInstalledCopy) {
  if (!InCopy()) return;
  std::string working = Assemble("version 11\ntier \"W\"\nNATURAL_HOLDER\n");
  std::string installed = Assemble("version 12\ntier \"I\"\nSTRING_HOLDER\n");
  WriteFileText(PathOf("DEFAULT.tier"), working);
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
  Install(installed);

  EXPECT_EQ(Run::Load(), Checksum(working));
  EXPECT_EQ(Setup::GetByteCodeVersion(), 11);
  EXPECT_FALSE(Run::WorkingBytecodeFailed());
  EXPECT_EQ(Setup::VvmClone(), 0x12003Cu);
  EXPECT_THAT(ReadFileText(PathOf("warnings.log")), testing::Not(HasSubstr(COMPROMISED)));

  // A working copy that fails its check: the installed one is used, once.
  std::string damaged = working, error;
  ASSERT_TRUE(TierWriter_Corrupt(damaged, {"flip", "stringpool"}, error));
  WriteFileText(PathOf("DEFAULT.tier"), damaged);
  WriteFileText(PathOf("warnings.log"), "");
  EXPECT_EQ(Run::Load(), Checksum(installed));
  EXPECT_EQ(Setup::GetByteCodeVersion(), 12);
  EXPECT_TRUE(Run::WorkingBytecodeFailed());
  EXPECT_EQ(Setup::VvmClone(), 0x12003Cu | (1u << 26));
  std::string warnings = ReadFileText(PathOf("warnings.log"));
  size_t first = warnings.find(COMPROMISED);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(warnings.find(COMPROMISED, first + 1), std::string::npos);
}

TEST_F(RunLoadTest, NoUsableFileIsFatal) {
  if (!InCopy()) return;
  // The working directory's file disappears after the start: the installed
  // name is tried, and there is none.
  WriteFileText(PathOf("DEFAULT.tier"), "x");
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
  std::remove(PathOf("DEFAULT.tier").c_str());
  EXPECT_EXIT(Run::Load(), testing::KilledBySignal(SIGABRT), "Error #6ru57");
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
  EXPECT_EXIT(Run::Load(), testing::KilledBySignal(SIGABRT), "Error #6ru57");
}

}  // namespace
