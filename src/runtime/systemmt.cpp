// The choice of a system method's run-time by its built-in name.
#include "runtime/systemmt.h"

#include <string_view>

namespace {

// The run-time shapes a name can choose from; DUMMY is what KindOf gives when no row of CHOICES
// lists the name.
enum Kind {
  DUMMY,
  WRITERENAME,
  TRANSFORMIMAGE,
  LOWFILE,
  SIMPLE,
  START,
  TOOLTIP,
  GUI,
  CLOSE,
  EDIT,
  FIND,
  GOTO,
  INPUTFILENAME,
  PRINT,
  GETCOLOR,
};

// One row of CHOICES: each name in it, compared whole and byte for byte, selects the same kind.
struct Choice {
  std::initializer_list<const char*> names;
  Kind kind;
};

// Rows are searched in order and the first equal name wins, so a name listed in two rows would
// take the earlier row's kind. Similar names can still differ: "Gui::PrinterMode2" is LOWFILE (it
// takes a file name), while "Gui::PrinterMode" is SIMPLE.
const Choice CHOICES[] = {
    {{"LowFile::Write", "LowFile::Rename", "Run::ShowSystemTrayIconMessage"}, WRITERENAME},
    {{"LowFile::TransformImage", "Screen::InputSignature", "LowFile::PrintHtmlToPdf"}, TRANSFORMIMAGE},
    {{"LowFile::Delete", "LowFile::Create", "LowFile::CreateDirectory", "LowFile::Truncate",
      "Screen::Execute", "Run::Backup", "Run::Restore", "Server::Write", "Run::ShowEphemeralAlert",
      "Toolkit::PutToClipboard", "Toolkit::AppendToClipboard", "Gui::PrinterMode2"},
     LOWFILE},
    {{"Run::Reset",           "LowFile::Rescan",    "Run::ResetAndRestartOnExit", "Run::ReportErrorOnExit",
      "Run::RequestPosition", "Run::Dump",          "Run::CollectGarbage",        "Server::Close",
      "Gui::PrinterMode",     "Gui::PreviewMode",   "Gui::PdfPreviewMode",        "Toolkit::Exit",
      "Screen::PageSetup",    "Toolkit::Beep",      "Screen::EnterWhatsThis",     "Screen::ShowRootDetail",
      "Gui::ScreenMode",      "Window::AbortClose", "Client::ConnectAll",         "Client::DisconnectAll",
      "Client::GoOffline",    "Client::GoOnline"},
     SIMPLE},
    {{"Gui::Start"}, START},
    {{"Gui::ToolTip"}, TOOLTIP},
    {{"Gui::Stop", "Gui::Focus", "Window::Activate", "Control::SelectAll", "Control::ClearFormat",
      "Control::PasteAsPlainText"},
     GUI},
    {{"Window::Close", "Window::Grab", "Control::Postpone", "Control::SetCurrentFont",
      "Control::SetCurrentForeground", "Control::SetCurrentBackground", "Control::SetCurrentAlignment",
      "Control::SetCurrentAnchorHref", "Control::SetCurrentListStyle", "Control::InsertImage"},
     CLOSE},
    {{"Control::Edit", "Control::SetCurrentIndent1"}, EDIT},
    {{"Control::Find"}, FIND},
    {{"Control::GoTo", "Model::GoTo"}, GOTO},
    {{"Screen::InputFileName", "Screen::MultiInputFileName"}, INPUTFILENAME},
    {{"Gui::Print", "Gui::Print2"}, PRINT},
    {{"Window::GetColor"}, GETCOLOR},
};

// The shape number passed to SystemMethod_ShapeFailure for every TRANSFORMIMAGE name.
constexpr int TRANSFORMIMAGESHAPE = 3;

// A linear scan over every name of every row. An empty action, or "run::dump" (its case differs
// from "Run::Dump"), matches nothing and falls through to DUMMY.
Kind KindOf(std::string_view action) {
  for (const Choice& c : CHOICES)
    for (const char* name : c.names)
      if (action == name) return c.kind;
  return DUMMY;
}

// Instantiates the chosen run-time template at -1 and builds its adaptor from the method, passed
// as both arguments; Make keeps no pointer to it.
template <template <int> class R>
void Make(SystemMethod& o) {
  new MethodRunTime_Adaptor<R<-1>>(o, o);
}

}  // namespace

// Reaches the holder's run-time through its reference and hands out the raw pointer from Get().
HolderRunTime_Base* SystemMethod_HolderRunTime(Re<Holder> holder) { return holder->RunTime().Get(); }

// The kind is computed once from the action name; each Kind has a case, and each case returns
// right after Make builds its run-time.
void SystemMethod::Run() {
  switch (KindOf(action)) {
    case WRITERENAME:
      return Make<SystemMethod_WriteRenameRunTime>(*this);
    // TRANSFORMIMAGE is the only kind whose run-time depends on the holder as well as on the name.
    case TRANSFORMIMAGE:
      // Names without a load-time shape: another shape gets the dummy.
      if (SystemMethod_ShapeFailure(TRANSFORMIMAGESHAPE, *holder) != 0)
        return Make<SystemMethod_DummyRunTime>(*this);
      return Make<SystemMethod_TransformImageRunTime>(*this);
    case LOWFILE:
      return Make<SystemMethod_LowFileRunTime>(*this);
    case SIMPLE:
      return Make<SystemMethod_SimpleRunTime>(*this);
    case START:
      return Make<SystemMethod_StartRunTime>(*this);
    case TOOLTIP:
      return Make<SystemMethod_ToolTipRunTime>(*this);
    case GUI:
      return Make<SystemMethod_GuiRunTime>(*this);
    case CLOSE:
      return Make<SystemMethod_CloseRunTime>(*this);
    case EDIT:
      return Make<SystemMethod_EditRunTime>(*this);
    case FIND:
      return Make<SystemMethod_FindRunTime>(*this);
    case GOTO:
      return Make<SystemMethod_GoToRunTime>(*this);
    case INPUTFILENAME:
      return Make<SystemMethod_InputFileNameRunTime>(*this);
    case PRINT:
      return Make<SystemMethod_PrintRunTime>(*this);
    case GETCOLOR:
      return Make<SystemMethod_GetColorRunTime>(*this);
    case DUMMY:
      return Make<SystemMethod_DummyRunTime>(*this);
  }
}
