// The splitter control over a whole program: panes fixed at construction,
// the program's sizes with stretching panes (fixed sizes beyond the whole
// leave them nothing), the reports of a resize and of a handle drag with
// the size tool tip, the label read for the distance dragged, height for
// width, and the thin handle's grey.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <numeric>

#include "render/control_split.h"
#include "render/gui.h"
#include "support/guiapp.h"
#include "support/kindfix.h"
#include "support/program.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ControlSplitTest : public ControlProgramTest {};

// Splitter 1 with label panes 2, 3, 4, thin handles and the flags given.
Control_SplitterInstance& Make(KindScene& scene, Natural flags, int w = 302, int h = 80) {
  scene.types = {{1, 1}, {2, 8}, {3, 8}, {4, 8}};
  scene.flags[1] = flags | 0x8;
  scene.children[1] = {2, 3, 4};
  auto& splitter = static_cast<Control_SplitterInstance&>(scene.Create(1, w, h));
  scene.Settle();
  return splitter;
}

int Total(const QList<int>& sizes) { return std::accumulate(sizes.begin(), sizes.end(), 0); }

// The program's sizes: 1,000,000 or more shares what the fixed panes
// leave; fixed sizes beyond the whole leave the stretching panes nothing.
TEST_F(ControlSplitTest, TheProgramsSizesAndStretches) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    struct Case {
      std::vector<Natural> hints;
      std::vector<int> sizes;  // of a total of 300
      std::vector<int> stretch;
    };
    const std::vector<Case> cases = {
        {{100, 1000000, 1000000}, {100, 100, 100}, {0, 1, 1}},
        {{100, 2000000, 50}, {100, 150, 50}, {0, 1, 0}},
        {{250, 1000000, 1000000}, {250, 25, 25}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.hints));
      for (Natural i = 0; i < 3; i++) scene.sizehints[{1, i + 1}] = c.hints[i];
      Control_SplitterInstance& splitter = Make(scene, 0);
      ASSERT_EQ(Total(splitter.sizes()), 300);
      EXPECT_EQ(splitter.sizes(), QList<int>(c.sizes.begin(), c.sizes.end()));
      for (int i = 0; i < 3; i++)
        EXPECT_EQ(splitter.widget(i)->sizePolicy().horizontalStretch(), c.stretch[size_t(i)]) << i;
      scene.windows.clear();
    }
    // Two stretching panes behind fixed sizes beyond the whole: nothing for
    // them but their minimum, not nearly all.
    scene.types[5] = 8;
    scene.children[1] = {2, 3, 4, 5};
    scene.sizehints = {{{1, 1}, 200}, {{1, 2}, 200}, {{1, 3}, 1000000}, {{1, 4}, 1000000}};
    auto& four = static_cast<QSplitter&>(scene.Create(1, 303, 80).Widget());
    scene.Settle();
    const QList<int> sizes = four.sizes();
    EXPECT_EQ(sizes[0], sizes[1]);
    for (int i : {2, 3}) EXPECT_LE(sizes[i], four.widget(i)->minimumSizeHint().width()) << i;
  });
}

