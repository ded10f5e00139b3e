// The system columns' name tables: their rows, in the order they are
// compared. The text and screen metrics, the clipboard's natives
// (runtime/cliphook.h) and the printer's ask the hooks the display
// installs, the control and window views the control and window modules',
// the protocol engine's counters the engine's, and the shell's, the
// clients' and the login contexts' natives the shell's (runtime/systabs.h);
// while a hook is not installed (a windowless run) the native answers as a
// process without display: 0, no text or false. "Persistent::Size" answers
// 0 and "Screen::ExtensionDescription" no text by design.
#include <cstring>

#include "main/bytecode.h"
#include "objects/loader.h"
#include "persist/lowfile.h"
#include "platform/locales.h"
#include "platform/system.h"
#include "runtime/cliphook.h"
#include "runtime/screenhk.h"
#include "runtime/systabs.h"
#include "type/strsys.h"
#include "util/alarm.h"
#include "util/setup.h"

namespace {

// One name-to-native entry of a lookup table; the tables below are function-local static arrays of
// these, built once on first use and only read afterwards.
template <class Function>
struct Row {
  // Compared byte for byte with the asked name, case included.
  std::string_view name;
  Function function;
};

// Scans the rows in order and returns the first whose name equals the asked one, so a duplicated
// name resolves to its earlier row; a name in no row, the empty name included, gets the fallback.
// For example, asking the Natural view table for "Window::XPos" walks past eight rows before it
// returns the xpos window view.
template <class Function, size_t N>
Function Lookup(const Row<Function> (&rows)[N], Function fallback, std::string_view name) {
  for (const Row<Function>& row : rows)
    if (row.name == name) return row.function;
  return fallback;
}

// A control view: the control module's native once it is set up.
template <class R, R (*SystemViewColumn_ControlHooks::*HOOK)(const Recno_Ref&)>
R ControlView(const Recno_Ref& control) {
  // The hook member is read on every call, not when the column's function is resolved, so a
  // control module that installs its hooks after the tables were consulted is still reached.
  R (*native)(const Recno_Ref&) = SystemViewColumn_controlhooks.*HOOK;
  // Without a hook the answer is Loader_Empty<R>() for the result type R.
  return native ? native(control) : Loader_Empty<R>();
}
using Hooks = SystemViewColumn_ControlHooks;

// A window view: the window module's native once it is set up.
template <class R, R (*SystemViewColumn_WindowHooks::*HOOK)(const Recno_Ref&)>
R WindowView(const Recno_Ref& window) {
  // Read on each call like the control views, so a window module installed later is still reached.
  R (*native)(const Recno_Ref&) = SystemViewColumn_windowhooks.*HOOK;
  return native ? native(window) : Loader_Empty<R>();
}
using WindowHooks = SystemViewColumn_WindowHooks;

// The screen's answers, windowless or from the display.
Natural PixelMetric(Natural code) { return SystemScreen_hooks.pixelmetric(code); }
// Like PixelMetric and ElideText, this calls the screen hook without a null test, unlike the
// shell, protocol and printer natives below.
Natural PaletteColor(Natural code) { return SystemScreen_hooks.palettecolor(code); }
String ElideText(const String& fontandtext, Natural width) {
  // The first operand and the width go to the hook as they are.
  return SystemScreen_hooks.elidetext(fontandtext, width);
}

// The hook's bool becomes the Natural 1 or 0 that zero-argument natives return.
Natural IsInWhatsThisMode() { return SystemScreen_hooks.inwhatsthismode() ? 1 : 0; }

Natural PersistentSize() { return 0; }
// Widened to Natural from the integer that ByteCode reports.
Natural MaximumSupportedVersion() { return Natural(ByteCode::MaximumSupportedVersion()); }
// The zone string is handed to Alarm::Today unchanged.
Natural Today(const String& zone) { return Alarm::Today(zone); }
String Utf8ToSystem(const String& text) { return String_System::Utf8ToSystemEncoding(text); }
String SystemToUtf8(const String& text) { return String_System::SystemToUtf8Encoding(text); }
String ExtensionDescription(const String&) { return String(); }

// The shell's, the clients' and the login contexts' natives, once the shell
// installed them.
template <Natural (*SystemColumn_ShellHooks::*HOOK)()>
Natural Shell() {
  // A hook that is not yet installed answers 0, the same as the default system function.
  return SystemColumn_shellhooks.*HOOK ? (SystemColumn_shellhooks.*HOOK)() : 0;
}
String SourceName(const String& id) {
  // No text while the shell has not installed sourcename.
  return SystemColumn_shellhooks.sourcename ? SystemColumn_shellhooks.sourcename(id) : String();
}
template <String (*SystemColumn_ShellHooks::*HOOK)(const String&, Natural)>
String Context(const String& argument, Natural step) {
  // Both security context steps share this wrapper; argument and step pass through, and a hook
  // that is not installed gives no text.
  return SystemColumn_shellhooks.*HOOK ? (SystemColumn_shellhooks.*HOOK)(argument, step) : String();
}

// The protocol engine's counters, once the engine installed them.
template <Natural (*SystemColumn_ProtocolHooks::*HOOK)()>
Natural ProtocolCount() {
  // Each protocol counter reads 0 until the engine installs its hook.
  return SystemColumn_protocolhooks.*HOOK ? (SystemColumn_protocolhooks.*HOOK)() : 0;
}

// The printer's values, from the display.
template <Natural (*SystemColumn_Printer::*VALUE)()>
Natural Printer() {
  // A printer value that the display has not installed reads 0.
  return SystemColumn_printer.*VALUE ? (SystemColumn_printer.*VALUE)() : 0;
}

// The "Toolkit::" text metrics reach the display through the hooks it
// installs; without it they answer as a process without display.
Natural NoFontSize(const String&, bool) { return 1; }
// The windowless text width is the string's Length, for example 3 for "abc", which fits
// NoFontSize's width of 1; the font and the printer flag are ignored.
Natural TextLength(const String&, const String& text, bool) { return text.Length(); }
// Windowless text has no height, whatever the wrap width.
Natural NoTextHeight(const String&, Natural, bool) { return 0; }

// PRINTER picks screen or printer metrics at compile time; the tables bind false to the Screen
// names and true to the Printer ones, and both go to the same hook with the flag.
template <bool PRINTER>
Natural FontHeight(const String& spec) {
  return SystemColumn_metrics.fontheight(spec, PRINTER);
}
template <bool PRINTER>
Natural FontWidth(const String& spec) {
  return SystemColumn_metrics.fontwidth(spec, PRINTER);
}
// The current SystemColumn_metrics hooks are read on each call, so display metrics installed later
// replace the windowless answers.
template <bool PRINTER>
Natural TextWidth(const String& spec, const String& text) {
  return SystemColumn_metrics.textwidth(spec, text, PRINTER);
}
template <bool PRINTER>
Natural TextHeight(const String& spec, Natural width) {
  return SystemColumn_metrics.textheight(spec, width, PRINTER);
}

}  // namespace

