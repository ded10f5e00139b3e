// The operand system columns' natives, by signature (result
// first: B bool, U Natural, N Number, S String). Each traits class names the
// function type, the kind tag and the table that picks a native by built-in
// name: whole names compared case-sensitively, first equal row, else the
// table's default. Signatures without natives keep only their tag (-74
// unary, -75 binary, -76 view) and always give no value.
#pragma once

#include <string_view>

#include "objects/loadtabs.h"
#include "type/natural.h"
#include "type/numbers.h"
#include "type/recno.h"
#include "type/strings_.h"

template <class R, class P>
struct SystemUnaryColumn_Traits {
  static constexpr int ID = -74;
};

#define SYSTEMUNARY_TRAITS(tag, R, P)                   \
  template <>                                           \
  struct SystemUnaryColumn_Traits<R, P> {               \
    static constexpr int ID = tag;                      \
    typedef Loader_Function<R, P> Function;             \
    static Function GetFunction(std::string_view name); \
  };
SYSTEMUNARY_TRAITS(-4, String, Natural)
SYSTEMUNARY_TRAITS(-5, String, String)
SYSTEMUNARY_TRAITS(-6, Natural, String)
SYSTEMUNARY_TRAITS(-7, Natural, Natural)
SYSTEMUNARY_TRAITS(-8, bool, String)
#undef SYSTEMUNARY_TRAITS

template <class R, class P1, class P2>
struct SystemBinaryColumn_Traits {
  static constexpr int ID = -75;
};

#define SYSTEMBINARY_TRAITS(tag, R, P1, P2)             \
  template <>                                           \
  struct SystemBinaryColumn_Traits<R, P1, P2> {         \
    static constexpr int ID = tag;                      \
    typedef Loader_Function<R, P1, P2> Function;        \
    static Function GetFunction(std::string_view name); \
  };
SYSTEMBINARY_TRAITS(-9, String, String, String)
SYSTEMBINARY_TRAITS(-10, Natural, String, String)
SYSTEMBINARY_TRAITS(-11, String, String, Natural)
SYSTEMBINARY_TRAITS(-69, Natural, String, Natural)
#undef SYSTEMBINARY_TRAITS

template <class R>
struct SystemViewColumn_Traits {
  static constexpr int ID = -76;
};

#define SYSTEMVIEW_TRAITS(tag, R)                       \
  template <>                                           \
  struct SystemViewColumn_Traits<R> {                   \
    static constexpr int ID = tag;                      \
    typedef R (*Function)(const Recno_Ref& record);     \
    static Function GetFunction(std::string_view name); \
  };
SYSTEMVIEW_TRAITS(-32, bool)
SYSTEMVIEW_TRAITS(-33, Natural)
SYSTEMVIEW_TRAITS(-77, String)
#undef SYSTEMVIEW_TRAITS

// Whether a view table (bool, Natural or String) has a row of that name.
bool SystemViewColumn_Knows(std::string_view name);

// The defaults of the tables that have no row of their own to fall back on.
Natural SystemUnaryColumn_DefaultFunctionUS(const String& operand);
Natural SystemUnaryColumn_DummyUU(Natural operand);
Natural SystemBinaryColumn_DummyNSN(const String& first, Natural second);
Natural SystemBinaryColumn_DummyNSS(const String& first, const String& second);
bool SystemViewColumn_BoolDummy(const Recno_Ref& record);
Natural SystemViewColumn_NaturalDummy(const Recno_Ref& record);
String SystemViewColumn_StringDummy(const Recno_Ref& record);

// The display's text metrics behind the "Toolkit::" metric rows: a font
// description measured on the screen or on the printer (the height's
// string holds a description, a NUL byte and the text, wrapped to width).
// The display installs them at its set-up; until then they answer as a
// process without display: 1, 1, the text's length in bytes, 0.
struct SystemColumn_Metrics {
  Natural (*fontheight)(const String& spec, bool printer);
  Natural (*fontwidth)(const String& spec, bool printer);
  Natural (*textwidth)(const String& spec, const String& text, bool printer);
  Natural (*textheight)(const String& spec, Natural width, bool printer);
  static SystemColumn_Metrics Defaults();
};
extern SystemColumn_Metrics SystemColumn_metrics;

