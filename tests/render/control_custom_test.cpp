// The custom-drawn control over a whole program whose panes are stored
// naturals: its face painted from "Control_Content" and repainted when a
// pane changes, clicks that reach the pane method only when press and
// release meet (and stay armed while the method waits), tool-tip requests,
// its size from the program and its enabled state.
#include "render/control_custom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "render/control.h"
#include "render/gui.h"
#include "render/key.h"
#include "render/toolkit.h"
#include "render/toolkit_b.h"
#include "runtime/permanco.h"
#include "support/guiapp.h"
#include "support/kindfix.h"
#include "support/program.h"
#include "tierwriter.h"
#include "type/change.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ControlCustomTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TierWriter_StoredPanes(KindProgram())));
  }
};

// A stored pane column's value for a key.
void Store(ColumnRunTime_Base* column, const Recno_Ref& key, Natural n) {
  AutoUnlocker<String> frame;
  Natural version = PermanentColumn::NOVERSION;
  Change change(Change::REPLACE, Toolkit_runtimes.natural->CreateNatural(n));
  column->Apply(key, version, change);
}
Recno_Ref PaneRecord(Natural n) { return Toolkit_runtimes.pane->CreateNatural(n); }
Recno_Ref RgbRecord(Natural n) { return Toolkit_runtimes.natural->CreateNatural(n); }

// The scene with the real custom kind, "Control_Content" giving pane n for
// control n when n is in panes, and pane 1 red (colour 7), taking clicks.
struct CustomScene {
  explicit CustomScene(ModelProgram& p)
      : scene(p),
        content(p.Fake(Control_contentcolumn)),
        mouse(p.Fake(Toolkit::consumemousemethod)),
        mouse2(p.Fake(Toolkit::consumemouse2method)) {
    KindFix_Naturals(&content, panes);
    p.Start();
    Control_SetKind(0, Control_MakeCustom);
    Store(Toolkit_runtimes.red, RgbRecord(7), 100);
    Store(Toolkit_runtimes.blue, RgbRecord(8), 100);
    Store(Toolkit_runtimes.background, PaneRecord(1), 7);
    Store(Toolkit_runtimes.inputenabled, PaneRecord(1), Pane::PRIMARY | Pane::SECONDARY);
  }
  // Control n, 60 x 40 at least.
  Control_CustomInstance& Create(Natural n) {
    scene.types[n] = 31;
    if (!scene.xminsize.count(n)) scene.xminsize[n] = 60;
    if (!scene.yminsize.count(n)) scene.yminsize[n] = 40;
    auto* made = dynamic_cast<Control_CustomInstance*>(&scene.Create(n, 100, 80));
    EXPECT_NE(made, nullptr);
    return *made;
  }

  KindScene scene;
  ReservedColumn& content;
  ReservedMethod& mouse;
  ReservedMethod& mouse2;
  std::map<Natural, Natural> panes;
};

TEST_F(ControlCustomTest, EveryCodeOutsideTheKindsIsTheCustomControl) {
  for (Natural code : {Natural(0), Natural(26), Natural(31), Natural(4000000000u)})
    EXPECT_EQ(Control_KindOf(code).make, Control_MakeCustom) << code;
  EXPECT_NE(Control_KindOf(25).make, Control_MakeCustom);
}

// The pane's background fills the face; a change of the pane's colour
// repaints it; a control without content paints nothing and takes no
// clicks.
TEST_F(ControlCustomTest, TheFaceIsThePaneTreeAndFollowsItsData) {
  ModelProgram_Run([this](ModelProgram& p) {
    CustomScene s(p);
    s.panes = {{1, 1}};
    Control_CustomInstance& control = s.Create(1);
    QImage face = GuiApp_Grab(&control, QString::fromStdString(PathOf("red.png")));
    EXPECT_EQ(face.pixelColor(10, 10), QColor(255, 0, 0));
    Store(Toolkit_runtimes.background, PaneRecord(1), 8);
    s.scene.Settle();
    face = GuiApp_Grab(&control, QString::fromStdString(PathOf("blue.png")));
    EXPECT_EQ(face.pixelColor(10, 10), QColor(0, 0, 255));

    Control_CustomInstance& empty = s.Create(2);
    face = GuiApp_Grab(&empty, QString::fromStdString(PathOf("empty.png")));
    EXPECT_NE(face.pixelColor(10, 10), QColor(0, 0, 255));
    QTest::mouseClick(&empty, Qt::LeftButton, {}, QPoint(10, 10));
    s.scene.Settle();
    EXPECT_THAT(s.mouse.calls, IsEmpty());
    EXPECT_EQ(Gui::FailedEvents(), 0u);
  });
}

