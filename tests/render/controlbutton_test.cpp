// The button kinds over a whole program: the keys their clicks and state
// changes send, refused and given up; the program's value kept out of a
// check box or radio button while a change waits; the refocus before a
// push button's key; shortcuts; the tool button's check state; the button
// box's list; what's-this links; and how a check box looks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QWhatsThisClickedEvent>
#include <optional>

#include "main/runstate.h"
#include "render/control.h"
#include "render/control_button.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "support/guiapp.h"
#include "support/keyplay.h"
#include "support/kindfix.h"
#include "support/program.h"

namespace {

using testing::AnyOf;
using testing::ElementsAre;
using testing::IsEmpty;

class ControlButtonTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), KindProgram()));
  }
};

// User input on a button kind and the calls the program gets.
struct KeyRow {
  Natural code;
  Natural flags;
  Natural active;  // "Control_Active" shown before the input
  std::vector<KeyStep> played;
  std::vector<std::string> calls;
};

TEST_F(ControlButtonTest, EachButtonMapsItsInput) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    const std::vector<KeyRow> rows = {
        // Check box: the state after the change, plus one.
        {14, 0, 0, {KeyPlay_Click(5, 5)}, {"Control_ActiveChanged (r,3)"}},
        {14, 0, 2, {KeyPlay_Click(5, 5)}, {"Control_ActiveChanged (r,1)"}},
        {14, 0, 0, {KeyPlay_Key("Space")}, {"Control_ActiveChanged (r,3)"}},
        {14, 8, 0, {KeyPlay_Click(5, 5)}, {"Control_ActiveChanged (r,2)"}},
        {14, 8, 1, {KeyPlay_Click(5, 5)}, {"Control_ActiveChanged (r,3)"}},
        // Radio button, push and tool buttons: Space.
        {17, 0, 0, {KeyPlay_Click(5, 5)}, {"Control_Consume (r,Space)"}},
        {17, 0, 0, {KeyPlay_Key("Space")}, {"Control_Consume (r,Space)"}},
        {18, 0, 0, {KeyPlay_Click(5, 5)}, {"Control_Consume (r,Space)"}},
        {18, 0, 0, {KeyPlay_Key("Space")}, {"Control_Consume (r,Space)"}},
        {18, 0, 0, {KeyPlay_Click(5, 5, Qt::RightButton)}, {}},
        {20, 0, 0, {KeyPlay_Click(5, 5)}, {"Control_Consume (r,Space)"}},
        {20, 0, 1, {KeyPlay_Click(5, 5)}, {"Control_Consume (r,Space)"}},
    };
    Natural record = 100;
    for (const KeyRow& row : rows) {
      record++;
      SCOPED_TRACE(std::to_string(row.code) + " flags " + std::to_string(row.flags) + " " +
                   (row.played[0].name.empty() ? "click" : row.played[0].name));
      scene.types[record] = row.code;
      scene.flags[record] = row.flags;
      scene.active[record] = row.active;
      scene.labels[record] = "Label";
      Control_Instance& made = scene.Create(record);
      scene.WindowOf(made).activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.WindowOf(made)));
      made.Widget().setFocus();
      scene.calls.clear();
      KeyPlay_Play(made.Widget(), KindFix_AtMiddle(made.Widget(), row.played));
      ASSERT_TRUE(scene.HandOver());
      std::vector<std::string> expected;
      for (const std::string& call : row.calls) expected.push_back(KindFix_WithRecord(call, record));
      EXPECT_EQ(scene.Calls(), expected);
    }
  });
}