// Shares of the rest: equal, cut off below at 0 when the fixed sizes
// exceed the whole (never a wrap that hands the stretching panes nearly
// all), none to share out without a stretching pane.
TEST(ControlSplitterSizes, StretchingPanesShareTheRest) {
  struct Case {
    std::vector<Natural> hints;
    int64_t total;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {{100, 1000000, 1000000}, 500, {100, 200, 200}},
      {{100, 4294967295u, 50}, 500, {100, 350, 50}},
      {{400, 400, 1000000, 1000000}, 500, {400, 400, 0, 0}},
      {{600, 1000000}, 500, {600, 0}},
      {{100, 999999}, 500, {100, 999999}},
      {{1000000, 1000000, 1000000}, 301, {100, 100, 100}},
      {{}, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Control_SplitterSizes(c.hints, c.total), c.sizes) << ::testing::PrintToString(c.hints);
}

// Collapsible panes by "Control_CollapsibleAt"; the splitter's stretch from
// its panes' requests; vertical with flag 1.
TEST_F(ControlSplitTest, CollapsibleOrientationAndStretch) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.collapsible = {{1, 2}};
    Control_SplitterInstance& splitter = Make(scene, 1, 100, 302);
    EXPECT_EQ(splitter.orientation(), Qt::Vertical);
    EXPECT_FALSE(splitter.isCollapsible(0));
    EXPECT_TRUE(splitter.isCollapsible(1));
    EXPECT_FALSE(splitter.isCollapsible(2));
    QSizePolicy asked(QSizePolicy::Preferred, QSizePolicy::Preferred);
    for (auto [n, along, across] : {std::tuple<Natural, int, int>{2, 2, 1}, {3, 3, 4}, {4, 0, 2}}) {
      asked.setVerticalStretch(along);
      asked.setHorizontalStretch(across);
      ControlScene::Find(n)->SetSizePolicy(asked);
    }
    scene.Touch(1);
    scene.Settle();
    const QSizePolicy policy = splitter.sizePolicy();
    EXPECT_EQ(policy.verticalStretch(), 5);
    EXPECT_EQ(policy.horizontalStretch(), 4);
    EXPECT_EQ(policy.horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(policy.verticalPolicy(), QSizePolicy::Expanding);
  });
}

// A resize reports every pane's size, unless flag 0x20 has the sizes read
// again instead.
TEST_F(ControlSplitTest, AResizeReportsOrRereads) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.sizehints = {{{1, 1}, 100}, {{1, 2}, 1000000}, {{1, 3}, 50}};
    for (Natural flags : {0, 0x20}) {
      SCOPED_TRACE(flags);
      Control_SplitterInstance& splitter = Make(scene, flags);
      scene.calls.clear();
      scene.WindowOf(splitter).resize(402, 80);
      QCoreApplication::processEvents();
      scene.Settle();
      if (flags == 0) {
        const QList<int> sizes = splitter.sizes();
        EXPECT_THAT(scene.Calls(),
                    ElementsAre("Control_SplitterMoved ((1,1)," + std::to_string(sizes[0] + 1) + ")",
                                "Control_SplitterMoved ((1,2)," + std::to_string(sizes[1] + 1) + ")",
                                "Control_SplitterMoved ((1,3)," + std::to_string(sizes[2] + 1) + ")"));
      } else {
        EXPECT_THAT(scene.Calls(), IsEmpty());
        EXPECT_EQ(splitter.sizes(), QList<int>({100, 250, 50}));
      }
      scene.windows.clear();
    }
  });
}

