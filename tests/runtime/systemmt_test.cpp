// System methods of written programs: the load-time shape of every built-in
// group and the report number of the first failing test, the run-time each
// name gets, the components each run-time reads from its argument, and what
// executing the shell's, the default and the dummy operations does.
#include "objects/systemmt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "main/configra.h"
#include "main/run.h"
#include "main/runstate.h"
#include "methfix.h"
#include "runtime/systemmt.h"
#include "support/commandline.h"
#include "support/program.h"
#include "support/testdir.h"
#include "util/autounlo.h"

namespace {

using namespace methodtest;
using testing::ElementsAre;

// Holders of every leaf kind; "Window", "Control" and "Row" are natural
// holders here, so the tests can make their records.
const char* const HOLDERS = R"(version 13
g: GLOBAL_HOLDER
b: BOOL_HOLDER
n: NATURAL_HOLDER
s: STRING_HOLDER
f: FREE_HOLDER "Customer"
window: NATURAL_HOLDER
control: NATURAL_HOLDER
row: NATURAL_HOLDER
pane: FREE_HOLDER "Pane"
rgb: FREE_HOLDER "RGB"
bind "Window" window
bind "Control" control
bind "Row" row
bind "Pane" pane
bind "RGB" rgb
ss: BUILD_HOLDER s s
nn: BUILD_HOLDER n n
ssn: BUILD_HOLDER ss n
ssnn: BUILD_HOLDER ssn n
ssnnn: BUILD_HOLDER ssnn n
nnnn: BUILD_HOLDER nn nn
nnnnn: BUILD_HOLDER nnnn n
start: BUILD_HOLDER window nnnnn
nns: BUILD_HOLDER nn s
tip: BUILD_HOLDER nns control
ws: BUILD_HOLDER window s
wr: BUILD_HOLDER window rgb
wrs: BUILD_HOLDER wr s
cs: BUILD_HOLDER control s
cn: BUILD_HOLDER control n
cr: BUILD_HOLDER control row
crn: BUILD_HOLDER cr n
csn: BUILD_HOLDER cs n
rr: BUILD_HOLDER row row
rrn: BUILD_HOLDER rr n
bs: BUILD_HOLDER b s
bss: BUILD_HOLDER bs s
bsss: BUILD_HOLDER bss s
bssss: BUILD_HOLDER bsss s
bsssss: BUILD_HOLDER bssss s
)";

