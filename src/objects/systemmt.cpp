// The shapes of the system methods' arguments: which built-in names need
// which holder shape, and the ordered tests that check it at load time.
#include "objects/systemmt.h"

#include "error/errors.h"

namespace {

// Maps each built-in action name to a shape group and checks, when a SystemMethod is built, that
// its argument holder has that group's shape. Each group lists its names and an ordered list of
// tests. A test walks from the argument holder through heads and tails along its path and checks
// the kind of holder it reaches; the first failing test's report number is the result. The window,
// control, row, pane and RGB kinds are tested by identity against the bindings held here, which
// InstallReserved overwrites and every check reads.
SystemMethod_Reserved reserved;

// The first five kinds ask the holder itself; the last five compare it with a reserved binding.
enum Leaf { PAIR, STRING, NATURAL, BOOL, GLOBAL, WINDOW, CONTROL, ROW, PANE, RGB };

// One test: the component reached by a path of heads (H) and tails (T), the
// kind it must be, and the report number when it is not.
struct Test {
  // The empty path tests the argument holder itself; a letter other than H is taken as T.
  const char* path;
  Leaf leaf;
  // Every report in the table is nonzero, since 0 means that the holder has the shape.
  int report;
};

// All names of a group need the same shape.
struct Group {
  std::initializer_list<const char*> names;
  std::initializer_list<Test> tests;
};

// Group numbers are positions from 1, and a name found in two groups takes the first. A test that
// goes into a component always comes after the test that its parent is a pair, so heads and tails
// are only taken of holders already found indexed. Example: for Window::GetColor (group 9), a pair
// whose head pairs a window with an RGB and whose tail is a string passes all five tests and gives
// 0; a non-string tail gives 125.
const Group GROUPS[] = {
    /*1*/ {{"LowFile::Delete", "LowFile::Create", "LowFile::Truncate", "LowFile::CreateDirectory",
            "Screen::Execute", "Run::Backup", "Run::Restore", "Toolkit::PutToClipboard",
            "Toolkit::AppendToClipboard", "Gui::PrinterMode2", "Server::Write", "Run::ShowEphemeralAlert"},
           {{"", STRING, 36}}},
    /*2*/
    {{"Run::ShowSystemTrayIconMessage", "LowFile::Write", "LowFile::Rename"},
     {{"", PAIR, 39}, {"H", STRING, 40}, {"T", STRING, 41}}},
    /*3*/
    {{"LowFile::TransformImage"},
     {{"", PAIR, 46},
      {"T", NATURAL, 47},
      {"H", PAIR, 48},
      {"HT", NATURAL, 49},
      {"HH", PAIR, 50},
      {"HHT", NATURAL, 51},
      {"HHH", PAIR, 52},
      {"HHHT", STRING, 53},
      {"HHHH", STRING, 54}}},
    /*4*/
    {{"Gui::Start"},
     {{"", PAIR, 56},
      {"H", WINDOW, 60},
      {"T", PAIR, 64},
      {"TH", PAIR, 65},
      {"THH", PAIR, 66},
      {"THHH", NATURAL, 67},
      {"THHT", NATURAL, 68},
      {"THT", PAIR, 69},
      {"THTH", NATURAL, 70},
      {"THTT", NATURAL, 71},
      {"TT", NATURAL, 72}}},
    /*5*/
    {{"Gui::ToolTip"},
     {{"", PAIR, 74},
      {"T", CONTROL, 78},
      {"H", PAIR, 82},
      {"HT", STRING, 83},
      {"HH", PAIR, 84},
      {"HHH", NATURAL, 85},
      {"HHT", NATURAL, 86}}},
    /*6*/
    {{"Gui::Focus", "Control::SelectAll", "Control::ClearFormat", "Control::PasteAsPlainText"},
     {{"", CONTROL, 92}}},
    /*7*/ {{"Window::Activate", "Gui::Stop"}, {{"", WINDOW, 100}}},
    /*8*/ {{"Window::Close", "Window::Grab"}, {{"", PAIR, 105}, {"H", WINDOW, 109}, {"T", STRING, 113}}},
    /*9*/
    {{"Window::GetColor"},
     {{"", PAIR, 115}, {"H", PAIR, 116}, {"HH", WINDOW, 120}, {"HT", RGB, 121}, {"T", STRING, 125}}},
    /*10*/
    {{"Control::Postpone", "Control::SetCurrentFont", "Control::SetCurrentForeground",
      "Control::SetCurrentBackground", "Control::SetCurrentAlignment", "Control::SetCurrentAnchorHref",
      "Control::SetCurrentListStyle", "Control::InsertImage"},
     {{"", PAIR, 133}, {"H", CONTROL, 137}, {"T", STRING, 141}}},
    /*11*/
    {{"Control::Edit", "Control::SetCurrentIndent1"},
     {{"", PAIR, 143}, {"H", CONTROL, 147}, {"T", NATURAL, 151}}},
    /*12*/
    {{"Control::GoTo"},
     {{"", PAIR, 153}, {"H", PAIR, 154}, {"HH", CONTROL, 158}, {"HT", ROW, 159}, {"T", NATURAL, 163}}},
    /*13*/
    {{"Control::Find"},
     {{"", PAIR, 165}, {"H", PAIR, 166}, {"HH", CONTROL, 170}, {"HT", STRING, 174}, {"T", NATURAL, 175}}},
    /*14*/
    {{"Model::GoTo"},
     {{"", PAIR, 177}, {"H", PAIR, 178}, {"HH", ROW, 182}, {"HT", ROW, 183}, {"T", NATURAL, 187}}},
    /*15*/
    {{"Screen::InputFileName", "Screen::MultiInputFileName"},
     {{"", PAIR, 190},
      {"H", PAIR, 191},
      {"HH", PAIR, 192},
      {"HHH", PAIR, 193},
      {"HHHH", PAIR, 194},
      {"HHHHH", BOOL, 195},
      {"HHHHT", STRING, 196},
      {"HHHT", STRING, 197},
      {"HHT", STRING, 198},
      {"HT", STRING, 199},
      {"T", STRING, 200}}},
    /*16*/ {{"Gui::Print2"}, {{"", PANE, 202}}},
    /*17*/
    {{"Toolkit::Exit",
      "Run::Reset",
      "Toolkit::Beep",
      "Run::Dump",
      "Screen::EnterWhatsThis",
      "Screen::ShowRootDetail",
      "Run::CollectGarbage",
      "LowFile::Rescan",
      "Client::ConnectAll",
      "Client::DisconnectAll",
      "Client::GoOffline",
      "Client::GoOnline",
      "Gui::Print",
      "Screen::PageSetup",
      "Gui::ScreenMode",
      "Gui::PrinterMode",
      "Gui::PreviewMode",
      "Gui::PdfPreviewMode",
      "Run::ResetAndRestartOnExit",
      "Run::ReportErrorOnExit",
      "Run::RequestPosition",
      "Window::AbortClose",
      "Server::Close"},
     {{"", GLOBAL, 221}}},
};
// 17 groups, the range SystemMethod_ShapeGroup returns.
constexpr int GROUPCOUNT = sizeof GROUPS / sizeof GROUPS[0];

// The holder bound to a reserved name is the very object.
bool IsBound(const Re2<Holder>* bound, Holder& holder) {
  // An unset pointer or an empty binding matches no holder.
  return bound && !bound->Empty() && bound->Get() == &holder;
}

// Sends each kind either to the holder's own predicate or to an identity check against the
// reserved bindings.
bool Is(Leaf leaf, Holder& h) {
  switch (leaf) {
    case PAIR:
      return h.IsIndexed();
    case STRING:
      return h.IsString();
    case NATURAL:
      return h.IsNatural();
    case BOOL:
      return h.IsBool();
    case GLOBAL:
      return h.Global();
    case WINDOW:
      return IsBound(reserved.window, h);
    case CONTROL:
      return IsBound(reserved.control, h);
    case ROW:
      return IsBound(reserved.row, h);
    case PANE:
      return IsBound(reserved.pane, h);
    case RGB:
      return IsBound(reserved.rgb, h);
  }
  // Reached only for a value outside the enumeration.
  return false;
}

}  // namespace

