// The controls over a whole program in the test process, and the control
// program of the real vyl.
#include "support/controlprog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTreeView>
#include <algorithm>
#include <type_traits>

#include "launcher.h"
#include "main/run.h"
#include "render/control.h"
#include "render/control_state.h"
#include "render/screen.h"
#include "support/keyplay.h"
#include "support/program.h"
#include "util/autounlo.h"

namespace {

// Copies the full Length of s, so embedded NUL bytes survive; a null Str gives an empty string.
std::string Bytes(const String& s) { return std::string(s.Str() ? s.Str() : "", s.Length()); }

// A record with no string reads as empty; the bytes are taken as UTF-8 with an explicit length
// rather than up to a NUL.
QString Text(const Recno_Ref& value) {
  String s = value.GetStringOrEmpty();
  return QString::fromUtf8(s.Str() ? s.Str() : "", int(s.Length()));
}

}  // namespace

// ---------------------------------------------------------------- test kinds

TestControlBase::TestControlBase(const Recno_Ref& record, Natural code) : Control_Instance(record), code(code) {}

// Counts the call, applies style, font, tool tip, the enabled state and, in what's-this mode, the
// help text, then brings the child controls in line with the records that ContentAt reports.
void TestControlBase::HiddenUpdate() {
  counts.hidden++;
  Control_State& s = Control_state;
  SetStyle();
  SetFont();
  QWidget& widget = Widget();
  widget.setToolTip(Text(Eval(s.tooltip)));
  widget.setEnabled(Eval(s.enabled).GetBoolOrFalse());
  if (Screen::IsInWhatsThisMode()) widget.setWhatsThis(Text(Eval(s.help)));
  Eval(s.label);  // a pending label makes the control pending

  // Indices for which ContentAt gives no record are skipped, so records can be shorter than n and
  // positions close up.
  const unsigned n = Count(150, true);
  std::vector<Recno_Ref> records;
  for (unsigned i = 1; i <= n; i++)
    if (Recno_Ref child = ContentAt(i)) records.push_back(child);
  // Each record takes over the first old child showing an equal record, which is then nulled in
  // old so it cannot be matched twice. Example: children [A on 5, B on 7] and records [7, 9] give
  // now [B, null] and leave A in old.
  std::vector<Control_Instance*> old = children, now(records.size(), nullptr);
  for (size_t i = 0; i < records.size(); i++) {
    auto kept = std::find_if(old.begin(), old.end(), [&](Control_Instance* c) {
      return c && Visual_RecnoEqual(c->GetRecno(), records[i]);
    });
    if (kept == old.end()) continue;
    now[i] = *kept;
    *kept = nullptr;
  }
  // Old children left unmatched are removed from children before Control_Delete runs on them.
  for (Control_Instance* gone : old) {
    if (!gone) continue;
    children.erase(std::find(children.begin(), children.end(), gone));
    Control_Delete(gone);
  }
  children = now;
  // Records that matched no old child get a new control, which is added to this control's widget
  // at its own index i and given this control as its parent control.
  for (size_t i = 0; i < records.size(); i++) {
    if (children[i]) continue;
    // As the containers make them: without a parent widget until placed.
    Control_Instance* made = Control_CreateControl(records[i], false, nullptr, true);
    children[i] = made;
    AddChild(made->Widget(), int(i));
    made->SetParentControl(this, false);
  }
}

// Counts the call; the label's text goes to a QLabel or to any QAbstractButton, and other widget
// kinds only count.
void TestControlBase::VisibleUpdate() {
  counts.visible++;
  QString text = Text(Eval(Control_state.label));
  QWidget& widget = Widget();
  if (auto* label = qobject_cast<QLabel*>(&widget)) label->setText(text);
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) button->setText(text);
}

