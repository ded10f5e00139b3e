// The GUI facade on a clock the test moves, with instances whose consumers
// answer from a script: an event queues behind older ones, one not to be
// stored is dropped, a callback waits for the late step, the give-up after
// 60000 ms (not at 60000), the user's escape, no retry while not
// picturing, the records across a commit, what's-this links, the Escape key
// at the application object, the wait cursor across a commit, and the
// unmatched end of postponed processing.
#include "render/gui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWhatsThisClickedEvent>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "main/run.h"
#include "main/runstate.h"
#include "render/key.h"
#include "render/visual.h"
#include "runtime/conholdr.h"
#include "runtime/methodrt.h"
#include "support/fakeclock.h"
#include "support/guiapp.h"
#include "support/pools.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;

// One attempt to consume: the record's natural, the key's code, whether it
// was the last.
struct Attempt {
  Natural record;
  int code;
  bool wontretry;
  bool operator==(const Attempt& o) const {
    return record == o.record && code == o.code && wontretry == o.wontretry;
  }
};
std::ostream& operator<<(std::ostream& out, const Attempt& a) {
  return out << "{" << a.record << ", " << a.code << ", " << a.wontretry << "}";
}

std::vector<Attempt> attempts;
std::set<Natural> accepting;  // records whose instance consumes
std::set<Natural> callbacks;  // records whose instance fails as a waiting callback

class ScriptedInstance : public Visual_Instance {
 public:
  ScriptedInstance(Visual_Foundry& foundry, const Recno_Ref& record) : Visual_Instance(foundry, record) {}
  bool Consume(const Key& key, bool wontretry) override {
    Natural n = GetRecno()->GetNatural();
    attempts.push_back({n, key.GetKey(), wontretry});
    bool consumed = accepting.count(n) > 0;
    MethodRunTime_wascallback = !consumed && callbacks.count(n) > 0;
    return consumed;
  }
};

class GuiTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    GuiApp_Start();
    Run_state.picturing = true;
    attempts.clear();
    accepting.clear();
    callbacks.clear();
    foundry = new Visual_Foundry(natural, "TEST", false);
    for (Natural n = 1; n <= 4; ++n) instances.push_back(new ScriptedInstance(*foundry, Nat(n)));
  }
  void TearDown() override {
    Gui::Shutdown();
    for (ScriptedInstance* i : instances) delete i;
    foundry->BeforeFlush();
    delete foundry;
    FrameTest::TearDown();
  }
  Recno_Ref Nat(Natural n) { return natural.CreateNatural(n); }
  void Send(Natural n, int code, bool storefailed = true) {
    Gui::ProcessVisual(*foundry, nullptr, Nat(n), Key(code, false, false, false), storefailed);
  }
  size_t Count(const std::string& warning) {
    size_t count = 0;
    for (const std::string& w : LoggedWarnings()) count += w == warning;
    return count;
  }

  FakeClock clock{1000000};
  ConstantHolder_Adaptor natural;
  Visual_Foundry* foundry = nullptr;
  std::vector<ScriptedInstance*> instances;
};

TEST_F(GuiTest, EventsWaitInOrderAndOnlyStoredOnesWait) {
  Send(1, 'a');  // refused: queued
  accepting = {2, 1};
  Send(2, 'b');         // could be consumed, but an older event waits
  Send(3, 'c', false);  // refused and not to be stored: dropped
  EXPECT_THAT(attempts, ElementsAre(Attempt{1, 'a', false}, Attempt{3, 'c', true}));
  EXPECT_EQ(Gui::FailedEvents(), 2u);
  attempts.clear();
  EXPECT_TRUE(Gui::Step(true));
  EXPECT_THAT(attempts, ElementsAre(Attempt{1, 'a', false}, Attempt{2, 'b', false}));
  EXPECT_EQ(Gui::FailedEvents(), 0u);
  EXPECT_FALSE(Gui::Step(false));  // nothing left
}

TEST_F(GuiTest, ACallbackWaitsForTheLateStep) {
  callbacks = {1};
  Send(1, 'a');
  Send(2, 'b');
  attempts.clear();
  accepting = {1, 2};
  EXPECT_FALSE(Gui::Step(true));  // the first failed as a callback: nothing is tried
  EXPECT_TRUE(attempts.empty());
  EXPECT_TRUE(Gui::Step(false));
  EXPECT_THAT(attempts, ElementsAre(Attempt{1, 'a', false}, Attempt{2, 'b', false}));
}

TEST_F(GuiTest, GivenUpAfterMoreThanSixtySeconds) {
  Send(1, 'a');
  clock.Advance(30000);
  Send(2, 'b');  // the give-up counts from the oldest
  clock.Advance(30000);
  attempts.clear();
  EXPECT_FALSE(Gui::Step(false));  // 60000 ms: tried again, kept
  EXPECT_THAT(attempts, ElementsAre(Attempt{1, 'a', false}));
  EXPECT_EQ(Gui::FailedEvents(), 2u);
  EXPECT_EQ(Count("Action canceled by timeout"), 0u);
  clock.Advance(1);
  attempts.clear();
  accepting = {2};
  EXPECT_TRUE(Gui::Step(true));  // the last attempt for each; the second succeeds
  EXPECT_THAT(attempts, ElementsAre(Attempt{1, 'a', true}, Attempt{2, 'b', true}));
  EXPECT_EQ(Gui::FailedEvents(), 0u);
  EXPECT_EQ(Count("Action canceled by timeout"), 1u);
}

