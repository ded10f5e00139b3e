// The page stacks (tab widget and variant) and the tab bar over a whole
// program: pages follow the program's list, the page shown follows
// "Control_Active" unless a user's choice waits for the program, the wheel
// never switches tabs, and the tab bar's selections, moves and close
// requests reach their methods.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "containerfix.h"
#include "render/control.h"
#include "render/control_stack.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "support/controlprog.h"
#include "support/guiapp.h"
#include "support/warnlog.h"

namespace {

using testing::AnyOf;
using testing::ElementsAre;
using testing::IsEmpty;

class ControlStackTest : public ControlProgramTest {};

// The active tab of record n is now a.
void SetActive(KindScene& scene, Natural n, Natural a) {
  scene.active[n] = a;
  ControlScene::Changed(*scene.activecolumn, n);
  scene.Settle();
}

// Labels of the records by position.
void Labels(KindScene& scene, std::map<Natural, std::vector<std::string>> labels) {
  scene.labelat = [labels](Natural n, Natural p) {
    auto at = labels.find(n);
    return at == labels.end() || p == 0 || p > at->second.size() ? std::string() : at->second[p - 1];
  };
}

int Current(Control_Instance& stack) {
  if (auto* tabs = dynamic_cast<QTabWidget*>(&stack.Widget())) return tabs->currentIndex();
  return dynamic_cast<QStackedWidget&>(stack.Widget()).currentIndex();
}

std::vector<Natural> PageRecords(Control_Instance& stack) {
  std::vector<Natural> numbers;
  for (unsigned i = 0; i < stack.SubcontrolCount(); i++)
    numbers.push_back(ControlScene::Number(stack.SubcontrolAt(i)->GetRecno()));
  return numbers;
}

// Both stacks: the first page shows before "Control_Active" is read, 0
// changes nothing, repeated and empty records are skipped with a warning,
// and pages follow the list; the page shown is the one the picture shows.
TEST_F(ControlStackTest, PagesAndThePageShown) {
  const std::string dir = Dir();
  for (Natural kind : {4, 7}) {
    SCOPED_TRACE(kind);
    ContainerFix_Run([dir, kind](KindScene& scene) {
      scene.types[1] = kind;
      scene.children[1] = {11, 12};
      for (Natural n : {11, 12, 13}) scene.types[n] = 8;
      scene.styles[11] = "background: rgb(255, 0, 0)";
      scene.styles[12] = "background: rgb(0, 0, 255)";
      Control_Instance& stack = scene.Create(1, 200, 120);
      EXPECT_EQ(Current(stack), 0);
      EXPECT_THAT(PageRecords(stack), ElementsAre(11, 12));
      const QString name = QString::fromStdString(dir + "/kind" + std::to_string(kind));
      auto shown = [&](const char* file) {
        stack.Widget().grab();  // lays out a freshly switched page
        const QImage picture = GuiApp_Grab(&stack.Widget(), name + file);
        return picture.pixelColor(100, 80);
      };
      EXPECT_EQ(shown("-first.png"), QColor(255, 0, 0));
      SetActive(scene, 1, 2);
      EXPECT_EQ(Current(stack), 1);
      EXPECT_EQ(shown("-second.png"), QColor(0, 0, 255));
      SetActive(scene, 1, 0);
      EXPECT_EQ(Current(stack), 1);
      // The list changes: 13 in front, 11 gone, 12 twice, an empty record.
      unlink("warnings.log");
      ContainerFix_Relist(scene, 1, {13, 12, 0, 12});
      EXPECT_THAT(PageRecords(stack), ElementsAre(13, 12));
      EXPECT_THAT(LoggedWarnings(), ElementsAre("Duplicate or null variant member null",
                                                "Duplicate or null variant member 12"));
      EXPECT_EQ(ControlScene::Find(11), nullptr);
      EXPECT_EQ(stack.SubcontrolAt(1)->ParentControl(), &stack);
      ContainerFix_Relist(scene, 1, {});
      EXPECT_EQ(stack.SubcontrolCount(), 0u);
      EXPECT_EQ(ControlScene::Find(12), nullptr);
    });
  }
}

// Tab texts go by position in the list, repeated records included.
TEST_F(ControlStackTest, TabLabelsByPosition) {
  ContainerFix_Run([](KindScene& scene) {
    scene.types[1] = 4;
    scene.children[1] = {11, 11, 12};
    scene.types[11] = scene.types[12] = 8;
    Labels(scene, {{1, {"one", "two", "three"}}});
    auto& tabs = dynamic_cast<QTabWidget&>(scene.Create(1).Widget());
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.tabText(0), "one");
    EXPECT_EQ(tabs.tabText(1), "two");
  });
}

