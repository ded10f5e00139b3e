// The vyl executable from the outside: usage text, command-line errors,
// working directories, the windowless start and the bytecode load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/testpaths.h"
#include "tierwriter.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The shell's required objects; "Application" makes no record, so a run
// ends after set-up.
const char PROGRAM[] = "tier \"T\"\nprelude\nn: NATURAL_HOLDER\nBUILD_HOLDER n n\n";

// Every test gets its own temporary directory with a runtime folder inside it. Run starts the vyl
// executable in that directory with an environment that keeps it off the user's own folders.
class VylTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Run points XDG_RUNTIME_DIR at this folder, so it must exist before any run. It is made
    // owner-only (0700), the mode the XDG specification requires of a runtime directory.
    mkdir(PathOf("runtime").c_str(), 0700);
  }

  VylRun Run(const std::string& argv0, const std::vector<std::string>& args,
             const std::vector<std::string>& env = {}) {
    VylOptions o;
    o.directory = Dir();
    o.argv0 = argv0;
    o.args = args;
    // Data, runtime and home all lie inside the test directory, and Qt uses the offscreen
    // platform, so a run needs no display. The caller's extra entries are appended after these,
    // for example QT_QPA_PLATFORM=nosuchplatform in the BLIND test.
    o.env = {"XDG_DATA_HOME=" + PathOf("data"), "XDG_RUNTIME_DIR=" + PathOf("runtime"),
             "HOME=" + PathOf("home"), "QT_QPA_PLATFORM=offscreen"};
    o.env.insert(o.env.end(), env.begin(), env.end());
    return RunVyl(o);
  }

  // Parent folders are created first, so the -appdata cases can write to paths such as
  // data/Ostrel/B. ASSERT_TRUE in a void helper returns only from this helper; the calling test
  // goes on.
  void Program(const std::string& path, const std::string& text = PROGRAM) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(WriteProgram(path, text));
  }
};

TEST_F(VylTest, UsageText) {
  // usage.txt holds the exact text expected on stderr, compared whole. An empty read would make
  // every comparison meaningless, so it stops the test.
  const std::string usage = ReadFileText(TestPaths_SourceDir() + "/tests/main/usage.txt");
  ASSERT_FALSE(usage.empty());
  struct Case {
    std::string argv0;
    std::vector<std::string> args;
  } cases[] = {
      {"vyl", {}},
      {"/usr/local/bin/vyl", {}},
      {"vyl.exe", {}},
      {"vyl", {"-h"}},
      {"vyl", {"--help"}},
      {"vyl", {"-?"}},
      {"myapp", {"-?", "-current", "200"}},
  };
  // Each case must exit with code 1 and print only the usage text: no arguments, argv0 given as a
  // path or with .exe, or a help flag followed by further arguments. Since no warnings.log appears
  // in the working directory, nothing was logged.
  for (const Case& c : cases) {
    VylRun r = Run(c.argv0, c.args);
    EXPECT_TRUE(r.exited) << c.argv0;
    EXPECT_EQ(r.exitcode, 1) << c.argv0;
    EXPECT_EQ(r.err, usage) << c.argv0;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(FileExists(PathOf("warnings.log")));
  }
}

TEST_F(VylTest, CommandLineErrors) {
  Program(PathOf("DEFAULT.tier"));
  struct Case {
    std::vector<std::string> args;
    // The message is matched as a substring, both on stderr and in errors.log. For example,
    // "-current 200 :19" asks for a 19 MB chunk, one below the minimum of 20.
    std::string message;
  } cases[] = {
      {{"-join", "-h"}, "Usage Error: Cannot interpret memory limit \"-h\"!"},
      {{"-current", "--help"}, "Usage Error: Cannot interpret memory limit \"--help\"!"},
      {{"-current", "IMPORT"}, "Usage Error: Cannot interpret memory limit \"IMPORT\"!"},
      {{"-current", "AB"}, "Usage Error: Cannot interpret memory limit \"AB\"!"},
      {{"BLIND"}, "Usage Error: Cannot interpret memory limit \"BLIND\"!"},
      {{"-current", "4001"}, "Usage Error: Memory limit too big, must be <= 4000!"},
      {{"-current", "0.5"}, "Usage Error: Memory limit too big, must be <= 4000!"},
      {{"-current", "-5"}, "Usage Error: Memory limit must not be negative!"},
      {{"-current", "200", ":19"}, "Usage Error: Chunk size must be at least 20 (MB)"},
      {{"-current", "200", ":0"}, "Usage Error: Chunk size must be positive!"},
      {{"-current", "200", ":-64"}, "Usage Error: Chunk size must be positive!"},
      {{"-current", "B", "200", ":6x4"}, "Usage Error: Cannot interpret chunk size \"6x4\"!"},
  };
  for (const Case& c : cases) {
    // The earlier case's errors.log is removed first, so its report cannot satisfy this case's
    // HasSubstr.
    std::remove(PathOf("errors.log").c_str());
    VylRun r = Run("vyl", c.args);
    EXPECT_EQ(r.signal, SIGABRT) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.errorslog, HasSubstr(c.message));
    // WorkingDirectories shows that every good start logs "Checksum is". Its absence here means
    // the failed start never got as far as loading the program.
    EXPECT_THAT(r.warningslog, Not(HasSubstr("Checksum is"))) << "no partial start";
  }
}

