// The operation tables of the system methods. The file services' operations
// are bound here; the display's, the windows', the controls', the
// printer's, the clipboard's, the shell's and the clients' go through the
// hooks their modules install, and do nothing while none is installed, as
// in a windowless run.
#include "runtime/sysops.h"

#include <string>

#include "error/errors.h"
#include "persist/lowfile.h"
#include "platform/system.h"
#include "runtime/cliphook.h"
#include "runtime/screenhk.h"
#include "util/autounlo.h"

namespace {

// The view spans s.size() bytes from s.data(), so embedded NUL bytes stay in it; it is valid only
// while s lives, which holds for the uses below inside the same call.
std::string_view View(const StdString& s) { return std::string_view(s.data(), s.size()); }

// Nothing and the Nothing* functions do no work, one per operation signature; they serve as
// fallbacks or as actions that need nothing done.
void Nothing() {}
void NothingTransformImage(const StdString&, const StdString&, Natural, Natural, Natural) {}
void NothingGui(const Recno_Ref&) {}
void NothingClose(const Recno_Ref&, const String&) {}
void NothingEdit(const Recno_Ref&, Natural) {}
void NothingFind(const Recno_Ref&, const String&, Natural) {}
void NothingGoTo(const Recno_Ref&, const Recno_Ref&, Natural) {}

// The shell's and the clients' operations, once the shell installed them.
template <SystemMethod_Simple SystemMethod_ShellHooks::*HOOK>
void Shell() {
  // Tests the hook member before calling it, so a shell operation does nothing until the shell
  // installs it.
  if (SystemMethod_shellhooks.*HOOK) (SystemMethod_shellhooks.*HOOK)();
}

// The screen's operations: nothing in a windowless run.
void EnterWhatsThis() { SystemScreen_hooks.enterwhatsthis(); }
// Forwards all seven arguments unchanged; like EnterWhatsThis and InputSignature, it calls
// SystemScreen_hooks without a null test.
void InputFileName(bool existing, bool multi, const String& caption, const String& dir, const String& filters,
                   const String& defaultfilter, const String& identifier) {
  SystemScreen_hooks.inputfilename(existing, multi, caption, dir, filters, defaultfilter, identifier);
}

// The file services take language strings; each call makes its own.
String Text(const StdString& s) { return String(s.data(), (uint32_t)s.size()); }

template <void (*F)(const String&)>
void File1(const StdString& a) {
  // The frame's scope covers the Text conversion and the call to F.
  AutoUnlocker<String> frame;
  F(Text(a));
}

template <void (*F)(const String&, const String&)>
void File2(const StdString& a, const StdString& b) {
  AutoUnlocker<String> frame;
  // Both operands are converted in the same frame before F runs; the order of the two Text calls
  // is unspecified, and the two calls do not depend on each other.
  F(Text(a), Text(b));
}

template <void (*F)(const String&, const String&, Natural, Natural, Natural)>
void Image(const StdString& a, const StdString& b, Natural width, Natural height, Natural flags) {
  AutoUnlocker<String> frame;
  // Only the two names are converted; width, height and flags pass through as Naturals.
  F(Text(a), Text(b), width, height, flags);
}

// Backup and restore files: a name with a NUL byte in it would open another
// file than the program names, so it names none.
template <void (*SystemMethod_ShellHooks::*HOOK)(const std::string&)>
void Named(const StdString& s) {
  // Copied into a std::string so that the NUL test sees every byte of s, not just those before a
  // terminator. For example, a 7-byte name "a.bak", NUL, "x" is rejected and the hook is not
  // called.
  std::string name(View(s));
  // The NUL test comes first and the hook is tested too, so nothing happens before the shell
  // installs backup or restore.
  if (name.find('\0') == std::string::npos && SystemMethod_shellhooks.*HOOK)
    (SystemMethod_shellhooks.*HOOK)(name);
}

// The platform call takes a std::string built from all of the bytes of s.
void Execute(const StdString& s) { System_Execute(std::string(View(s))); }
void FollowLink(const StdString& s) { System_FollowLink(std::string(View(s))); }
void ShowEphemeralAlert(const StdString& s) {
  // The view lasts only for the call, so a hook that keeps the text must copy it.
  if (SystemMethod_shellhooks.showephemeralalert) SystemMethod_shellhooks.showephemeralalert(View(s));
}
void ShowSystemTrayIconMessage(const StdString& message, const StdString& identifier) {
  // Both texts are views of the caller's strings; nothing is shown without the hook.
  if (SystemMethod_shellhooks.showsystemtrayiconmessage)
    SystemMethod_shellhooks.showsystemtrayiconmessage(View(message), View(identifier));
}
void InputSignature(const StdString& identifier, const StdString& file, Natural width, Natural height,
                    Natural flags) {
  // Passes the StdStrings themselves rather than language strings, unlike the image operations in
  // its table.
  SystemScreen_hooks.inputsignature(identifier, file, width, height, flags);
}

// The display's operations, when it has installed them.
void GuiStart(const Recno_Ref& window, Natural x, Natural y, Natural width, Natural height, Natural state) {
  // Each display operation tests its own hook member, so a display may install only some of them.
  if (SystemMethod_displayhooks.start) SystemMethod_displayhooks.start(window, x, y, width, height, state);
}
void GuiStop(const Recno_Ref& window) {
  if (SystemMethod_displayhooks.stop) SystemMethod_displayhooks.stop(window);
}
void GuiFocus(const Recno_Ref& control) {
  if (SystemMethod_displayhooks.focus) SystemMethod_displayhooks.focus(control);
}
void GuiToolTip(const Recno_Ref& control, Natural x, Natural y, const String& text) {
  if (SystemMethod_displayhooks.tooltip) SystemMethod_displayhooks.tooltip(control, x, y, text);
}
void ModelGoTo(const Recno_Ref& row, const Recno_Ref& child, Natural column) {
  // Model::GoTo reaches the display hooks, while Control::GoTo in the same table reaches the
  // control hooks.
  if (SystemMethod_displayhooks.modelgoto) SystemMethod_displayhooks.modelgoto(row, child, column);
}
void Beep() {
  if (SystemMethod_displayhooks.beep) SystemMethod_displayhooks.beep();
}
// A control action: the control module's operation once it is set up.
template <auto HOOK, class... A>
void ControlAction(A... a) {
  // HOOK is a member pointer given as an auto template argument, and the tables spell out the
  // argument types A, so each instance has exactly the parameter list its table's operation type
  // expects; the hook is read on every call.
  if (auto operation = SystemMethod_controlhooks.*HOOK) operation(a...);
}
using Hooks = SystemMethod_ControlHooks;
using RecordArg = const Recno_Ref&;
using StringArg = const String&;

// The printer's operations, when the display has installed them.
template <SystemMethod_Simple SystemMethod_PrintHooks::*HOOK>
void Printing() {
  // Printer modes and page setup do nothing until the display installs their hooks.
  if (SystemMethod_printhooks.*HOOK) (SystemMethod_printhooks.*HOOK)();
}
void PrinterMode2(const StdString& name) {
  // The printer name is passed as the StdString, unconverted.
  if (SystemMethod_printhooks.printermode2) SystemMethod_printhooks.printermode2(name);
}
void Print(Distinct& root) {
  // root goes to the hook by reference; nothing is printed without the hook.
  if (SystemMethod_printhooks.print) SystemMethod_printhooks.print(root);
}

// The window module's operations, once it is set up.
template <class... A, class F>
void WindowOperation(F SystemMethod_WindowHooks::*hook, A... a) {
  // F is deduced from the member pointer and A from the call, by value, so the wrappers below only
  // name the member; the hook is tested before the call.
  if (F operation = SystemMethod_windowhooks.*hook) operation(a...);
}
void WindowActivate(const Recno_Ref& window) { WindowOperation(&SystemMethod_WindowHooks::activate, window); }
void WindowClose(const Recno_Ref& window, const String& key) {
  WindowOperation(&SystemMethod_WindowHooks::close, window, key);
}
void WindowGrab(const Recno_Ref& window, const String& file) {
  WindowOperation(&SystemMethod_WindowHooks::grab, window, file);
}
// With no arguments, A is empty and the hook is called bare.
void WindowAbortClose() { WindowOperation(&SystemMethod_WindowHooks::abortclose); }
void WindowGetColor(const Recno_Ref& window, const SystemMethod_Color& initial, const String& title) {
  WindowOperation(&SystemMethod_WindowHooks::getcolor, window, initial, title);
}

// Returns the first row whose name equals action, whole; otherwise it returns the fallback row
// with its name, so the caller gets a name and a function either way.
template <class F, size_t N>
SystemMethod_Operation<F> Parse(const SystemMethod_Operation<F> (&rows)[N], std::string_view action,
                                SystemMethod_Operation<F> otherwise) {
  for (const SystemMethod_Operation<F>& row : rows)
    if (action == row.name) return row;
  return otherwise;
}

// Zero-argument actions; Run::CollectGarbage is not listed here but is SystemMethod_ParseSimple's
// fallback, so any unlisted action resolves to it.
const SystemMethod_Operation<SystemMethod_Simple> SIMPLE[] = {
    {"Run::Reset", Nothing},
    {"Gui::PrinterMode", Printing<&SystemMethod_PrintHooks::printermode>},
    {"Gui::PreviewMode", Printing<&SystemMethod_PrintHooks::previewmode>},
    {"Gui::PdfPreviewMode", Printing<&SystemMethod_PrintHooks::pdfpreviewmode>},
    {"Toolkit::Exit", Shell<&SystemMethod_ShellHooks::requestexit>},
    {"Screen::PageSetup", Printing<&SystemMethod_PrintHooks::pagesetup>},
    {"Toolkit::Beep", Beep},
    {"Screen::EnterWhatsThis", EnterWhatsThis},
    {"Gui::ScreenMode", Printing<&SystemMethod_PrintHooks::screenmode>},
    {"Window::AbortClose", WindowAbortClose},
    {"Run::RequestPosition", Shell<&SystemMethod_ShellHooks::requestposition>},
    {"LowFile::Rescan", LowFile::Rescan},
    {"Client::ConnectAll", Shell<&SystemMethod_ShellHooks::connectall>},
    {"Client::DisconnectAll", Shell<&SystemMethod_ShellHooks::disconnectall>},
    {"Client::GoOffline", Shell<&SystemMethod_ShellHooks::gooffline>},
    {"Client::GoOnline", Shell<&SystemMethod_ShellHooks::goonline>},
    {"Run::ResetAndRestartOnExit", Shell<&SystemMethod_ShellHooks::resetandrestartonexit>},
    {"Run::ReportErrorOnExit", Shell<&SystemMethod_ShellHooks::reporterroronexit>},
    {"Run::Dump", Shell<&SystemMethod_ShellHooks::dump>},
};

// Actions that take one StdString; of these, only the File1 rows convert it to a language string
// here.
const SystemMethod_Operation<SystemMethod_LowFile> LOWFILE[] = {
    {"LowFile::Delete", File1<LowFile::Delete>},
    {"LowFile::Create", File1<LowFile::Create>},
    {"LowFile::CreateDirectory", File1<LowFile::CreateDir>},
    {"LowFile::Truncate", File1<LowFile::Truncate>},
    {"Screen::Execute", Execute},
    {"Toolkit::PutToClipboard", SystemClipboard_Put},
    {"Toolkit::AppendToClipboard", SystemClipboard_Append},
    {"Gui::PrinterMode2", PrinterMode2},
    {"Run::ShowEphemeralAlert", ShowEphemeralAlert},
    {"Run::Backup", Named<&SystemMethod_ShellHooks::backup>},
    {"Run::Restore", Named<&SystemMethod_ShellHooks::restore>},
};

// Two-StdString actions; LowFile::Rename is reached only as SystemMethod_ParseWriteRename's
// fallback.
const SystemMethod_Operation<SystemMethod_WriteRename> WRITERENAME[] = {
    {"Run::ShowSystemTrayIconMessage", ShowSystemTrayIconMessage},
    {"LowFile::Write", File2<LowFile::Write>},
};

// Two names and three Naturals; an unknown action does nothing.
const SystemMethod_Operation<SystemMethod_TransformImage> TRANSFORMIMAGE[] = {
    {"LowFile::TransformImage", Image<LowFile::TransformImage>},
    {"Screen::InputSignature", InputSignature},
    {"LowFile::PrintHtmlToPdf", Image<LowFile::PrintHtmlToPdf>},
};

// One-record actions on the display, windows and controls.
const SystemMethod_Operation<SystemMethod_Gui> GUI[] = {
    {"Gui::Stop", GuiStop},
    {"Gui::Focus", GuiFocus},
    {"Window::Activate", WindowActivate},
    {"Control::SelectAll", ControlAction<&Hooks::selectall, RecordArg>},
    {"Control::ClearFormat", ControlAction<&Hooks::clearformat, RecordArg>},
    {"Control::PasteAsPlainText", ControlAction<&Hooks::pasteasplaintext, RecordArg>},
};

// A record and a String: window close and grab, and the control setters.
const SystemMethod_Operation<SystemMethod_Close> CLOSE[] = {
    {"Window::Close", WindowClose},
    {"Window::Grab", WindowGrab},
    {"Control::Postpone", ControlAction<&Hooks::postpone, RecordArg, StringArg>},
    {"Control::SetCurrentFont", ControlAction<&Hooks::setcurrentfont, RecordArg, StringArg>},
    {"Control::SetCurrentForeground", ControlAction<&Hooks::setcurrentforeground, RecordArg, StringArg>},
    {"Control::SetCurrentBackground", ControlAction<&Hooks::setcurrentbackground, RecordArg, StringArg>},
    {"Control::SetCurrentAlignment", ControlAction<&Hooks::setcurrentalignment, RecordArg, StringArg>},
    {"Control::SetCurrentAnchorHref", ControlAction<&Hooks::setcurrentanchorhref, RecordArg, StringArg>},
    {"Control::SetCurrentListStyle", ControlAction<&Hooks::setcurrentliststyle, RecordArg, StringArg>},
    {"Control::InsertImage", ControlAction<&Hooks::insertimage, RecordArg, StringArg>},
};

// A record and a Natural, both control actions.
const SystemMethod_Operation<SystemMethod_Edit> EDIT[] = {
    {"Control::Edit", ControlAction<&Hooks::edit, RecordArg, Natural>},
    {"Control::SetCurrentIndent1", ControlAction<&Hooks::setcurrentindent1, RecordArg, Natural>},
};

const SystemMethod_Operation<SystemMethod_Find> FIND[] = {
    {"Control::Find", ControlAction<&Hooks::find, RecordArg, StringArg, Natural>}};

// Two records and a Natural; the two rows go to different hook tables.
const SystemMethod_Operation<SystemMethod_GoTo> GOTO[] = {
    {"Control::GoTo", ControlAction<&Hooks::gotorow, RecordArg, RecordArg, Natural>},
                                                          {"Model::GoTo", ModelGoTo}};

}  // namespace

