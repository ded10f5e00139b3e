// The key protocol of the controls: the foundry's dispatch on a record's kind
// code, the kinds' handlers as one table of rows tried from the top, the
// argument records of the reserved methods and the strings keys carry.
#include <memory>
#include <string>

#include "error/errors.h"
#include "render/control_q.h"
#include "render/control_state.h"
#include "render/key.h"
#include "util/autounlo.h"

namespace {

// What a row makes of a key: consumed or not (the method's executor
// answers), or handed to the common handler.
enum class Outcome { REFUSED, CONSUMED, COMMON };

// Each value selects its own rows in ROWS, and BlindConsume maps the kind codes to these values.
// Several kind codes can share one handler.
enum class Handler { SPLITTER, TAB, LIST, DATETIME, CALENDAR, COMBOBOX, CHECKBOX, SPINBOX, SCROLLBAR, LINEEDIT, TEXTEDIT };

using Executor = std::unique_ptr<MethodRunTime_Executor> Control_State::*;

// The method of an executor with an argument record; an optional method
// the program leaves out answers the key as consumed.
Outcome Execute(Executor executor, const Recno_Ref& argument) {
  // The executor is a member pointer into Control_state. A null executor means the program did not
  // declare the method, and that counts as consumed.
  MethodRunTime_Executor* e = (Control_state.*executor).get();
  if (!e) return Outcome::CONSUMED;
  // A true result from the method counts as consumed, and false as refused.
  return e->PrepareInvokeExecute(argument, true, false) ? Outcome::CONSUMED : Outcome::REFUSED;
}

// This lets a row choose between two methods the program may declare, as the drop and
// insert-remove rows do.
bool Declared(Executor executor) { return (Control_state.*executor) != nullptr; }

// Encodings: n + 1 (-1 gives 0, none); a signed count n + 1, or 1000000 - n
// when negative; the same with n itself for n >= 0; a splitter pane y + 1,
// or 1000 - y when negative; a value as it was sent.
Natural Plus1(int n) { return Natural(uint32_t(n) + 1); }
// Examples: 3 gives 4, 0 gives 1 and -2 gives 1000002. The subtraction is done in 64 bits, so even
// INT_MIN cannot overflow.
Natural Signed(int n) { return n < 0 ? Natural(1000000 - int64_t(n)) : Natural(n + 1); }
// Examples: 5 gives 5, 0 gives 0 and -5 gives 1000005.
Natural SignedAsSent(int n) { return n < 0 ? Natural(1000000 - int64_t(n)) : Natural(n); }
// Examples: 2 gives 3 and -1 gives 1001.
Natural PaneAt(int y) { return y < 0 ? Natural(1000 - int64_t(y)) : Natural(y + 1); }
// A negative n is passed on as its unsigned 32-bit value, so -1 becomes 4294967295.
Natural AsSent(int n) { return Natural(uint32_t(n)); }

// Argument records: (c, a), ((c, a), b), (((c, a), b), d), ((c, a), text).
Recno_Ref Pair(const Recno_Ref& c, Natural a) { return Control_state.foundry->At(c, a); }
// The pair (c, a) is built first and then paired with b, so Triple(c, 1, 2) is ((c, 1), 2).
Recno_Ref Triple(const Recno_Ref& c, Natural a, Natural b) {
  return Control_state.controlnaturalnatural->CreateBuild(Pair(c, a), Control_Natural(b));
}
Recno_Ref Quadruple(const Recno_Ref& c, Natural a, Natural b, Natural d) {
  return Control_state.controlnaturalnaturalnatural->CreateBuild(Triple(c, a, b), Control_Natural(d));
}
// The key's text is cut to the string length limit by Control_KeyString, with a warning, before it
// is paired with (c, a).
Recno_Ref Texted(const Recno_Ref& c, Natural a, const Key& key) {
  const std::string text = key.GetText();
  String s = Control_KeyString(text, c);
  return Control_state.controlnaturalstring->CreateBuild(Pair(c, a), Control_state.string->CreateString(s));
}

bool Is(const Key& k, int code) { return k.Equal(code); }
// The date-time and spin box rows swallow this set, which includes UNDO; the clipboard set does
// not.
bool IsEdit(const Key& k) {
  return Is(k, Key::CUT) || Is(k, Key::COPY) || Is(k, Key::PASTE) || Is(k, Key::SELECTALL) || Is(k, Key::UNDO);
}
bool IsClipboard(const Key& k) {
  return Is(k, Key::CUT) || Is(k, Key::COPY) || Is(k, Key::PASTE) || Is(k, Key::SELECTALL);
}

using S = Control_State;
using R = const Recno_Ref&;
using K = const Key&;

// One row: the handler it belongs to, which keys it takes, and what it does
// with them.
struct Row {
  // The rows are grouped by this field; Handle skips rows of every other handler.
  Handler handler;
  // This predicate decides whether the row applies to the key. It is tried only for rows of the
  // matching handler.
  bool (*takes)(K k);
  Outcome (*does)(R c, K k);
};

// The helpers below fill the generic columns of rows that need no own code.
bool Any(K) { return true; }
template <int CODE>
bool Code(K k) {
  return Is(k, CODE);
}
Outcome Consumed(R, K) { return Outcome::CONSUMED; }
Outcome Refused(R, K) { return Outcome::REFUSED; }
Outcome Common(R, K) { return Outcome::COMMON; }

// Row order matters within one handler, because the first row that takes a key decides. A narrow
// predicate must come before a broad one for the same code. For example, DOUBLECLICK with button 1
// goes to xoffsetchanged and any other DOUBLECLICK to yoffsetchanged. Likewise, CONTEXTMENU with x
// = -1 clears the current item before the general CONTEXTMENU row can make one current. Every
// handler's rows end with an Any row.
const Row ROWS[] = {
    {Handler::SPLITTER, Any,
     [](R c, K k) { return Execute(&S::splittermovedexecutor, Triple(c, PaneAt(k.GetY()), Plus1(k.GetX()))); }},

    {Handler::TAB, Code<Key::MOUSEMOVE>,
     [](R c, K k) { return Execute(&S::activechangedexecutor, Pair(c, Plus1(k.GetX()))); }},
    {Handler::TAB, Code<Key::CLICK>,
     [](R c, K k) { return Execute(&S::movedatexecutor, Triple(c, Plus1(k.GetX()), Plus1(k.GetY()))); }},
    {Handler::TAB, Any, [](R c, K k) { return Execute(&S::toggleatexecutor, Pair(c, Plus1(k.GetX()))); }},

    {Handler::LIST, Code<Key::END>, [](R c, K) { return Execute(&S::leavedragexecutor, c); }},
    {Handler::LIST, Code<Key::MOUSEDEPRESS>,
     [](R c, K k) {
       // When drop-before is declared, it gets the row and the signed position. Otherwise
       // drop-selection-before gets the row alone.
       if (Declared(&S::dropbeforeexecutor))
         return Execute(&S::dropbeforeexecutor, Triple(c, Plus1(k.GetX()), Signed(k.GetY())));
       return Execute(&S::dropselectionbeforeexecutor, Pair(c, Plus1(k.GetX())));
     }},
    {Handler::LIST, Code<Key::DRAGMOVE>,
     [](R c, K k) { return Execute(&S::dragmovebeforeexecutor, Triple(c, Plus1(k.GetX()), Signed(k.GetY()))); }},
    {Handler::LIST, Code<Key::MOUSEPRESS>,
     [](R c, K k) { return Execute(&S::activechangedexecutor, Pair(c, Plus1(k.GetX()))); }},
    {Handler::LIST, [](K k) { return Is(k, Key::DOUBLECLICK) && k.Button() == 1; },
     [](R c, K k) { return Execute(&S::xoffsetchangedexecutor, Pair(c, Plus1(k.GetX()))); }},
    {Handler::LIST, Code<Key::DOUBLECLICK>,
     [](R c, K k) { return Execute(&S::yoffsetchangedexecutor, Pair(c, Plus1(k.GetY()))); }},
    {Handler::LIST, [](K k) { return Is(k, Key::CLICK) && k.Alted(); },
     [](R c, K k) { return Execute(&S::movedatexecutor, Triple(c, Plus1(k.GetX()), Plus1(k.GetY()))); }},
    {Handler::LIST, Code<Key::MOUSEMOVE>,
     [](R c, K k) {
       // A nonnegative y is passed unchanged here, unlike in the splitter row, where the pane is
       // shifted by one.
       return Execute(&S::splittermovedexecutor, Triple(c, Plus1(k.GetX()), SignedAsSent(k.GetY())));
     }},
    {Handler::LIST, [](K k) { return Is(k, Key::TOOLTIP) && k.Alted(); },
     [](R c, K k) { return Execute(&S::toggleatexecutor, Pair(c, Plus1(k.GetX()))); }},
    {Handler::LIST, [](K k) { return Is(k, Key::CONTEXTMENU) && k.GetX() == -1; },
     [](R c, K) { return Execute(&S::clearcurrentexecutor, c); }},
    {Handler::LIST, Code<Key::CONTEXTMENU>,
     [](R c, K k) {
       // A y of -1 means no column, sent as 1000000. Any other y is sent plus one.
       Natural column = k.GetY() == -1 ? Natural(1000000) : Plus1(k.GetY());
       return Execute(&S::makecurrentexecutor, Triple(c, Plus1(k.GetX()), column));
     }},
    {Handler::LIST, Code<Key::TRIPLECLICK>,
     [](R c, K k) {
       // The button number is sent as it is, before the row and column, which are both sent plus
       // one.
       return Execute(&S::selectexecutor,
                  Quadruple(c, AsSent(k.Button()), Plus1(k.GetX()), Plus1(k.GetY())));
     }},
    {Handler::LIST, Code<Key::DOWN>, Consumed},
    {Handler::LIST, Any, Common},

    {Handler::DATETIME, IsEdit, Consumed},
    {Handler::DATETIME, [](K k) { return Is(k, Key::MOUSEDEPRESS) && k.GetX() == 0; },
     [](R c, K) { return Execute(&S::clearvalueexecutor, c); }},
    {Handler::DATETIME, Code<Key::MOUSEDEPRESS>,
     [](R c, K k) { return Execute(&S::changevalueexecutor, Pair(c, AsSent(k.GetX()))); }},
    {Handler::DATETIME, Any, Common},

    {Handler::CALENDAR, Code<Key::MOUSEDEPRESS>,
     [](R c, K k) { return Execute(&S::changevalueexecutor, Pair(c, AsSent(k.GetX()))); }},
    {Handler::CALENDAR, Any, Common},

    {Handler::COMBOBOX, Code<Key::MOUSEDEPRESS>,
     [](R c, K k) { return Execute(&S::activechangedexecutor, Pair(c, Plus1(k.GetX()))); }},
    {Handler::COMBOBOX, Any, Common},

    {Handler::CHECKBOX, Code<Key::MOUSEDEPRESS>,
     [](R c, K k) { return Execute(&S::activechangedexecutor, Pair(c, Plus1(k.GetX()))); }},
    {Handler::CHECKBOX, Any, Common},

    {Handler::SPINBOX, IsEdit, Consumed},
    {Handler::SPINBOX, Code<Key::MOUSEDEPRESS>,
     [](R c, K k) { return Execute(&S::activechangedexecutor, Pair(c, AsSent(k.GetX()))); }},
    {Handler::SPINBOX, Any, Common},

    {Handler::SCROLLBAR, [](K k) { return Is(k, Key::MOUSEDEPRESS) && k.GetY() == 0; },
     [](R c, K) { return Execute(&S::clearvalueexecutor, c); }},
    {Handler::SCROLLBAR, Code<Key::MOUSEDEPRESS>,
     [](R c, K k) { return Execute(&S::changevalueexecutor, Pair(c, AsSent(k.GetY()))); }},
    {Handler::SCROLLBAR, Any, Common},

    {Handler::LINEEDIT, Code<Key::TEXT>,
     [](R c, K k) { return Execute(&S::changetextexecutor, Texted(c, Plus1(k.GetY()), k)); }},
    {Handler::LINEEDIT, Code<Key::MOUSEDEPRESS>,
     [](R c, K k) { return Execute(&S::activechangedexecutor, Pair(c, Plus1(k.GetX()))); }},
    // It waits for its instance.
    {Handler::LINEEDIT, Code<Key::FOCUS>, Refused},
    {Handler::LINEEDIT, [](K k) { return IsClipboard(k) || Is(k, Key::END) || k.IsChar(); }, Consumed},
    {Handler::LINEEDIT, Any, Common},

    {Handler::TEXTEDIT, [](K k) { return Is(k, Key::MOUSEDEPRESS) && Declared(&S::insertremoveexecutor); },
     [](R c, K k) {
       // A change of no characters is never sent.
       if (k.GetY() == 0) AssertFail(ERROR_INTERNAL, CONTROL_TAG, 2392);
       // The position is sent plus one, and the count keeps its sign (negative counts are encoded
       // as 1000000 - n). A zero count was rejected just above.
       return Execute(&S::insertremoveexecutor, Triple(c, Plus1(k.GetX()), SignedAsSent(k.GetY())));
     }},
    {Handler::TEXTEDIT, Code<Key::MOUSEDEPRESS>,
     [](R c, K k) { return Execute(&S::changevalueexecutor, Pair(c, Signed(k.GetY()))); }},
    {Handler::TEXTEDIT, Code<Key::TEXT>,
     [](R c, K k) { return Execute(&S::changetextexecutor, Texted(c, Plus1(k.GetY()), k)); }},
    {Handler::TEXTEDIT, IsClipboard, Consumed},
    {Handler::TEXTEDIT, Any, Common},
};

// A kind's handler: the first of its rows that takes the key decides.
bool Handle(Control_Foundry& foundry, Handler handler, R record, K key) {
  AutoUnlocker<String> frame;
  // All rows are scanned linearly. A REFUSED outcome returns false, and CONSUMED returns true.
  // COMMON hands the key to CommonBlindConsume, which is also the fallback when no row takes the
  // key.
  for (const Row& row : ROWS) {
    if (row.handler != handler || !row.takes(key)) continue;
    switch (row.does(record, key)) {
      case Outcome::REFUSED:
        return false;
      case Outcome::CONSUMED:
        return true;
      case Outcome::COMMON:
        return foundry.CommonBlindConsume(record, key);
    }
  }
  return foundry.CommonBlindConsume(record, key);
}

}  // namespace

