// The system method operations, by built-in name: for each argument
// shape one table of rows, the first row with an equal name (compared byte
// for byte) giving the operation, else the shape's default. Every row has an
// operation: the file services' own, or one that calls the hook its module
// (display, windows, controls, printer, clipboard, shell) installs at set-up
// and does what a windowless run does while none is installed. A name that
// no shape serves runs the dummy, which writes "Executing dummy action %s"
// with the name.
#pragma once

#include <string>
#include <string_view>

#include "type/natural.h"
#include "type/recno.h"
#include "type/strings_.h"
#include "util/distinct.h"
#include "util/fastmem.h"

using SystemMethod_Simple = void (*)();
using SystemMethod_LowFile = void (*)(const StdString& value);
using SystemMethod_WriteRename = void (*)(const StdString& file, const StdString& block);
using SystemMethod_TransformImage = void (*)(const StdString& source, const StdString& destination,
                                             Natural width, Natural height, Natural flags);
using SystemMethod_Gui = void (*)(const Recno_Ref& value);
using SystemMethod_Close = void (*)(const Recno_Ref& window, const String& key);
using SystemMethod_Edit = void (*)(const Recno_Ref& control, Natural column);
using SystemMethod_Find = void (*)(const Recno_Ref& control, const String& search, Natural flags);
using SystemMethod_GoTo = void (*)(const Recno_Ref& control, const Recno_Ref& row, Natural column);
using SystemMethod_Start = void (*)(const Recno_Ref& window, Natural xpos, Natural ypos, Natural width,
                                    Natural height, Natural state);
using SystemMethod_ToolTip = void (*)(const Recno_Ref& view, Natural xpos, Natural ypos, const String& text);
using SystemMethod_InputFileName = void (*)(bool existing, bool multi, const String& caption,
                                            const String& dir, const String& filters,
                                            const String& defaultfilter, const String& identifier);
// A colour as the toolkit reads an "RGB" record: percent components, or
// not valid for no record.
struct SystemMethod_Color {
  bool valid = false;
  uint32_t red = 0, green = 0, blue = 0;
};
// Prints a pane tree (the toolkit's print tree, seen here only as the
// owned object it is).
using SystemMethod_Print = void (*)(Distinct& root);
using SystemMethod_GetColor = void (*)(const Recno_Ref& window, const SystemMethod_Color& initial,
                                       const String& title);

// The operation a name chose, and the name it is known by (the dummy's
// warning names an operation left empty by it).
template <class F>
struct SystemMethod_Operation {
  const char* name;
  F op;
};

SystemMethod_Operation<SystemMethod_Simple> SystemMethod_ParseSimple(std::string_view action);
SystemMethod_Operation<SystemMethod_LowFile> SystemMethod_ParseLowFile(std::string_view action);
SystemMethod_Operation<SystemMethod_WriteRename> SystemMethod_ParseWriteRename(std::string_view action);
SystemMethod_Operation<SystemMethod_TransformImage> SystemMethod_ParseTransformImage(std::string_view action);
SystemMethod_Operation<SystemMethod_Gui> SystemMethod_ParseGui(std::string_view action);
SystemMethod_Operation<SystemMethod_Close> SystemMethod_ParseClose(std::string_view action);
SystemMethod_Operation<SystemMethod_Edit> SystemMethod_ParseEdit(std::string_view action);
SystemMethod_Operation<SystemMethod_Find> SystemMethod_ParseFind(std::string_view action);
SystemMethod_Operation<SystemMethod_GoTo> SystemMethod_ParseGoTo(std::string_view action);
// The fixed operations of the Start, ToolTip and file-name run-times.
SystemMethod_Operation<SystemMethod_Start> SystemMethod_StartOperation();
SystemMethod_Operation<SystemMethod_ToolTip> SystemMethod_ToolTipOperation();
SystemMethod_Operation<SystemMethod_InputFileName> SystemMethod_InputFileNameOperation();
// The operations of "Gui::Print" (and "Gui::Print2", through the print
// hooks) and "Window::GetColor" (through the window hooks).
SystemMethod_Operation<SystemMethod_Print> SystemMethod_PrintOperation();
SystemMethod_Operation<SystemMethod_GetColor> SystemMethod_GetColorOperation();

// The display's operations behind "Gui::Start", "Gui::Stop", "Gui::Focus",
// "Gui::ToolTip" and "Model::GoTo", installed by the display modules at
// their set-up; an empty entry does nothing, as a process without display
// does.
struct SystemMethod_DisplayHooks {
  SystemMethod_Start start = nullptr;
  SystemMethod_Gui stop = nullptr;
  SystemMethod_Gui focus = nullptr;
  SystemMethod_ToolTip tooltip = nullptr;
  // "Toolkit::Beep".
  SystemMethod_Simple beep = nullptr;
  SystemMethod_GoTo modelgoto = nullptr;
};
extern SystemMethod_DisplayHooks SystemMethod_displayhooks;