// A refused change waits in the queue; meanwhile the program's value does
// not move the widget. Taken on a retry, or given up, the record is read
// back and the program's value shows.
TEST_F(ControlButtonTest, AWaitingChangeKeepsTheProgramsValueOut) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    struct Case {
      Natural code;
      Natural flags;
      const char* method;
      bool giveup;
    };
    Natural record = 10;
    for (Case c : {Case{14, 8, "Control_ActiveChanged", false}, Case{14, 8, "Control_ActiveChanged", true},
                   Case{17, 0, "Control_Consume", false}, Case{17, 0, "Control_Consume", true}}) {
      record++;
      const std::string call = KindFix_WithRecord(
          c.code == 14 ? "Control_ActiveChanged (r,2)" : "Control_Consume (r,Space)", record);
      SCOPED_TRACE(std::to_string(c.code) + (c.giveup ? " given up" : " retried"));
      scene.types[record] = c.code;
      scene.flags[record] = c.flags;
      auto& button = static_cast<QAbstractButton&>(scene.Create(record).Widget());
      EXPECT_FALSE(button.isChecked());
      // Only the refused click is to wait.
      ASSERT_TRUE(scene.HandOver());
      ReservedMethod& method = *scene.methods[c.method];
      method.refuse = true;
      scene.calls.clear();
      QTest::mouseClick(&button, Qt::LeftButton, {}, KindFix_Middle(button));
      EXPECT_EQ(Gui::FailedEvents(), 1u);
      // The refused try reaches the method unless a loaded step put the
      // click off first.
      EXPECT_THAT(scene.Calls(), AnyOf(IsEmpty(), ElementsAre(call)));
      // A tristate box clicked when unchecked is partially checked.
      if (c.code == 14) EXPECT_EQ(static_cast<QCheckBox&>(button).checkState(), Qt::PartiallyChecked);
      // The program says checked, then unchecked: the box stays as the user
      // left it.
      scene.active[record] = 2;
      scene.isdefault.insert(record);
      scene.Touch(record);
      scene.Settle(3);
      EXPECT_EQ(Gui::FailedEvents(), 1u);
      scene.active[record] = 0;
      scene.isdefault.erase(record);
      scene.Touch(record);
      scene.Settle(3);
      EXPECT_TRUE(button.isChecked());
      scene.calls.clear();
      if (c.giveup) {
        EXPECT_TRUE(Gui::CancelFailedEvents());
      } else {
        method.refuse = false;
      }
      // A retry may be refused too on a loaded machine.
      ASSERT_TRUE(scene.HandOver());
      scene.Settle();
      method.refuse = false;
      // Read back: unchecked, as the program keeps it.
      EXPECT_FALSE(button.isChecked());
      // The click that ran, maybe after a retry put off.
      if (!c.giveup) EXPECT_THAT(scene.Calls(), ElementsAre(call));
    }
  });
}

// A radio button that gains and loses the focus between its click and the
// click's answer shows the program's value once the click is answered:
// focus keys are not counted as its changes. The program's "none" shows
// as well, though Qt keeps an exclusive set's checked button checked.
TEST_F(ControlButtonTest, FocusKeysDoNotHoldARadioButton) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    // Two radio buttons under one parent exclude each other.
    scene.types = {{1, 2}, {2, 17}, {3, 23}, {4, 17}};
    scene.children[1] = {2, 3, 4};
    Control_Instance& box = scene.Create(1);
    auto& radio = static_cast<QRadioButton&>(ControlScene::Find(2)->Widget());
    QWidget& edit = ControlScene::Find(3)->Widget();
    scene.WindowOf(box).activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.WindowOf(box)));
    scene.methods["Control_Consume"]->refuse = true;
    QTest::mouseClick(&radio, Qt::LeftButton, {}, KindFix_Middle(radio));
    ASSERT_TRUE(radio.isChecked());
    edit.setFocus();
    radio.setFocus();
    edit.setFocus();
    EXPECT_GE(Gui::FailedEvents(), 3u);
    scene.methods["Control_Consume"]->refuse = false;
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_FALSE(radio.isChecked());
    EXPECT_EQ(static_cast<Control_RadioButtonInstance&>(*ControlScene::Find(2)).edit.pendingchanges, 0u);
    // The program checks it, and unchecks it again.
    scene.isdefault.insert(2);
    scene.Touch(2);
    scene.Settle();
    EXPECT_TRUE(radio.isChecked());
    scene.isdefault.erase(2);
    scene.Touch(2);
    scene.Settle();
    EXPECT_FALSE(radio.isChecked());
  });
}