// Every served name on its shape's holder, with the run-time it gets.
struct Served {
  const char* holder;
  const char* name;
  const char* runtime;
};
// Row order is load-bearing: EveryNameGetsItsRunTime pairs the i-th loaded method with row i, so
// rows must match the declaration order. The last rows check that an unknown name, or a known name
// on the wrong holder, still loads and gets the dummy.
const Served SERVED[] = {
    {"s", "LowFile::Delete", "LowFile"},
    {"s", "LowFile::Create", "LowFile"},
    {"s", "LowFile::Truncate", "LowFile"},
    {"s", "LowFile::CreateDirectory", "LowFile"},
    {"s", "Screen::Execute", "LowFile"},
    {"s", "Run::Backup", "LowFile"},
    {"s", "Run::Restore", "LowFile"},
    {"s", "Toolkit::PutToClipboard", "LowFile"},
    {"s", "Toolkit::AppendToClipboard", "LowFile"},
    {"s", "Gui::PrinterMode2", "LowFile"},
    {"s", "Server::Write", "LowFile"},
    {"s", "Run::ShowEphemeralAlert", "LowFile"},
    {"ss", "Run::ShowSystemTrayIconMessage", "WriteRename"},
    {"ss", "LowFile::Write", "WriteRename"},
    {"ss", "LowFile::Rename", "WriteRename"},
    {"ssnnn", "LowFile::TransformImage", "TransformImage"},
    {"ssnnn", "Screen::InputSignature", "TransformImage"},
    {"ssnnn", "LowFile::PrintHtmlToPdf", "TransformImage"},
    {"start", "Gui::Start", "Start"},
    {"tip", "Gui::ToolTip", "ToolTip"},
    {"control", "Gui::Focus", "Gui"},
    {"control", "Control::SelectAll", "Gui"},
    {"control", "Control::ClearFormat", "Gui"},
    {"control", "Control::PasteAsPlainText", "Gui"},
    {"window", "Window::Activate", "Gui"},
    {"window", "Gui::Stop", "Gui"},
    {"ws", "Window::Close", "Close"},
    {"ws", "Window::Grab", "Close"},
    {"wrs", "Window::GetColor", "GetColor"},
    {"cs", "Control::Postpone", "Close"},
    {"cs", "Control::SetCurrentFont", "Close"},
    {"cs", "Control::SetCurrentForeground", "Close"},
    {"cs", "Control::SetCurrentBackground", "Close"},
    {"cs", "Control::SetCurrentAlignment", "Close"},
    {"cs", "Control::SetCurrentAnchorHref", "Close"},
    {"cs", "Control::SetCurrentListStyle", "Close"},
    {"cs", "Control::InsertImage", "Close"},
    {"cn", "Control::Edit", "Edit"},
    {"cn", "Control::SetCurrentIndent1", "Edit"},
    {"crn", "Control::GoTo", "GoTo"},
    {"csn", "Control::Find", "Find"},
    {"rrn", "Model::GoTo", "GoTo"},
    {"bsssss", "Screen::InputFileName", "InputFileName"},
    {"bsssss", "Screen::MultiInputFileName", "InputFileName"},
    {"pane", "Gui::Print2", "Print"},
    {"g", "Gui::Print", "Print"},
    {"g", "Toolkit::Exit", "Simple"},
    {"g", "Run::Reset", "Simple"},
    {"g", "Toolkit::Beep", "Simple"},
    {"g", "Run::Dump", "Simple"},
    {"g", "Screen::EnterWhatsThis", "Simple"},
    {"g", "Screen::ShowRootDetail", "Simple"},
    {"g", "Run::CollectGarbage", "Simple"},
    {"g", "LowFile::Rescan", "Simple"},
    {"g", "Client::ConnectAll", "Simple"},
    {"g", "Client::DisconnectAll", "Simple"},
    {"g", "Client::GoOffline", "Simple"},
    {"g", "Client::GoOnline", "Simple"},
    {"g", "Screen::PageSetup", "Simple"},
    {"g", "Gui::ScreenMode", "Simple"},
    {"g", "Gui::PrinterMode", "Simple"},
    {"g", "Gui::PreviewMode", "Simple"},
    {"g", "Gui::PdfPreviewMode", "Simple"},
    {"g", "Run::ResetAndRestartOnExit", "Simple"},
    {"g", "Run::ReportErrorOnExit", "Simple"},
    {"g", "Run::RequestPosition", "Simple"},
    {"g", "Window::AbortClose", "Simple"},
    {"g", "Server::Close", "Simple"},
    // Names no shape knows load on any holder and get the dummy.
    {"f", "Hello::World", "Dummy"},
    {"g", "lowfile::write", "Dummy"},
    {"s", "toolkit::Exit", "Dummy"},
    // Without a load-time shape: another shape gets the dummy.
    {"s", "Screen::InputSignature", "Dummy"},
    {"g", "LowFile::PrintHtmlToPdf", "Dummy"},
};

// Instantiates the run-time template R at -1 and asks whether rt is exactly the adaptor around
// that instance. Any other run-time class makes the dynamic_cast yield null, so the check is
// false.
template <template <int> class R>
bool IsA(MethodRunTime_Base& rt) {
  return dynamic_cast<MethodRunTime_Adaptor<R<-1>>*>(&rt) != nullptr;
}

// Maps a run-time to the kind label used in SERVED by trying each adaptor in turn; the first match
// wins. "?" is returned when none matches, so an unexpected class fails the comparison in
// EveryNameGetsItsRunTime.
std::string RunTimeKind(MethodRunTime_Base& rt) {
  if (IsA<SystemMethod_SimpleRunTime>(rt)) return "Simple";
  if (IsA<SystemMethod_LowFileRunTime>(rt)) return "LowFile";
  if (IsA<SystemMethod_WriteRenameRunTime>(rt)) return "WriteRename";
  if (IsA<SystemMethod_TransformImageRunTime>(rt)) return "TransformImage";
  if (IsA<SystemMethod_StartRunTime>(rt)) return "Start";
  if (IsA<SystemMethod_ToolTipRunTime>(rt)) return "ToolTip";
  if (IsA<SystemMethod_GuiRunTime>(rt)) return "Gui";
  if (IsA<SystemMethod_CloseRunTime>(rt)) return "Close";
  if (IsA<SystemMethod_EditRunTime>(rt)) return "Edit";
  if (IsA<SystemMethod_FindRunTime>(rt)) return "Find";
  if (IsA<SystemMethod_GoToRunTime>(rt)) return "GoTo";
  if (IsA<SystemMethod_InputFileNameRunTime>(rt)) return "InputFileName";
  if (IsA<SystemMethod_PrintRunTime>(rt)) return "Print";
  if (IsA<SystemMethod_GetColorRunTime>(rt)) return "GetColor";
  if (IsA<SystemMethod_DummyRunTime>(rt)) return "Dummy";
  return "?";
}

