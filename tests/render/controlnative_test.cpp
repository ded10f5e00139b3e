// The "Control::" built-ins over a whole program: views read as a
// dependency of the computation that asks (a probe control whose label
// shows a view of another control), made anew when a control is created
// or its property changes, focus followed through the application's focus
// changes; the actions on an instance, with their one-based numbers, and
// through the built-in tables; nothing without an instance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "main/runstate.h"
#include "render/control.h"
#include "render/control_q.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "runtime/sysops.h"
#include "runtime/systabs.h"
#include "util/autounlo.h"
#include "support/controlprog.h"
#include "support/program.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ControlNativeTest : public ControlProgramTest {};

constexpr Natural PROBE = 9;

// Record 9 is a label showing what view gives, read while the label reads
// its text: the view's segments are the probe's dependencies.
void Probe(ControlScene& scene, std::function<std::string()> view) {
  scene.types[PROBE] = 8;
  ReservedColumn* label = scene.label;
  auto previous = label->value;
  label->value = [label, previous, view](const Recno_Ref& r) {
    if (ControlScene::Number(r) != PROBE) return previous(r);
    const std::string text = view();
    return label->values->CreateString(String(text.data(), uint32_t(text.size())));
  };
}

std::string ProbeText(ControlScene&) {
  return static_cast<QLabel&>(ControlScene::Find(PROBE)->Widget()).text().toStdString();
}

TEST_F(ControlNativeTest, AWidthIsZeroUntilTheControlExists) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    Probe(scene, [&scene] { return std::to_string(Control::Width(scene.Record(5))) + "x" +
                                   std::to_string(Control::Height(scene.Record(5))); });
    p.Start();
    scene.types[5] = 8;
    scene.Create(PROBE);
    EXPECT_EQ(ProbeText(scene), "0x0");
    scene.Create(5, 123, 45);
    scene.Settle();
    EXPECT_EQ(ProbeText(scene), "123x45");
    // Gone again: its segment is signalled.
    scene.windows.pop_back();
    scene.Settle();
    EXPECT_EQ(ProbeText(scene), "0x0");
  });
}

// The focus on a widget: its window made active and the widget given the
// focus, waited for as the window system delivers them.
bool FocusOn(QWidget& widget) {
  QWidget* window = widget.window();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) return false;
  widget.setFocus();
  return QTest::qWaitFor([&widget] { return QApplication::focusWidget() == &widget; }, 10000);
}

// A container has the focus while one of its children has it; the view is
// read again whenever the focus moves, to another window too. The
// application's own focus slot forwards the moves while the loop runs, also
// the one that showing the last window makes.
TEST_F(ControlNativeTest, HasFocusFollowsTheFocus) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    Probe(scene, [&scene] { return Control::HasFocus(scene.Record(1)) ? "yes" : "no"; });
    p.Start();
    Run_state.running = true;
    scene.types.insert({{1, 2}, {2, 23}, {3, 23}, {10, 23}});  // beside the probe's
    scene.children[1] = {2, 3};
    Control_Instance& box = scene.Create(1);
    scene.Create(PROBE);
    Control_Instance& other = scene.Create(10);
    ASSERT_TRUE(FocusOn(other.Widget()));
    scene.Settle();
    EXPECT_EQ(ProbeText(scene), "no");
    ASSERT_TRUE(FocusOn(ControlScene::Find(3)->Widget()));
    scene.Settle();
    EXPECT_EQ(ProbeText(scene), "yes");
    EXPECT_NE(box.Widget().property("vvm_control_focus_primary").toUInt(), 0u);
    // From one child to the other: still inside.
    ASSERT_TRUE(FocusOn(ControlScene::Find(2)->Widget()));
    scene.Settle();
    EXPECT_EQ(ProbeText(scene), "yes");
    ASSERT_TRUE(FocusOn(other.Widget()));
    scene.Settle();
    EXPECT_EQ(ProbeText(scene), "no");
    Run_state.running = false;
  });
}

// A kind with a dirty flag: its flips are read again by the view.
class DirtyLine : public QLineEdit, public Control_DirtyInstance {
 public:
  explicit DirtyLine(const Recno_Ref& record) : Control_DirtyInstance(record) {}
  ~DirtyLine() override { BeforeDestruction(); }
  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  void HiddenUpdate() override {}
  void VisibleUpdate() override {}
};