// A push button clicked, or its shortcut pressed, while another control has
// the focus: that control loses and regains the focus before the button's
// Space, so that an editor hands over what it holds. A silent click (the
// box's Enter) moves no focus.
TEST_F(ControlButtonTest, APushButtonRefocusesBeforeItsKey) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 2}, {2, 18}, {3, 14}, {4, 23}};
    scene.children[1] = {2, 3, 4};
    scene.shortcuts[2] = "Ctrl+K";
    scene.labels[2] = "Go";
    Control_Instance& box = scene.Create(1);
    auto& button = static_cast<Control_PushButtonInstance&>(*ControlScene::Find(2));
    QWidget& check = ControlScene::Find(3)->Widget();
    QWidget& edit = ControlScene::Find(4)->Widget();
    PendingWindow& window = scene.WindowOf(box);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    check.setFocus();
    ASSERT_TRUE(scene.HandOver());
    scene.calls.clear();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    // The shortcut animates a click: wait for its key, handed over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.HandOver() && scene.calls.size() >= 3; }, 10000));
    EXPECT_THAT(scene.calls, ElementsAre("Control_Consume (3,FOCUSOUT)", "Control_Consume (3,FOCUSIN)",
                                         "Control_Consume (2,Space)"));
    EXPECT_TRUE(check.hasFocus());

    edit.setFocus();
    ASSERT_TRUE(scene.HandOver());
    scene.calls.clear();
    QTest::mouseClick(&button, Qt::LeftButton, {}, KindFix_Middle(button));
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.calls, ElementsAre("Control_Consume (4,FOCUSOUT)", "Control_Consume (2,Space)"));

    check.setFocus();
    ASSERT_TRUE(scene.HandOver());
    scene.calls.clear();
    button.SilentClick();
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.calls, ElementsAre("Control_Consume (2,Space)"));
  });
}

// The shortcut is set at creation and again only when the label changes
// (a text with a mnemonic replaces it); without one a mnemonic stays, and
// an empty one sets none.
TEST_F(ControlButtonTest, AShortcutFollowsOnlyAChangedLabel) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 18}, {2, 18}, {3, 18}, {4, 20}};
    scene.labels = {{1, "&Save"}, {2, "&Open"}, {3, "Plain"}, {4, "x"}};
    scene.shortcuts = {{1, "Ctrl+K"}, {3, ""}, {4, "Alt+F3"}};
    auto button = [](Natural n) -> QAbstractButton& {
      return static_cast<QAbstractButton&>(ControlScene::Find(n)->Widget());
    };
    for (Natural n : {1, 2, 3, 4}) scene.Create(n);
    EXPECT_EQ(button(1).shortcut(), QKeySequence("Ctrl+K"));
    EXPECT_EQ(button(2).shortcut(), QKeySequence::mnemonic("&Open"));
    EXPECT_TRUE(button(3).shortcut().isEmpty());
    EXPECT_EQ(button(4).shortcut(), QKeySequence("Alt+F3"));
    // The same label again: the shortcut stays as it is.
    button(1).setShortcut(QKeySequence("Ctrl+J"));
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(button(1).shortcut(), QKeySequence("Ctrl+J"));
    // Another label: the program's shortcut again.
    scene.labels[1] = "&Store";
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(button(1).text(), "&Store");
    EXPECT_EQ(button(1).shortcut(), QKeySequence("Ctrl+K"));
  });
}

// The tool button: checkable while "Control_Active" is not 0, checked at
// 2; its label as text with flag 0x20 (the menu then opens on press), else
// the image of its icon, sized by the minimum sizes.
TEST_F(ControlButtonTest, TheToolButtonsStateAndLabel) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    struct Case {
      std::optional<Natural> active;
      bool checkable, checked;
    };
    Natural record = 0;
    for (Case c :
         {Case{1, true, false}, Case{2, true, true}, Case{0, false, false}, Case{{}, false, false}}) {
      record++;
      scene.types[record] = 20;
      if (c.active) scene.active[record] = *c.active;
      auto& tool = static_cast<QToolButton&>(scene.Create(record).Widget());
      EXPECT_EQ(tool.isCheckable(), c.checkable) << record;
      EXPECT_EQ(tool.isChecked(), c.checked) << record;
    }
    // From checked back to plain.
    scene.active[2] = 0;
    scene.Touch(2);
    scene.Settle();
    EXPECT_FALSE(static_cast<QToolButton&>(ControlScene::Find(2)->Widget()).isCheckable());

    scene.types[10] = 20;
    scene.flags[10] = 0x20;
    scene.labels[10] = "Menu";
    auto& text = static_cast<QToolButton&>(scene.Create(10).Widget());
    EXPECT_EQ(text.text(), "Menu");
    EXPECT_EQ(text.popupMode(), QToolButton::InstantPopup);
    EXPECT_TRUE(text.icon().isNull());

    scene.types[11] = 20;
    scene.labels[11] = KindFix_Png(8, 8, Qt::red);
    scene.xminsize[11] = 24;
    scene.yminsize[11] = 20;
    auto& icon = static_cast<QToolButton&>(scene.Create(11).Widget());
    EXPECT_TRUE(icon.text().isEmpty());
    EXPECT_FALSE(icon.icon().isNull());
    EXPECT_EQ(icon.iconSize(), QSize(24, 20));
    EXPECT_EQ(icon.popupMode(), QToolButton::DelayedPopup);
  });
}