// After each test, frees the run-times the load made, the configuration, the objects and the run
// state, in that order. Invoked actions are kept in `actions` so they outlive the expectations
// made on them.
class SystemMethodTest : public MethodTest {
 protected:
  void TearDown() override {
    // Method run-times point at their holder's run-time (see the HolderOf check), so all method
    // run-times are deleted before any holder run-time. The `i-- > 0` form walks backwards and
    // does nothing when there are no objects.
    for (size_t i = Run::Objects().size(); i-- > 0;) {
      Object& o = *Run::Objects()[i];
      // Only objects whose RunTimeCount is nonzero have their run-time deleted.
      if (Method* m = o.ToMethod(); m && m->RunTimeCount()) delete m->RunTime().Get();
    }
    for (size_t i = Run::Objects().size(); i-- > 0;) {
      Object& o = *Run::Objects()[i];
      if (Holder* h = o.ToHolder(); h && h->RunTimeCount()) delete h->RunTime().Get();
    }
    // Configuration and objects are cleared only after the run-times are gone, then the run state
    // is reset, and finally the base fixture tears down.
    Configuration::ClearAll();
    Run::ReleaseObjects();
    Run_ResetState();
    MethodTest::TearDown();
  }

  // Writes HOLDERS + text as the program and sets the command line.
  void Program(const std::string& text) {
    // ASSERT_TRUE in a void helper only returns from the helper, so a failed write still lets the
    // calling test go on.
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), std::string(HOLDERS) + text));
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
  }

  // The loaded system method of an action, and the run-time of a holder by
  // its label in HOLDERS (holders are the first objects, in that order).
  static Method& M(const std::string& action) {
    // Linear search over all objects; the first system method whose action matches is returned.
    for (const Re2<Object>& o : Run::Objects())
      if (auto* m = dynamic_cast<SystemMethod*>(o.Get()); m && m->action == action.c_str()) return *m;
    // ADD_FAILURE is non-fatal, so the test continues with the last object as a fallback.
    ADD_FAILURE() << "no method " << action;
    return *Run::Objects().back()->ToMethod();
  }
  // Finds a holder by counting labelled lines of HOLDERS: the n-th line with a colon is object n.
  // For example, g, b and n come first, so "s" is index 3.
  static HolderRunTime_Base& H(const std::string& label) {
    std::istringstream lines(HOLDERS);
    std::string line;
    size_t index = 0;
    while (std::getline(lines, line)) {
      size_t colon = line.find(':');
      // "version", "bind" and blank lines have no colon; they are skipped without advancing the
      // index.
      if (colon == std::string::npos) continue;
      // Relies on the load creating the holders of HOLDERS as its first objects, in text order.
      if (line.substr(0, colon) == label) return *Run::Objects()[index]->ToHolder()->RunTime().Get();
      ++index;
    }
    ADD_FAILURE() << "no holder " << label;
    return *Run::Objects().front()->ToHolder()->RunTime().Get();
  }
  // The warnings of the test, the load's own left out.
  std::vector<std::string> Written() {
    // Warnings that start with the load's checksum or memchunk messages are dropped.
    // `rfind(prefix, 0) == 0` is a starts-with test.
    std::vector<std::string> lines;
    for (const std::string& w : Warnings())
      if (w.rfind("Checksum is", 0) != 0 && w.rfind("Setting up memchunk", 0) != 0) lines.push_back(w);
    return lines;
  }

  // Invokes the method on record: the action (the test owns it).
  template <class A>
  A* Invoke(const std::string& method, const Recno_Ref& record, bool remote = true) {
    // Invokes the method's run-time on the record. Every run-time tested this way must answer at
    // once, never pending.
    MethodRunTime_Invoked invoked = RT(M(method)).Invoke(record);
    EXPECT_FALSE(invoked.pending);
    // Served names answer remotely; the dummy is invoked with remote set to false.
    EXPECT_EQ(invoked.remote, remote);
    // A run-time that builds another action class yields null here, and the failure names the
    // method.
    A* action = dynamic_cast<A*>(invoked.action);
    EXPECT_NE(action, nullptr) << method;
    // The action is kept even when the cast failed, so it is always freed when the fixture is
    // destroyed, which gtest does after TearDown.
    actions.emplace_back(invoked.action);
    return action;
  }

  // Each record is made by the run-time of the holder whose shape it has. Str always uses the
  // string holder "s".
  Recno_Ref Str(const char* text) { return H("s").CreateString(String(text)); }
  Recno_Ref Nat(const char* holder, Natural v) { return H(holder).CreateNatural(v); }
  // Pair makes a build record of the given holder from a head and a tail. Nesting Pair calls gives
  // the left-leaning chains the BUILD_HOLDER lines declare.
  Recno_Ref Pair(const char* holder, const Recno_Ref& head, const Recno_Ref& tail) {
    return H(holder).CreateBuild(head, tail);
  }

  // Frees each kept action through its MethodRunTime_Action pointer.
  struct Deleter {
    void operator()(MethodRunTime_Action* a) const { delete a; }
  };
  std::vector<std::unique_ptr<MethodRunTime_Action, Deleter>> actions;
};