// The control module's actions behind the "Control::" rows, installed at
// its set-up; an empty entry does nothing, as a process without controls.
struct SystemMethod_ControlHooks {
  SystemMethod_Gui selectall = nullptr;
  SystemMethod_Gui clearformat = nullptr;
  SystemMethod_Gui pasteasplaintext = nullptr;
  SystemMethod_Close postpone = nullptr;
  SystemMethod_Close setcurrentfont = nullptr;
  SystemMethod_Close setcurrentforeground = nullptr;
  SystemMethod_Close setcurrentbackground = nullptr;
  SystemMethod_Close setcurrentalignment = nullptr;
  SystemMethod_Close setcurrentanchorhref = nullptr;
  SystemMethod_Close setcurrentliststyle = nullptr;
  SystemMethod_Close insertimage = nullptr;
  SystemMethod_Edit edit = nullptr;
  SystemMethod_Edit setcurrentindent1 = nullptr;
  SystemMethod_Find find = nullptr;
  SystemMethod_GoTo gotorow = nullptr;
};
extern SystemMethod_ControlHooks SystemMethod_controlhooks;

// What the print and colour run-times read when invoked, from the toolkit
// once it is set up: the print tree of a pane record (null for none;
// pending set when a value read was pending), and the colour of an "RGB"
// record. Without the toolkit there is no tree and no colour.
struct SystemMethod_ToolkitHooks {
  Distinct* (*printroot)(const Recno_Ref& pane, bool& pending) = nullptr;
  SystemMethod_Color (*getcolor)(const Recno_Ref& rgb) = nullptr;
};
extern SystemMethod_ToolkitHooks SystemMethod_toolkithooks;

// The window module's operations behind "Window::Activate",
// "Window::Close", "Window::Grab", "Window::AbortClose" and
// "Window::GetColor", installed at its set-up; an empty entry does nothing,
// as a process without windows.
struct SystemMethod_WindowHooks {
  SystemMethod_Gui activate = nullptr;
  SystemMethod_Close close = nullptr;
  SystemMethod_Close grab = nullptr;
  SystemMethod_Simple abortclose = nullptr;
  SystemMethod_GetColor getcolor = nullptr;
};
extern SystemMethod_WindowHooks SystemMethod_windowhooks;

// The printer's operations behind "Gui::Print" and "Gui::Print2", the modes
// "Gui::PrinterMode", "Gui::PreviewMode", "Gui::PdfPreviewMode",
// "Gui::PrinterMode2" (the file name) and "Gui::ScreenMode", and
// "Screen::PageSetup", installed by the display at its set-up; an empty
// entry does nothing, as a windowless run does.
struct SystemMethod_PrintHooks {
  SystemMethod_Print print = nullptr;
  SystemMethod_Simple printermode = nullptr;
  SystemMethod_Simple previewmode = nullptr;
  SystemMethod_Simple pdfpreviewmode = nullptr;
  SystemMethod_LowFile printermode2 = nullptr;
  SystemMethod_Simple screenmode = nullptr;
  SystemMethod_Simple pagesetup = nullptr;
};
extern SystemMethod_PrintHooks SystemMethod_printhooks;

// The shell's and the clients' operations behind the "Run::", "Toolkit::Exit"
// and "Client::" names, installed by the shell at start-up; an empty entry
// does nothing.
struct SystemMethod_ShellHooks {
  SystemMethod_Simple requestexit = nullptr;
  SystemMethod_Simple requestposition = nullptr;
  SystemMethod_Simple resetandrestartonexit = nullptr;
  SystemMethod_Simple reporterroronexit = nullptr;
  SystemMethod_Simple dump = nullptr;
  SystemMethod_Simple collectgarbage = nullptr;
  void (*backup)(const std::string& name) = nullptr;
  void (*restore)(const std::string& name) = nullptr;
  void (*showephemeralalert)(std::string_view message) = nullptr;
  void (*showsystemtrayiconmessage)(std::string_view message, std::string_view identifier) = nullptr;
  // The application's print root, which "Gui::Print" on the global holder prints.
  Recno_Ref (*printroot)() = nullptr;
  SystemMethod_Simple connectall = nullptr;
  SystemMethod_Simple disconnectall = nullptr;
  SystemMethod_Simple gooffline = nullptr;
  SystemMethod_Simple goonline = nullptr;
};
extern SystemMethod_ShellHooks SystemMethod_shellhooks;

// The warning of a built-in name that no operation serves.
void SystemMethod_Dummy(const char* name);