// Scans every group's names in table order and returns the 1-based position of the first group
// holding the name; Gui::Stop gives 7.
int SystemMethod_ShapeGroup(std::string_view action) {
  for (int g = 0; g < GROUPCOUNT; ++g)
    for (const char* name : GROUPS[g].names)
      if (action == name) return g + 1;
  return 0;
}

int SystemMethod_ShapeFailure(int group, Holder& holder) {
  // Group 0, from a name without shape, and any number outside 1 to 17 have no tests and pass.
  if (group < 1 || group > GROUPCOUNT) return 0;
  for (const Test& test : GROUPS[group - 1].tests) {
    Holder* h = &holder;
    // Follows the path from the argument holder; HHT reaches the tail of the head of the head.
    for (const char* p = test.path; *p; ++p) h = (*p == 'H' ? h->HeadType() : h->TailType()).Get();
    // Stops at the first failing test, so the report names the earliest mismatch in table order.
    if (!Is(test.leaf, *h)) return test.report;
  }
  return 0;
}

SystemMethod::SystemMethod(Re<Holder> holder, std::string_view action, std::string_view name)
    : Method(name), holder(holder), action(action) {
  // Uses the stored member, not the parameter of the same name; an action in no group always
  // passes.
  int failed = SystemMethod_ShapeFailure(SystemMethod_ShapeGroup(this->action), *holder);
  // The failing test's report number becomes the error's number.
  if (failed != 0) AssertFail(ERROR_MISMATCH, "objects/systemmt", failed);
}

// Copies the pointers, not the holders, so a binding assigned later through them is seen at every
// later check.
void SystemMethod::InstallReserved(const SystemMethod_Reserved& r) { reserved = r; }