Control_Foundry::Control_Foundry(HolderRunTime_Base& holder) : Visual_Foundry(holder, "CONTROL", false) {}

// The argument record (record, n) is built with the controlnatural column.
Recno_Ref Control_Foundry::At(const Recno_Ref& record, Natural n) {
  return Control_state.controlnatural->CreateBuild(record, Control_Natural(n));
}

bool Control_Foundry::BlindConsume(const Recno_Ref& record, const Key& key) {
  // The kind is read with the static lookup. A missing column or record gives an empty code, which
  // is kind 0.
  const Recno_Ref code = Control_Direct(Control_state.type, record, true);
  const Natural kind = code.GetNaturalOrZero();
  // A focus request: a live control takes the focus; without one a line
  // edit waits for its instance and every other kind tells the program.
  if (key.Equal(Key::FOCUS)) {
    // Focus is handled before the kind check, so it works even for a record with no kind code.
    Visual_Instance* shown = Get(record);
    if (Control_Instance* instance = shown ? shown->ToControl() : nullptr) {
      instance->SetFocus();
      return true;
    }
    // For line edit kinds 23 and 28, the LINEEDIT rows refuse FOCUS, so the request waits for the
    // instance.
    if (kind == 23 || kind == 28) return LineEditBlindConsume(record, key);
    return CommonBlindConsume(record, key);
  }
  // A record without a kind code gets only the common handling.
  if (!code) return CommonBlindConsume(record, key);
  switch (kind) {
    case 1:
      return SplitterBlindConsume(record, key);
    case 4:
    case 27:
      return TabBlindConsume(record, key);
    case 5:
    case 14:
      return CheckBoxBlindConsume(record, key);
    case 9:
    case 10:
      return ListBlindConsume(record, key);
    case 11:
      return DateTimeEditBlindConsume(record, key);
    case 12:
      return CalendarWidgetBlindConsume(record, key);
    case 13:
      return ComboBoxBlindConsume(record, key);
    case 16:
      return SpinBoxBlindConsume(record, key);
    case 21:
    case 29:
      return TextEditBlindConsume(record, key);
    case 22:
      return ScrollBarBlindConsume(record, key);
    case 23:
    case 28:
      return LineEditBlindConsume(record, key);
    default:
      return CommonBlindConsume(record, key);
  }
}

