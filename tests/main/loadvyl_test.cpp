// Loading on the real vyl: a program of holders and reserved holder names
// loads and the process ends cleanly; inconsistent nodes and a second
// "Image" end it with their reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "support/runvyl.h"
#include "support/testdir.h"
#include "tierwriter.h"

namespace {

using testing::HasSubstr;

class LoadVylTest : public TempDirTest {
 protected:
  VylRun Load(const std::string& text, bool checked = true) {
    std::string bytes, error;
    EXPECT_TRUE(TierWriter_Assemble(text, bytes, error, checked)) << error;
    WriteFileText(PathOf("DEFAULT.tier"), bytes);
    WriteFileText(PathOf("errors.log"), "");
    return RunVyl(Dir(), {"-current", "0", "BLIND"});
  }
};

TEST_F(LoadVylTest, ProgramsOfHoldersLoad) {
  std::string example = ReadFileText(std::string(VYL_SOURCE_DIR) + "/examples/hello.txt");
  ASSERT_FALSE(example.empty());
  // The prelude's holders and holder names (its columns and methods come
  // with the later phases of the loader).
  std::string prelude = "version 12\n", all = TierWriter_Prelude(true);
  for (size_t start = 0, end; start < all.size(); start = end + 1) {
    end = all.find('\n', start);
    std::string line = all.substr(start, end - start);
    if (line.find('(') == std::string::npos) prelude += line + "\n";
  }
  const std::string programs[] = {
      example,
      prelude,
      "n: NATURAL_HOLDER\nraw 134\nraw 135\nraw 0\ns: STRING_HOLDER\nBUILD_HOLDER n s\n",
  };
  for (const std::string& program : programs) {
    VylRun r = Load(program);
    EXPECT_TRUE(r.exited) << program;
    EXPECT_EQ(r.exitcode, 0) << program;
    EXPECT_EQ(r.errorslog, "") << program;
  }
}

TEST_F(LoadVylTest, InconsistentProgramsEndAtTheirReport) {
  struct Row {
    const char* program;
    const char* error;
    const char* warning;
  };
  const Row rows[] = {
      {"i: FREE_HOLDER \"Image\"\nbind \"Image\" i\nbind \"Image\" i\n", "Error #6ru98", nullptr},
      {"NATURAL_HOLDER\nraw 255 3 4\n", "Error #6lo60", "Loader - unknown opcode 255 at node 1"},
      {"n: NATURAL_HOLDER\nbind \"Pane\" n\nBUILD_HOLDER n ^1\n", "Error #6lo70",
       "Loader - node 2 refers to node 1, which made no object"},
  };
  for (const Row& row : rows) {
    VylRun r = Load(std::string("unchecked\n") + row.program, false);
    EXPECT_FALSE(r.exited) << row.program;
    EXPECT_EQ(r.signal, SIGABRT) << row.program;
    EXPECT_THAT(r.errorslog, HasSubstr(row.error)) << row.program;
    EXPECT_THAT(r.err, HasSubstr(row.error)) << row.program;
    if (row.warning) EXPECT_THAT(r.warningslog, HasSubstr(row.warning)) << row.program;
  }
}

}  // namespace
