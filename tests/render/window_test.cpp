// The main window over a whole program: the milestone window with its box,
// check box and push button driven by keys; the close protocol by every
// path; the close message with and without an abort; close-all refused by
// another window; the pending content held back until it settles or the
// time-out; the first-show geometry; the F12 prompt; the colour dialog;
// the views and their segments across a commit; a window deleted inside
// its own nested loop.
#include "render/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "main/runstate.h"
#include "render/control.h"
#include "render/gui.h"
#include "render/window_inst.h"
#include "render/window_main.h"
#include "render/window_state.h"
#include "support/guiapp.h"
#include "support/keyplay.h"
#include "support/program.h"
#include "support/testdir.h"
#include "support/testpaths.h"
#include "support/windowfix.h"
#include "util/autounlo.h"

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

// The close paths of a main window and the keys they send; Escape closes
// only a window without menu bar; the key of "Window::Close" arrives after
// the close check, at the next turn of the event loop.
TEST_F(WindowTest, EveryClosePathSendsItsKey) {
  ModelProgram_Run([](ModelProgram& p) {
    WindowScene scene(p);
    ReservedColumn& bar = p.Fake(Window_menubarcolumn);
    bar.value = [&p](const Recno_Ref& r) { return ControlScene::Number(r) == 2 ? p.Menu(5) : Recno_Ref(); };
    for (Natural w : {1, 2}) {
      scene.windowflags[w] = 0x1;
      scene.content[w] = 10 + w;
      scene.types[10 + w] = 18;
    }
    p.Start();
    QWidget* plain = scene.Open(1);
    QWidget* withbar = scene.Open(2);
    ASSERT_TRUE(plain && withbar);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(plain));
    EXPECT_NE(static_cast<QMainWindow*>(withbar)->menuWidget(), nullptr);

    struct Case {
      const char* name;
      std::function<void()> act;
      std::vector<std::string> calls;
    };
    auto close = [](Natural w, const char* key) {
      return [w, key] {
        AutoUnlocker<String> frame;
        Window::Close(WindowScene::WindowRecord(w), String(key));
      };
    };
    const Case cases[] = {
        {"title bar", [plain] { plain->close(); }, {"Window_CloseRequested (1,CLOSE)"}},
        {"Window::Close", close(1, "CLOSE"), {"Window_CloseRequested (1,CLOSE)"}},
        {"Window::Close by a key name", close(2, "Y"), {"Window_CloseRequested (2,Y)"}},
        {"Escape", [plain] { QTest::keyClick(plain, Qt::Key_Escape); }, {"Window_CloseRequested (1,CLOSE)"}},
        {"Escape with a menu bar", [withbar] { QTest::keyClick(withbar, Qt::Key_Escape); }, {}},
        {"Shift+Escape", [plain] { QTest::keyClick(plain, Qt::Key_Escape, Qt::ShiftModifier); }, {}},
        {"no window", close(7, "CLOSE"), {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      scene.calls.clear();
      c.act();
      // Nothing is sent before the event loop turns.
      if (std::string(c.name).rfind("Window::Close", 0) == 0) EXPECT_THAT(scene.Calls(), IsEmpty());
      QCoreApplication::processEvents();
      scene.Settle();
      EXPECT_EQ(WindowCalls(scene), c.calls);
      // Not honoured by the program: shown again.
      EXPECT_TRUE(plain->isVisible());
      EXPECT_TRUE(withbar->isVisible());
      EXPECT_EQ(WindowScene::Find(1)->pendingcloses + WindowScene::Find(2)->pendingcloses, 0u);
    }
  });
}

// A refused close request keeps the window hidden while it waits; once the
// program takes it the visibility is decided again.
TEST_F(WindowTest, AWaitingCloseFreezesTheVisibility) {
  ModelProgram_Run([](ModelProgram& p) {
    WindowScene scene(p);
    scene.windowflags[1] = 0x1;
    p.Start();
    QWidget* window = scene.Open(1);
    ASSERT_TRUE(window && window->isVisible());
    scene.methods["Window_CloseRequested"]->refuse = true;
    window->close();
    scene.Settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(WindowScene::Find(1)->pendingcloses, 1u);
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    scene.methods["Window_CloseRequested"]->refuse = false;
    scene.Settle();
    EXPECT_EQ(WindowScene::Find(1)->pendingcloses, 0u);
    EXPECT_TRUE(window->isVisible());
  });
}

// Close-all: closing window 1 closes the other windows first; window 2's
// close message (box 3, stopped by its answer) answered with an abort stops
// the close-all there, and window 1 stays open too; without the abort both
// close.
TEST_F(WindowTest, ACloseAllThatAnotherWindowRefusesKeepsBoth) {
  ModelProgram_Run([](ModelProgram& p) {
    WindowScene scene(p);
    scene.windowflags[1] = 0x1;
    scene.windowflags[2] = 0x1;
    scene.windowflags[3] = 0x80 | 0x100;
    scene.closeall = {1};
    scene.closemessage[2] = 3;
    bool abort = false;
    ReservedMethod& requested = *scene.methods["Window_CloseRequested"];
    requested.during = [&](const Recno_Ref& r) {
      scene.calls.push_back("Window_CloseRequested " + ModelProgram_Text(r));
      if (ControlScene::Number(r->GetHead()) != 3) return;
      if (abort) Window::AbortClose();
      // The answer taken, the box goes, as "Gui::Stop" has it go.
      Window::Delete(r->GetHead());
    };
    p.Start();
    QWidget* first = scene.Open(1);
    QWidget* second = scene.Open(2);
    ASSERT_TRUE(first && second);
    for (bool refused : {true, false}) {
      SCOPED_TRACE(refused ? "refused" : "taken");
      abort = refused;
      scene.calls.clear();
      GuiApp_ModalAnswer<QMessageBox> answer([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
      first->close();
      scene.Settle();
      EXPECT_TRUE(answer.Answered());
      if (refused) {
        EXPECT_EQ(WindowCalls(scene), std::vector<std::string>{"Window_CloseRequested (3,N)"});
        EXPECT_TRUE(first->isVisible());
        EXPECT_TRUE(second->isVisible());
      } else {
        // Neither is stopped by the program: both are shown again.
        EXPECT_EQ(WindowCalls(scene),
                  (std::vector<std::string>{"Window_CloseRequested (3,N)", "Window_CloseRequested (2,CLOSE)",
                                            "Window_CloseRequested (1,CLOSE)"}));
      }
      EXPECT_FALSE(Window_state.incloseall);
    }
  });
}

// The F12 prompt: only application links go to the program, as FOLLOW and
// the link between NULs; other answers beep, an empty one does nothing.
TEST_F(WindowTest, F12FollowsOnlyApplicationLinks) {
  ModelProgram_Run([](ModelProgram& p) {
    WindowScene scene(p);
    scene.windowflags[1] = 0x1;
    p.Start();
    QWidget* window = scene.Open(1);
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    static QString answer;
    static int beeps = 0;
    Window_SetF12Seams(
        [](QWidget*, bool* accepted) {
          *accepted = true;
          return answer;
        },
        [] { beeps++; });
    struct Case {
      const char* answer;
      std::vector<std::string> invoked;
      int beeps;
    };
    const Case cases[] = {
        {"tenvale:a/b", {std::string("FOLLOW\0tenvale:a/b\0", 19)}, 0},
        {"http://x", {}, 1},
        {"", {}, 0},
        {"Tenvale:a", {}, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.answer);
      answer = QString::fromUtf8(c.answer);
      beeps = 0;
      Run_state.remoteinvokes.clear();
      QTest::keyClick(window, Qt::Key_F12);
      QCoreApplication::processEvents();
      EXPECT_EQ(std::vector<std::string>(Run_state.remoteinvokes.begin(), Run_state.remoteinvokes.end()),
                c.invoked);
      EXPECT_EQ(beeps, c.beeps);
    }
    Window_SetF12Seams(nullptr, nullptr);
  });
}

// The views: 0 before the window exists, its size once shown, a resize
// after a commit still reaches them; running until "Gui::Stop".
TEST_F(WindowTest, TheViewsFollowTheWindowAcrossACommit) {
  ModelProgram_Run([](ModelProgram& p) {
    WindowScene scene(p);
    scene.windowflags[1] = 0x5;
    scene.content[1] = 10;
    scene.types[10] = 2;
    p.Start();
    // Records are made afresh for every read: a commit moves them.
    auto width = [] {
      AutoUnlocker<String> frame;
      return Window::Width(WindowScene::WindowRecord(1));
    };
    auto height = [] {
      AutoUnlocker<String> frame;
      return Window::Height(WindowScene::WindowRecord(1));
    };
    auto running = [] {
      AutoUnlocker<String> frame;
      return Window::Running(WindowScene::WindowRecord(1));
    };
    EXPECT_EQ(width(), 0u);
    EXPECT_FALSE(running());
    QWidget* window = scene.Open(1, 400, 300);
    ASSERT_TRUE(window);
    EXPECT_TRUE(running());
    EXPECT_EQ(width(), 400u);
    EXPECT_EQ(height(), 300u);
    p.Commit();
    scene.Settle();
    window->resize(420, 310);
    QCoreApplication::processEvents();
    EXPECT_EQ(width(), 420u);
    EXPECT_EQ(height(), 310u);
    QPointer<QWidget> guard(window);
    {
      AutoUnlocker<String> frame;
      Window::Delete(WindowScene::WindowRecord(1));
    }
    EXPECT_FALSE(running());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(width(), 0u);
  });
}

// Content that waits for data keeps its window hidden: one is shown once
// its content settles, another, whose content never does, when its opening
// time-out passes; each is counted once, by how it was shown.
TEST_F(WindowTest, PendingContentHoldsTheWindowBackUntilItSettlesOrTimesOut) {
  ModelProgram_Run([](ModelProgram& p) {
    WindowScene scene(p);
    for (Natural w : {1, 2}) {
      scene.windowflags[w] = 0x1;
      scene.content[w] = 10 * w;
      scene.types[10 * w] = 2;
      scene.children[10 * w] = {10 * w + 1};
      scene.types[10 * w + 1] = 14;
      scene.labels[10 * w + 1] = "Later";
    }
    scene.pending = {11, 21};
    p.Start();
    using M = Window_MainWindowInstance;
    auto counts = [] {
      return std::vector<uint32_t>{M::opened_before4s, M::opened_between4and8s, M::opened_between8and12s,
                                   M::opened_after12s, M::opened_pending};
    };
    QWidget* settles = scene.Open(1);
    QWidget* waits = scene.Open(2);
    ASSERT_TRUE(settles && waits);
    EXPECT_FALSE(settles->isVisible());
    EXPECT_FALSE(waits->isVisible());

    scene.pending.erase(11);
    ControlScene::Changed(*scene.label, 11);
    scene.Settle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(settles->isVisible());
    EXPECT_FALSE(waits->isVisible());
    auto* check = qobject_cast<QAbstractButton*>(&Control::ToWidget(ControlScene::Find(11)));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "Later");
    EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 0, 0, 0, 0}));

    // The time-out (the seam: its slot now) shows the other one, pending
    // still.
    WindowScene::Main(2)->TimeOut();
    QCoreApplication::processEvents();
    EXPECT_TRUE(waits->isVisible());
    EXPECT_TRUE(Control::Pending(WindowScene::Main(2)->content));
    EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 0, 0, 0, 1}));
    // Shown is shown: content that settles later shows no window twice.
    scene.pending.clear();
    ControlScene::Changed(*scene.label, 21);
    scene.Settle();
    EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 0, 0, 0, 1}));
  });
}

