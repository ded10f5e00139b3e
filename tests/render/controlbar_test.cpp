// The progress bar, scroll bar and custom popup button over a whole
// program: the values they show, the scroll bar's keys with refusals and
// give-up, its wheel across the bar, and the popup's content replaced,
// kept or taken away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "render/control.h"
#include "render/control_bar.h"
#include "render/gui.h"
#include "support/guiapp.h"
#include "support/keyplay.h"
#include "support/kindfix.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ControlBarTest : public ControlProgramTest {};

TEST_F(ControlBarTest, AProgressBarShowsCountAndActive) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 15}, {2, 15}};
    scene.children[1] = std::vector<Natural>(10, 0);
    scene.active[1] = 4;
    auto& bar = static_cast<QProgressBar&>(scene.Create(1).Widget());
    EXPECT_EQ(bar.maximum(), 10);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.value(), 4);
    auto& none = static_cast<QProgressBar&>(scene.Create(2).Widget());
    EXPECT_EQ(none.maximum(), 0);
    scene.active[1] = 7;
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(bar.value(), 7);
  });
}

// Orientation and stretch by flag 1; the maximum is the count less the
// page, 0 when the page is larger; the value as the program keeps it.
TEST_F(ControlBarTest, AScrollBarsRange) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    struct Case {
      Natural flags;
      size_t count;
      Natural page, value;
      int maximum;
    };
    Natural record = 0;
    for (Case c :
         {Case{0, 100, 10, 5, 90}, Case{1, 5, 10, 0, 0}, Case{0, 10, 10, 0, 0}, Case{1, 0, 0, 0, 0}}) {
      record++;
      scene.types[record] = 22;
      scene.flags[record] = c.flags;
      scene.children[record] = std::vector<Natural>(c.count, 0);
      scene.xoffset[record] = c.page;
      scene.yoffset[record] = c.value;
      auto& bar = static_cast<QScrollBar&>(scene.Create(record).Widget());
      EXPECT_EQ(bar.orientation(), c.flags ? Qt::Vertical : Qt::Horizontal) << record;
      EXPECT_EQ(c.flags ? bar.sizePolicy().verticalStretch() : bar.sizePolicy().horizontalStretch(), 1)
          << record;
      EXPECT_EQ(bar.maximum(), c.maximum) << record;
      EXPECT_EQ(bar.pageStep(), int(c.page)) << record;
      EXPECT_EQ(bar.value(), int(c.value)) << record;
      EXPECT_EQ(bar.singleStep(), 1);
    }
    // Writing the program's values is no change of the user.
    EXPECT_THAT(scene.Calls(), IsEmpty());
  });
}

// The user's value goes as sent: 0 clears, any other changes. While one
// waits (refused), the program's value does not move the slider; once it
// is answered, or given up, the program's value is read back.
TEST_F(ControlBarTest, AScrollBarsValuesWaitForTheirAnswer) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types[1] = 22;
    scene.children[1] = std::vector<Natural>(20, 0);
    scene.xoffset[1] = 2;
    scene.yoffset[1] = 3;
    auto& bar = static_cast<Control_ScrollBarInstance&>(scene.Create(1));
    scene.calls.clear();
    bar.setValue(5);
    bar.setValue(0);
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ChangeValue (1,5)", "Control_ClearValue 1"));
    scene.Settle();
    EXPECT_EQ(bar.value(), 3);
    for (bool giveup : {false, true}) {
      SCOPED_TRACE(giveup ? "given up" : "retried");
      scene.methods["Control_ChangeValue"]->refuse = true;
      KeyPlay_Play(bar, {KeyPlay_Key("End")});
      ASSERT_EQ(bar.value(), 18);
      EXPECT_EQ(bar.edit.pendingchanges, 1u);
      scene.yoffset[1] = 9;
      scene.Touch(1);
      scene.Settle(3);
      EXPECT_EQ(bar.value(), 18);
      if (giveup)
        EXPECT_TRUE(Gui::CancelFailedEvents());
      else
        scene.methods["Control_ChangeValue"]->refuse = false;
      scene.Settle();
      scene.methods["Control_ChangeValue"]->refuse = false;
      EXPECT_EQ(Gui::FailedEvents(), 0u);
      EXPECT_EQ(bar.edit.pendingchanges, 0u);
      EXPECT_EQ(bar.value(), 9);
      scene.yoffset[1] = 3;
      scene.Touch(1);
      scene.Settle();
    }
  });
}

// A wheel turned across a bar is left unaccepted for the parent (Qt then
// hands it on); turned along the bar, it scrolls the bar.
TEST_F(ControlBarTest, AWheelAcrossTheBarIsLeftToTheParent) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 22}, {2, 22}};
    scene.flags[2] = 1;
    for (Natural n : {1, 2}) {
      scene.children[n] = std::vector<Natural>(50, 0);
      scene.xoffset[n] = 5;
    }
    auto& horizontal = static_cast<QScrollBar&>(scene.Create(1).Widget());
    auto& vertical = static_cast<QScrollBar&>(scene.Create(2).Widget());
    struct Case {
      QScrollBar* bar;
      QPoint delta;
      bool taken;
    };
    for (Case c : {Case{&horizontal, QPoint(0, -120), false}, Case{&horizontal, QPoint(-120, 0), true},
                   Case{&horizontal, QPoint(-120, -120), false}, Case{&vertical, QPoint(-120, 0), false},
                   Case{&vertical, QPoint(0, -120), true}, Case{&vertical, QPoint(-60, -120), true}}) {
      SCOPED_TRACE(std::to_string(c.delta.x()) + "," + std::to_string(c.delta.y()));
      c.bar->setValue(0);
      scene.Settle();
      scene.calls.clear();
      const QPointF at(5, 5);
      QWheelEvent event(at, c.bar->mapToGlobal(at), QPoint(), c.delta, Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      const bool handled = QApplication::sendEvent(c.bar, &event);
      EXPECT_EQ(handled && event.isAccepted(), c.taken);
      EXPECT_EQ(c.bar->value() > 0, c.taken);
      ASSERT_TRUE(scene.HandOver());
      EXPECT_EQ(scene.Calls().size(), c.taken ? 1u : 0u);
    }
  });
}

