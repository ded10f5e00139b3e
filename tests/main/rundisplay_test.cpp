// The display's places in the shell's phases, seen by recorders the test
// puts into the module table: set-up (the executors once the run-times are
// prepared), launch (once the loop's timer exists), the steps (before the
// application's own work and after it), the commits (around the store's
// flush, in every mode), stop and shut-down; a graphical run on Qt's
// offscreen platform and a windowless one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "events/depend.h"
#include "launcher.h"
#include "launcherfix.h"
#include "main/run.h"
#include "main/runstate.h"
#include "objects/freeho.h"
#include "platform/main.h"
#include "render/control.h"
#include "render/gui.h"
#include "render/menu.h"
#include "render/model.h"
#include "render/screen.h"
#include "render/toolkit.h"
#include "render/window.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "util/exim.h"
#include "util/fastmem.h"
#include "util/startup.h"

namespace {

std::vector<std::string>* phases = nullptr;
void Note(const char* phase) { phases->push_back(phase); }

// The run-times' preparation, which the display's executors follow.
class PrepareMarker : public Preparable {
 public:
  void Prepare() override { Note("prepare"); }
};

// Every commit flushes every exportable object, between the display's
// before- and after-flush.
class FlushMarker : public Exim {
 public:
  FlushMarker() : Exim("FlushMarker") {}
  bool IsFree() override { return true; }
  void Flush() override { Note("store"); }
};

int displays = 0;

// Recorders at the front of every display list; the display step asks for a
// commit first, then for the exit.
void Watch() {
  Run_ModuleHooks& table = Run_ModuleTable();
  table.executors.insert(table.executors.begin(), [] {
    Note("executors");
    CHECK(Run::Calls().mainmethod == nullptr);  // before the hook executors
  });
  table.launch.insert(table.launch.begin(), [] {
    Note("launch");
    CHECK(Run_state.timer != nullptr);
  });
  table.early.insert(table.early.begin(), [] {
    Note("early");
    return false;
  });
  table.display.push_back([] {
    Note("display");
    if (++displays == 1)
      Run::CollectGarbage();
    else
      Run::RequestExit();
    return false;
  });
  table.beforeflush.insert(table.beforeflush.begin(), [] {
    Note("beforeflush");
    CHECK(Run::Application().ref != nullptr);  // not yet saved
  });
  table.afterflush.push_back([] {
    Note("afterflush");
    CHECK(Run::Application().ref != nullptr);  // read back
  });
  table.flushend.push_back([] { Note("flushend"); });
  table.stop.insert(table.stop.begin(), [] { Note("stop"); });
  table.shutdown.insert(table.shutdown.begin(), [] { Note("shutdown"); });
}

// The program's main and idle methods, noted; windowless, the first idle
// call asks for a commit and the second for the exit.
void WatchCalls(bool graphical) {
  Run_state.calls.mainmethod = [] {
    Note("main");
    return true;
  };
  Run_state.calls.idlemethod = graphical ? +[](Natural, bool&) {
    Note("idle");
    return true;
  }
                                         : +[](Natural, bool&) {
                                             Note("idle");
                                             if (++displays == 1)
                                               Run::CollectGarbage();
                                             else
                                               Run::RequestExit();
                                             return true;
                                           };
}

// One whole run, launched and shut down, with what the recorders saw.
std::vector<std::string> WholeRun(bool graphical) {
  phases = new std::vector<std::string>();
  PrepareMarker prepare;
  FlushMarker store;
  Watch();
  Launcher_SetUp();
  WatchCalls(graphical);
  Run::DoLaunch();
  Run::Shutdown();
  return *phases;
}

// The recorded phases without repeats of a step that found nothing to do.
std::vector<std::string> Squeezed(const std::vector<std::string>& seen) {
  std::vector<std::string> out;
  for (const std::string& s : seen)
    if (out.empty() || out.back() != s) out.push_back(s);
  return out;
}

void Expect(const std::vector<std::string>& seen, const std::vector<std::string>& expected) {
  std::vector<std::string> squeezed = Squeezed(seen);
  if (squeezed != expected) {
    for (const std::string& s : seen) fprintf(stderr, "%s ", s.c_str());
    fprintf(stderr, "\n");
    _exit(1);
  }
}

class RunDisplayTest : public CommandLineTest {};

// The facade's own entries: set-up right after the free holders, its
// records saved at the stop and last at every commit, read back first
// after it, its state gone before the dependency engine's.
TEST(RunDisplayTable, TheFacadeTakesItsPlaces) {
  const Run_ModuleHooks& table = Run_Modules();
  auto at = [](const std::vector<void (*)()>& list, void (*f)()) {
    return std::find(list.begin(), list.end(), f) - list.begin();
  };
  // The toolkit between the free holders and the facade; its executors
  // after the windows'; its shut-down after the screen's.
  EXPECT_EQ(at(table.setup, Toolkit::Setup), at(table.setup, FreeHolder::Setup) + 1);
  EXPECT_EQ(at(table.setup, Gui::Setup), at(table.setup, Toolkit::Setup) + 1);
  EXPECT_EQ(at(table.executors, Toolkit::SetupExecutors), at(table.executors, Window::SetupExecutors) + 1);
  EXPECT_EQ(at(table.shutdown, Toolkit::Shutdown), at(table.shutdown, Screen::Shutdown) + 1);
  EXPECT_EQ(at(table.stop, Gui::Flush), 4);  // after the windows', controls', item models' and menus' records
  EXPECT_EQ(table.beforeflush.back(), &Gui::Flush);
  EXPECT_EQ(at(table.afterflush, Gui::AfterFlush), 0);
  EXPECT_LT(at(table.shutdown, Gui::Shutdown), at(table.shutdown, Depend::Shutdown));
  EXPECT_EQ(table.early.size(), 1u);
  EXPECT_EQ(table.display.size(), 5u);
}

// The item models: set up after the facade, stepped before its late step;
// their records saved before the menus' at the stop and every commit and
// read back after the menus'; their foundries gone after the facade's
// queue, before the menus'.
TEST(RunDisplayTable, TheItemModelsTakeTheirPlaces) {
  const Run_ModuleHooks& table = Run_Modules();
  auto at = [](const auto& list, auto f) { return std::find(list.begin(), list.end(), f) - list.begin(); };
  EXPECT_EQ(at(table.setup, Model::Setup), at(table.setup, Gui::Setup) + 1);
  EXPECT_EQ(at(table.executors, Model::SetupExecutors), 2);
  EXPECT_EQ(at(table.display, Model::Step), 2);
  EXPECT_EQ(at(table.stop, Model::BeforeFlush) + 1, at(table.stop, Menu::Stop));
  EXPECT_EQ(at(table.beforeflush, Model::BeforeFlush) + 1, at(table.beforeflush, Menu::BeforeFlush));
  EXPECT_EQ(at(table.afterflush, Model::AfterFlush), at(table.afterflush, Menu::AfterFlush) + 1);
  EXPECT_EQ(at(table.shutdown, Model::Shutdown), at(table.shutdown, Gui::Shutdown) + 2);
  EXPECT_EQ(at(table.shutdown, Model::Shutdown) + 1, at(table.shutdown, Menu::Shutdown));
}

// The menus: set up after the item models, their executor first, stepped
// last of the display; their records (the tray menu gone first at the stop)
// saved right before the facade's and read back right after it; their
// foundry gone before the screen.
TEST(RunDisplayTable, TheMenusTakeTheirPlaces) {
  const Run_ModuleHooks& table = Run_Modules();
  auto at = [](const auto& list, auto f) { return std::find(list.begin(), list.end(), f) - list.begin(); };
  EXPECT_EQ(at(table.setup, Menu::Setup), at(table.setup, Model::Setup) + 1);
  EXPECT_EQ(at(table.executors, Menu::SetupExecutors), 0);
  EXPECT_EQ(table.display.back(), &Menu::Step);
  EXPECT_EQ(at(table.stop, Menu::Stop) + 1, at(table.stop, Gui::Flush));
  EXPECT_EQ(at(table.beforeflush, Menu::BeforeFlush) + 1, at(table.beforeflush, Gui::Flush));
  EXPECT_EQ(at(table.afterflush, Menu::AfterFlush), at(table.afterflush, Gui::AfterFlush) + 1);
  EXPECT_EQ(at(table.shutdown, Menu::Shutdown) + 1, at(table.shutdown, Screen::Shutdown));
}

// The controls: set up after the menus, their executors right after the
// menus'; stepped right after the windows; their records saved right after
// the windows' at the stop and at every commit, read back after the item
// models'; their foundry gone right after the facade's queue, before the
// item models'.
TEST(RunDisplayTable, TheControlsTakeTheirPlaces) {
  const Run_ModuleHooks& table = Run_Modules();
  auto at = [](const auto& list, auto f) { return std::find(list.begin(), list.end(), f) - list.begin(); };
  EXPECT_EQ(at(table.setup, Control::Setup), at(table.setup, Menu::Setup) + 1);
  EXPECT_EQ(at(table.executors, Control::SetupExecutors), 1);
  EXPECT_EQ(at(table.display, Control::Step), 1);
  EXPECT_EQ(at(table.stop, Control::BeforeFlush), 1);
  EXPECT_EQ(at(table.beforeflush, Control::BeforeFlush) + 1, at(table.beforeflush, Model::BeforeFlush));
  EXPECT_EQ(at(table.afterflush, Control::AfterFlush), at(table.afterflush, Model::AfterFlush) + 1);
  EXPECT_EQ(at(table.shutdown, Control::Shutdown), at(table.shutdown, Gui::Shutdown) + 1);
}

// The windows: set up last of the display, after the controls, their
// executors after the item models'; stepped first; every window gone and
// the records saved first at the stop, saved first at every commit right
// after the busy check and read back last; the first display module to go.
TEST(RunDisplayTable, TheWindowsTakeTheirPlaces) {
  const Run_ModuleHooks& table = Run_Modules();
  auto at = [](const auto& list, auto f) { return std::find(list.begin(), list.end(), f) - list.begin(); };
  EXPECT_EQ(at(table.setup, Window::Setup), at(table.setup, Control::Setup) + 1);
  EXPECT_EQ(at(table.executors, Window::SetupExecutors), at(table.executors, Model::SetupExecutors) + 1);
  EXPECT_EQ(at(table.display, Window::Step), 0);
  EXPECT_EQ(at(table.stop, Window::Stop), 0);
  EXPECT_EQ(at(table.beforeflush, Window::BeforeFlush), 1);
  EXPECT_EQ(table.afterflush.back(), &Window::AfterFlush);
  EXPECT_EQ(at(table.shutdown, Window::Shutdown), 0);
}

TEST_F(RunDisplayTest, AGraphicalRunCallsEveryDisplayPhaseInItsPlace) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TIERWRITER_LAUNCHER));
  EXPECT_EXIT(
      {
        GuiApp_Start();
        CHECK(ParseCommandLine({"vyl", "-current", "100"}));
        std::vector<std::string> seen = WholeRun(true);
        // The fresh data file's growth asks for a commit before the first
        // step; the main method runs in the first step; each later step
        // calls the idle method between the two display steps; the asked
        // commit comes between steps.
        Expect(seen, {"prepare", "executors", "launch", "beforeflush", "store", "afterflush", "flushend",
                      "early", "main", "display", "beforeflush", "store", "afterflush", "flushend", "early",
                      "idle", "display", "stop", "shutdown"});
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(RunDisplayTest, AWindowlessRunCommitsTheDisplayButNeverStepsIt) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TIERWRITER_LAUNCHER));
  EXPECT_EXIT(
      {
        CHECK(ParseCommandLine({"vyl", "-current", "100", "BLIND"}));
        Main_SetBlind(true);
        std::vector<std::string> seen = WholeRun(false);
        Expect(seen, {"prepare", "executors", "beforeflush", "store", "afterflush", "flushend", "main",
                      "idle", "beforeflush", "store", "afterflush", "flushend", "idle", "stop", "shutdown"});
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