// The bundled window example in the test process, driven by Space on its
// second check box: ticked; after a restart on the same data still ticked
// (its record is in the example's free bag) and the others not; unticked,
// and after another restart still unticked.
TEST_F(WindowTest, TheExampleKeepsItsTicksOverARestart) {
  const std::string text = ReadFileText(TestPaths_SourceDir() + "/examples/window.txt");
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
  // Before Space on check box 3, the ticks of the check boxes 2 to 4.
  const std::vector<bool> before[] = {{false, false, false}, {false, true, false}, {false, false, false}};
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    const std::vector<bool> expected = before[round];
    ModelProgram_Run([expected](ModelProgram& p) {
      p.Start();
      ASSERT_EQ(Window_state.foundry->All().size(), 1u);
      QWidget* window = (*Window_state.foundry->All().begin())->ToWindow()->Widget();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      auto ticks = [] {
        std::vector<bool> ticked;
        for (Natural n : {2, 3, 4}) {
          Control_Instance* control = ControlScene::Find(n);
          auto* check = control ? qobject_cast<QAbstractButton*>(&Control::ToWidget(control)) : nullptr;
          if (!check) {
            ADD_FAILURE() << "no check box " << n;
            return ticked;
          }
          ticked.push_back(check->isChecked());
        }
        return ticked;
      };
      EXPECT_EQ(ticks(), expected);
      KeyPlay_Play(Control::ToWidget(ControlScene::Find(3)), {KeyPlay_Key("Space")});
      ASSERT_TRUE(p.HandOver());
      p.Settle();
      std::vector<bool> after = expected;
      after[1] = !after[1];
      EXPECT_EQ(ticks(), after);
      p.Commit();
      QPointer<QWidget> open(window);
      delete open.data();
    });
  }
}

// The colour dialog: taken, its colour as "#rrggbb"; cancelled, Esc.
TEST_F(WindowTest, TheColourDialogAnswersWithAKey) {
  ModelProgram_Run([](ModelProgram& p) {
    WindowScene scene(p);
    scene.windowflags[1] = 0x1;
    p.Start();
    QWidget* window = scene.Open(1);
    ASSERT_TRUE(window);
    for (bool take : {true, false}) {
      SCOPED_TRACE(take ? "taken" : "cancelled");
      scene.calls.clear();
      GuiApp_ModalAnswer<QColorDialog> answer([take](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(0x12, 0x34, 0xab));
        take ? dialog->accept() : dialog->reject();
      });
      {
        AutoUnlocker<String> frame;
        Window::GetColor(WindowScene::WindowRecord(1), QColor(Qt::red), "Pick");
      }
      QCoreApplication::processEvents();
      scene.Settle();
      EXPECT_TRUE(answer.Answered());
      EXPECT_EQ(WindowCalls(scene), std::vector<std::string>{take ? "Window_CloseRequested (1,#1234ab)"
                                                                  : "Window_CloseRequested (1,Esc)"});
    }
  });
}

}  // namespace