// The tool button's menu is the control's menu 1; none without one.
TEST_F(ControlButtonTest, TheToolButtonsMenu) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    ReservedColumn& column = p.Fake(Control_menucolumn);
    column.value = [&column](const Recno_Ref& r) {
      const bool one = ControlScene::Number(r->GetHead()) == 1 && r->GetTail()->GetNatural() == 1;
      return one ? column.values->CreateNatural(50) : Recno_Ref();
    };
    p.Start();
    scene.types = {{1, 20}, {2, 20}};
    auto& with = static_cast<Control_ToolButtonInstance&>(scene.Create(1));
    ASSERT_NE(with.menu(), nullptr);
    EXPECT_EQ(with.menu(), with.GetContextMenu(1));
    EXPECT_EQ(static_cast<QToolButton&>(scene.Create(2).Widget()).menu(), nullptr);
  });
}

// The button box keeps the push buttons of its list once each, by the
// role in their flags; other kinds and roles outside Qt's are left out; a
// record that leaves the list takes only its own button.
TEST_F(ControlButtonTest, TheButtonBoxKeepsItsPushButtons) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 19}, {2, 18}, {3, 18}, {4, 14}, {5, 18}, {6, 18}};
    scene.flags = {{2, 0}, {3, 0x21}, {5, 9}, {6, 0x28}};
    scene.labels = {{2, "OK"}, {3, "Cancel"}, {6, "Apply"}};
    scene.children[1] = {2, 3, 2, 4, 5, 6};
    auto& box = static_cast<Control_ButtonBoxInstance&>(scene.Create(1));
    auto numbers = [&] {
      std::vector<Natural> n;
      for (auto* b : box.Buttons()) n.push_back(ControlScene::Number(b->GetRecno()));
      return n;
    };
    EXPECT_THAT(numbers(), ElementsAre(2, 3, 6));
    EXPECT_EQ(box.buttons().size(), 3);
    EXPECT_EQ(ControlScene::Find(4), nullptr);
    EXPECT_EQ(ControlScene::Find(5), nullptr);
    auto* ok = box.Buttons()[0];
    auto* cancel = box.Buttons()[1];
    EXPECT_EQ(box.buttonRole(ok), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(box.buttonRole(cancel), QDialogButtonBox::RejectRole);
    EXPECT_EQ(box.buttonRole(box.Buttons()[2]), QDialogButtonBox::ApplyRole);
    EXPECT_EQ(ok->text(), "OK");
    // A button of the box is clicked like any push button.
    scene.calls.clear();
    QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (3,Space)"));
    // Shown, the box picks no default button of its own.
    EXPECT_FALSE(ok->isDefault());
    // One record leaves: only its button goes.
    scene.children[1] = {2, 6};
    ControlScene::Changed(*scene.count, 1);
    scene.Settle();
    EXPECT_THAT(numbers(), ElementsAre(2, 6));
    EXPECT_EQ(box.Buttons()[0], ok);
    EXPECT_EQ(ControlScene::Find(3), nullptr);
    EXPECT_EQ(box.buttons().size(), 2);
  });
}

// Orientation and stretch by flags.
TEST_F(ControlButtonTest, TheButtonBoxsFixedSettings) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 19}, {2, 19}};
    scene.flags = {{1, 0x9}, {2, 0}};
    auto& vertical = static_cast<QDialogButtonBox&>(scene.Create(1).Widget());
    EXPECT_EQ(vertical.orientation(), Qt::Vertical);
    EXPECT_TRUE(vertical.centerButtons());
    EXPECT_EQ(vertical.sizePolicy().verticalStretch(), 1);
    EXPECT_EQ(vertical.sizePolicy().horizontalStretch(), 0);
    auto& horizontal = static_cast<QDialogButtonBox&>(scene.Create(2).Widget());
    EXPECT_EQ(horizontal.orientation(), Qt::Horizontal);
    EXPECT_FALSE(horizontal.centerButtons());
    EXPECT_EQ(horizontal.sizePolicy().horizontalStretch(), 1);
  });
}

