// The text controls on the real vyl, in a main window: a box holding a
// plain text edit (control 21, the lines "one" to "five"), a line edit (23)
// and a rich text edit (29). At its first idle tick the program puts text
// or an image on the clipboard and posts "Paste" to one of them; its
// reserved methods write what they receive to "out.txt". The test waits
// for the calls it expects, then ends the run with SIGTERM, which must end
// cleanly. A pasted image reaches "Application_UploadImage" in chunks that
// join into the same picture, or stays out when it is over the program's
// size limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QString>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/background.h"
#include "support/controlprog.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/xvfb.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

// The window's geometry (position left to the platform, 400 x 300, a
// normal window), the records of the clipboard and control built-ins, and
// the round counter that lets the first tick act once.
const char NODES[] = R"(nn: BUILD_HOLDER natural natural
nnnn: BUILD_HOLDER nn nn
nnnnn: BUILD_HOLDER nnnn natural
start: BUILD_HOLDER window nnnnn
control_string_natural: BUILD_HOLDER control_string natural
gstart: SYSTEM_METHOD start "Gui::Start"
postpone: SYSTEM_METHOD control_string "Control::Postpone"
find: SYSTEM_METHOD control_string_natural "Control::Find"
put: SYSTEM_METHOD string "Toolkit::PutToClipboard"
round: FREE_COLUMN (NULL_COLUMN global natural) "Round"
geometry: SELECT_COLUMN nnnnn (SELECT_COLUMN nnnn (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL window natural 1000000) (CONSTANT_COLUMN_NATURAL window natural 1000000)) (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL window natural 400) (CONSTANT_COLUMN_NATURAL window natural 300))) (CONSTANT_COLUMN_NATURAL window natural 1)
open: DEREFERENCE_METHOD (SELECT_COLUMN start (SELF_COLUMN window) geometry) gstart
)";

// The images the application keeps, and its upload method: each chunk is
// appended to "upload.bin", its image's id and a line break to "ids.txt".
std::string ImageNodes(Natural limit) {
  return R"(image: FREE_HOLDER "Image"
bind "Image" image
app_string_string: BUILD_HOLDER app string_string
upload: DEREFERENCE_METHOD (KEY_COLUMN_RIGHT app_string_string) (SEQUENCE_METHOD [(DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string_string string "upload.bin") (KEY_COLUMN_RIGHT string_string)) rec_write) (DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string_string string "ids.txt") (KEY_COLUMN_LEFT string_string)) rec_write) (DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string_string string "ids.txt") (CONSTANT_COLUMN_STRING string_string string "\n")) rec_write)])
bind "Application_UploadImage" upload
bind "Application_ImageSizeLimit" (CONSTANT_COLUMN_NATURAL app natural )" +
         std::to_string(limit) + ")\n";
}

// Methods of the window holder for the first tick.
std::string Put(const std::string& text) {
  return "(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING window string \"" + text + "\") put)";
}
std::string Post(Natural control, const std::string& key) {
  return "(DEREFERENCE_METHOD (SELECT_COLUMN control_string (CONSTANT_COLUMN_NATURAL window control " +
         std::to_string(control) + ") (CONSTANT_COLUMN_STRING window string \"" + key + "\")) postpone)";
}
// A forward search without options (the built-in's flags are one more).
std::string Find(Natural control, const std::string& text) {
  return "(DEREFERENCE_METHOD (SELECT_COLUMN control_string_natural (SELECT_COLUMN control_string "
         "(CONSTANT_COLUMN_NATURAL window control " +
         std::to_string(control) + ") (CONSTANT_COLUMN_STRING window string \"" + text +
         "\")) (CONSTANT_COLUMN_NATURAL window natural 1)) find)";
}