// Filled by the display, control, printer, window and shell modules; the wrappers in this file
// test each member they use before calling it.
SystemMethod_DisplayHooks SystemMethod_displayhooks;
SystemMethod_ControlHooks SystemMethod_controlhooks;
SystemMethod_ToolkitHooks SystemMethod_toolkithooks;
SystemMethod_PrintHooks SystemMethod_printhooks;
SystemMethod_WindowHooks SystemMethod_windowhooks;
SystemMethod_ShellHooks SystemMethod_shellhooks;

// An action outside SIMPLE gets the Run::CollectGarbage operation, under that name.
SystemMethod_Operation<SystemMethod_Simple> SystemMethod_ParseSimple(std::string_view action) {
  return Parse(SIMPLE, action, {"Run::CollectGarbage", Shell<&SystemMethod_ShellHooks::collectgarbage>});
}
SystemMethod_Operation<SystemMethod_LowFile> SystemMethod_ParseLowFile(std::string_view action) {
  // An action outside LOWFILE gets FollowLink under the name "System_FollowLink".
  return Parse(LOWFILE, action, {"System_FollowLink", FollowLink});
}
SystemMethod_Operation<SystemMethod_WriteRename> SystemMethod_ParseWriteRename(std::string_view action) {
  return Parse(WRITERENAME, action, {"LowFile::Rename", File2<LowFile::Rename>});
}
SystemMethod_Operation<SystemMethod_TransformImage> SystemMethod_ParseTransformImage(
    std::string_view action) {
  // This and the parsers below fall back to a row with an empty name and a do-nothing function, so
  // an unknown action is ignored.
  return Parse(TRANSFORMIMAGE, action, {"", NothingTransformImage});
}
SystemMethod_Operation<SystemMethod_Gui> SystemMethod_ParseGui(std::string_view action) {
  return Parse(GUI, action, {"", NothingGui});
}
SystemMethod_Operation<SystemMethod_Close> SystemMethod_ParseClose(std::string_view action) {
  return Parse(CLOSE, action, {"", NothingClose});
}
SystemMethod_Operation<SystemMethod_Edit> SystemMethod_ParseEdit(std::string_view action) {
  return Parse(EDIT, action, {"", NothingEdit});
}
SystemMethod_Operation<SystemMethod_Find> SystemMethod_ParseFind(std::string_view action) {
  return Parse(FIND, action, {"", NothingFind});
}
SystemMethod_Operation<SystemMethod_GoTo> SystemMethod_ParseGoTo(std::string_view action) {
  return Parse(GOTO, action, {"", NothingGoTo});
}
// Single operations need no lookup; each returns its fixed name and wrapper.
SystemMethod_Operation<SystemMethod_Start> SystemMethod_StartOperation() { return {"Gui::Start", GuiStart}; }
SystemMethod_Operation<SystemMethod_ToolTip> SystemMethod_ToolTipOperation() {
  return {"Gui::ToolTip", GuiToolTip};
}
SystemMethod_Operation<SystemMethod_InputFileName> SystemMethod_InputFileNameOperation() {
  return {"Screen::InputFileName", InputFileName};
}

SystemMethod_Operation<SystemMethod_Print> SystemMethod_PrintOperation() { return {"Gui::Print", Print}; }
SystemMethod_Operation<SystemMethod_GetColor> SystemMethod_GetColorOperation() {
  return {"Window::GetColor", WindowGetColor};
}

// name is used as a %s argument, so it must point to a NUL-terminated string.
void SystemMethod_Dummy(const char* name) { WriteWarning("Executing dummy action %s", name); }