// Release 2 pixels from the press in either direction: a click at the
// release position; 3 pixels: none. A release without its press is
// dropped.
TEST_F(ControlCustomTest, AClickNeedsPressAndReleaseWithinTwoPixels) {
  ModelProgram_Run([](ModelProgram& p) {
    CustomScene s(p);
    s.panes = {{1, 1}};
    Control_CustomInstance& control = s.Create(1);
    struct Case {
      QPoint release;
      bool click;
    };
    for (Case c : {Case{{12, 10}, true}, Case{{13, 10}, false}, Case{{10, 8}, true}, Case{{10, 7}, false},
                   Case{{8, 12}, true}, Case{{10, 10}, true}}) {
      SCOPED_TRACE(std::to_string(c.release.x()) + "," + std::to_string(c.release.y()));
      s.mouse.calls.clear();
      QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(10, 10));
      EXPECT_TRUE(control.pressed);
      QTest::mouseRelease(&control, Qt::LeftButton, {}, c.release);
      s.scene.Settle();
      EXPECT_FALSE(control.pressed);
      if (c.click)
        EXPECT_THAT(s.mouse.calls, ElementsAre("(1,(SINGLE,(" + std::to_string(c.release.x() + 1) + "," +
                                               std::to_string(c.release.y() + 1) + ")))"));
      else
        EXPECT_THAT(s.mouse.calls, IsEmpty());
    }
    s.mouse.calls.clear();
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(10, 10));
    s.scene.Settle();
    EXPECT_THAT(s.mouse.calls, IsEmpty());
    // The right button and the modifiers go with the click.
    QTest::mousePress(&control, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 5));
    QTest::mouseRelease(&control, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 5));
    s.scene.Settle();
    EXPECT_THAT(s.mouse.calls, ElementsAre(R"((1,("Shift%2BRIGHTSINGLE",(6,6))))"));
  });
}

// The pane method must wait: the press stays armed and the key is tried
// again until the method runs; given up, the press is disarmed.
TEST_F(ControlCustomTest, AWaitingPaneMethodKeepsThePressArmed) {
  ModelProgram_Run([](ModelProgram& p) {
    CustomScene s(p);
    s.panes = {{1, 1}};
    Control_CustomInstance& control = s.Create(1);
    for (bool giveup : {false, true}) {
      SCOPED_TRACE(giveup ? "given up" : "retried");
      s.mouse.calls.clear();
      s.mouse.refuse = true;
      QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(10, 10));
      QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(11, 10));
      s.scene.Settle(3);
      EXPECT_TRUE(control.pressed);
      EXPECT_EQ(Gui::FailedEvents(), 1u);
      // Each try reaches the method, which refuses.
      ASSERT_THAT(s.mouse.calls, testing::Not(IsEmpty()));
      EXPECT_EQ(s.mouse.calls.back(), "(1,(SINGLE,(12,11)))");
      const size_t tried = s.mouse.calls.size();
      if (giveup) {
        // One last try, refused too.
        EXPECT_TRUE(Gui::CancelFailedEvents());
        s.scene.Settle();
        EXPECT_EQ(s.mouse.calls.size(), tried + 1);
      } else {
        s.mouse.refuse = false;
        s.scene.Settle();
        EXPECT_EQ(s.mouse.calls.size(), tried + 1);
      }
      s.mouse.refuse = false;
      EXPECT_FALSE(control.pressed);
      EXPECT_EQ(Gui::FailedEvents(), 0u);
    }
  });
}