// The editing and navigation entry points only record their arguments as text for tests to
// compare; for example ShowToolTip(3, 4, "hi") records "ShowToolTip 3 4 hi".
void TestControlBase::ShowToolTip(unsigned x, unsigned y, const QString& text) {
  actions.push_back("ShowToolTip " + std::to_string(x) + " " + std::to_string(y) + " " + text.toStdString());
}
void TestControlBase::SelectAll() { actions.push_back("SelectAll"); }
void TestControlBase::ClearFormat() { actions.push_back("ClearFormat"); }
void TestControlBase::PasteAsPlainText() { actions.push_back("PasteAsPlainText"); }
void TestControlBase::Edit(int column) { actions.push_back("Edit " + std::to_string(column)); }
void TestControlBase::SetCurrentIndent(int indent) { actions.push_back("SetCurrentIndent " + std::to_string(indent)); }
void TestControlBase::SetCurrentFont(const String& v) { actions.push_back("SetCurrentFont " + Bytes(v)); }
void TestControlBase::SetCurrentForeground(const String& v) { actions.push_back("SetCurrentForeground " + Bytes(v)); }
void TestControlBase::SetCurrentBackground(const String& v) { actions.push_back("SetCurrentBackground " + Bytes(v)); }
void TestControlBase::SetCurrentAlignment(const String& v) { actions.push_back("SetCurrentAlignment " + Bytes(v)); }
void TestControlBase::SetCurrentAnchorHref(const String& v) { actions.push_back("SetCurrentAnchorHref " + Bytes(v)); }
void TestControlBase::SetCurrentListStyle(const String& v) { actions.push_back("SetCurrentListStyle " + Bytes(v)); }
void TestControlBase::InsertImage(const String& v) { actions.push_back("InsertImage " + Bytes(v)); }
void TestControlBase::Find(const QString& text, unsigned flags) {
  actions.push_back("Find " + text.toStdString() + " " + std::to_string(flags));
}
void TestControlBase::GoTo(const Recno_Ref& row, Natural column) {
  actions.push_back("GoTo " + ModelProgram_Text(row) + " " + std::to_string(column));
}

// Keys that KeyPlay_Translate leaves empty are dropped rather than processed.
void TestControlBase::KeyPressed(const QKeyEvent& event) {
  Key key = KeyPlay_Translate(event);
  if (!key.Empty()) Process(key, true);
}

// The mouse event is translated as a click before it is processed.
void TestControlBase::Clicked(const QMouseEvent& event) {
  Process(Screen_TranslateMouse(Key::CLICK, &event), true);
}

namespace {

// Has the factory signature Control_SetKind expects, ignores both flags and stores CODE as the
// control's code.
template <class W, Natural CODE>
Control_Instance* Make(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new TestControl<W>(record, CODE, parent);
}

}  // namespace

// Each kind number gets a TestControl over the Qt widget class beside it, with that same number as
// its code.
void TestControl_Install() {
  Control_SetKind(0, Make<QWidget, 0>);
  Control_SetKind(1, Make<QSplitter, 1>);
  Control_SetKind(2, Make<QFrame, 2>);
  Control_SetKind(8, Make<QLabel, 8>);
  Control_SetKind(9, Make<QTreeView, 9>);
  Control_SetKind(14, Make<QCheckBox, 14>);
  Control_SetKind(23, Make<QLineEdit, 23>);
  Control_SetKind(27, Make<QTabBar, 27>);
}

// Null for any control that was not made by the kinds installed above.
TestControlBase* TestControl_Of(Control_Instance* instance) { return dynamic_cast<TestControlBase*>(instance); }

// ---------------------------------------------------------------- pending window

PendingWindow::PendingWindow() : layout(new QVBoxLayout(this)) { layout->setContentsMargins(0, 0, 0, 0); }

// Counts only events of the type Control::PendingEvent gives; all other custom events are ignored.
void PendingWindow::customEvent(QEvent* event) {
  if (event->type() == QEvent::Type(Control::PendingEvent())) events++;
}

// ---------------------------------------------------------------- the scene