TEST_F(GuiTest, EscapeGivesUpAtTheNextStepWhateverTheClock) {
  clock.SetMs(5000);                        // soon after boot
  EXPECT_FALSE(Gui::CancelFailedEvents());  // nothing waits
  Send(1, 'a');
  Send(2, 'b');
  EXPECT_TRUE(Gui::CancelFailedEvents());
  EXPECT_EQ(Count("Actions canceled by user escape"), 1u);
  EXPECT_EQ(Gui::FailedEvents(), 2u);  // until the next step
  attempts.clear();
  EXPECT_FALSE(Gui::Step(false));
  EXPECT_THAT(attempts, ElementsAre(Attempt{1, 'a', true}, Attempt{2, 'b', true}));
  EXPECT_EQ(Count("Action canceled by timeout"), 2u);
  // A new failure starts afresh.
  Send(3, 'c');
  attempts.clear();
  Gui::Step(false);
  EXPECT_THAT(attempts, ElementsAre(Attempt{3, 'c', false}));
  EXPECT_EQ(Gui::FailedEvents(), 1u);
}

TEST_F(GuiTest, NothingIsRetriedWhileNotPicturing) {
  Send(1, 'a');
  clock.Advance(70000);
  Run_state.picturing = false;
  attempts.clear();
  EXPECT_FALSE(Gui::Step(false));
  EXPECT_TRUE(attempts.empty());
  EXPECT_EQ(Gui::FailedEvents(), 1u);
}

TEST_F(GuiTest, PostponedProcessingQueuesAndItsRecordsSurviveACommit) {
  accepting = {1, 2};
  Gui::StartPostponedProcess();
  Send(1, 'a');
  Gui::StopPostponedProcess();
  EXPECT_TRUE(attempts.empty());
  Gui::Flush();
  Gui::AfterFlush();
  EXPECT_TRUE(Gui::Step(false));
  EXPECT_THAT(attempts, ElementsAre(Attempt{1, 'a', false}));
}

// The wait cursor is ours while events wait, and a commit, which shows it
// for its own time, leaves it on while they still wait.
TEST_F(GuiTest, TheWaitCursorStaysOnWhileEventsWaitAcrossACommit) {
  auto waiting = [] {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
  };
  EXPECT_FALSE(waiting());
  Send(1, 'a');
  EXPECT_TRUE(waiting());
  const Run_ModuleHooks& shell = Run_Modules();
  for (void (*phase)() : shell.beforeflush) phase();
  EXPECT_TRUE(waiting());
  for (void (*phase)() : shell.afterflush) phase();
  for (void (*phase)() : shell.flushend) phase();
  EXPECT_TRUE(waiting());
  EXPECT_EQ(Gui::FailedEvents(), 1u);
  accepting = {1};
  EXPECT_TRUE(Gui::Step(false));
  EXPECT_FALSE(waiting());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(GuiTest, AnUnmatchedStopOfPostponedProcessingIsFatal) {
  EXPECT_DEATH(Gui::StopPostponedProcess(), "Error #7gu");
}

TEST_F(GuiTest, WhatsThisLinksBecomeRemoteInvocations) {
  Run_state.remoteinvokes.clear();
  Gui::HandleWhatsThisClick(nullptr);
  QWhatsThisClickedEvent empty{QString()};
  Gui::HandleWhatsThisClick(&empty);
  EXPECT_TRUE(Run_state.remoteinvokes.empty());
  QWhatsThisClickedEvent link{QString::fromUtf8("a b/é")};
  Gui::HandleWhatsThisClick(&link);
  QWhatsThisClickedEvent url{QString::fromUtf8("tenvale:x?y=1 2")};
  Gui::HandleWhatsThisClick(&url);
  using namespace std::string_literals;
  EXPECT_THAT(Run_state.remoteinvokes,
              ElementsAre("FOLLOW\0a%20b/%C3%A9\0"s, "FOLLOW\0tenvale:x?y=1%202\0"s));
}

// A widget that notes the keys reaching it.
class KeyTarget : public QWidget {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST_F(GuiTest, EscapeAtTheApplicationObject) {
  KeyTarget target;
  target.show();
  QTest::keyClick(&target, Qt::Key_Escape);  // nothing waits: it arrives
  EXPECT_THAT(target.keys, ElementsAre(Qt::Key_Escape));
  Send(1, 'a');
  QTest::keyClick(&target, Qt::Key_Escape);  // swallowed: the waiting event is given up
  QTest::keyClick(&target, Qt::Key_A);
  EXPECT_THAT(target.keys, ElementsAre(Qt::Key_Escape, Qt::Key_A));
  EXPECT_EQ(Count("Actions canceled by user escape"), 1u);
  Gui::Step(false);
  EXPECT_EQ(Gui::FailedEvents(), 0u);
}

}  // namespace
