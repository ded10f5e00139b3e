// The control module's state, between set-up and shut-down, shared by the
// module's files and the control kinds: the holder run-times that build the
// argument records of the reserved columns and methods, the run-times of the
// reserved columns, bags and methods (null for an optional one the program
// leaves out), their executors, the foundry "CONTROL" with the key protocol,
// the registered pending event type and the open cell editor.
#pragma once

#include <memory>
#include <string_view>

#include "render/visual.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"
#include "type/natural.h"
#include "type/recno.h"
#include "type/strings_.h"

class Control_Instance;
class Key;

// The foundry of the control instances. Keys a kind hands to the framework
// end here: mapped onto a reserved method by the record's kind code and run
// through its executor (the answer is the executor's: false when the method
// could not run now), else handed to "Control_Consume" with the key's name;
// mouse keys nothing maps are dropped with a warning and count as consumed.
class Control_Foundry : public Visual_Foundry {
 public:
  explicit Control_Foundry(HolderRunTime_Base& holder);

  // Dispatch on the record's static "Control_Type" (none: the common
  // handler). A focus key goes first: with a live instance the control takes
  // the focus.
  bool BlindConsume(const Recno_Ref& record, const Key& key) override;

  // The handlers of the kinds; each falls back on the common one.
  bool CommonBlindConsume(const Recno_Ref& record, const Key& key);
  bool SplitterBlindConsume(const Recno_Ref& record, const Key& key);
  bool TabBlindConsume(const Recno_Ref& record, const Key& key);
  bool ListBlindConsume(const Recno_Ref& record, const Key& key);
  bool DateTimeEditBlindConsume(const Recno_Ref& record, const Key& key);
  bool CalendarWidgetBlindConsume(const Recno_Ref& record, const Key& key);
  bool ComboBoxBlindConsume(const Recno_Ref& record, const Key& key);
  bool CheckBoxBlindConsume(const Recno_Ref& record, const Key& key);
  bool SpinBoxBlindConsume(const Recno_Ref& record, const Key& key);
  bool ScrollBarBlindConsume(const Recno_Ref& record, const Key& key);
  bool LineEditBlindConsume(const Recno_Ref& record, const Key& key);
  bool TextEditBlindConsume(const Recno_Ref& record, const Key& key);

  // The pair (record, n).
  Recno_Ref At(const Recno_Ref& record, Natural n);
};

// "Control_Consume" with (record, the key's name).
bool Control_ConsumeKey(const Recno_Ref& record, const Key& key);

// A key's name or text as the program gets it: bytes beyond the longest
// string the language keeps are cut at the last whole UTF-8 character,
// with a warning naming the record and the length (a longer string would
// reach the program as no string at all).
String Control_KeyString(std::string_view bytes, const Recno_Ref& record);
// The warning of a key text of length bytes for the record cut to kept.
void Control_CutWarning(size_t length, const Recno_Ref& record, size_t kept);

// A column's value for a record read outside any read step, in a string
// frame of its own: statically (no dependency) or as the column computes it
// now (its reads are no dependency of any instance). None without column.
Recno_Ref Control_Direct(ColumnRunTime_Base* column, const Recno_Ref& record, bool isstatic);

struct Control_State {
  // Argument tuples: Natural, String, (Natural, Natural), (Control, String),
  // ((Control, Natural), String), (Control, Natural), ((Control, Natural),
  // Natural), (((Control, Natural), Natural), Natural), (Control, (Natural,
  // Natural)), (Control, Row); and "Control" itself.
  HolderRunTime_Base* natural = nullptr;
  HolderRunTime_Base* string = nullptr;
  HolderRunTime_Base* natural2 = nullptr;
  HolderRunTime_Base* controlstring = nullptr;
  HolderRunTime_Base* controlnaturalstring = nullptr;
  HolderRunTime_Base* controlnatural = nullptr;
  HolderRunTime_Base* controlnaturalnatural = nullptr;
  HolderRunTime_Base* controlnaturalnaturalnatural = nullptr;
  HolderRunTime_Base* controlnatural2 = nullptr;
  HolderRunTime_Base* controlrow = nullptr;
  HolderRunTime_Base* control = nullptr;

