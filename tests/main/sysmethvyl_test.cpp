// System methods on the real vyl: the bundled example writes its file and
// exits; names no shape knows warn at each execution; a known name on the
// wrong shape ends the load with its report; the shell's operations that
// only warn, or do nothing without a display; a joining instance's
// parameters reach the first instance's remote-invoke hook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "launcher.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/testpaths.h"
#include "support/warnlog.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Everything set-up requires, the application record the one record of a
// global holder; HEAD then the program's own nodes and its "main".
const std::string HEAD = WindowlessHead("", "string_string: BUILD_HOLDER string string\n") +
                         R"(bind "Application_Idle" (NULL_METHOD app_natural)
exit: SYSTEM_METHOD global "Toolkit::Exit"
)";

class SystemMethodVylTest : public TempDirTest {
 protected:
  void Program(const std::string& text) { ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text)); }
  // main runs the methods of body, in order, then asks the run to end.
  void Main(const std::string& nodes, const std::string& methods) {
    Program(HEAD + nodes + "bind \"main\" (SEQUENCE_METHOD [" + methods + " exit])\n");
  }
  VylRun Blind() { return RunVyl(Dir(), {"-current", "0", "BLIND"}); }
};

TEST_F(SystemMethodVylTest, TheExampleWritesItsFileAndExits) {
  std::string text = ReadFileText(TestPaths_SourceDir() + "/examples/hello.txt");
  ASSERT_FALSE(text.empty());
  Program(text);
  VylRun r = Blind();
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_EQ(ReadFileText(PathOf("hello.txt")), "hello from vyl\n");
  EXPECT_EQ(r.errorslog, "");
}

TEST_F(SystemMethodVylTest, NamesNoShapeKnowsWarnAtEachExecution) {
  Main(R"(hello: SYSTEM_METHOD global "Hello::World"
lower: SYSTEM_METHOD string_string "lowfile::write"
name: CONSTANT_COLUMN_STRING global string "x"
pair: SELECT_COLUMN string_string name name
)",
       "hello hello (DEREFERENCE_METHOD pair lower)");
  VylRun r = Blind();
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_THAT(r.warningslog, HasSubstr("Executing dummy action Hello::World"));
  size_t first = r.warningslog.find("Executing dummy action Hello::World");
  EXPECT_NE(r.warningslog.find("Executing dummy action Hello::World", first + 1), std::string::npos);
  EXPECT_THAT(r.warningslog, HasSubstr("Executing dummy action lowfile::write"));
  EXPECT_FALSE(FileExists(PathOf("x")));
}

TEST_F(SystemMethodVylTest, AKnownNameOnTheWrongShapeEndsTheLoad) {
  struct Row {
    const char* nodes;
    const char* report;
  };
  const Row rows[] = {
      {"SYSTEM_METHOD string \"LowFile::Write\"\n", "Error #6sy39"},
      {"other: FREE_HOLDER \"Pane2\"\nSYSTEM_METHOD other \"Gui::Print2\"\n", "Error #6sy202"},
      {"SYSTEM_METHOD string \"Window::GetColor\"\n", "Error #6sy115"},
      {"x: BUILD_HOLDER window string\nSYSTEM_METHOD x \"Window::GetColor\"\n", "Error #6sy116"},
      {"x: BUILD_HOLDER window pane\ny: BUILD_HOLDER x string\nSYSTEM_METHOD y \"Window::GetColor\"\n",
       "Error #6sy121"},
      {"SYSTEM_METHOD string_string \"Gui::ToolTip\"\n", "Error #6sy78"},
  };
  for (const Row& row : rows) {
    Main(row.nodes, "");
    std::remove(PathOf("errors.log").c_str());
    VylRun r = Blind();
    EXPECT_EQ(r.signal, SIGABRT) << row.nodes;
    EXPECT_THAT(r.errorslog, HasSubstr(std::string(row.report) + "\n")) << row.nodes;
  }
}

TEST_F(SystemMethodVylTest, OperationsThatWarnOrNeedADisplay) {
  Main(
      R"(write: SYSTEM_METHOD string "Server::Write"
position: SYSTEM_METHOD global "Run::RequestPosition"
alert: SYSTEM_METHOD string "Run::ShowEphemeralAlert"
ssn: BUILD_HOLDER string_string natural
ssnn: BUILD_HOLDER ssn natural
image: BUILD_HOLDER ssnn natural
pdf: SYSTEM_METHOD image "LowFile::PrintHtmlToPdf"
url: CONSTANT_COLUMN_STRING global string "https://user:secret@example.org/"
html: CONSTANT_COLUMN_STRING global string "page.html"
out: CONSTANT_COLUMN_STRING global string "page.pdf"
n: CONSTANT_COLUMN_NATURAL global natural 595
names: SELECT_COLUMN string_string html out
sel1: SELECT_COLUMN ssn names n
sel2: SELECT_COLUMN ssnn sel1 n
args: SELECT_COLUMN image sel2 n
)",
      "(DEREFERENCE_METHOD url write) position (DEREFERENCE_METHOD url alert) (DEREFERENCE_METHOD args pdf)");
  WriteFileText(PathOf("page.html"), "<p>hello</p>");
  VylRun r = Blind();
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_EQ(r.errorslog, "");
  EXPECT_THAT(r.warningslog, HasSubstr("System_FollowLink not implemented!"));
  EXPECT_THAT(r.warningslog, HasSubstr("Qt does not support location permissions"));
  EXPECT_THAT(r.warningslog, HasSubstr("Position unavailable"));
  EXPECT_THAT(r.warningslog, Not(HasSubstr("secret")));
  EXPECT_THAT(r.warningslog, Not(HasSubstr("Executing dummy action")));
  EXPECT_FALSE(FileExists(PathOf("page.pdf")));
}

