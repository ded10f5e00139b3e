// The key protocol over a whole program: a record's kind code and a key
// (x, y, button, modifiers) give one reserved method and its argument
// record, or nothing, or a dropped mouse key; keys played on the test
// kinds' widgets take the same road. The optional methods change the road
// of the keys they take; focus requests wait for a line edit's instance;
// key texts longer than a string are cut at a whole character.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <string>
#include <vector>

#include "main/run.h"
#include "render/control.h"
#include "render/control_q.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "render/key.h"
#include "support/controlprog.h"
#include "support/keyplay.h"
#include "support/program.h"
#include "support/warnlog.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The optional methods that change the road of keys.
const char OPTIONAL[] =
    "bind \"Control_DropBefore\" (NULL_METHOD control_natural_natural)\n"
    "bind \"Control_DragMoveBefore\" (NULL_METHOD control_natural_natural)\n"
    "bind \"Control_LeaveDrag\" (NULL_METHOD control)\n"
    "bind \"Control_InsertRemove\" (NULL_METHOD control_natural_natural)\n";

constexpr bool SHIFT = true;

Key K(int code, int x = 0, int y = 0, int button = 1, bool alt = false, bool shift = false) {
  return Key(code, x, y, shift, false, alt, button);
}

// A key for record r (its own kind code; 0: no "Control_Type"), or the
// steps played on its test kind's widget, and what the program gets: the
// method and its argument ("r" stands for the record), "" when the key is
// answered without a call, "drop" for a mouse key thrown out with a
// warning; once without the optional methods, once with them ("fatal":
// the row breaks the protocol then, a test of its own).
struct Row {
  Natural code;
  Key key;
  std::vector<KeyStep> played;
  const char* without;
  const char* with;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Splitter: every key moves a pane; a pane from the size tool tip
      // (negative) as 1000 less it.
      {1, K(Key::MOUSEMOVE, 5, -2), {}, "Control_SplitterMoved ((r,1002),6)", nullptr},
      {1, K(Key::MOUSEMOVE, 5, 0), {}, "Control_SplitterMoved ((r,1),6)", nullptr},
      {1, {}, {KeyPlay_Key("Cut")}, "Control_SplitterMoved ((r,1),1)", nullptr},
      // Tab widget and tab bar.
      {4, K(Key::MOUSEMOVE, 2), {}, "Control_ActiveChanged (r,3)", nullptr},
      {27, K(Key::CLICK, 1, 3), {}, "Control_MovedAt ((r,2),4)", nullptr},
      {27, {}, {KeyPlay_Click(4, 5)}, "Control_MovedAt ((r,5),6)", nullptr},
      {27, {}, {KeyPlay_Key("Delete")}, "Control_ToggleAt (r,1)", nullptr},
      // Lists.
      {9, {}, {KeyPlay_Key("End")}, "", "Control_LeaveDrag r"},
      {10, K(Key::MOUSEDEPRESS, 3, -1), {}, "Control_DropSelectionBefore (r,4)",
       "Control_DropBefore ((r,4),1000001)"},
      {10, K(Key::MOUSEDEPRESS, 3, 2), {}, "Control_DropSelectionBefore (r,4)", "Control_DropBefore ((r,4),3)"},
      {9, K(Key::DRAGMOVE, 0, 2), {}, "", "Control_DragMoveBefore ((r,1),3)"},
      {9, K(Key::MOUSEPRESS, 1), {}, "Control_ActiveChanged (r,2)", nullptr},
      {9, K(Key::DOUBLECLICK, 4, 9, 1), {}, "Control_XOffsetChanged (r,5)", nullptr},
      {9, K(Key::DOUBLECLICK, 4, 6, 2), {}, "Control_YOffsetChanged (r,7)", nullptr},
      {9, K(Key::CLICK, 1, 2, 1, true), {}, "Control_MovedAt ((r,2),3)", nullptr},
      {9, K(Key::CLICK, 1, 2), {}, "drop", nullptr},
      {9, {}, {KeyPlay_Click(7, 8)}, "drop", nullptr},
      {9, K(Key::MOUSEMOVE, 2, -3), {}, "Control_SplitterMoved ((r,3),1000003)", nullptr},
      {9, K(Key::MOUSEMOVE, 2, 7), {}, "Control_SplitterMoved ((r,3),7)", nullptr},
      {9, K(Key::TOOLTIP, 2, 0, 1, true), {}, "Control_ToggleAt (r,3)", nullptr},
      {9, K(Key::TOOLTIP, 2), {}, "drop", nullptr},
      {9, K(Key::CONTEXTMENU, -1, 3), {}, "Control_ClearCurrent r", nullptr},
      {9, K(Key::CONTEXTMENU, 4, -1), {}, "Control_MakeCurrent ((r,5),1000000)", nullptr},
      {9, K(Key::CONTEXTMENU, 4, 2), {}, "Control_MakeCurrent ((r,5),3)", nullptr},
      {10, K(Key::TRIPLECLICK, 1, 2, 3), {}, "Control_Select (((r,3),2),3)", nullptr},
      {9, K(Key::DOWN), {}, "", nullptr},
      {9, {}, {KeyPlay_Key("Delete")}, "Control_Consume (r,Delete)", nullptr},
      // Date/time edit and calendar: values as sent.
      {11, K(Key::CUT), {}, "", nullptr},
      {11, K(Key::UNDO), {}, "", nullptr},
      {11, K(Key::MOUSEDEPRESS, 0), {}, "Control_ClearValue r", nullptr},
      {11, K(Key::MOUSEDEPRESS, 86400), {}, "Control_ChangeValue (r,86400)", nullptr},
      {11, K(Key::FOCUSIN), {}, "Control_Consume (r,FOCUSIN)", nullptr},
      {12, K(Key::MOUSEDEPRESS, 5), {}, "Control_ChangeValue (r,5)", nullptr},
      {12, K(Key::COPY), {}, "Control_Consume (r,Copy)", nullptr},
      // Combo box, check box and group box: the index after the change.
      {13, K(Key::MOUSEDEPRESS, 0), {}, "Control_ActiveChanged (r,1)", nullptr},
      {14, K(Key::MOUSEDEPRESS, 2), {}, "Control_ActiveChanged (r,3)", nullptr},
      {14, {}, {KeyPlay_Key("Space")}, "Control_Consume (r,Space)", nullptr},
      {5, K(Key::MOUSEDEPRESS, 0), {}, "Control_ActiveChanged (r,1)", nullptr},
      // Spin box: the value as sent.
      {16, K(Key::MOUSEDEPRESS, 7), {}, "Control_ActiveChanged (r,7)", nullptr},
      {16, K(Key::PASTE), {}, "", nullptr},
      // Scroll bar.
      {22, K(Key::MOUSEDEPRESS, 3, 0), {}, "Control_ClearValue r", nullptr},
      {22, K(Key::MOUSEDEPRESS, 3, 9), {}, "Control_ChangeValue (r,9)", nullptr},
      // Line edit and text browser.
      {23, Key(2, std::string("abc")), {}, "Control_ChangeText ((r,3),abc)", nullptr},
      {23, K(Key::MOUSEDEPRESS, 1), {}, "Control_ActiveChanged (r,2)", nullptr},
      {23, {}, {KeyPlay_Key("Cut"), KeyPlay_Key("End"), KeyPlay_Key("a")}, "", nullptr},
      {23, {}, {KeyPlay_Key("Delete")}, "Control_Consume (r,Delete)", nullptr},
      {23, K(Key::SPACE), {}, "Control_Consume (r,Space)", nullptr},
      {28, K(Key::SELECTALL), {}, "", nullptr},
      // Text edits: a change of the text, or of its value without the
      // insert-and-remove method.
      {21, K(Key::MOUSEDEPRESS, 2, -3), {}, "Control_ChangeValue (r,1000003)", "Control_InsertRemove ((r,3),1000003)"},
      {21, K(Key::MOUSEDEPRESS, 2, 4), {}, "Control_ChangeValue (r,5)", "Control_InsertRemove ((r,3),4)"},
      {29, K(Key::MOUSEDEPRESS, 2, 0), {}, "Control_ChangeValue (r,1)", "fatal"},
      {21, Key(0, std::string("x")), {}, "Control_ChangeText ((r,1),x)", nullptr},
      {29, K(Key::PASTE), {}, "", nullptr},
      {21, K(Key::UNDO), {}, "Control_Consume (r,Undo)", nullptr},
      // Everything else: the key's name, or a mouse key dropped.
      {8, K(Key::MOUSEPRESS, 3, 3), {}, "drop", nullptr},
      {8, K(Key::FOCUSIN), {}, "Control_Consume (r,FOCUSIN)", nullptr},
      {0, K(Key::SPACE), {}, "Control_Consume (r,Space)", nullptr},
      {0, K(Key::CLICK), {}, "drop", nullptr},
      {31, K('x', 0, 0, 1, false, SHIFT), {}, "Control_Consume (r,\"Shift%2Bx\")", nullptr},
      {0, {}, {KeyPlay_Key("Ctrl+B")}, "Control_Consume (r,\"Ctrl%2BB\")", nullptr},
  };
  return rows;
}