// The windowless metrics are fonts 1 by 1 and text as wide as its length with no height; the
// fields are filled by position as font height, font width, text width, text height.
SystemColumn_Metrics SystemColumn_Metrics::Defaults() {
  return {NoFontSize, NoFontSize, TextLength, NoTextHeight};
}

// Starts from the defaults, so the text metrics answer before any display installs its own; the
// metric wrappers above call these members without a null test.
SystemColumn_Metrics SystemColumn_metrics = SystemColumn_Metrics::Defaults();
// The other hook tables get no defaults here; each native above that uses them tests the hook
// before calling it.
SystemViewColumn_ControlHooks SystemViewColumn_controlhooks;
SystemViewColumn_WindowHooks SystemViewColumn_windowhooks;
SystemColumn_Printer SystemColumn_printer;
SystemColumn_ShellHooks SystemColumn_shellhooks;
SystemColumn_ProtocolHooks SystemColumn_protocolhooks;

// The answer of a zero-argument system function whose name is in no row.
Natural Loader::DefaultSystemFunction() { return 0; }

Loader::SystemFunction Loader::GetSystemFunction(std::string_view name) {
  // The zero-argument natives; rows that go through a hook answer 0 until their module installs
  // it, and the rest call the library or platform directly.
  static const Row<SystemFunction> rows[] = {
      {"Protocol::Count", ProtocolCount<&SystemColumn_ProtocolHooks::count>},
      {"Protocol::PendingReads", ProtocolCount<&SystemColumn_ProtocolHooks::pendingreads>},
      {"Protocol::PendingWrites", ProtocolCount<&SystemColumn_ProtocolHooks::pendingwrites>},
      {"Protocol::PendingServers", ProtocolCount<&SystemColumn_ProtocolHooks::pendingservers>},
      {"Protocol::PendingServerCounts", ProtocolCount<&SystemColumn_ProtocolHooks::pendingservercounts>},
      {"Protocol::MessageCount", ProtocolCount<&SystemColumn_ProtocolHooks::messagecount>},
      {"Run::Utilization", Shell<&SystemColumn_ShellHooks::utilization>},
      {"Persistent::Size", PersistentSize},
      {"Toolkit::PrinterWidth", Printer<&SystemColumn_Printer::width>},
      {"Toolkit::PrinterHeight", Printer<&SystemColumn_Printer::height>},
      {"Screen::PrinterLeftMargin", Printer<&SystemColumn_Printer::leftmargin>},
      {"Screen::PrinterRightMargin", Printer<&SystemColumn_Printer::rightmargin>},
      {"Screen::PrinterTopMargin", Printer<&SystemColumn_Printer::topmargin>},
      {"Screen::PrinterBottomMargin", Printer<&SystemColumn_Printer::bottommargin>},
      {"Toolkit::IsClipboardFull", SystemClipboard_IsFull},
      {"Toolkit::IsInWhatsThisMode", IsInWhatsThisMode},
      {"Screen::PreviewStatus", Printer<&SystemColumn_Printer::previewstatus>},
      {"Setup::ParamCount", Setup::ParamCount},
      {"Setup::VvmClone", Setup::VvmClone},
      {"ByteCode::MaximumSupportedVersion", MaximumSupportedVersion},
      {"Alarm::EpochNow", Alarm::EpochNow},
      {"Toolkit::LastErrorCode", System_LastErrorCode},
      {"Client::ClashCount", Shell<&SystemColumn_ShellHooks::clashcount>},
      {"Client::SoftClashCount", Shell<&SystemColumn_ShellHooks::softclashcount>},
      {"Client::VersionClashCount", Shell<&SystemColumn_ShellHooks::versionclashcount>},
      {"Client::ConnectingCount", Shell<&SystemColumn_ShellHooks::connectingcount>},
  };
  // An unknown name resolves to DefaultSystemFunction, so it answers 0.
  return Lookup(rows, DefaultSystemFunction, name);
}