TEST_F(SystemMethodTest, EveryNameGetsItsRunTime) {
  std::string text;
  // One declaration per row; for example, the row {"s", "LowFile::Delete"} becomes `SYSTEM_METHOD
  // s "LowFile::Delete"`.
  for (const Served& s : SERVED) text += std::string("SYSTEM_METHOD ") + s.holder + " \"" + s.name + "\"\n";
  Program(text);
  Run::Load();
  std::vector<Method*> methods;
  // Holders give null from ToMethod and are left out, so `methods` keeps the declaration order of
  // the SYSTEM_METHOD lines.
  for (const Re2<Object>& o : Run::Objects())
    if (Method* m = o->ToMethod()) methods.push_back(m);
  // Every row must load as a method, including the unknown and misplaced names.
  ASSERT_EQ(methods.size(), std::size(SERVED));
  for (size_t i = 0; i < methods.size(); ++i) {
    SCOPED_TRACE(SERVED[i].name);
    MethodRunTime_Base& rt = *methods[i]->RunTime().Get();
    EXPECT_EQ(RunTimeKind(rt), SERVED[i].runtime);
    // A method's run-time must refer to the very run-time object of the holder the method was
    // declared on.
    EXPECT_EQ(rt.HolderOf(), methods[i]->HolderOf()->RunTime().Get());
  }
  // No row, not even a dummy one, writes a warning at load time.
  EXPECT_THAT(Written(), ElementsAre());
}

using SystemMethodDeathTest = SystemMethodTest;