// Replaces "r" (a whole word) by the record's number.
std::string Expected(std::string text, Natural record) {
  const std::string n = std::to_string(record);
  for (size_t at = 0; (at = text.find('r', at)) != std::string::npos;) {
    const bool alone = (at == 0 || !isalpha(text[at - 1])) && (at + 1 == text.size() || !isalpha(text[at + 1]));
    if (alone) {
      text.replace(at, 1, n);
      at += n.size();
    } else {
      at++;
    }
  }
  return text;
}

void RunTable(ModelProgram& p, bool withoptional) {
  ControlScene scene(p);
  p.Start();
  Natural record = 1000;
  for (const Row& row : Rows()) {
    const std::string expected = withoptional && row.with ? row.with : row.without;
    record++;
    if (expected == "fatal") continue;
    SCOPED_TRACE(std::to_string(row.code) + " " + (row.played.empty() ? row.key.Name() : row.played[0].name) +
                 " record " + std::to_string(record));
    if (row.code != 0) scene.types[record] = row.code;
    unlink("warnings.log");
    scene.calls.clear();
    if (row.played.empty()) {
      // Never shown: the foundry's own road.
      Gui::ProcessVisual(*Control_state.foundry, nullptr, scene.Record(record), row.key, true);
    } else {
      Control_Instance& made = scene.Create(record);
      // The focus leaving the last row's control is that row's.
      ASSERT_TRUE(scene.HandOver());
      scene.calls.clear();
      KeyPlay_Play(made.Widget(), row.played);
    }
    ASSERT_TRUE(scene.HandOver());
    if (expected == "drop") {
      EXPECT_THAT(scene.Calls(), IsEmpty());
      ASSERT_EQ(LoggedWarnings().size(), 1u);
      EXPECT_THAT(LoggedWarnings()[0], testing::StartsWith("Throwing out key "));
      EXPECT_THAT(LoggedWarnings()[0], testing::EndsWith(" for " + std::to_string(record)));
    } else if (expected.empty()) {
      EXPECT_THAT(scene.Calls(), IsEmpty());
    } else {
      EXPECT_THAT(row.code == 8 || row.code == 11 ? scene.calls : scene.Calls(),
                  ElementsAre(Expected(expected, record)));
    }
  }
}