// Unary.

Natural SystemUnaryColumn_DefaultFunctionUS(const String&) { return 0; }
// Fallback for unknown Natural-to-Natural names: 0 for any code.
Natural SystemUnaryColumn_DummyUU(Natural) { return 0; }

// Boolean file queries on a path, bound straight to LowFile.
SystemUnaryColumn_Traits<bool, String>::Function SystemUnaryColumn_Traits<bool, String>::GetFunction(
    std::string_view name) {
  static const Row<Function> rows[] = {
      {"LowFile::ValidPath", LowFile::ValidPath},
      {"LowFile::Exists", LowFile::Exists},
      {"LowFile::Creatable", LowFile::Creatable},
      {"LowFile::Deletable", LowFile::Deletable},
      {"LowFile::IsDirectory", LowFile::IsDirectory},
      {"LowFile::Readable", LowFile::Readable},
      {"LowFile::Writable", LowFile::Writable},
      {"LowFile::ValidName", LowFile::ValidName},
      {"LowFile::IsDriveAvailable", LowFile::IsDriveAvailable},
  };
  return Lookup(rows, rows[3].function, name);
}

// Screen metric and palette lookups; both go to the screen hooks.
SystemUnaryColumn_Traits<Natural, Natural>::Function SystemUnaryColumn_Traits<Natural, Natural>::GetFunction(
    std::string_view name) {
  static const Row<Function> rows[] = {
      {"Screen::PixelMetric", PixelMetric},
      {"Screen::PaletteColor", PaletteColor},
  };
  // Unknown names get the dummy, which answers 0.
  return Lookup(rows, SystemUnaryColumn_DummyUU, name);
}