// A pointer key no method takes is thrown out with a warning, not retried.
TEST_F(ControlBarTest, PointerKeysAreThrownOut) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 22}, {2, 30}};
    for (Natural n : {1, 2}) {
      Control_Instance& made = scene.Create(n);
      // Nothing waits that the key would queue behind.
      ASSERT_TRUE(scene.HandOver());
      unlink("warnings.log");
      scene.calls.clear();
      made.Process(Key(Key::CLICK, 1, 2, false, false, false, 1), true);
      EXPECT_EQ(Gui::FailedEvents(), 0u);
      EXPECT_THAT(scene.Calls(), IsEmpty());
      ASSERT_EQ(LoggedWarnings().size(), 1u) << n;
      EXPECT_THAT(LoggedWarnings()[0], testing::StartsWith("Throwing out key "));
    }
  });
}

// The popup button's text, tool tip and read-only state; its popup's
// content made for a record, kept for the same, replaced for another, and
// taken away with the popup closed for none. Its focus reaches the program.
TEST_F(ControlBarTest, APopupButtonsContentFollowsItsRecord) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 30}, {2, 8}, {3, 8}, {4, 30}};
    scene.labels[1] = "From - to";
    scene.tooltips[1] = "tip";
    scene.disabled = {4};
    scene.content2[1] = 2;
    auto& button = static_cast<Control_CustomPopupButtonInstance&>(scene.Create(1));
    EXPECT_EQ(button.findChild<QLineEdit*>()->text(), "From - to");
    EXPECT_EQ(button.toolTip(), "tip");
    EXPECT_FALSE(button.isReadOnly());
    EXPECT_TRUE(static_cast<QAbstractSpinBox&>(scene.Create(4).Widget()).isReadOnly());
    QPointer<QWidget> first = &ControlScene::Find(2)->Widget();
    ASSERT_NE(button.PopupContent(), nullptr);
    ASSERT_NE(button.popup, nullptr);
    EXPECT_EQ(button.popup->widget, first.data());
    EXPECT_EQ(button.SubcontrolCount(), 0u);
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(button.popup->widget, first.data());
    scene.content2[1] = 3;
    scene.Touch(1);
    scene.Settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(ControlScene::Find(2), nullptr);
    EXPECT_EQ(button.popup->widget, &ControlScene::Find(3)->Widget());
    // None: the content goes and the popup closes.
    button.popup->show();
    scene.content2.erase(1);
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(ControlScene::Find(3), nullptr);
    EXPECT_EQ(button.PopupContent(), nullptr);
    EXPECT_FALSE(button.popup->isVisible());
    EXPECT_TRUE(button.popup->widget.isNull());
    // The program closes the popup.
    button.popup->show();
    Control::ClearFormat(scene.Record(1));
    EXPECT_FALSE(button.popup->isVisible());
    scene.WindowOf(button).activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.WindowOf(button)));
    button.clearFocus();
    ASSERT_TRUE(scene.HandOver());
    scene.calls.clear();
    button.setFocus();
    button.clearFocus();
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.calls, ElementsAre("Control_Consume (1,FOCUSIN)", "Control_Consume (1,FOCUSOUT)"));
  });
}

}  // namespace

namespace {

// A progress bar half way shows its chunk over the left half only; a group
// box shows its title above its child.
TEST_F(ControlBarTest, TheBarAndTheGroupAsShown) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 2}, {2, 15}, {3, 5}, {4, 8}};
    scene.children[1] = {2, 3};
    scene.children[2] = std::vector<Natural>(10, 0);
    scene.active[2] = 5;
    scene.labels = {{3, "Group"}, {4, "inside"}};
    scene.content2[3] = 4;
    Control_Instance& box = scene.Create(1, 200, 120);
    scene.Settle();
    PendingWindow& window = scene.WindowOf(box);
    const QImage picture = GuiApp_Grab(&window, "barandgroup.png");
    QWidget& bar = ControlScene::Find(2)->Widget();
    auto at = [&](QWidget& w, int x, int y) { return picture.pixelColor(w.mapTo(&window, QPoint(x, y))); };
    const QColor filled = at(bar, bar.width() / 4, bar.height() / 2);
    const QColor empty = at(bar, bar.width() * 3 / 4, bar.height() / 2);
    EXPECT_GT(filled.blue(), filled.red() + 40) << filled.name().toStdString();
    EXPECT_LT(std::abs(empty.blue() - empty.red()), 20) << empty.name().toStdString();
    // The title's letters: dark pixels in the band above the child.
    auto& group = static_cast<QGroupBox&>(ControlScene::Find(3)->Widget());
    QWidget& child = ControlScene::Find(4)->Widget();
    const int top = child.mapTo(&group, QPoint(0, 0)).y();
    int dark = 0;
    for (int y = 0; y < top; y++)
      for (int x = 0; x < group.width(); x++)
        if (at(group, x, y).lightness() < 80) dark++;
    EXPECT_GT(dark, 20);
    EXPECT_EQ(group.title(), "Group");
  });
}

}  // namespace