// The whole program: main opens the window; its first idle tick runs the
// methods of action (on the window holder); the reserved control methods
// record their calls, "Control_InsertRemove" only when bound.
std::string Program(const std::string& action, bool insertremove, const std::string& nodes = "") {
  std::string text =
      ControlProgram_Source(NODES + nodes, "(SEQUENCE_METHOD [(NEW_DEREFERENCE_METHOD global window open)])");
  std::vector<std::string> optional;
  if (insertremove) optional.push_back("InsertRemove");
  ControlProgram_Record(text, "out.txt", optional);
  Rebind(text, "Window_Flags", "(CONSTANT_COLUMN_NATURAL window natural 5)");
  Rebind(text, "Window_IdleSteps", "(CONSTANT_COLUMN_NATURAL window natural 1)");
  Rebind(text, "Window_Content", "(CONSTANT_COLUMN_NATURAL window control 2)");
  const std::string idle = "bind \"Window_Idle\" ";
  const size_t at = text.find(idle);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the launcher binds no Window_Idle";
    return text;
  }
  text.erase(at, text.find('\n', at) + 1 - at);
  text += idle +
          "(DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_natural) (CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool "
          "(DEREFERENCE_COLUMN (SINGLETON_COLUMN window global) round)) (SEQUENCE_METHOD [(ASSIGN_METHOD "
          "(SINGLETON_COLUMN window global) round (CONSTANT_COLUMN_NATURAL window natural 1)) " +
          action + "]) (NULL_METHOD window)))\n";
  auto is = [](Natural n) {
    return "(EQUAL_COLUMN bool (SELF_COLUMN control) (CONSTANT_COLUMN_NATURAL control control " +
           std::to_string(n) + "))";
  };
  // The box holds three controls, the plain edit five lines; the line
  // edit and the rich edit start empty.
  Rebind(text, "Control_Count",
         "(CONDITIONAL_COLUMN " + is(2) +
             " (CONSTANT_COLUMN_NATURAL control natural 3) (CONDITIONAL_COLUMN " + is(21) +
             " (CONSTANT_COLUMN_NATURAL control natural 5) (NULL_COLUMN control natural)))");
  Rebind(text, "Control_ContentAt",
         "(ENUMERATED_COLUMN (KEY_COLUMN_RIGHT control_natural) [(CONSTANT_COLUMN_NATURAL control_natural "
         "control 21) (CONSTANT_COLUMN_NATURAL control_natural control 23) (CONSTANT_COLUMN_NATURAL "
         "control_natural control 29)])");
  std::string lines;
  for (const char* line : {"one", "two", "three", "four", "five"})
    lines += std::string(" (CONSTANT_COLUMN_STRING control_natural string \"") + line + "\")";
  Rebind(text, "Control_LabelAt",
         "(CONDITIONAL_COLUMN (EQUAL_COLUMN bool (KEY_COLUMN_LEFT control_natural) (CONSTANT_COLUMN_NATURAL "
         "control_natural control 21)) (ENUMERATED_COLUMN (KEY_COLUMN_RIGHT control_natural) [" +
             lines + "]) (NULL_COLUMN control_natural string))");
  Rebind(text, "Control_Enabled", "(CONSTANT_COLUMN_BOOL_TRUE control bool)");
  Rebind(text, "Control_Focusable", "(CONSTANT_COLUMN_BOOL_TRUE control bool)");
  return text;
}

// The lines of out.txt but the focus keys, which arrive as the window
// gives the focus around.
std::vector<std::string> Calls(const std::string& out) {
  static const std::regex focus(R"(Consume \(\d+,(FOCUSIN|FOCUSOUT)?\))");
  std::vector<std::string> calls;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!std::regex_match(line, focus)) calls.push_back(line);
  return calls;
}