TEST_F(ControlNativeTest, IsDirtyFollowsTheFlag) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    Probe(scene, [&scene] { return Control::IsDirty(scene.Record(3)) ? "dirty" : "clean"; });
    p.Start();
    scene.types[3] = 16;
    Control_SetKind(16, [](const Recno_Ref& r, bool, QWidget*, bool) -> Control_Instance* {
      return new DirtyLine(r);
    });
    auto& line = static_cast<DirtyLine&>(scene.Create(3));
    scene.Create(PROBE);
    EXPECT_EQ(ProbeText(scene), "clean");
    line.SetChanged(true);
    scene.Settle();
    EXPECT_EQ(ProbeText(scene), "dirty");
    line.SetChanged(false);
    scene.Settle();
    EXPECT_EQ(ProbeText(scene), "clean");
  });
}

// The actions reach the instance with their numbers less one (the go-to's
// column as given), also through the built-in tables; without an instance
// nothing happens and the views are neutral.
TEST_F(ControlNativeTest, ActionsReachTheInstance) {
  ModelProgram_Run([](ModelProgram& p) {
    AutoUnlocker<String> frame;
    ControlScene scene(p);
    p.Start();
    scene.types[4] = 31;
    TestControlBase& made = *TestControl_Of(&scene.Create(4));
    const Recno_Ref c = scene.Record(4);
    Control::Edit(c, 1);
    Control::SetCurrentIndent1(c, 3);
    Control::Find(c, String("needle"), 5);
    Control::GoTo(c, Control_Natural(7), 3);
    Control::ShowToolTip(c, 10, 20, String("tip"));
    Control::SelectAll(c);
    SystemMethod_ParseClose("Control::SetCurrentFont").op(c, String("SS10B"));
    SystemMethod_ParseEdit("Control::Edit").op(c, 2);
    SystemMethod_ParseGoTo("Control::GoTo").op(c, Control_Natural(8), 0);
    EXPECT_THAT(made.actions, ElementsAre("Edit 0", "SetCurrentIndent 2", "Find needle 4", "GoTo 7 3",
                                          "ShowToolTip 10 20 tip", "SelectAll", "SetCurrentFont SS10B", "Edit 1",
                                          "GoTo 8 0"));
    // The views through their table rows.
    EXPECT_EQ(SystemViewColumn_Traits<Natural>::GetFunction("Control::Width")(c), Natural(made.Widget().width()));
    EXPECT_FALSE(SystemViewColumn_Traits<bool>::GetFunction("Control::HasSelection")(c));
    // No instance: nothing, and neutral answers.
    const Recno_Ref none = scene.Record(99);
    Control::Edit(none, 1);
    Control::SelectAll(none);
    Control::ShowToolTip(none, 1, 1, String("x"));
    EXPECT_EQ(Control::Width(none), 0u);
    EXPECT_FALSE(Control::HasFocus(none));
    EXPECT_FALSE(Control::IsDirty(none));
    EXPECT_EQ(Control::CurrentIndent(none), 0u);
    EXPECT_EQ(Control::CurrentFont(none).Length(), 0u);
    EXPECT_EQ(made.actions.size(), 9u);
  });
}