TEST_F(SystemMethodDeathTest, AWrongShapeStopsTheLoadAtItsFirstFailingTest) {
  struct Row {
    const char* nodes;
    int report;
  };
  // Each row adds declarations that break one shape test and gives the report number that the
  // abort message must carry.
  const Row rows[] = {
      {"SYSTEM_METHOD f \"LowFile::Create\"", 36},
      {"SYSTEM_METHOD s \"LowFile::Write\"", 39},
      {"x: BUILD_HOLDER n s\nSYSTEM_METHOD x \"LowFile::Rename\"", 40},
      {"SYSTEM_METHOD ws \"Run::ShowSystemTrayIconMessage\"", 40},
      {"x: BUILD_HOLDER s n\nSYSTEM_METHOD x \"LowFile::Write\"", 41},
      {"SYSTEM_METHOD s \"LowFile::TransformImage\"", 46},
      {"SYSTEM_METHOD ssnn \"LowFile::TransformImage\"", 51},
      {"x: BUILD_HOLDER nn n\ny: BUILD_HOLDER x n\nz: BUILD_HOLDER y n\nSYSTEM_METHOD z "
       "\"LowFile::TransformImage\"",
       53},
      {"x: BUILD_HOLDER n s\ny: BUILD_HOLDER x n\nz: BUILD_HOLDER y n\nw: BUILD_HOLDER z n\n"
       "SYSTEM_METHOD w \"LowFile::TransformImage\"",
       54},
      {"SYSTEM_METHOD g \"Gui::Start\"", 56},
      {"x: BUILD_HOLDER control nnnnn\nSYSTEM_METHOD x \"Gui::Start\"", 60},
      {"x: BUILD_HOLDER window nn\nSYSTEM_METHOD x \"Gui::Start\"", 65},
      {"x: BUILD_HOLDER nn n\ny: BUILD_HOLDER x n\nz: BUILD_HOLDER window y\nSYSTEM_METHOD z \"Gui::Start\"",
       69},
      {"x: BUILD_HOLDER nnnn s\ny: BUILD_HOLDER window x\nSYSTEM_METHOD y \"Gui::Start\"", 72},
      {"SYSTEM_METHOD ss \"Gui::ToolTip\"", 78},  // the tail is tested before the head
      {"x: BUILD_HOLDER s control\nSYSTEM_METHOD x \"Gui::ToolTip\"", 82},
      {"x: BUILD_HOLDER nn n\ny: BUILD_HOLDER x control\nSYSTEM_METHOD y \"Gui::ToolTip\"", 83},
      {"SYSTEM_METHOD window \"Gui::Focus\"", 92},
      {"SYSTEM_METHOD control \"Window::Activate\"", 100},
      {"SYSTEM_METHOD window \"Window::Close\"", 105},
      {"SYSTEM_METHOD cs \"Window::Grab\"", 109},
      {"x: BUILD_HOLDER window n\nSYSTEM_METHOD x \"Window::Close\"", 113},
      {"SYSTEM_METHOD s \"Window::GetColor\"", 115},
      {"SYSTEM_METHOD ws \"Window::GetColor\"", 116},
      {"x: BUILD_HOLDER control rgb\ny: BUILD_HOLDER x s\nSYSTEM_METHOD y \"Window::GetColor\"", 120},
      {"x: BUILD_HOLDER window pane\ny: BUILD_HOLDER x s\nSYSTEM_METHOD y \"Window::GetColor\"", 121},
      {"x: BUILD_HOLDER wr n\nSYSTEM_METHOD x \"Window::GetColor\"", 125},
      {"SYSTEM_METHOD ws \"Control::Postpone\"", 137},
      {"x: BUILD_HOLDER control n\nSYSTEM_METHOD x \"Control::InsertImage\"", 141},
      {"SYSTEM_METHOD cs \"Control::Edit\"", 151},
      {"SYSTEM_METHOD csn \"Control::GoTo\"", 159},
      {"SYSTEM_METHOD crn \"Control::Find\"", 174},
      {"SYSTEM_METHOD crn \"Model::GoTo\"", 182},
      {"SYSTEM_METHOD ss \"Screen::InputFileName\"", 191},
      {"x: BUILD_HOLDER n s\ny: BUILD_HOLDER x s\nz: BUILD_HOLDER y s\nw: BUILD_HOLDER z s\nv: BUILD_HOLDER "
       "w s\n"
       "SYSTEM_METHOD v \"Screen::MultiInputFileName\"",
       195},
      {"x: BUILD_HOLDER bssss n\nSYSTEM_METHOD x \"Screen::InputFileName\"", 200},
      // Equal in structure is not enough: the very holder bound to "Pane".
      {"other: FREE_HOLDER \"Pane2\"\nSYSTEM_METHOD other \"Gui::Print2\"", 202},
      {"SYSTEM_METHOD s \"Toolkit::Exit\"", 221},
      {"SYSTEM_METHOD f \"Server::Close\"", 221},
  };
  // EXPECT_EXIT runs the load in a child process, so each row starts from the freshly written
  // program. The file is overwritten on every iteration.
  for (const Row& row : rows) {
    Program(std::string(row.nodes) + "\n");
    // Used as a regular expression against stderr; for example, report 36 gives "Error #6sy36\n".
    std::string report = "Error #6sy" + std::to_string(row.report) + "\n";
    EXPECT_EXIT(Run::Load(), testing::KilledBySignal(SIGABRT), report) << row.nodes;
  }
}