// Natural answers about a string: LowFile sizes, Alarm::Today for a zone, and font heights and
// widths through the metrics.
SystemUnaryColumn_Traits<Natural, String>::Function SystemUnaryColumn_Traits<Natural, String>::GetFunction(
    std::string_view name) {
  static const Row<Function> rows[] = {
      {"LowFile::Size", LowFile::Size},
      {"LowFile::ImageWidth", LowFile::ImageWidth},
      {"LowFile::ImageHeight", LowFile::ImageHeight},
      {"LowFile::ImageWidth2", LowFile::ImageWidth2},
      {"LowFile::ImageHeight2", LowFile::ImageHeight2},
      {"LowFile::BlockSize", LowFile::BlockSize},
      {"LowFile::DirectorySize", LowFile::DirectorySize},
      {"Alarm::Today", Today},
      {"Toolkit::ScreenFontHeight", FontHeight<false>},
      {"Toolkit::ScreenFontWidth", FontWidth<false>},
      {"LowFile::RemoteSize", LowFile::RemoteSize},
      {"Toolkit::PrinterFontHeight", FontHeight<true>},
      {"Toolkit::PrinterFontWidth", FontWidth<true>},
  };
  // Unknown names answer 0 through SystemUnaryColumn_DefaultFunctionUS.
  return Lookup(rows, SystemUnaryColumn_DefaultFunctionUS, name);
}

// String answers about a Natural, bound to setup, LowFile, locale, alarm and clipboard functions.
SystemUnaryColumn_Traits<String, Natural>::Function SystemUnaryColumn_Traits<String, Natural>::GetFunction(
    std::string_view name) {
  static const Row<Function> rows[] = {
      {"Setup::ParamString", Setup::ParamString},
      {"LowFile::TemporaryDir", LowFile::TemporaryDir},
      {"Locales_Language", Locales_Language},
      {"Alarm::LocalTimeZone", Alarm::LocalTimeZone},
      {"Toolkit::ClipboardContent", SystemClipboard_Content},
  };
  return Lookup(rows, rows[0].function, name);
}

// String-to-string natives: LowFile, encoding conversion, the shell's source name and the screen's
// extension text.
SystemUnaryColumn_Traits<String, String>::Function SystemUnaryColumn_Traits<String, String>::GetFunction(
    std::string_view name) {
  static const Row<Function> rows[] = {
      {"LowFile::Resolve", LowFile::Resolve},
      {"LowFile::StripName", LowFile::StripName},
      {"LowFile::ImageFormat", LowFile::ImageFormat},
      {"LowFile::ImageFormat2", LowFile::ImageFormat2},
      {"String::Utf8ToSystemEncoding", Utf8ToSystem},
      {"String::SystemToUtf8Encoding", SystemToUtf8},
      {"LowFile::GetHostByName", LowFile::GetHostByName},
      {"Security::SourceName", SourceName},
      {"Screen::ExtensionDescription", ExtensionDescription},
  };
  return Lookup(rows, rows[0].function, name);
}

// Binary.

Natural SystemBinaryColumn_DummyNSN(const String&, Natural) { return 0; }
// Fallback for unknown (String, String) to Natural names.
Natural SystemBinaryColumn_DummyNSS(const String&, const String&) { return 0; }

// LowFile block and directory-item natives, the two security context steps and the screen's text
// elision.
SystemBinaryColumn_Traits<String, String, Natural>::Function
SystemBinaryColumn_Traits<String, String, Natural>::GetFunction(std::string_view name) {
  static const Row<Function> rows[] = {
      {"LowFile::ReadBlock", LowFile::ReadBlock},
      {"LowFile::ReadLargeBlock", LowFile::ReadLargeBlock},
      {"LowFile::DirectoryItemAlias", LowFile::DirectoryItemAlias},
      {"LowFile::DirectoryItemDestination", LowFile::DirectoryItemDestination},
      {"Security::InitContext", Context<&SystemColumn_ShellHooks::initcontext>},
      {"Security::AcceptContext", Context<&SystemColumn_ShellHooks::acceptcontext>},
      {"Screen::ElideText", ElideText},
      {"LowFile::GetRemoteLargeBlock", LowFile::GetRemoteLargeBlock},
  };
  return Lookup(rows, rows[0].function, name);
}

// Text height for a spec and a wrap width, on screen or printer.
SystemBinaryColumn_Traits<Natural, String, Natural>::Function
SystemBinaryColumn_Traits<Natural, String, Natural>::GetFunction(std::string_view name) {
  static const Row<Function> rows[] = {
      {"Toolkit::ScreenTextHeight", TextHeight<false>},
      {"Toolkit::PrinterTextHeight", TextHeight<true>},
  };
  // An unknown name answers 0 through SystemBinaryColumn_DummyNSN.
  return Lookup(rows, SystemBinaryColumn_DummyNSN, name);
}