// A tool-tip request the program answers shows the tip and is taken; one
// it leaves unanswered hides the tip still shown and is left to Qt.
TEST_F(ControlCustomTest, AToolTipRequestShowsWhatThePaneGivesAndHidesOtherwise) {
  ModelProgram_Run([](ModelProgram& p) {
    CustomScene s(p);
    s.panes = {{1, 1}};
    Control_CustomInstance& control = s.Create(1);
    std::string tip = "a tip";
    auto record = s.mouse2.during;
    s.mouse2.during = [&](const Recno_Ref& argument) {
      record(argument);
      Control::ShowToolTip(s.scene.Record(1), 4, 4, String(tip.data(), uint32_t(tip.size())));
    };
    QHelpEvent request(QEvent::ToolTip, QPoint(5, 6), control.mapToGlobal(QPoint(5, 6)));
    QApplication::sendEvent(&control, &request);
    EXPECT_TRUE(request.isAccepted());
    EXPECT_THAT(s.mouse2.calls, ElementsAre("(1,(TOOLTIP,(6,7)))"));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText("a tip", Qt::WhiteSpaceNormal));
    EXPECT_FALSE(control.tooltip_mode);
    tip.clear();
    QHelpEvent again(QEvent::ToolTip, QPoint(5, 6), control.mapToGlobal(QPoint(5, 6)));
    QApplication::sendEvent(&control, &again);
    EXPECT_FALSE(again.isAccepted());
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 10000);
    // A text outside a request shows nothing and hides nothing.
    control.ShowToolTip(1, 1, "");
    EXPECT_FALSE(QToolTip::isVisible());
  });
}

// "Control_Shortcut" is read once at creation: its key sequence anywhere in
// the window reaches the program as TRIGGER; a key the control gets goes to
// "Control_Consume" as well.
TEST_F(ControlCustomTest, TheShortcutAndOtherKeysGoToTheProgram) {
  ModelProgram_Run([](ModelProgram& p) {
    CustomScene s(p);
    s.scene.shortcuts[1] = "Ctrl+K";
    Control_CustomInstance& control = s.Create(1);
    PendingWindow& window = s.scene.WindowOf(control);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    s.scene.calls.clear();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    s.scene.Settle();
    EXPECT_THAT(s.scene.Calls(), ElementsAre("Control_Consume (1,TRIGGER)"));
    s.scene.calls.clear();
    control.Process(Key(Key::F5, false, false, false), true);
    ASSERT_TRUE(s.scene.HandOver());
    EXPECT_THAT(s.scene.Calls(), ElementsAre("Control_Consume (1,F5)"));
  });
}

// The minimum size from the program, which is also the size hint; the
// weights give a stretching or a fixed policy; no "Control_Enabled" value
// disables.
TEST_F(ControlCustomTest, SizeWeightsAndEnabledState) {
  ModelProgram_Run([](ModelProgram& p) {
    std::map<Natural, Natural> xweights{{1, 3}, {2, 0}}, yweights{{1, 300}, {2, 0}};
    KindFix_Naturals(&p.Fake(Control_xweightcolumn), xweights);
    KindFix_Naturals(&p.Fake(Control_yweightcolumn), yweights);
    CustomScene s(p);
    s.scene.xminsize[1] = 30;
    s.scene.yminsize[1] = 20;
    ReservedColumn& enabled = *s.scene.enabled;
    auto enabledbefore = enabled.value;
    enabled.value = [&](const Recno_Ref& r) {
      return ControlScene::Number(r) == 2 ? Recno_Ref() : enabledbefore(r);
    };
    Control_CustomInstance& weighted = s.Create(1);
    Control_CustomInstance& fixed = s.Create(2);
    EXPECT_EQ(weighted.minimumSize(), QSize(30, 20));
    EXPECT_EQ(weighted.sizeHint(), QSize(30, 20));
    EXPECT_EQ(weighted.minimumSizeHint(), QSize(30, 20));
    QSizePolicy policy = weighted.sizePolicy();
    EXPECT_EQ(policy.horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(policy.verticalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(policy.horizontalStretch(), 3);
    EXPECT_EQ(policy.verticalStretch(), 255);
    policy = fixed.sizePolicy();
    EXPECT_EQ(policy.horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(policy.verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(policy.horizontalStretch(), 0);
    EXPECT_TRUE(weighted.isEnabled());
    EXPECT_FALSE(fixed.isEnabled());
    EXPECT_EQ(fixed.focusPolicy(), Qt::NoFocus);
  });
}

}  // namespace