TEST_F(SystemMethodTest, RunTimesReadTheComponentsOfTheirArgument) {
  Program(R"(
SYSTEM_METHOD s "Run::ShowEphemeralAlert"
SYSTEM_METHOD ss "LowFile::Rename"
SYSTEM_METHOD ssnnn "LowFile::TransformImage"
SYSTEM_METHOD start "Gui::Start"
SYSTEM_METHOD tip "Gui::ToolTip"
SYSTEM_METHOD control "Gui::Focus"
SYSTEM_METHOD ws "Window::Close"
SYSTEM_METHOD cn "Control::Edit"
SYSTEM_METHOD csn "Control::Find"
SYSTEM_METHOD rrn "Model::GoTo"
SYSTEM_METHOD bsssss "Screen::InputFileName"
SYSTEM_METHOD bsssss "Screen::MultiInputFileName"
SYSTEM_METHOD f "Hello::World"
)");
  // RunTime is called on every method once before any invoke; the returned value is not used.
  Run::Load();
  for (const Re2<Object>& o : Run::Objects())
    if (Method* m = o->ToMethod()) m->RunTime();
  AutoUnlocker<String> frame;
  // Builds the std::string from data and size, so embedded NUL bytes are kept. `text` does the
  // same and reads a null Str() as empty.
  auto bytes = [](const StdString& s) { return std::string(s.data(), s.size()); };
  auto text = [](const String& s) { return std::string(s.Str() ? s.Str() : "", s.Length()); };

  auto* lowfile = Invoke<SystemMethod_LowFileAction<-1>>("Run::ShowEphemeralAlert", Str("alert"));
  EXPECT_EQ(bytes(lowfile->value), "alert");
  // A NUL inside the string is kept: the bytes are copied whole.
  auto* rename = Invoke<SystemMethod_WriteRenameAction<-1>>(
      "LowFile::Rename", Pair("ss", H("s").CreateString(String("a\0b", 3)), Str("c")));
  EXPECT_EQ(bytes(rename->file), std::string("a\0b", 3));
  EXPECT_EQ(bytes(rename->block), "c");

  // Nested as ((((in.png, out.png), 400), 200), 3). The run-time walks the chain to source,
  // destination, width, height and flags.
  Recno_Ref image =
      Pair("ssnnn",
           Pair("ssnn", Pair("ssn", Pair("ss", Str("in.png"), Str("out.png")), Nat("n", 400)), Nat("n", 200)),
           Nat("n", 3));
  auto* transform = Invoke<SystemMethod_TransformImageAction<-1>>("LowFile::TransformImage", image);
  EXPECT_EQ(bytes(transform->source), "in.png");
  EXPECT_EQ(bytes(transform->destination), "out.png");
  EXPECT_EQ(transform->width, 400u);
  EXPECT_EQ(transform->height, 200u);
  EXPECT_EQ(transform->flags, 3u);

  // ((10, 20), (30, 40)), 2 is read as xpos, ypos, width, height and state; the window is the head
  // of the "start" pair.
  Recno_Ref geometry = Pair(
      "nnnnn", Pair("nnnn", Pair("nn", Nat("n", 10), Nat("n", 20)), Pair("nn", Nat("n", 30), Nat("n", 40))),
      Nat("n", 2));
  auto* start = Invoke<SystemMethod_StartAction<-1>>("Gui::Start", Pair("start", Nat("window", 7), geometry));
  EXPECT_EQ(start->window->GetNatural(), 7u);
  EXPECT_EQ(std::vector<Natural>({start->xpos, start->ypos, start->width, start->height, start->state}),
            std::vector<Natural>({10, 20, 30, 40, 2}));

  // For ToolTip, the head carries the position and text ((5, 6), "hint") and the tail is control
  // 9.
  auto* tip = Invoke<SystemMethod_ToolTipAction<-1>>(
      "Gui::ToolTip",
      Pair("tip", Pair("nns", Pair("nn", Nat("n", 5), Nat("n", 6)), Str("hint")), Nat("control", 9)));
  EXPECT_EQ(tip->view->GetNatural(), 9u);
  EXPECT_EQ(tip->xpos, 5u);
  EXPECT_EQ(tip->ypos, 6u);
  EXPECT_EQ(text(tip->text.value), "hint");

  // A single-node argument: the control record itself becomes the action's value.
  auto* gui = Invoke<SystemMethod_GuiAction<-1>>("Gui::Focus", Nat("control", 4));
  EXPECT_EQ(gui->value->GetNatural(), 4u);
  auto* close =
      Invoke<SystemMethod_CloseAction<-1>>("Window::Close", Pair("ws", Nat("window", 3), Str("key")));
  EXPECT_EQ(close->window->GetNatural(), 3u);
  EXPECT_EQ(text(close->key.value), "key");
  // The column goes on unchanged; the control converts it.
  auto* edit =
      Invoke<SystemMethod_EditAction<-1>>("Control::Edit", Pair("cn", Nat("control", 8), Nat("n", 1)));
  EXPECT_EQ(edit->control->GetNatural(), 8u);
  EXPECT_EQ(edit->column, 1u);
  auto* find = Invoke<SystemMethod_FindAction<-1>>(
      "Control::Find", Pair("csn", Pair("cs", Nat("control", 2), Str("needle")), Nat("n", 5)));
  EXPECT_EQ(find->control->GetNatural(), 2u);
  EXPECT_EQ(text(find->search.value), "needle");
  EXPECT_EQ(find->flags, 5u);
  // For Model::GoTo, the first row of the argument lands in the field named control and the second
  // in row.
  auto* go = Invoke<SystemMethod_GoToAction<-1>>(
      "Model::GoTo", Pair("rrn", Pair("rr", Nat("row", 11), Nat("row", 12)), Nat("n", 3)));
  EXPECT_EQ(go->control->GetNatural(), 11u);
  EXPECT_EQ(go->row->GetNatural(), 12u);
  EXPECT_EQ(go->column, 3u);

  // A bool followed by five strings, nested leftwards: caption, directory, filters, default filter
  // and identifier.
  Recno_Ref dialog =
      Pair("bsssss",
           Pair("bssss",
                Pair("bsss", Pair("bss", Pair("bs", H("b").CreateBool(true), Str("caption")), Str("dir")),
                     Str("*.txt")),
                Str("text")),
           Str("id"));
  // Both names share one run-time kind; only `multi` differs between them.
  for (const char* name : {"Screen::InputFileName", "Screen::MultiInputFileName"}) {
    auto* input = Invoke<SystemMethod_InputFileNameAction<-1>>(name, dialog);
    EXPECT_TRUE(input->existing);
    EXPECT_EQ(input->multi, std::string(name) == "Screen::MultiInputFileName");
    EXPECT_EQ(std::vector<std::string>({text(input->caption.value), text(input->dir.value),
                                        text(input->filters.value), text(input->defaultfilter.value),
                                        text(input->identifier.value)}),
              std::vector<std::string>({"caption", "dir", "*.txt", "text", "id"}));
  }

  // A null argument or component reads as no bytes, 0 and null.
  auto* empty = Invoke<SystemMethod_TransformImageAction<-1>>("LowFile::TransformImage", Recno_Ref());
  // A null top-level record leaves the strings empty and the numbers at zero.
  EXPECT_EQ(bytes(empty->source), "");
  EXPECT_EQ(empty->flags, 0u);

  // Unknown names are invoked with remote false, unlike every served name above.
  auto* dummy = Invoke<SystemMethod_DummyAction<-1>>("Hello::World", Recno_Ref(), false);
  EXPECT_FALSE(dummy->IsCallback());
  EXPECT_TRUE(lowfile->IsCallback());
}