// The shell's, the clients' and the login contexts' natives behind the
// "Run::Utilization", "Client::" and "Security::" rows, installed by the
// shell at start-up; an empty entry answers 0 or the empty text.
struct SystemColumn_ShellHooks {
  Natural (*utilization)() = nullptr;
  Natural (*clashcount)() = nullptr;
  Natural (*softclashcount)() = nullptr;
  Natural (*versionclashcount)() = nullptr;
  Natural (*connectingcount)() = nullptr;
  String (*sourcename)(const String& id) = nullptr;
  String (*initcontext)(const String& argument, Natural step) = nullptr;
  String (*acceptcontext)(const String& argument, Natural step) = nullptr;
};
extern SystemColumn_ShellHooks SystemColumn_shellhooks;

// The protocol engine's counters behind the "Protocol::" rows, installed
// at its set-up (connect/protocol); an empty entry answers 0, as the engine
// does before it exists. pendingreads counts the reads waited for on every
// connection but the filer tier's.
struct SystemColumn_ProtocolHooks {
  Natural (*count)() = nullptr;
  Natural (*pendingreads)() = nullptr;
  Natural (*pendingwrites)() = nullptr;
  Natural (*pendingservers)() = nullptr;
  Natural (*pendingservercounts)() = nullptr;
  Natural (*messagecount)() = nullptr;
};
extern SystemColumn_ProtocolHooks SystemColumn_protocolhooks;

// The control module's views behind the "Control::" rows, installed at its
// set-up; an empty entry answers as a process without controls: 0, false,
// no text.
struct SystemViewColumn_ControlHooks {
  Natural (*width)(const Recno_Ref& control) = nullptr;
  Natural (*height)(const Recno_Ref& control) = nullptr;
  Natural (*currentindent)(const Recno_Ref& control) = nullptr;
  bool (*hasfocus)(const Recno_Ref& control) = nullptr;
  bool (*hasselection)(const Recno_Ref& control) = nullptr;
  bool (*isdirty)(const Recno_Ref& control) = nullptr;
  String (*currentfont)(const Recno_Ref& control) = nullptr;
  String (*currentforeground)(const Recno_Ref& control) = nullptr;
  String (*currentbackground)(const Recno_Ref& control) = nullptr;
  String (*currentalignment)(const Recno_Ref& control) = nullptr;
  String (*currentanchorhref)(const Recno_Ref& control) = nullptr;
  String (*currentliststyle)(const Recno_Ref& control) = nullptr;
};
extern SystemViewColumn_ControlHooks SystemViewColumn_controlhooks;

// The window module's views behind the "Window::" view functions,
// installed at its set-up; until then (and for an empty entry) each gives
// 0 or false.
struct SystemViewColumn_WindowHooks {
  Natural (*xpos)(const Recno_Ref& window) = nullptr;
  Natural (*ypos)(const Recno_Ref& window) = nullptr;
  Natural (*width)(const Recno_Ref& window) = nullptr;
  Natural (*height)(const Recno_Ref& window) = nullptr;
  Natural (*framewidth)(const Recno_Ref& window) = nullptr;
  Natural (*frameheight)(const Recno_Ref& window) = nullptr;
  Natural (*state)(const Recno_Ref& window) = nullptr;
  bool (*running)(const Recno_Ref& window) = nullptr;
};
extern SystemViewColumn_WindowHooks SystemViewColumn_windowhooks;

// The printer's values behind "Toolkit::PrinterWidth", "Toolkit::PrinterHeight",
// "Screen::PrinterLeftMargin" to "Screen::PrinterBottomMargin" and
// "Screen::PreviewStatus"; the display installs them at its set-up, until
// then (and for an empty entry) each is 0.
struct SystemColumn_Printer {
  Natural (*width)() = nullptr;
  Natural (*height)() = nullptr;
  Natural (*leftmargin)() = nullptr;
  Natural (*rightmargin)() = nullptr;
  Natural (*topmargin)() = nullptr;
  Natural (*bottommargin)() = nullptr;
  Natural (*previewstatus)() = nullptr;
};
extern SystemColumn_Printer SystemColumn_printer;