// Text width for a spec and a text, on screen or printer; an unknown name answers 0.
SystemBinaryColumn_Traits<Natural, String, String>::Function
SystemBinaryColumn_Traits<Natural, String, String>::GetFunction(std::string_view name) {
  static const Row<Function> rows[] = {
      {"Toolkit::ScreenTextWidth", TextWidth<false>},
      {"Toolkit::PrinterTextWidth", TextWidth<true>},
  };
  return Lookup(rows, SystemBinaryColumn_DummyNSS, name);
}

// The name is not read: every name of this signature resolves to LowFile::DirectoryExtend.
SystemBinaryColumn_Traits<String, String, String>::Function
SystemBinaryColumn_Traits<String, String, String>::GetFunction(std::string_view) {
  return LowFile::DirectoryExtend;
}

// Views.

bool SystemViewColumn_BoolDummy(const Recno_Ref&) { return false; }
// The view dummies double as not-found markers for SystemViewColumn_Knows, so none of them may
// appear as a table row, or a known name would read as unknown.
Natural SystemViewColumn_NaturalDummy(const Recno_Ref&) { return 0; }
String SystemViewColumn_StringDummy(const Recno_Ref&) { return String(); }

// String views of a control, read through the control hooks.
SystemViewColumn_Traits<String>::Function SystemViewColumn_Traits<String>::GetFunction(
    std::string_view name) {
  static const Row<Function> rows[] = {
      {"Control::CurrentFont", ControlView<String, &Hooks::currentfont>},
      {"Control::CurrentForeground", ControlView<String, &Hooks::currentforeground>},
      {"Control::CurrentBackground", ControlView<String, &Hooks::currentbackground>},
      {"Control::CurrentAlignment", ControlView<String, &Hooks::currentalignment>},
      {"Control::CurrentAnchorHref", ControlView<String, &Hooks::currentanchorhref>},
      {"Control::CurrentListStyle", ControlView<String, &Hooks::currentliststyle>},
  };
  // Unknown names get the string dummy, which SystemViewColumn_Knows then treats as not found.
  return Lookup(rows, SystemViewColumn_StringDummy, name);
}

// Natural views: control sizes and indent, and window sizes, frame, state and position; each row
// picks its hook at compile time.
SystemViewColumn_Traits<Natural>::Function SystemViewColumn_Traits<Natural>::GetFunction(
    std::string_view name) {
  static const Row<Function> rows[] = {
      {"Control::Width", ControlView<Natural, &Hooks::width>},
      {"Control::Height", ControlView<Natural, &Hooks::height>},
      {"Control::CurrentIndent", ControlView<Natural, &Hooks::currentindent>},
      {"Window::Width", WindowView<Natural, &WindowHooks::width>},
      {"Window::Height", WindowView<Natural, &WindowHooks::height>},
      {"Window::FrameWidth", WindowView<Natural, &WindowHooks::framewidth>},
      {"Window::FrameHeight", WindowView<Natural, &WindowHooks::frameheight>},
      {"Window::State", WindowView<Natural, &WindowHooks::state>},
      {"Window::XPos", WindowView<Natural, &WindowHooks::xpos>},
      {"Window::YPos", WindowView<Natural, &WindowHooks::ypos>},
  };
  return Lookup(rows, SystemViewColumn_NaturalDummy, name);
}

// Boolean views of a control or a window.
SystemViewColumn_Traits<bool>::Function SystemViewColumn_Traits<bool>::GetFunction(std::string_view name) {
  static const Row<Function> rows[] = {
      {"Control::HasFocus", ControlView<bool, &Hooks::hasfocus>},
      {"Control::HasSelection", ControlView<bool, &Hooks::hasselection>},
      {"Control::IsDirty", ControlView<bool, &Hooks::isdirty>},
      {"Window::Running", WindowView<bool, &WindowHooks::running>},
  };
  return Lookup(rows, SystemViewColumn_BoolDummy, name);
}

// Asks the three view tables in turn and stops at the first that returns something other than its
// dummy. For example, "Window::Width" misses the bool table and is found in the Natural one, so
// the String table is never asked; a name in none of them gives false.
bool SystemViewColumn_Knows(std::string_view name) {
  return SystemViewColumn_Traits<bool>::GetFunction(name) != SystemViewColumn_BoolDummy ||
         SystemViewColumn_Traits<Natural>::GetFunction(name) != SystemViewColumn_NaturalDummy ||
         SystemViewColumn_Traits<String>::GetFunction(name) != SystemViewColumn_StringDummy;
}