namespace {

// Every reserved control method, by name.
struct MethodName {
  // The reserved method's handle; an empty handle means the program has no such method.
  Re2<Method>* handle;
  // The name that begins every recorded call of this method.
  const char* name;
};
const MethodName METHODS[] = {
    {&Control_consumemethod, "Control_Consume"},
    {&Control_splittermovedmethod, "Control_SplitterMoved"},
    {&Control_activechangedmethod, "Control_ActiveChanged"},
    {&Control_dropselectionbeforemethod, "Control_DropSelectionBefore"},
    {&Control_dropbeforemethod, "Control_DropBefore"},
    {&Control_dragmovebeforemethod, "Control_DragMoveBefore"},
    {&Control_movedatmethod, "Control_MovedAt"},
    {&Control_xoffsetchangedmethod, "Control_XOffsetChanged"},
    {&Control_yoffsetchangedmethod, "Control_YOffsetChanged"},
    {&Control_toggleatmethod, "Control_ToggleAt"},
    {&Control_clearcurrentmethod, "Control_ClearCurrent"},
    {&Control_makecurrentmethod, "Control_MakeCurrent"},
    {&Control_selectmethod, "Control_Select"},
    {&Control_clearvaluemethod, "Control_ClearValue"},
    {&Control_leavedragmethod, "Control_LeaveDrag"},
    {&Control_changevaluemethod, "Control_ChangeValue"},
    {&Control_changetextmethod, "Control_ChangeText"},
    {&Control_insertremovemethod, "Control_InsertRemove"},
};

}  // namespace

// Fakes the reserved control columns over the scene's own maps, so tests set types, flags,
// children, texts, pending labels and disabled controls directly. Count and ContentAt read
// children by record number, and ContentAt is 1-based: with children[4] = {10, 11}, the record (4,
// 2) gives 11, while (4, 0) and (4, 3) give no record.
ControlScene::ControlScene(ModelProgram& program) : program(program) {
  TestControl_Install();
  type = &program.Fake(Control_typecolumn);
  ReservedColumn_Naturals(*type, types);
  flag = &program.Fake(Control_flagscolumn);
  ReservedColumn_Naturals(*flag, flags);
  count = &program.Fake(Control_countcolumn);
  count->value = [this](const Recno_Ref& r) {
    auto at = children.find(Number(r));
    return at == children.end() ? Recno_Ref() : count->values->CreateNatural(Natural(at->second.size()));
  };
  contentat = &program.Fake(Control_contentatcolumn);
  contentat->value = [this](const Recno_Ref& r) {
    auto at = children.find(Number(r->GetHead()));
    const Natural i = r->GetTail()->GetNatural();
    if (at == children.end() || i == 0 || i > at->second.size()) return Recno_Ref();
    return contentat->values->CreateNatural(at->second[i - 1]);
  };
  style = &program.Fake(Control_stylecolumn);
  ReservedColumn_Texts(*style, styles);
  label = &program.Fake(Control_labelcolumn);
  ReservedColumn_Texts(*label, labels);
  // A label is pending exactly while its control's number is in the pending set.
  label->pending = [this](const Recno_Ref& r) { return pending.count(Number(r)) > 0; };
  tooltip = &program.Fake(Control_tooltipcolumn);
  ReservedColumn_Texts(*tooltip, tooltips);
  help = &program.Fake(Control_helpcolumn);
  ReservedColumn_Texts(*help, helps);
  enabled = &program.Fake(Control_enabledcolumn);
  // Every control is enabled unless its number is in the disabled set.
  enabled->value = [this](const Recno_Ref& r) { return enabled->values->CreateBool(!disabled.count(Number(r))); };
  // Each reserved method that exists records its calls as "name record-text", both in its own list
  // and in the scene's list in call order, and then becomes pending again if its refuse flag is
  // set.
  for (const MethodName& m : METHODS) {
    if (m.handle->Empty()) continue;
    ReservedMethod& fake = program.Fake(*m.handle);
    const std::string name = m.name;
    fake.during = [this, &fake, name](const Recno_Ref& r) {
      std::string call = name + " " + ModelProgram_Text(r);
      fake.calls.push_back(call);
      calls.push_back(call);
      fake.pending = fake.refuse;
    };
    methods[name] = &fake;
  }
}

// Destroys the windows, and with them the control widgets inside them, before any other member.
ControlScene::~ControlScene() { windows.clear(); }

// Calls Run::SpeedUp before letting the program settle for n.
void ControlScene::Settle(int n) {
  Run::SpeedUp();
  program.Settle(n);
}