// A user's tab choice: "Control_ActiveChanged" with the tab (1-based);
// while the program has not taken it the tab holds whatever
// "Control_Active" says; once taken the record is read again.
TEST_F(ControlStackTest, AUsersChoiceHoldsUntilTaken) {
  ContainerFix_Run([](KindScene& scene) {
    scene.types[1] = 4;
    scene.children[1] = {11, 12, 13};
    for (Natural n : {11, 12, 13}) scene.types[n] = 8;
    Labels(scene, {{1, {"one", "two", "three"}}});
    scene.active[1] = 1;
    auto& tabs = dynamic_cast<Control_TabInstance&>(scene.Create(1, 300, 120));
    QTabBar& bar = *tabs.tabBar();
    scene.calls.clear();
    ReservedMethod& changed = *scene.methods["Control_ActiveChanged"];
    changed.refuse = true;
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(2).center());
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_EQ(tabs.edit.pendingchanges, 1u);
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    // The program's value does not override the waiting choice.
    SetActive(scene, 1, 1);
    EXPECT_EQ(tabs.currentIndex(), 2);
    // Taken on a retry: answered, and the program's page shows again.
    changed.refuse = false;
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_EQ(tabs.edit.pendingchanges, 0u);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_THAT(scene.Calls(), testing::Contains("Control_ActiveChanged (1,3)"));
    // Pages switched by the program send nothing.
    scene.calls.clear();
    SetActive(scene, 1, 2);
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_THAT(scene.Calls(), IsEmpty());
    // Given up (the user cancels what waits): answered all the same, and
    // the program's page shows again.
    changed.refuse = true;
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(2).center());
    EXPECT_EQ(tabs.edit.pendingchanges, 1u);
    EXPECT_TRUE(Gui::CancelFailedEvents());
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_EQ(tabs.edit.pendingchanges, 0u);
    EXPECT_EQ(tabs.currentIndex(), 1);
  });
}

void Wheel(QWidget& widget) {
  const QPoint at(widget.width() / 2, widget.height() / 2);
  QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&widget, &wheel);
}

// The wheel over a tab widget's tab bar or over a tab bar never switches.
TEST_F(ControlStackTest, TheWheelNeverSwitchesTabs) {
  ContainerFix_Run([](KindScene& scene) {
    scene.types[1] = 4;
    scene.children[1] = {11, 12};
    scene.types[11] = scene.types[12] = 8;
    scene.types[2] = 27;
    scene.children[2] = {0, 0, 0};
    Labels(scene, {{2, {"a", "b", "c"}}});
    auto& tabs = dynamic_cast<QTabWidget&>(scene.Create(1).Widget());
    auto& bar = dynamic_cast<QTabBar&>(scene.Create(2).Widget());
    ASSERT_EQ(bar.count(), 3);
    scene.calls.clear();
    for (int i = 0; i < 3; i++) {
      Wheel(*tabs.tabBar());
      Wheel(bar);
    }
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(bar.currentIndex(), 0);
    EXPECT_THAT(scene.Calls(), IsEmpty());
  });
}