class ControlKeyTest : public ControlProgramTest {};

TEST_F(ControlKeyTest, EachKindMapsItsKeys) {
  ModelProgram_Run([](ModelProgram& p) { RunTable(p, false); });
}

TEST_F(ControlKeyTest, TheOptionalMethodsTakeTheirKeys) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ControlProgram_InProcess(OPTIONAL)));
  ModelProgram_Run([](ModelProgram& p) { RunTable(p, true); });
}

// A refused method leaves the key to the queue, tried again until taken.
TEST_F(ControlKeyTest, ARefusedMethodLeavesTheKeyQueued) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    scene.types[5] = 14;
    ReservedMethod& active = *scene.methods["Control_ActiveChanged"];
    active.refuse = true;
    Gui::ProcessVisual(*Control_state.foundry, nullptr, scene.Record(5), K(Key::MOUSEDEPRESS, 2), true);
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    scene.Settle(3);
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    active.refuse = false;
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_EQ(scene.calls.back(), "Control_ActiveChanged (5,3)");
  });
}

// Focus: a live control takes it; without one a line edit waits for its
// instance, holding back the keys queued after it, and any other kind
// tells the program by the key's name.
TEST_F(ControlKeyTest, AFocusRequestWaitsForALineEdit) {
  ModelProgram_Run([](ModelProgram& p) {
    AutoUnlocker<String> frame;
    ControlScene scene(p);
    p.Start();
    scene.types = {{1, 23}, {2, 1}, {3, 14}};
    Control::Focus(scene.Record(2));
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (2,)"));
    scene.calls.clear();
    Control::Focus(scene.Record(1));
    Control::Postpone(scene.Record(3), String("Space"));
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 2u);
    EXPECT_THAT(scene.Calls(), IsEmpty());
    Control_Instance& edit = scene.Create(1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.WindowOf(edit)));
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_TRUE(edit.Widget().hasFocus());
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (3,Space)"));
    // A live control takes the focus at once.
    scene.types[4] = 14;
    Control_Instance& box = scene.Create(4);
    scene.WindowOf(box).activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.WindowOf(box)));
    Control::Focus(scene.Record(4));
    EXPECT_TRUE(box.Widget().hasFocus());
  });
}