// Every good start loads the working directory's program and ends cleanly;
// the working directory is where its logs appear.
TEST_F(VylTest, WorkingDirectories) {
  struct Case {
    std::string argv0;
    std::vector<std::string> args;
    // Data folders lie under XDG_DATA_HOME, which Run sets to the test's "data". Without -appdata
    // the working directory is "." even for another argv0. The folder name comes from the name
    // after -appdata, else from argv0 when it is not "vyl", else Tenvale.
    std::string workdir;  // relative to the test's directory
  } cases[] = {
      {"vyl", {"-current", "B", "200", ":64", "LOGIN", "user", "s3cret"}, "."},
      {"vyl", {"-join", "-current", "0"}, "."},
      {"vyl", {"0", "OPEN", "/tmp/link file"}, "."},
      {"vyl", {"-appdata", "B", "0"}, "data/Ostrel/B"},
      {"vyl", {"-appdata"}, "data/Ostrel/Tenvale"},
      {"myapp", {}, "data/Ostrel/myapp"},
      {"/some/where/myapp", {"-appdata"}, "data/Ostrel/myapp"},
      {"myapp", {"-appdata", "Other", "Z", "12.5"}, "data/Ostrel/Other"},
      {"myapp", {"-current", "A"}, "."},
  };
  for (const Case& c : cases) {
    std::string workdir = PathOf(c.workdir);
    // The program goes into this case's expected working directory, and that directory's old
    // warnings.log is removed. The log read below therefore comes from this run.
    Program(workdir + "/DEFAULT.tier");
    std::remove((workdir + "/warnings.log").c_str());
    VylRun r = Run(c.argv0, c.args);
    std::string trace = c.argv0 + " -> " + c.workdir;
    EXPECT_TRUE(r.exited) << trace << "\n" << r.err;
    EXPECT_EQ(r.exitcode, 0) << trace;
    std::string warnings = ReadFileText(workdir + "/warnings.log");
    EXPECT_THAT(warnings, HasSubstr("Checksum is ")) << trace;
    // The first case passes a password after LOGIN, and it must not appear in the log.
    EXPECT_THAT(warnings, Not(HasSubstr("s3cret")));
    EXPECT_FALSE(FileExists(workdir + "/errors.log")) << trace;
  }
}

TEST_F(VylTest, BlindAnywhereMakesAWindowlessStart) {
  Program(PathOf("DEFAULT.tier"));
  // No display can be had: only a windowless start gets through.
  std::vector<std::string> nodisplay = {"QT_QPA_PLATFORM=nosuchplatform"};
  // BLIND is accepted wherever it stands: last, after a chunk size, or between other words. The Qt
  // platform named in nodisplay cannot be loaded, so exit code 0 shows that no display was used.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-current", "0", "BLIND"},
                                               {"-current", "Z", "7", ":20", "BLIND"},
                                               {"0", "x", "BLIND", "y"}}) {
    VylRun r = Run("vyl", args, nodisplay);
    EXPECT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exitcode, 0) << args.size();
  }
  // Lowercase "blind" does not make a windowless start, so this run must not end with exit code 0.
  VylRun r = Run("vyl", {"-current", "0", "blind"}, nodisplay);
  EXPECT_FALSE(r.exited && r.exitcode == 0);
}