// The tab bar: tabs from the count and labels (5 to 3 removes the last
// two, 0 to n selects the first), "Control_Active" selects; a selection,
// a move and a close request reach their methods; while a move waits the
// program's labels are not written.
TEST_F(ControlStackTest, TheTabBar) {
  ContainerFix_Run([](KindScene& scene) {
    scene.types[1] = 27;
    Labels(scene, {{1, {"a", "b", "c", "d", "e"}}});
    auto& bar = dynamic_cast<Control_TabBarInstance&>(scene.Create(1, 400, 60));
    EXPECT_EQ(bar.count(), 0);
    EXPECT_EQ(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(bar.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(bar.sizePolicy().horizontalStretch(), 1);
    EXPECT_TRUE(bar.tabsClosable());
    EXPECT_TRUE(bar.isMovable());
    EXPECT_TRUE(bar.documentMode());
    ContainerFix_Relist(scene, 1, {0, 0, 0, 0, 0});
    ASSERT_EQ(bar.count(), 5);
    EXPECT_EQ(bar.currentIndex(), 0);
    EXPECT_EQ(bar.tabText(4), "e");
    SetActive(scene, 1, 5);
    EXPECT_EQ(bar.currentIndex(), 4);
    scene.calls.clear();
    ContainerFix_Relist(scene, 1, {0, 0, 0});
    EXPECT_EQ(bar.count(), 3);
    EXPECT_EQ(bar.tabText(2), "c");
    // The program's changes send nothing.
    EXPECT_THAT(scene.Calls(), IsEmpty());

    // The user: a click on tab 2, its close button, a move.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(1).center());
    QWidget* close = bar.tabButton(2, QTabBar::RightSide);
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ActiveChanged (1,2)", "Control_ToggleAt (1,3)"));
    scene.calls.clear();
    scene.methods["Control_MovedAt"]->refuse = true;
    bar.moveTab(0, 2);
    // The refused try reaches the method unless a loaded step put the move
    // off first.
    EXPECT_THAT(scene.Calls(), AnyOf(IsEmpty(), ElementsAre("Control_MovedAt ((1,1),3)")));
    // The move waits, and the current tab's change behind it.
    EXPECT_EQ(Gui::FailedEvents(), 2u);
    EXPECT_EQ(bar.edit.pendingchanges, 1u);
    // The move waits: the program's labels are not written over it.
    Labels(scene, {{1, {"x", "y", "z"}}});
    ContainerFix_Relist(scene, 1, {0, 0, 0});
    EXPECT_EQ(bar.tabText(2), "a");
    // Answered, maybe after a retry put off too.
    scene.calls.clear();
    scene.methods["Control_MovedAt"]->refuse = false;
    ASSERT_TRUE(scene.HandOver());
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_MovedAt ((1,1),3)", "Control_ActiveChanged (1,1)"));
    EXPECT_EQ(bar.edit.pendingchanges, 0u);
    EXPECT_EQ(bar.tabText(2), "z");
  });
}

// Stacks deleted while their pages wait for pending reads.
TEST_F(ControlStackTest, DeletedWithPendingPages) {
  ContainerFix_Run([](KindScene& scene) {
    scene.types[1] = 4;
    scene.types[2] = 7;
    scene.children[1] = {11, 2};
    scene.children[2] = {21, 22};
    for (Natural n : {11, 21, 22}) scene.types[n] = 8;
    scene.pending = {11, 22};
    Control_Instance& tabs = scene.Create(1);
    EXPECT_TRUE(tabs.Pending());
    EXPECT_EQ(tabs.PendingSubcontrols(), 2u);
    ContainerFix_Relist(scene, 1, {11});
    EXPECT_EQ(tabs.PendingSubcontrols(), 1u);
    EXPECT_EQ(ControlScene::Find(22), nullptr);
    Control_Delete(&tabs);
    EXPECT_EQ(ControlScene::Find(11), nullptr);
  });
}

}  // namespace