bool ControlScene::HandOver() { return program.HandOver(); }

// Control n is the natural n in the control holder.
Recno_Ref ControlScene::Record(Natural n) { return Control_state.control->CreateNatural(n); }

// A null record counts as number 0.
Natural ControlScene::Number(const Recno_Ref& record) { return record ? record->GetNatural() : 0; }

// Leaves out every call whose text contains "FOCUSIN)" or "FOCUSOUT)", so focus changes do not
// disturb the expected call lists.
std::vector<std::string> ControlScene::Calls() const {
  std::vector<std::string> kept;
  for (const std::string& call : calls)
    if (call.find("FOCUSIN)") == std::string::npos && call.find("FOCUSOUT)") == std::string::npos)
      kept.push_back(call);
  return kept;
}

// Makes a new w by h window owned by the scene, creates control n in it, shows it and processes
// pending Qt events before returning.
Control_Instance& ControlScene::Create(Natural n, int w, int h) {
  windows.push_back(std::make_unique<PendingWindow>());
  PendingWindow& window = *windows.back();
  window.resize(w, h);
  Control_Instance& made = CreateUnder(n, &window);
  window.Layout().addWidget(&made.Widget());
  window.show();
  QCoreApplication::processEvents();
  return made;
}

// Keeps an AutoUnlocker frame open while the control is created.
Control_Instance& ControlScene::CreateUnder(Natural n, QWidget* parent) {
  AutoUnlocker<String> frame;
  return *Control_CreateControl(Record(n), false, parent, true);
}

// The cast holds only for controls whose top window Create made.
PendingWindow& ControlScene::WindowOf(Control_Instance& control) {
  return *static_cast<PendingWindow*>(control.Widget().window());
}

// Looks up the shown visual for record n through the foundry; the result is null when none is
// shown or when the visual is not a control.
Control_Instance* ControlScene::Find(Natural n) {
  AutoUnlocker<String> frame;
  Visual_Instance* shown = Control_state.foundry->Get(Control_state.control->CreateNatural(n));
  return shown ? shown->ToControl() : nullptr;
}

// The column is told about the change by the decimal text of n.
void ControlScene::Changed(ReservedColumn& column, Natural n) { column.Changed(std::to_string(n)); }

// Replaces the free "Control" holder with a natural holder, so controls are plain numbers in the
// test process.
std::string ControlProgram_InProcess(const std::string& nodes) {
  std::string text = ModelProgram_Source(nodes);
  ReplaceOnce(text, "control: FREE_HOLDER \"Control\"", "control: NATURAL_HOLDER");
  return text;
}

void ControlProgramTest::SetUp() {
  ModelProgramTest::SetUp();
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ControlProgram_InProcess()));
}

// ---------------------------------------------------------------- the real vyl

std::string ControlProgram_Source(const std::string& nodes, const std::string& main) {
  // Control 99 gets a null type; every other control's type is its own number.
  std::string text = LauncherProgram(13, nodes, main);
  ReplaceOnce(text, "control: FREE_HOLDER \"Control\"", "control: NATURAL_HOLDER");
  Rebind(text, "Control_Type",
         "(CONDITIONAL_COLUMN (EQUAL_COLUMN bool (SELF_COLUMN control) (CONSTANT_COLUMN_NATURAL control "
         "control 99)) (NULL_COLUMN control control) (SELF_COLUMN control))");
  return text;
}

namespace {

// The writer of a holder's records into the file: for a pair, "(", the
// head's writer, ",", the tail's, ")"; shapes in the letters of the
// binders' signatures (C control, N natural, S string).
std::string Writer(const std::string& holder, const std::string& file) {
  // Gives only the opening of a write to file; the caller appends the column to write and closes
  // with ")) rec_write)".
  return "(DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING " + holder + " string \"" +
         file + "\") ";
}

}  // namespace