TEST_F(SystemMethodTest, ExecutingTheShellsDefaultAndDummyOperations) {
  Program(R"(
SYSTEM_METHOD g "Run::Reset"
SYSTEM_METHOD g "Server::Close"
SYSTEM_METHOD g "Screen::ShowRootDetail"
SYSTEM_METHOD g "Run::CollectGarbage"
SYSTEM_METHOD g "Run::ReportErrorOnExit"
SYSTEM_METHOD g "Run::ResetAndRestartOnExit"
SYSTEM_METHOD g "Run::RequestPosition"
SYSTEM_METHOD s "Server::Write"
SYSTEM_METHOD control "Gui::Focus"
SYSTEM_METHOD control "Control::SelectAll"
SYSTEM_METHOD window "Window::Activate"
SYSTEM_METHOD f "Hello::World"
SYSTEM_METHOD g "lowfile::write"
)");
  Run::Load();
  for (const Re2<Object>& o : Run::Objects())
    if (Method* m = o->ToMethod()) m->RunTime();
  AutoUnlocker<String> frame;
  // Executes and deletes each action at once, so these actions never go into `actions`.
  auto run = [&](const char* name, const Recno_Ref& record) {
    MethodRunTime_Invoked invoked = RT(M(name)).Invoke(record);
    invoked.action->Execute();
    delete invoked.action;
  };
  // The global holder's record serves as the argument for every "g" method.
  Recno_Ref global = H("g").CreateGlobal();

  // Reset neither requests a collection nor writes a warning.
  run("Run::Reset", global);
  EXPECT_FALSE(Run::GarbageCollectionRequested());
  EXPECT_THAT(Written(), ElementsAre());
  for (const char* name : {"Server::Close", "Screen::ShowRootDetail", "Run::CollectGarbage"}) {
    // The flag is cleared before each name, so each one shows its own collection request.
    Run_state.shouldcollectgarbage = false;
    run(name, global);
    EXPECT_TRUE(Run::GarbageCollectionRequested()) << name;
  }
  run("Run::ReportErrorOnExit", global);
  run("Run::ResetAndRestartOnExit", global);
  // Both exit requests are only recorded as flags here; neither one writes a warning.
  EXPECT_TRUE(Run::ShouldReportErrorOnExit());
  EXPECT_TRUE(Run::ShouldResetAndRestartOnExit());
  EXPECT_THAT(Written(), ElementsAre());

  // Each call below adds its warnings in call order. RequestPosition gives two lines, and
  // Server::Write one.
  run("Run::RequestPosition", global);
  run("Server::Write", Str("https://example.org/"));
  run("Gui::Focus", Nat("control", 1));  // the display's: nothing without it
  run("Control::SelectAll", Nat("control", 1));  // the controls': nothing without them
  run("Window::Activate", Nat("window", 1));  // the windows': nothing without them
  // The dummy warns on every execution: two runs of Hello::World give two identical lines.
  run("Hello::World", Recno_Ref());
  run("Hello::World", Recno_Ref());
  run("lowfile::write", global);
  // The three GUI calls add nothing, which shows they stay silent without their toolkit parts.
  EXPECT_THAT(Written(),
              ElementsAre("Qt does not support location permissions", "Position unavailable",
                          "System_FollowLink not implemented!", "Executing dummy action Hello::World", "Executing dummy action Hello::World",
                          "Executing dummy action lowfile::write"));
}