TEST_F(SystemMethodVylTest, FileMethodsBuildTheirTree) {
  Main(R"(mkdir: SYSTEM_METHOD string "LowFile::CreateDirectory"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
rename: SYSTEM_METHOD string_string "LowFile::Rename"
truncate: SYSTEM_METHOD string "LowFile::Truncate"
delete: SYSTEM_METHOD string "LowFile::Delete"
d: CONSTANT_COLUMN_STRING global string "d"
f: CONSTANT_COLUMN_STRING global string "d/f.txt"
g: CONSTANT_COLUMN_STRING global string "d/g.txt"
gone: CONSTANT_COLUMN_STRING global string "d/gone"
one: CONSTANT_COLUMN_STRING global string "one\n"
two: CONSTANT_COLUMN_STRING global string "two\n"
h: CONSTANT_COLUMN_STRING global string "h.txt"
fone: SELECT_COLUMN string_string f one
ftwo: SELECT_COLUMN string_string f two
gone2: SELECT_COLUMN string_string g one
fh: SELECT_COLUMN string_string f h
)",
       "(DEREFERENCE_METHOD d mkdir) (DEREFERENCE_METHOD f create) (DEREFERENCE_METHOD fone write) "
       "(DEREFERENCE_METHOD ftwo write) (DEREFERENCE_METHOD g create) (DEREFERENCE_METHOD gone2 write) "
       "(DEREFERENCE_METHOD g truncate) (DEREFERENCE_METHOD fh rename) (DEREFERENCE_METHOD gone create) "
       "(DEREFERENCE_METHOD gone delete)");
  mode_t old = umask(0);
  VylRun r = Blind();
  umask(old);
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_EQ(r.errorslog, "");
  struct stat st {};
  ASSERT_EQ(stat(PathOf("d").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0774u);
  ASSERT_EQ(stat(PathOf("d/h.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(ReadFileText(PathOf("d/h.txt")), "one\ntwo\n");
  EXPECT_TRUE(FileExists(PathOf("d/g.txt")));
  EXPECT_EQ(ReadFileText(PathOf("d/g.txt")), "");
  EXPECT_FALSE(FileExists(PathOf("d/f.txt")));
  EXPECT_FALSE(FileExists(PathOf("d/gone")));
}

// The first instance's record is its parameter string; its remote-invoke
// hook appends the joiner's parameters to the file of that name and ends
// the run.
const char OWNER[] =
    R"(version 13
tier "Main"
global: GLOBAL_HOLDER
bool: BOOL_HOLDER
natural: NATURAL_HOLDER
string: STRING_HOLDER
app: STRING_HOLDER
connectivity: FREE_HOLDER "Connectivity"
pane: FREE_HOLDER "Pane"
bind "Application" app
bind "Connectivity" connectivity
bind "Pane" pane
app_natural: BUILD_HOLDER app natural
app_string: BUILD_HOLDER app string
bind "Tier" (CONSTANT_COLUMN_STRING global string "Main")
bind "Application_Picturing" (CONSTANT_COLUMN_BOOL_TRUE app bool)
bind "Application_PrintRoot" (NULL_COLUMN app pane)
bind "Application_Connectivity" (NULL_COLUMN app connectivity)
bind "Application_Importing" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_Exporting" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_IdleSteps" (CONSTANT_COLUMN_NATURAL app natural 1)
bind "Application_LeftMargin" (NULL_COLUMN app natural)
bind "Application_RightMargin" (NULL_COLUMN app natural)
bind "Application_TopMargin" (NULL_COLUMN app natural)
bind "Application_BottomMargin" (NULL_COLUMN app natural)
bind "Application" (SELF_COLUMN app)
)" TIERWRITER_PANE_NODES
    R"(bind "main" (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string "got.txt") (SYSTEM_METHOD string "LowFile::Create"))
bind "Application_Idle" (NULL_METHOD app_natural)
bind "Application_RemoteInvoke" (SEQUENCE_METHOD [(SYSTEM_METHOD app_string "LowFile::Write") (SYSTEM_METHOD global "Toolkit::Exit")])
)";

TEST_F(SystemMethodVylTest, AJoinersParametersReachTheFirstInstance) {
  std::string text = OWNER;
  ReplaceOnce(text, "app_natural: BUILD_HOLDER app natural\n",
              "app_natural: BUILD_HOLDER app natural\n" + ModelNames() + MenuNames() +
                  ControlNames());
  Program(text);
  VylRun owner;
  std::thread first([&] { owner = RunVyl(Dir(), {"-current", "0", "got.txt"}); });
  bool ready = false;
  for (int waited = 0; waited < 20000 && !ready; waited += 20) {
    ready = FileExists(PathOf("got.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ready);
  // Graphical (offscreen) like its owner: "BLIND" would be a parameter too.
  VylRun joiner = RunVyl(Dir(), {"-join", "-current", "0", "a", "b"});
  first.join();
  EXPECT_EQ(joiner.exitcode, 0) << joiner.err;
  EXPECT_TRUE(owner.exited);
  EXPECT_EQ(owner.exitcode, 0) << owner.err;
  EXPECT_EQ(ReadFileText(PathOf("got.txt")), std::string("a\0b\0", 4));
}

}  // namespace