// Keys that are not pointer keys go to the program's consume method, named by the key.
bool Control_Foundry::CommonBlindConsume(const Recno_Ref& record, const Key& key) {
  // Pointer keys nothing maps are dropped with a warning.
  if (key.IsMouse()) return Visual_Foundry::BlindConsume(record, key);
  return Control_ConsumeKey(record, key);
}

bool Control_Foundry::SplitterBlindConsume(R r, K k) { return Handle(*this, Handler::SPLITTER, r, k); }
bool Control_Foundry::TabBlindConsume(R r, K k) { return Handle(*this, Handler::TAB, r, k); }
bool Control_Foundry::ListBlindConsume(R r, K k) { return Handle(*this, Handler::LIST, r, k); }
bool Control_Foundry::DateTimeEditBlindConsume(R r, K k) { return Handle(*this, Handler::DATETIME, r, k); }
bool Control_Foundry::CalendarWidgetBlindConsume(R r, K k) { return Handle(*this, Handler::CALENDAR, r, k); }
bool Control_Foundry::ComboBoxBlindConsume(R r, K k) { return Handle(*this, Handler::COMBOBOX, r, k); }
bool Control_Foundry::CheckBoxBlindConsume(R r, K k) { return Handle(*this, Handler::CHECKBOX, r, k); }
bool Control_Foundry::SpinBoxBlindConsume(R r, K k) { return Handle(*this, Handler::SPINBOX, r, k); }
bool Control_Foundry::ScrollBarBlindConsume(R r, K k) { return Handle(*this, Handler::SCROLLBAR, r, k); }
bool Control_Foundry::LineEditBlindConsume(R r, K k) { return Handle(*this, Handler::LINEEDIT, r, k); }
bool Control_Foundry::TextEditBlindConsume(R r, K k) { return Handle(*this, Handler::TEXTEDIT, r, k); }