// A print tree as the run-times see it: an owned object.
struct PrintTree : Distinct {
  // Counts trees that are alive, so the test can see that deleting an action frees its tree.
  static inline int live = 0;
  PrintTree() { ++live; }
  ~PrintTree() override { --live; }
};

// The print run-times take their tree from the toolkit hook at invoke time, and GetColor reads its
// initial colour at invoke time too.
TEST_F(SystemMethodTest, PrintAndColourRunTimesAskTheToolkitWhenInvoked) {
  Program(R"(
SYSTEM_METHOD pane "Gui::Print2"
SYSTEM_METHOD g "Gui::Print"
SYSTEM_METHOD wrs "Window::GetColor"
)");
  Run::Load();
  for (const Re2<Object>& o : Run::Objects())
    if (Method* m = o->ToMethod()) m->RunTime();
  AutoUnlocker<String> frame;
  // Static so the captureless hook lambdas can reach it without capturing.
  static std::vector<Natural> asked;
  asked.clear();
  // Records which pane was asked, marks pane 9 as pending, and hands out a new tree each time.
  SystemMethod_toolkithooks.printroot = [](const Recno_Ref& pane, bool& pending) -> Distinct* {
    asked.push_back(pane->GetNatural());
    pending = pane->GetNatural() == 9;
    return new PrintTree();
  };
  // The colour is valid, with red taken from the rgb record's natural and blue fixed at 100, as
  // the assertions below read it.
  SystemMethod_toolkithooks.getcolor = [](const Recno_Ref& rgb) {
    return SystemMethod_Color{true, rgb->GetNatural(), 0, 100};
  };

  // The display prints the tree it is given.
  static std::vector<Distinct*> printed;
  printed.clear();
  SystemMethod_printhooks.print = [](Distinct& root) { printed.push_back(&root); };

  // "Gui::Print2" prints its argument; a pending read makes the call pending.
  for (Natural pane : {7u, 9u}) {
    MethodRunTime_Invoked invoked = RT(M("Gui::Print2")).Invoke(Nat("n", pane));
    EXPECT_EQ(invoked.pending, pane == 9);
    EXPECT_TRUE(invoked.remote);
    // Exactly one tree exists per invoke, made by printroot before execution.
    EXPECT_EQ(PrintTree::live, 1);
    // Executed or not, the action owns the tree.
    if (pane == 7) {
      invoked.action->Execute();
      EXPECT_EQ(printed.size(), 1u);
      EXPECT_NE(dynamic_cast<PrintTree*>(printed.back()), nullptr);
    }
    delete invoked.action;
    // Deleting the action frees its tree whether or not it ran.
    EXPECT_EQ(PrintTree::live, 0);
  }
  EXPECT_EQ(asked, (std::vector<Natural>{7, 9}));
  EXPECT_THAT(Written(), ElementsAre());
  // Without the display a print does nothing, quietly.
  SystemMethod_printhooks = SystemMethod_PrintHooks();
  MethodRunTime_Invoked blind = RT(M("Gui::Print2")).Invoke(Nat("n", 7));
  blind.action->Execute();
  delete blind.action;
  // `printed` is unchanged, so the cleared hook was not called.
  EXPECT_EQ(printed.size(), 1u);
  EXPECT_THAT(Written(), ElementsAre());

  // "Gui::Print" prints the application's print root: none without a run.
  MethodRunTime_Invoked global = RT(M("Gui::Print")).Invoke(H("g").CreateGlobal());
  EXPECT_FALSE(global.pending);
  global.action->Execute();
  delete global.action;
  // The global print still asks printroot once, taking `asked` from 2 to 3, even though nothing is
  // printed.
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(Written().size(), 0u) << "nothing to print, nothing done";

  // The initial colour is read when invoked.
  auto* color = Invoke<SystemMethod_GetColorAction<-1>>(
      "Window::GetColor", Pair("wrs", Pair("wr", Nat("window", 3), Nat("n", 42)), Str("Pick")));
  EXPECT_EQ(color->window->GetNatural(), 3u);
  EXPECT_TRUE(color->initial.valid);
  EXPECT_EQ(color->initial.red, 42u);
  EXPECT_EQ(color->initial.blue, 100u);
  auto* none = Invoke<SystemMethod_GetColorAction<-1>>(
      "Window::GetColor", Pair("wrs", Pair("wr", Nat("window", 3), Recno_Ref()), Str("Pick")));
  // A null rgb component yields an invalid initial colour.
  EXPECT_FALSE(none->initial.valid);
  // The hooks are restored so that later tests do not reach these lambdas or the static vectors.
  SystemMethod_toolkithooks = SystemMethod_ToolkitHooks();
}

}  // namespace