// Inserts nodes that write records to file, then rebinds each control method that the program
// binds so that a call writes its name, a space, its argument and a newline. A Select call writes
// its argument in the shape (((C,N),N),N).
void ControlProgram_Record(std::string& text, const std::string& file, const std::vector<std::string>& optional) {
  // The holders of the methods' arguments and their parts.
  struct Pair {
    const char* holder;
    const char* head;
    const char* tail;
  };
  const Pair pairs[] = {
      {"control_natural", "control", "natural"},
      {"control_natural_natural", "control_natural", "natural"},
      {"control_natural_natural_natural", "control_natural_natural", "natural"},
      {"control_string", "control", "string"},
      {"control_natural_string", "control_natural", "string"},
  };
  auto literal = [&](const std::string& holder, const std::string& s) {
    return Writer(holder, file) + "(CONSTANT_COLUMN_STRING " + holder + " string \"" + s + "\")) rec_write)";
  };
  std::string nodes;
  // The shared holders are added only when the program does not already define them.
  if (text.find("\nstring_string: ") == std::string::npos) nodes += "string_string: BUILD_HOLDER string string\n";
  if (text.find("\nnumber: ") == std::string::npos) nodes += "number: NUMBER_HOLDER\n";
  nodes += "rec_write: SYSTEM_METHOD string_string \"LowFile::Write\"\n";
  nodes += "rec_number: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string \"" +
           file + "\") (SYSTEM_COLUMN_CONST number string \"Number::Represent\")) rec_write\n";
  for (const char* n : {"control", "natural"})
    nodes += std::string("rec_") + n + ": DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST " + n +
             " number \"Number::FromNatural\") rec_number\n";
  const std::string string = Writer("string", file) + "(SELF_COLUMN string)) rec_write)";
  // Drops the writer's outer parentheses so the expression can stand as the definition of
  // rec_string.
  nodes += "rec_string: " + string.substr(1, string.size() - 2) + "\n";
  for (const Pair& p : pairs) {
    const std::string h = p.holder;
    nodes += "rec_" + h + ": SEQUENCE_METHOD [" + literal(h, "(") + " (DEREFERENCE_METHOD (KEY_COLUMN_LEFT " +
             h + ") rec_" + p.head + ") " + literal(h, ",") + " (DEREFERENCE_METHOD (KEY_COLUMN_RIGHT " + h +
             ") rec_" + p.tail + ") " + literal(h, ")") + "]\n";
  }
  struct Method {
    const char* name;
    const char* holder;
  };
  const Method methods[] = {
      {"DropBefore", "control_natural_natural"},
      {"DragMoveBefore", "control_natural_natural"},
      {"LeaveDrag", "control"},
      {"InsertRemove", "control_natural_natural"},
      {"Consume", "control_string"},
      {"SplitterMoved", "control_natural_natural"},
      {"ActiveChanged", "control_natural"},
      {"DropSelectionBefore", "control_natural"},
      {"MovedAt", "control_natural_natural"},
      {"XOffsetChanged", "control_natural"},
      {"YOffsetChanged", "control_natural"},
      {"ToggleAt", "control_natural"},
      {"ClearCurrent", "control"},
      {"MakeCurrent", "control_natural_natural"},
      {"Select", "control_natural_natural_natural"},
      {"ClearValue", "control"},
      {"ChangeValue", "control_natural"},
      {"ChangeText", "control_natural_string"},
  };
  // Optional names are bound to NULL_METHOD first, so the rebinding loop below also finds them and
  // records their calls.
  for (const std::string& name : optional) nodes += "bind \"Control_" + name + "\" (NULL_METHOD control)\n";
  // Before the first control name: the writer knows a label once defined.
  const size_t first = text.find("bind \"Control_");
  // Without a control binding there is nowhere to insert the nodes, so the test fails and text is
  // left unchanged.
  if (first == std::string::npos) {
    ADD_FAILURE() << "the program binds no control name";
    return;
  }
  text.insert(first, nodes);
  for (const Method& m : methods) {
    const std::string h = m.holder;
    const std::string name = std::string("Control_") + m.name;
    // Methods that the program does not bind are left out of the recording.
    if (text.find("bind \"" + name + "\" ") == std::string::npos) continue;
    Rebind(text, name,
           "(SEQUENCE_METHOD [" + literal(h, m.name + std::string(" ")) + " rec_" + h + " " + literal(h, "\\n") +
               "])");
  }
}