// A drag of a handle without live resizing: the tool tip asks the
// program's label for the distance moved (back at the start for
// 1,000,000), and the report that ends the drag marks every pane but the
// first; Alt drops the mark.
TEST_F(ControlSplitTest, ARubberBandDragWithTheToolTip) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.sizehints = {{{1, 1}, 100}, {{1, 2}, 100}, {{1, 3}, 100}};
    scene.labelat = [](Natural, Natural d) {
      return d == 1000000 ? std::string() : "moved " + std::to_string(d);
    };
    Control_SplitterInstance& splitter = Make(scene, 0x2);
    QSplitterHandle* handle = splitter.handle(1);
    ASSERT_NE(handle, nullptr);
    const QPoint at = handle->contentsRect().center();
    scene.calls.clear();
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QTest::mouseMove(handle, at + QPoint(30, 0));
    EXPECT_GT(scene.labelatcolumn->ReadsOf("(1,30)"), 0);
    EXPECT_TRUE(splitter.WithToolTip());
    // Back to the start: 1,000,000, an empty text, no tool tip.
    QTest::mouseMove(handle, at);
    EXPECT_GT(scene.labelatcolumn->ReadsOf("(1,1000000)"), 0);
    EXPECT_FALSE(splitter.WithToolTip());
    QTest::mouseMove(handle, at - QPoint(20, 0));
    EXPECT_GT(scene.labelatcolumn->ReadsOf("(1,1000020)"), 0);
    QTest::mouseMove(handle, at + QPoint(30, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(30, 0));
    scene.Settle();
    // Moved by the drag: every pane but the first marked.
    const QList<int> sizes = splitter.sizes();
    EXPECT_GT(sizes[0], 120);
    auto report = [&](Natural pane, int size) {
      return "Control_SplitterMoved ((1," + std::to_string(pane) + ")," + std::to_string(size + 1) + ")";
    };
    EXPECT_THAT(scene.Calls(),
                ElementsAre(report(1, sizes[0]), report(1001, sizes[1]), report(1002, sizes[2])));
    EXPECT_FALSE(splitter.WithToolTip());
    // With Alt held: no mark.
    scene.calls.clear();
    splitter.RubberBandMoved(10, false);
    EXPECT_TRUE(splitter.WithToolTip());
    splitter.RubberBandMoved(10, true);
    EXPECT_FALSE(splitter.WithToolTip());
    splitter.SizeChanged();
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.Calls(), ElementsAre(report(1, sizes[0]), report(2, sizes[1]), report(3, sizes[2])));
  });
}

// A refused report waits and is retried; given up it is gone.
TEST_F(ControlSplitTest, ARefusedReportIsRetried) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    Control_SplitterInstance& splitter = Make(scene, 0);
    scene.methods["Control_SplitterMoved"]->refuse = true;
    scene.calls.clear();
    splitter.SizeChanged();
    EXPECT_EQ(Gui::FailedEvents(), 3u);
    scene.methods["Control_SplitterMoved"]->refuse = false;
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_EQ(scene.Calls().size(), 4u);  // the first refused, then three
    scene.methods["Control_SplitterMoved"]->refuse = true;
    splitter.SizeChanged();
    EXPECT_TRUE(Gui::CancelFailedEvents());
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
  });
}

// No panes: a splitter of nothing, no height for any width; with panes the
// height is the tallest pane's.
TEST_F(ControlSplitTest, HeightForWidth) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types[9] = 1;
    auto& empty = static_cast<Control_SplitterInstance&>(scene.Create(9));
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.SubcontrolCount(), 0u);
    EXPECT_EQ(empty.heightForWidth(100), -1);
    EXPECT_FALSE(empty.hasHeightForWidth());
    Control_SplitterInstance& three = Make(scene, 0);
    EXPECT_EQ(three.SubcontrolCount(), 3u);
    int tallest = 0;
    for (int i = 0; i < 3; i++) tallest = std::max(tallest, three.widget(i)->sizeHint().height());
    EXPECT_EQ(three.heightForWidth(300), tallest + three.height() - three.widget(0)->height());
  });
}

// A thin handle is a flat grey line between the panes.
TEST_F(ControlSplitTest, AThinHandleIsGrey) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.sizehints = {{{1, 1}, 100}, {{1, 2}, 100}, {{1, 3}, 100}};
    Control_SplitterInstance& splitter = Make(scene, 0);
    PendingWindow& window = scene.WindowOf(splitter);
    const QImage picture = GuiApp_Grab(&window, "thinhandle.png");
    // The line is the handle's contents; its margins widen only the grip.
    QSplitterHandle* handle = splitter.handle(1);
    const QRect line = handle->contentsRect();
    EXPECT_EQ(line.width(), 1);
    for (int y : {2, 40, 77})
      EXPECT_EQ(picture.pixelColor(handle->mapTo(&window, QPoint(line.left(), y))), QColor(145, 145, 145))
          << y;
    for (int x : {line.left() - 2, line.left() + 2})
      EXPECT_NE(picture.pixelColor(handle->mapTo(&window, QPoint(x, 40))), QColor(145, 145, 145)) << x;
  });
}

}  // namespace