// A button box deleted while its buttons are pending: the buttons go first,
// and its window hears the end of the pending state once.
TEST_F(ControlButtonTest, APendingButtonBoxIsDeletedWhole) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 2}, {2, 19}, {3, 18}, {4, 18}};
    scene.children = {{1, {2}}, {2, {3, 4}}};
    scene.pending = {3, 4};
    Control_Instance& root = scene.Create(1);
    PendingWindow& window = scene.WindowOf(root);
    EXPECT_EQ(window.events, 1);
    EXPECT_TRUE(root.Pending());
    EXPECT_EQ(ControlScene::Find(2)->PendingSubcontrols(), 2u);
    scene.children[1] = {};
    ControlScene::Changed(*scene.count, 1);
    scene.Settle();
    EXPECT_EQ(ControlScene::Find(3), nullptr);
    EXPECT_FALSE(root.Pending());
    EXPECT_EQ(window.events, 2);
  });
}

// The common columns: tool tip and enabled state (disabled without value),
// a push button's default and icon.
TEST_F(ControlButtonTest, TheCommonColumns) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    auto enabled = scene.enabled->value;
    scene.enabled->value = [enabled](const Recno_Ref& r) {
      return ControlScene::Number(r) == 9 ? Recno_Ref() : enabled(r);
    };
    p.Start();
    for (Natural code : {14, 17, 18, 20}) {
      scene.types = {{1, code}, {9, code}};
      scene.tooltips[1] = "tip";
      scene.isdefault.insert(1);
      scene.icons[1] = KindFix_Png(8, 8, Qt::red);
      QWidget& one = scene.Create(1).Widget();
      EXPECT_EQ(one.toolTip(), "tip") << code;
      EXPECT_TRUE(one.isEnabled()) << code;
      if (code == 18) {
        EXPECT_TRUE(static_cast<QPushButton&>(one).isDefault());
        EXPECT_FALSE(static_cast<QPushButton&>(one).icon().isNull());
      }
      EXPECT_FALSE(scene.Create(9).Widget().isEnabled()) << code;
      scene.windows.clear();
    }
  });
}

// A what's-this link clicked in a button's help (or a group box's, or a
// popup button's) reaches the program as a remote invocation.
TEST_F(ControlButtonTest, WhatsThisLinksAreFollowed) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    const std::string follow = std::string("FOLLOW\0tenvale:open?x=1\0", 24);
    for (Natural code : {5, 14, 17, 18, 19, 20, 30}) {
      scene.types[code] = code;
      QWidget& widget = scene.Create(code).Widget();
      Run_state.remoteinvokes.clear();
      QWhatsThisClickedEvent click(QStringLiteral("tenvale:open?x=1"));
      EXPECT_TRUE(QCoreApplication::sendEvent(&widget, &click)) << code;
      EXPECT_THAT(Run_state.remoteinvokes, ElementsAre(follow)) << code;
    }
  });
}

// A check box as the program sets it: the indicator of a checked box shows
// its mark, an unchecked one none.
TEST_F(ControlButtonTest, ACheckBoxShowsTheProgramsState) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 2}, {2, 14}, {3, 14}};
    scene.children[1] = {2, 3};
    scene.labels = {{2, "On"}, {3, "Off"}};
    scene.active[2] = 2;
    Control_Instance& box = scene.Create(1, 120, 60);
    scene.Settle();
    PendingWindow& window = scene.WindowOf(box);
    const QImage picture = GuiApp_Grab(&window, "checkboxes.png");
    auto darkIn = [&](Natural n) {
      auto& check = static_cast<QCheckBox&>(ControlScene::Find(n)->Widget());
      QStyleOptionButton option;
      option.initFrom(&check);
      const QRect indicator = check.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &check);
      int dark = 0;
      for (int y = indicator.top() + 3; y <= indicator.bottom() - 3; y++)
        for (int x = indicator.left() + 3; x <= indicator.right() - 3; x++)
          if (picture.pixelColor(check.mapTo(&window, QPoint(x, y))).lightness() < 100) dark++;
      return dark;
    };
    EXPECT_GT(darkIn(2), 4);
    EXPECT_EQ(darkIn(3), 0);
  });
}

}  // namespace
