// The command line's results as the rest of the program reads them:
// accessors, the joined parameters, message catalogues and the title.
#include "util/setup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/commandline.h"
#include "util/autounlo.h"

namespace {

class SetupTest : public CommandLineTest {
 protected:

  // Each call parses a whole new command line, replacing the results of the previous one.
  bool Parse(const std::vector<std::string>& args) { return ParseCommandLine(args); }
  std::string DataFolder(const std::string& name) { return PathOf("data/Ostrel/" + name); }
};

TEST_F(SetupTest, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string workdir;  // "" for the test's directory, else a data folder name
    bool join;
    uint8_t backend;
    Natural limit;  // 0: automatic
    Natural chunk;
    std::vector<std::string> parameters;
  } cases[] = {
      {{"vyl", "-current", "B", "200", ":64", "word"}, "", false, 2, 200, 64, {"word"}},
      {{"vyl", "-appdata", "B", "0"}, "B", false, 0, 0, 0, {}},
      {{"vyl", "-appdata"}, "Tenvale", false, 0, 0, 0, {}},
      {{"myapp"}, "myapp", false, 0, 0, 0, {}},
      {{"/opt/bin/myapp", "-appdata"}, "myapp", false, 0, 0, 0, {}},
      {{"myapp", "-current", "Z"}, "", false, 26, 0, 0, {}},
      {{"vyl", "-join", "-current", "A", "100"}, "", true, 1, 100, 100, {}},
      {{"vyl", "0.0", "BLIND"}, "", false, 0, 0, 0, {"BLIND"}},
      {{"vyl", "4000.9", ":20.5", "OPEN", "C:\\x y"}, "", false, 0, 4000, 20, {"OPEN", "C:\\x y"}},
      {{"vyl", "-current", "7", "A"}, "", false, 0, 7, 7, {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    ASSERT_TRUE(Parse(c.args));
    // An empty workdir means the test's own directory; any other name means that data folder.
    std::string expected = c.workdir.empty() ? Dir() : DataFolder(c.workdir);
    EXPECT_EQ(Setup::WorkingDirectory(), expected);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // Parsing also changes the process's working directory, which getcwd confirms.
    EXPECT_EQ(std::string(cwd), expected);
    EXPECT_EQ(Setup::Join(), c.join);
    EXPECT_EQ(Setup::PreferredBackend(), c.backend);
    EXPECT_EQ(Setup::IsMemoryLimitFlexible(), c.limit == 0);
    if (c.limit) EXPECT_EQ(Setup::MemoryLimit(), c.limit);
    EXPECT_EQ(Setup::MemoryChunk(), c.chunk);
    ASSERT_EQ(Setup::ParamCount(), c.parameters.size());
    AutoUnlocker<String> frame;
    for (size_t i = 0; i < c.parameters.size(); ++i)
      EXPECT_EQ(std::string(Setup::ParamString((Natural)i + 1).Str()), c.parameters[i]);
    // Goes back to the test's directory so that the next case starts from the same place.
    ASSERT_EQ(chdir(Dir().c_str()), 0);
  }
}

TEST_F(SetupTest, JoinedParameters) {
  ASSERT_TRUE(Parse({"vyl", "-current", "0", "a", "bc"}));
  // Each parameter is followed by a NUL and one more NUL ends the list: "a" and "bc" give the 6
  // bytes a\0bc\0\0.
  EXPECT_EQ(Setup::AllParameters(), std::string("a\0bc\0\0", 6));
  AutoUnlocker<String> frame;
  EXPECT_EQ(std::string(Setup::ParamString(2).Str()), "bc");
  // Parameters are numbered from 1: 0, one past the count and a huge number all give an empty
  // string.
  for (Natural n : {0u, 3u, 4000000000u}) {
    String s = Setup::ParamString(n);
    EXPECT_EQ(s.Length(), 0u) << n;
  }
  ASSERT_TRUE(Parse({"vyl", "-current"}));
  // With no parameters only the closing NUL is left.
  EXPECT_EQ(Setup::AllParameters(), std::string(1, '\0'));
  EXPECT_EQ(Setup::ParamCount(), 0u);
}

TEST_F(SetupTest, FilesOfTheWorkingDirectory) {
  ASSERT_TRUE(Parse({"vyl", "-current"}));
  std::string bindir = Setup::BinaryDirectory();
  ASSERT_FALSE(bindir.empty());
  EXPECT_EQ(bindir.back(), '/');
  EXPECT_EQ(Setup::ByteCodeFileName(), bindir + "DEFAULT.tier");
  EXPECT_EQ(Setup::BinaryPath().rfind(bindir, 0), 0u);
  // Empty while no file of the byte-code file's name exists in the working directory.
  EXPECT_EQ(Setup::UpdatedByteCodeFileName(), "");
  EXPECT_EQ(Setup::RestoreFileName(), PathOf("backup.qvd"));
  EXPECT_FALSE(Setup::Restore());
  WriteFileText(PathOf("backup.qvd"), "");
  // Restore reports true as soon as the file exists, without a new parse.
  EXPECT_TRUE(Setup::Restore());

  WriteFileText(PathOf("DEFAULT.tier"), "x");
  ASSERT_TRUE(Parse({"vyl", "-current"}));
  // The file is only noticed by the next parse.
  EXPECT_EQ(Setup::UpdatedByteCodeFileName(), PathOf("DEFAULT.tier"));
  // Bits 24 and 25 tell how the data file started: no data file here, but
  // an earlier test of this process may have opened one.
  EXPECT_EQ(Setup::VvmClone() & ~(3u << 24), 0x12003Cu);
}

TEST_F(SetupTest, MessageCatalogues) {
  ASSERT_TRUE(Parse({"vyl", "-current"}));
  // Lines end at "\n" and a trailing "\r" is trimmed, but a "\r" inside a line stays ("three\rx");
  // an empty line and a line past the end both give "".
  WriteFileText(PathOf("messages_en.txt"), "one\r\n\nthree\rx\nfour");
  WriteFileText(PathOf("messages_a.b.txt"), "dotted\n");
  WriteFileText(PathOf("messages_cs-CZ_2.txt"), "czech\n");
  // A word with a path in it would reach a file elsewhere.
  ASSERT_EQ(mkdir(PathOf("messages_x").c_str(), 0700), 0);
  // The file exists, so the empty result for "x/y" shows that such a word is refused rather than
  // looked up.
  WriteFileText(PathOf("messages_x/y.txt"), "elsewhere\n");
  struct Case {
    std::string word;
    Natural line;
    std::string text;
  } cases[] = {
      {"en", 1, "one"},        {"en", 2, ""},          {"en", 3, "three\rx"}, {"en", 4, "four"},
      {"en", 5, ""},           {"cs-CZ_2", 1, "czech"}, {"a.b", 1, ""},       {"x/y", 1, ""},
      {"", 1, ""},             {"de", 1, ""},
  };
  // "a.b" also has a file yet gives "", so a dot refuses a word as well; "cs-CZ_2" shows that
  // hyphens, underscores and digits are accepted.
  for (const Case& c : cases) EXPECT_EQ(Setup::GetMessage(c.word, c.line), c.text) << c.word << " " << c.line;
}

TEST_F(SetupTest, ProgramTitleTakesMessage214) {
  struct Case {
    std::string line214;
    const char* title;
  } cases[] = {
      {"", "Tenvale"},
      {"Edition @\r", "Tenvale Edition 60"},
      {"A@B@", "Tenvale A60B@"},
  };
  for (const Case& c : cases) {
    std::string catalogue;
    for (int i = 1; i < 214; ++i) catalogue += "line " + std::to_string(i) + "\n";
    WriteFileText(PathOf("messages_en.txt"), catalogue + c.line214 + "\n");
    ASSERT_TRUE(Parse({"vyl", "-current"}));
    EXPECT_STREQ(Setup::ProgramName(), c.title);
  }
  // Without any catalogue the default title comes back.
  std::remove(PathOf("messages_en.txt").c_str());
  ASSERT_TRUE(Parse({"vyl", "-current"}));
  EXPECT_STREQ(Setup::ProgramName(), "Tenvale");
}

TEST_F(SetupTest, AutomaticMemoryLimit) {
  ASSERT_TRUE(Parse({"vyl", "-current", "0"}));
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  long long kb = 0;
  while (meminfo >> key && key != "MemTotal:") meminfo.ignore(1 << 20, '\n');
  meminfo >> kb;
  ASSERT_GT(kb, 0);
  // 2097152 kB is 2 GiB.
  if (kb < 2097152) GTEST_SKIP() << "a machine of less than 2 GiB";
  // Limit 0 asks for the automatic limit, which is expected to be 682 on any machine of at least 2
  // GiB, with chunk 0.
  EXPECT_EQ(Setup::MemoryLimit(), 682u);
  EXPECT_EQ(Setup::MemoryChunk(), 0u);
}

}  // namespace