class TextEditVylTest : public TempDirTest {
 protected:
  // Runs the program in the background on the platform until done holds
  // (a generous ceiling), then ends it with SIGTERM: it must end cleanly.
  // False when done never held.
  bool RunUntil(const std::string& program, const std::string& platform, const std::function<bool()>& done) {
    if (!WriteProgram(PathOf("DEFAULT.tier"), program)) {
      ADD_FAILURE() << "the program does not assemble";
      return false;
    }
    for (const char* file : {"out.txt", "upload.bin", "ids.txt"}) WriteFileText(PathOf(file), "");
    const std::string runtime = PathOf("runtime");
    mkdir(runtime.c_str(), 0700);
    Background vyl(Dir(), {"-current", "0"}, PathOf("stderr"), VylBinary(),
                   {"QT_QPA_PLATFORM=" + platform, "XDG_RUNTIME_DIR=" + runtime});
    bool held = false;
    for (int waited = 0; waited < 90000 && !held; waited += 20) {
      held = done();
      if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ExpectCleanTerm(&vyl, Dir());
    return held;
  }
  bool OutHas(const std::string& line) {
    return ReadFileText(PathOf("out.txt")).find(line) != std::string::npos;
  }
};

// Two lines pasted over the "w" of "two": line 2 becomes "tA" and a new
// line 3 "Bo". With "Control_InsertRemove" the program hears one inserted
// line and the two lines' texts; without, every line from line 2 on.
TEST_F(TextEditVylTest, TwoLinesPastedIntoLineTwo) {
  struct Row {
    bool insertremove;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {true, {"InsertRemove ((21,2),1)", "ChangeText ((21,2),tA)", "ChangeText ((21,3),Bo)"}},
      {false,
       {"ChangeText ((21,2),tA)", "ChangeText ((21,3),Bo)", "ChangeText ((21,4),three)",
        "ChangeText ((21,5),four)", "ChangeText ((21,6),five)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.insertremove ? "with Control_InsertRemove" : "without Control_InsertRemove");
    const std::string program =
        Program(Put("A\\nB") + " " + Find(21, "w") + " " + Post(21, "Paste"), row.insertremove);
    const std::string last = row.calls.back();
    EXPECT_TRUE(RunUntil(program, "offscreen", [&] { return OutHas(last + "\n"); }));
    EXPECT_THAT(Calls(ReadFileText(PathOf("out.txt"))), ElementsAreArray(row.calls));
    EXPECT_THAT(ReadFileText(PathOf("warnings.log")), Not(HasSubstr("Spurious ContentsChange")));
  }
}

// A tab between x and y reaches the program as a blank: the line edit's
// one text, as the program has it.
TEST_F(TextEditVylTest, ALineEditGivenATabSendsABlank) {
  const std::string program = Program(Put("x\\ty") + " " + Post(23, "Paste"), true);
  EXPECT_TRUE(RunUntil(program, "offscreen", [&] { return OutHas("ChangeText ((23,1),"); }));
  EXPECT_THAT(Calls(ReadFileText(PathOf("out.txt"))), ElementsAre("ChangeText ((23,1),x y)"));
}

// An image of another program's on the X clipboard (noise: about 60 KB of
// PNG, two chunks or more), pasted into the rich edit.
class PastedImageVylTest : public TextEditVylTest {
 protected:
  void SetUp() override {
    TextEditVylTest::SetUp();
    ASSERT_FALSE(Xvfb_Start().empty()) << "Xvfb did not start";
    GuiApp_Start("xcb");  // the event loop xclip's run is waited in
    ASSERT_FALSE(Xvfb_ClipboardNoise(PathOf("noise.png"), 140, 54).isNull());
  }
  std::string Paste(Natural limit) { return Program(Post(29, "Paste"), true, ImageNodes(limit)); }
};

// The whole PNG has arrived: its last chunk ends with the end chunk.
bool WholePng(const std::string& bytes) {
  static const std::string iend("IEND\xae\x42\x60\x82", 8);
  return bytes.size() > iend.size() && bytes.compare(bytes.size() - iend.size(), iend.size(), iend) == 0;
}

// The upload and the edit's key naming the image are handed over apart
// (either may come first on a loaded machine): the run ends once both are.
TEST_F(PastedImageVylTest, APastedImageIsUploadedInChunks) {
  EXPECT_TRUE(RunUntil(Paste(10000000), "xcb", [&] {
    return WholePng(ReadFileText(PathOf("upload.bin"))) && OutHas("ChangeText ((29,");
  }));
  const std::string bytes = ReadFileText(PathOf("upload.bin"));
  // One id, once per chunk of 32,768 bytes.
  std::vector<std::string> ids;
  std::istringstream in(ReadFileText(PathOf("ids.txt")));
  for (std::string line; std::getline(in, line);) ids.push_back(line);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids.size(), (bytes.size() + 32767) / 32768);
  EXPECT_TRUE(std::regex_match(ids[0], std::regex("[0-9A-F]{40}"))) << ids[0];
  for (const std::string& id : ids) EXPECT_EQ(id, ids[0]);
  // The same pixels, as Python's imaging library reads the two files.
  const std::string script =
      "from PIL import Image\n"
      "a = Image.open('upload.bin'); a.load()\n"
      "b = Image.open('noise.png').convert('RGB')\n"
      "print(a.format, a.size, a.convert('RGB').tobytes() == b.tobytes())\n";
  WriteFileText(PathOf("check.py"), script);
  FILE* python = popen(("cd '" + Dir() + "' && /usr/bin/python3 check.py 2>&1").c_str(), "r");
  ASSERT_NE(python, nullptr);
  std::string said;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, python)) said += buffer;
  EXPECT_EQ(pclose(python), 0) << said;
  EXPECT_EQ(said, "PNG (140, 140) True\n");
  // The edit shows the image by its id: its element reaches the program.
  const std::string out = ReadFileText(PathOf("out.txt"));
  EXPECT_THAT(out, HasSubstr("ChangeText ((29,"));
  EXPECT_THAT(out, HasSubstr(ids[0]));
  EXPECT_THAT(ReadFileText(PathOf("warnings.log")), HasSubstr("insertFromMimeData image/png"));
}

TEST_F(PastedImageVylTest, AnImageOverTheLimitIsLeftOut) {
  static const std::regex toobig("Image too big ([0-9]+)");
  std::string size;
  EXPECT_TRUE(RunUntil(Paste(5000), "xcb", [&] {
    const std::string log = ReadFileText(PathOf("warnings.log"));
    std::smatch match;
    if (!std::regex_search(log, match, toobig)) return false;
    size = match[1].str();
    return true;
  }));
  ASSERT_FALSE(size.empty());
  EXPECT_GT(std::stoul(size), 5000u);
  EXPECT_EQ(ReadFileText(PathOf("upload.bin")), "");
  EXPECT_EQ(ReadFileText(PathOf("ids.txt")), "");
  EXPECT_THAT(Calls(ReadFileText(PathOf("out.txt"))), testing::IsEmpty());
}

}  // namespace