  // The reserved columns, named after their members.
  ColumnRunTime_Base* xminsize = nullptr;
  ColumnRunTime_Base* yminsize = nullptr;
  ColumnRunTime_Base* xweight = nullptr;
  ColumnRunTime_Base* yweight = nullptr;
  ColumnRunTime_Base* content = nullptr;
  ColumnRunTime_Base* content2 = nullptr;
  ColumnRunTime_Base* label = nullptr;
  ColumnRunTime_Base* help = nullptr;
  ColumnRunTime_Base* tooltip = nullptr;
  ColumnRunTime_Base* enabled = nullptr;
  ColumnRunTime_Base* focusable = nullptr;
  ColumnRunTime_Base* customtab = nullptr;
  ColumnRunTime_Base* isdefault = nullptr;
  ColumnRunTime_Base* type = nullptr;
  ColumnRunTime_Base* flags = nullptr;
  ColumnRunTime_Base* style = nullptr;
  ColumnRunTime_Base* font = nullptr;  // optional
  ColumnRunTime_Base* shortcut = nullptr;
  ColumnRunTime_Base* icon = nullptr;  // optional
  ColumnRunTime_Base* count = nullptr;
  ColumnRunTime_Base* count2 = nullptr;
  ColumnRunTime_Base* active = nullptr;
  ColumnRunTime_Base* collapsibleat = nullptr;
  ColumnRunTime_Base* isholidayat = nullptr;
  ColumnRunTime_Base* multilineat = nullptr;
  ColumnRunTime_Base* sizehintat = nullptr;
  ColumnRunTime_Base* helpat = nullptr;
  ColumnRunTime_Base* labelat = nullptr;
  ColumnRunTime_Base* valueat = nullptr;  // optional
  ColumnRunTime_Base* contentat = nullptr;
  ColumnRunTime_Base* popupeditorat = nullptr;
  ColumnRunTime_Base* contentat2 = nullptr;
  ColumnRunTime_Base* header = nullptr;
  ColumnRunTime_Base* empty = nullptr;
  ColumnRunTime_Base* rowat = nullptr;
  ColumnRunTime_Base* candropselectionbefore = nullptr;
  ColumnRunTime_Base* candropbefore = nullptr;  // optional
  ColumnRunTime_Base* positionat = nullptr;
  ColumnRunTime_Base* canreordercolumns = nullptr;
  ColumnRunTime_Base* menu = nullptr;
  ColumnRunTime_Base* showhorizontalgrid = nullptr;
  ColumnRunTime_Base* showverticalgrid = nullptr;
  ColumnRunTime_Base* currentrow = nullptr;
  ColumnRunTime_Base* currentcolumn = nullptr;
  ColumnRunTime_Base* xoffset = nullptr;
  ColumnRunTime_Base* yoffset = nullptr;
  ColumnRunTime_Base* cantoggleat = nullptr;
  ColumnRunTime_Base* caneditat = nullptr;
  ColumnRunTime_Base* consumesenter = nullptr;
  ColumnRunTime_Base* consumesescape = nullptr;  // optional
  ColumnRunTime_Base* issortkeydescending = nullptr;
  ColumnRunTime_Base* sortkeyfor = nullptr;
  ColumnRunTime_Base* selectable = nullptr;
  ColumnRunTime_Base* master = nullptr;
  ColumnRunTime_Base* scrollbarpolicy = nullptr;
  ColumnRunTime_Base* value = nullptr;
  ColumnRunTime_Base* maxcolumns = nullptr;
  ColumnRunTime_Base* maxrows = nullptr;
  BagRunTime_Base* expandedrows = nullptr;  // optional
  BagRunTime_Base* rows = nullptr;          // optional

  // The reserved methods: of "Control_DropBefore" and
  // "Control_DropSelectionBefore" only the first when it is declared.
  MethodRunTime_Base* consume = nullptr;
  MethodRunTime_Base* splittermoved = nullptr;
  MethodRunTime_Base* activechanged = nullptr;
  MethodRunTime_Base* dropselectionbefore = nullptr;
  MethodRunTime_Base* dropbefore = nullptr;      // optional
  MethodRunTime_Base* dragmovebefore = nullptr;  // optional
  MethodRunTime_Base* movedat = nullptr;
  MethodRunTime_Base* xoffsetchanged = nullptr;
  MethodRunTime_Base* yoffsetchanged = nullptr;
  MethodRunTime_Base* toggleat = nullptr;
  MethodRunTime_Base* clearcurrent = nullptr;
  MethodRunTime_Base* makecurrent = nullptr;
  MethodRunTime_Base* select = nullptr;
  MethodRunTime_Base* clearvalue = nullptr;
  MethodRunTime_Base* leavedrag = nullptr;  // optional
  MethodRunTime_Base* changevalue = nullptr;
  MethodRunTime_Base* changetext = nullptr;
  MethodRunTime_Base* insertremove = nullptr;  // optional

  // One executor per method run-time, in the order they are made.
  std::unique_ptr<MethodRunTime_Executor> consumeexecutor, splittermovedexecutor, activechangedexecutor,
      dropbeforeexecutor, dropselectionbeforeexecutor, dragmovebeforeexecutor, movedatexecutor,
      xoffsetchangedexecutor, yoffsetchangedexecutor, toggleatexecutor, clearcurrentexecutor,
      makecurrentexecutor, selectexecutor, clearvalueexecutor, leavedragexecutor, changevalueexecutor,
      changetextexecutor, insertremoveexecutor;

  std::unique_ptr<Control_Foundry> foundry;
  int pendingevent = 0;
  // The control open as a list's cell editor, or null.
  Control_Instance* editor = nullptr;
};

extern Control_State Control_state;

// The source name of the module's fatal reports.
inline constexpr const char* CONTROL_TAG = "render/control";

// A natural record for the program.
inline Recno_Ref Control_Natural(Natural n) { return Control_state.natural->CreateNatural(n); }