// The "Control::" actions a program runs (here its idle method, on record
// 4) reach the control's instance through the system methods' run-times:
// each name its own operation, the argument record read in its order, the
// one-based numbers less one and the go-to's row and column as given.
TEST_F(ControlNativeTest, AProgramsActionsReachTheInstance) {
  struct Row {
    const char* name;
    const char* holder;    // the system method's argument
    const char* argument;  // its column from the global record
    const char* action;    // what the instance was asked
  };
  const std::string c = "(CONSTANT_COLUMN_NATURAL global control 4)";
  auto with = [&c](const char* holder, const std::string& tail) {
    return "(SELECT_COLUMN " + std::string(holder) + " " + c + " " + tail + ")";
  };
  const std::string s = "(CONSTANT_COLUMN_STRING global string \"v\")";
  const std::string n3 = "(CONSTANT_COLUMN_NATURAL global natural 3)";
  const std::string cs = with("control_string", s), cn = with("control_natural", n3);
  const std::string find =
      "(SELECT_COLUMN control_string_natural " + cs + " (CONSTANT_COLUMN_NATURAL global natural 5))";
  const std::string go = "(SELECT_COLUMN control_row_natural " +
                         with("control_row", "(CONSTANT_COLUMN_NATURAL global row 7)") + " " + n3 + ")";
  const std::vector<Row> rows = {
      {"Control::SelectAll", "control", c.c_str(), "SelectAll"},
      {"Control::ClearFormat", "control", c.c_str(), "ClearFormat"},
      {"Control::PasteAsPlainText", "control", c.c_str(), "PasteAsPlainText"},
      {"Control::SetCurrentFont", "control_string", cs.c_str(), "SetCurrentFont v"},
      {"Control::SetCurrentForeground", "control_string", cs.c_str(), "SetCurrentForeground v"},
      {"Control::SetCurrentBackground", "control_string", cs.c_str(), "SetCurrentBackground v"},
      {"Control::SetCurrentAlignment", "control_string", cs.c_str(), "SetCurrentAlignment v"},
      {"Control::SetCurrentAnchorHref", "control_string", cs.c_str(), "SetCurrentAnchorHref v"},
      {"Control::SetCurrentListStyle", "control_string", cs.c_str(), "SetCurrentListStyle v"},
      {"Control::InsertImage", "control_string", cs.c_str(), "InsertImage v"},
      {"Control::Edit", "control_natural", cn.c_str(), "Edit 2"},
      {"Control::SetCurrentIndent1", "control_natural", cn.c_str(), "SetCurrentIndent 2"},
      {"Control::Find", "control_string_natural", find.c_str(), "Find v 4"},
      {"Control::GoTo", "control_row_natural", go.c_str(), "GoTo 7 3"},
  };
  std::string nodes =
      "control_string_natural: BUILD_HOLDER control_string natural\n"
      "control_row_natural: BUILD_HOLDER control_row natural\n";
  std::string idle = "(SEQUENCE_METHOD [";
  std::vector<std::string> expected;
  for (size_t i = 0; i < rows.size(); i++) {
    const std::string m = "act" + std::to_string(i);
    nodes += m + ": SYSTEM_METHOD " + rows[i].holder + " \"" + rows[i].name + "\"\n";
    idle += " (DEREFERENCE_METHOD " + std::string(rows[i].argument) + " " + m + ")";
    expected.push_back(rows[i].action);
  }
  std::string text = ControlProgram_InProcess(nodes);
  Rebind(text, "Application_Idle", "(DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) " + idle + "]))");
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
  ModelProgram_Run([&expected](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    scene.types[4] = 31;
    TestControlBase& made = *TestControl_Of(&scene.Create(4));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          scene.Settle();
          return made.actions.size() >= expected.size();
        },
        10000));
    made.actions.resize(expected.size());
    EXPECT_EQ(made.actions, expected);
  });
}

// "Gui::Focus" and a key posted to a line edit before it is shown wait for
// it and hold back a key posted to another record after them, which would
// go at once alone. Once a live box shows the line edit, the request gives
// it the focus (when its widget comes up), which the program hears through
// "Control_Consume" as from any focus move, and the held keys follow in
// their order.
TEST_F(ControlNativeTest, AFocusRequestWaitsForItsLineEdit) {
  ModelProgram_Run([](ModelProgram& p) {
    AutoUnlocker<String> frame;
    ControlScene scene(p);
    p.Start();
    Run_state.running = true;
    scene.types.insert({{1, 2}, {2, 23}, {3, 23}, {4, 14}});
    scene.children[1] = {2};
    scene.Create(1);
    ASSERT_TRUE(FocusOn(ControlScene::Find(2)->Widget()));
    scene.Settle();
    scene.calls.clear();
    SystemMethod_ParseGui("Gui::Focus").op(scene.Record(3));
    SystemMethod_ParseClose("Control::Postpone").op(scene.Record(3), String("Delete"));
    SystemMethod_ParseClose("Control::Postpone").op(scene.Record(4), String("Space"));
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 3u);
    EXPECT_THAT(scene.calls, IsEmpty());
    scene.children[1] = {2, 3};
    ControlScene::Changed(*scene.count, 1);
    scene.Settle();
    Control_Instance* edit = ControlScene::Find(3);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->Widget().hasFocus(); }, 10000));
    scene.Settle();
    EXPECT_THAT(scene.calls, ElementsAre("Control_Consume (3,Delete)", "Control_Consume (4,Space)",
                                         "Control_Consume (2,FOCUSOUT)", "Control_Consume (3,FOCUSIN)"));
    Run_state.running = false;
  });
}

}  // namespace