// Without any display the command line is still read first: usage texts and
// errors come alone, and a graphical start ends with a usage error of ours.
TEST_F(VylTest, NoDisplayNeededToBeToldHowToStart) {
  Program(PathOf("DEFAULT.tier"));
  const std::string usage = ReadFileText(TestPaths_SourceDir() + "/tests/main/usage.txt");
  // vyl is started through /usr/bin/env with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset.
  // The arguments after the binary path go to vyl itself.
  auto bare = [&](const std::vector<std::string>& args) {
    VylOptions o;
    o.directory = Dir();
    o.binary = "/usr/bin/env";
    o.argv0 = "env";
    o.args = {"-u",
              "DISPLAY",
              "-u",
              "WAYLAND_DISPLAY",
              "-u",
              "QT_QPA_PLATFORM",
              "XDG_RUNTIME_DIR=" + PathOf("runtime"),
              VylBinary()};
    o.args.insert(o.args.end(), args.begin(), args.end());
    return RunVyl(o);
  };
  for (const char* help : {"-h", "--help", "-?"}) {
    VylRun r = bare({help});
    EXPECT_TRUE(r.exited) << help;
    EXPECT_EQ(r.exitcode, 1) << help;
    EXPECT_EQ(r.err, usage) << help;
  }
  VylRun r = bare({"-current", "4001"});
  // Here stderr holds the whole of the output, with a blank line before and after the message.
  EXPECT_EQ(r.signal, SIGABRT);
  // Nothing but the error report itself.
  EXPECT_EQ(r.err, "\nUsage Error: Memory limit too big, must be <= 4000!\n\n");

  // Without BLIND and without a display, vyl ends with exit code 1 and its own usage error.
  r = bare({"-current", "0"});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 1);
  EXPECT_EQ(r.err, "Usage Error: Cannot open a display - add BLIND for a windowless run\n");

  r = bare({"-current", "0", "BLIND"});
  EXPECT_TRUE(r.exited) << r.err;
  // rfind with start position 0 tests whether the output begins with "Tenvale\n".
  EXPECT_EQ(r.exitcode, 0);
  // The windowless banner names the program.
  EXPECT_EQ(r.err.rfind("Tenvale\n", 0), 0u) << r.err;
}

TEST_F(VylTest, QtOptionsAreNotParameters) {
  Program(PathOf("DEFAULT.tier"));
  // "-platform offscreen" belongs to Qt: "0" stays the memory limit.
  VylRun r = Run("vyl", {"-current", "-platform", "offscreen", "0"});
  EXPECT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitcode, 0);
}

TEST_F(VylTest, BytecodeFallbackAndFailure) {
  // The installed copy lives beside the executable: run a link to it from a
  // folder of its own.
  std::string bin = PathOf("bin");
  std::filesystem::create_directories(bin);
  std::error_code ec;
  // A hard link gives the same executable a new path, so its install directory is bin. If the link
  // fails (hard links cannot cross file systems, for example), a copy is used instead.
  std::filesystem::create_hard_link(VylBinary(), bin + "/vyl", ec);
  if (ec) std::filesystem::copy_file(VylBinary(), bin + "/vyl");
  std::string good, bad, error;
  ASSERT_TRUE(TierWriter_Assemble(PROGRAM, good, error));
  bad = good;
  // Only the corrupted bytecode goes to the working directory. The good copy is kept for the
  // install directory later.
  ASSERT_TRUE(TierWriter_Corrupt(bad, {"flip", "nodetable"}, error));
  WriteFileText(PathOf("DEFAULT.tier"), bad);

  const std::string compromised =
      "Working directory bytecode compromised - using the one the install directory";
  VylOptions o;
  o.directory = Dir();
  o.binary = bin + "/vyl";
  o.argv0 = "vyl";
  o.args = {"-current"};
  o.env = {"XDG_RUNTIME_DIR=" + PathOf("runtime"), "QT_QPA_PLATFORM=offscreen"};

  // Without an installed copy nothing usable remains.
  VylRun r = RunVyl(o);
  // In the first run, bin has no DEFAULT.tier yet. The fallback after the warning therefore fails
  // as well, and the run aborts; the log names the install directory's path.
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_THAT(r.err, HasSubstr("Error #6ru57"));
  EXPECT_THAT(r.warningslog, HasSubstr(compromised));
  EXPECT_THAT(r.warningslog,
              HasSubstr("Usage Error: Cannot open bytecode file \"" + bin + "/DEFAULT.tier\"!"));

  // With one, the run goes on after one warning.
  WriteFileText(bin + "/DEFAULT.tier", good);
  // Both logs are removed, so the single-warning count and the empty errors.log refer only to this
  // run.
  std::remove(PathOf("warnings.log").c_str());
  std::remove(PathOf("errors.log").c_str());
  r = RunVyl(o);
  EXPECT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitcode, 0);
  size_t first = r.warningslog.find(compromised);
  ASSERT_NE(first, std::string::npos);
  // A second search, starting past the first match, must find nothing, so the warning appears
  // exactly once.
  EXPECT_EQ(r.warningslog.find(compromised, first + 1), std::string::npos);
  EXPECT_EQ(r.errorslog, "");

  // No working copy at all: the installed one, without a warning.
  std::remove(PathOf("DEFAULT.tier").c_str());
  // With no DEFAULT.tier in the working directory, the installed copy is loaded directly.
  // "Checksum is" confirms that a program was loaded.
  std::remove(PathOf("warnings.log").c_str());
  r = RunVyl(o);
  EXPECT_EQ(r.exitcode, 0);
  EXPECT_THAT(r.warningslog, Not(HasSubstr(compromised)));
  EXPECT_THAT(r.warningslog, HasSubstr("Checksum is "));
}

}  // namespace