// The argument is (record, key name), with the name cut to the string length limit. The key is
// refused only when a declared consume method answers false; with no consume method it counts as
// consumed.
bool Control_ConsumeKey(const Recno_Ref& record, const Key& key) {
  AutoUnlocker<String> frame;
  Control_State& s = Control_state;
  String name = Control_KeyString(key.Name(), record);
  Recno_Ref argument = s.controlstring->CreateBuild(record, s.string->CreateString(name));
  return Execute(&S::consumeexecutor, argument) != Outcome::REFUSED;
}

// Only text longer than MAXSTRINGLENGTH is cut. The cut moves back over UTF-8 continuation bytes
// (10xxxxxx) so a character is never split. With a limit of 4 and the bytes "abc" E2 82 AC, n goes
// from 4, where 0x82 is a continuation byte, to 3, where 0xE2 is not, leaving "abc". The index
// bytes[n] is in range because n is below the size.
String Control_KeyString(std::string_view bytes, const Recno_Ref& record) {
  size_t n = bytes.size();
  if (n > String::MAXSTRINGLENGTH) {
    // Back to the first byte of the character the limit cuts.
    n = String::MAXSTRINGLENGTH;
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) n--;
    Control_CutWarning(bytes.size(), record, n);
  }
  return String(bytes.data(), uint32_t(n));
}

void Control_CutWarning(size_t length, const Recno_Ref& record, size_t kept) {
  AutoUnlocker<String> frame;
  // With no record, the warning names an empty text. A null text pointer is also read as empty.
  String text = record ? record->ToString() : String();
  const std::string recordtext(text.Str() ? text.Str() : "", text.Length());
  WriteWarning("Key text of %zu bytes for %s cut to %zu bytes", length, recordtext.c_str(), kept);
}

// A missing column or record gives an empty reference. With isstatic the static lookup is used;
// otherwise the record half of Get2 is returned.
Recno_Ref Control_Direct(ColumnRunTime_Base* column, const Recno_Ref& record, bool isstatic) {
  if (!column || !record) return Recno_Ref();
  AutoUnlocker<String> frame;
  return isstatic ? column->GetStatic2(record, nullptr) : column->Get2(record, nullptr).first;
}
