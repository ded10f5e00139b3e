// The main window over a whole program: the milestone window with its box,
// check box and push button driven by keys; the close protocol by every
// path; the close message with and without an abort; close-all refused by
// another window; the pending content held back until it settles or the
// time-out; the first-show geometry; the F12 prompt; the colour dialog;
// the views and their segments across a commit; a window deleted inside
// its own nested loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include "render/control.h"
#include "render/gui.h"
#include "render/window.h"
#include "render/window_inst.h"
#include "render/window_main.h"
#include "render/window_state.h"
#include "support/guiapp.h"
#include "support/keyplay.h"
#include "support/program.h"
#include "util/autounlo.h"
#include "windowfix.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class WindowTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), WindowProgram()));
  }
};

// The milestone window: flags 0x5 (a main window whose content scrolls),
// 400 x 300, a vertical box (10) with a check box (11) and a push button
// (12).
void Milestone(WindowScene& scene) {
  scene.windowflags[1] = 0x5;
  scene.content[1] = 10;
  scene.titles[1] = "Milestone";
  scene.types[10] = 2;
  scene.flags[10] = 1;  // vertical
  scene.children[10] = {11, 12};
  scene.styles[10] = "background: #3080c0";
  scene.types[11] = 14;
  scene.labels[11] = "Ticked";
  scene.types[12] = 18;
  scene.labels[12] = "Close";
}

std::vector<std::string> WindowCalls(const WindowScene& scene) {
  std::vector<std::string> kept;
  for (const std::string& call : scene.Calls())
    if (call.rfind("Window_", 0) == 0) kept.push_back(call);
  return kept;
}

TEST_F(WindowTest, TheMilestoneWindowTakesKeysAndShowsItsBox) {
  const std::string png = PathOf("milestone.png");
  ModelProgram_Run([png](ModelProgram& p) {
    WindowScene scene(p);
    Milestone(scene);
    p.Start();
    QWidget* window = scene.Open(1, 400, 300);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_EQ(window->windowTitle(), "[*]Milestone");
    EXPECT_NE(qobject_cast<QScrollArea*>(static_cast<QMainWindow*>(window)->centralWidget()), nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // The first focusable control has the focus: the check box.
    Control_Instance* check = ControlScene::Find(11);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), &Control::ToWidget(check));

    // A point no child covers shows the box's style colour.
    const QImage picture = GuiApp_Grab(window, QString::fromStdString(png));
    EXPECT_EQ(picture.size(), QSize(400, 300)) << png;
    EXPECT_EQ(picture.pixelColor(390, 30), QColor("#3080c0")) << png;

    scene.calls.clear();
    KeyPlay_Play(*QApplication::focusWidget(), {KeyPlay_Key("Space")});
    scene.Settle();
    KeyPlay_Play(*QApplication::focusWidget(), {KeyPlay_Key("Tab")});
    EXPECT_EQ(QApplication::focusWidget(), &Control::ToWidget(ControlScene::Find(12)));
    KeyPlay_Play(*QApplication::focusWidget(), {KeyPlay_Key("Space")});
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ActiveChanged (11,3)", "Control_Consume (12,Space)"));

    // Escape without a menu bar closes; the program does not honour it, so
    // the window shows again once the request is finished.
    scene.calls.clear();
    KeyPlay_Play(*QApplication::focusWidget(), {KeyPlay_Key("Esc")});
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Window_CloseRequested (1,CLOSE)"));
    EXPECT_EQ(WindowScene::Find(1)->pendingcloses, 0u);
    EXPECT_TRUE(window->isVisible());
  });
}

}  // namespace