// A text of more bytes than a string keeps is cut at its last whole
// character, with a warning naming the record and the lengths.
TEST_F(ControlKeyTest, ALongKeyTextIsCutAtAWholeCharacter) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    scene.types[6] = 23;
    std::string text = "a";
    while (text.size() < 40000) text += "\xC3\xA9";  // é: its first byte at odd positions
    std::string got;
    scene.methods["Control_ChangeText"]->during = [&got](const Recno_Ref& r) {
      String s = r->GetTail()->GetString();
      got.assign(s.Str() ? s.Str() : "", s.Length());
    };
    unlink("warnings.log");
    Gui::ProcessVisual(*Control_state.foundry, nullptr, scene.Record(6), Key(0, text), true);
    ASSERT_TRUE(scene.HandOver());
    EXPECT_EQ(got.size(), 32767u);
    EXPECT_EQ(got, text.substr(0, 32767));
    EXPECT_THAT(LoggedWarnings(), ElementsAre("Key text of 40001 bytes for 6 cut to 32767 bytes"));
    // At the limit nothing is cut; one byte more is cut at it.
    Gui::ProcessVisual(*Control_state.foundry, nullptr, scene.Record(6), Key(0, std::string(32768, 'b')), true);
    ASSERT_TRUE(scene.HandOver());
    EXPECT_EQ(got.size(), 32768u);
    Gui::ProcessVisual(*Control_state.foundry, nullptr, scene.Record(6), Key(0, std::string(32769, 'b')), true);
    ASSERT_TRUE(scene.HandOver());
    EXPECT_EQ(got, std::string(32768, 'b'));
    EXPECT_EQ(LoggedWarnings().size(), 2u);
  });
}

// A change of no characters is never sent: the protocol between the kind
// and the foundry is broken.
TEST_F(ControlKeyTest, AnEmptyInsertOrRemoveIsFatal) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ControlProgram_InProcess(OPTIONAL)));
  ModelProgram_Die(
      [](ModelProgram& p) {
        ControlScene scene(p);
        p.Start();
        scene.types[7] = 21;
        Gui::ProcessVisual(*Control_state.foundry, nullptr, scene.Record(7), K(Key::MOUSEDEPRESS, 3, 0), true);
        scene.HandOver();
      },
      "Error #7co2392\n");
}

}  // namespace
