// Real drags of the tree's selection through an X server (Xvfb): offscreen a
// drag ends at once. The mouse moves by QTest events from a timer while the
// drag's own loop runs; the tree reads the pointer where the test put it.
// The program's "Control_LeaveDrag" closes every drag that reached the tree
// (a drop, a leave, each move over a refused position), "Control_DropBefore"
// gets the row and the offset, and auto-scroll steps grow up to the page
// step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "render/control.h"
#include "render/model.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/treedropfix.h"
#include "support/treefix.h"
#include "support/xvfb.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

class ControlTreeDragXTest : public ListProgramTest {
 protected:
  void SetUp() override {
    ListProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TreeDrop_Program()));
    ASSERT_FALSE(Xvfb_Start().empty()) << "Xvfb did not start";
    // The program's child makes its application object on the server.
    GuiApp_Environment("xcb");
  }
};

// The user's hand: steps run one per tick of a 50 ms timer while the drag's
// loop runs; a step that returns false runs again at the next tick. The
// tree reads the pointer where the last move put it. After 60 s the drag
// is cancelled with Escape.
class DragHand {
 public:
  explicit DragHand(Control_TreeInstance& tree) : tree(tree) {
    tree.pointer = [this] { return global; };
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (++ticks == 1200) QTest::keyClick(this->tree.viewport(), Qt::Key_Escape);
      if (next < steps.size() && steps[next]()) next++;
    });
  }
  ~DragHand() { tree.pointer = nullptr; }

  // The pointer to a viewport point of the tree (or of widget), the button
  // held.
  void Move(QPoint at, QWidget* widget = nullptr) {
    QWidget* target = widget ? widget : tree.viewport();
    global = target->mapToGlobal(at);
    QTest::mouseMove(target, at);
  }
  void Then(std::function<bool()> step) { steps.push_back(std::move(step)); }
  void ThenMove(QPoint at, QWidget* widget = nullptr) {
    Then([this, at, widget] {
      Move(at, widget);
      return true;
    });
  }
  // Presses on a viewport point and moves down by 2 pixels (the view then
  // waits for the drag) and by 20, which starts the drag; returns when the
  // drag has ended and every step ran.
  void Drag(QPoint press) {
    timer.start(50);
    global = tree.viewport()->mapToGlobal(press);
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, press);
    Move(press + QPoint(0, 2));
    Move(press + QPoint(0, 20));
    timer.stop();
    EXPECT_EQ(next, steps.size()) << "the drag ended before its last step";
  }

  Control_TreeInstance& tree;
  QPoint global;
  QTimer timer;
  std::vector<std::function<bool()>> steps;
  size_t next = 0;
  int ticks = 0;
};

// The tree of record 1 with the rows, 20 pixels high, column 0 200 pixels
// wide, its window at the screen's corner and shown.
Control_TreeInstance& DragTree(TreeScene& scene, std::vector<Natural> rows, int w, int h) {
  TreeDrop_TwentyPixelRows();
  scene.rows[1] = std::move(rows);
  scene.count2[1] = 2;
  scene.selectable.insert(1);
  Control_TreeInstance& tree = scene.Tree(1, w, h);
  tree.header()->resizeSection(0, 200);
  PendingWindow& window = scene.WindowOf(tree);
  window.move(0, 0);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  scene.Settle();
  return tree;
}

// Shows another window beside the tree's; false when it does not appear.
bool DragShowBeside(QWidget& window) {
  window.setGeometry(400, 0, 100, 100);
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

int DragCount(const std::vector<std::string>& calls, const std::string& name) {
  int n = 0;
  for (const std::string& call : calls) n += call.rfind(name, 0) == 0;
  return n;
}

// Draws the tree's drop indicator after each paint of its viewport, whether
// or not that paint drew it already (drawn twice it looks the same), so
// that the pictures show what the indicator draws.
class DragIndicatorAfterPaint : public QObject {
 public:
  explicit DragIndicatorAfterPaint(Control_TreeInstance& tree) : tree(tree) {
    tree.viewport()->installEventFilter(this);
  }
  ~DragIndicatorAfterPaint() override { tree.viewport()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || inpaint) return false;
    inpaint = true;
    QCoreApplication::sendEvent(watched, event);
    inpaint = false;
    tree.PaintDropIndicator();
    return true;
  }

 private:
  Control_TreeInstance& tree;
  bool inpaint = false;
};

// The darkest grey level of the picture's pixels at x over the viewport
// rows y0 to y1 of the tree.
int DragDarkest(const QImage& picture, const Control_TreeInstance& tree, int x, int y0, int y1) {
  int darkest = 255;
  for (int y = y0; y <= y1; y++)
    darkest = std::min(darkest, qGray(picture.pixel(tree.viewport()->mapTo(&tree, QPoint(x, y)))));
  return darkest;
}

// Rows 1 to 6; the program refuses every position at row 4 (onto it,
// before and after it, and the end of the list, which is the last reading
// there). Two moves over row 4 send two LeaveDrag calls (one each); the
// drop before row 3, 30 pixels right of the press, reaches DropBefore with
// row 3 and offset 31 (30 + 1), and one more LeaveDrag closes it. Before
// it the indicator is the line atop row 3; the program follows the moves
// itself ("Control_DragMoveBefore"), so flag 0x80 draws no line from the
// press.
TEST_F(ControlTreeDragXTest, RefusedMovesAndTheDropCloseTheDrag) {
  const std::string dir = Dir();
  ModelProgram_Run([dir](ModelProgram& p) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TreeScene scene(p);
    TreeDrop_Script program(p);
    p.Start();
    scene.flags[1] = 0x80;
    Control_TreeInstance& tree = DragTree(scene, {1, 2, 3, 4, 5, 6}, 300, 200);
    program.refused = {"((4,1000000),", "((1,4),", "((1,5),", "((1,1000000),"};
    int refusedmoves = 0;
    DragIndicatorAfterPaint painted(tree);
    QImage before3;
    DragHand hand(tree);
    hand.ThenMove({60, 70});
    hand.ThenMove({64, 71});
    hand.Then([&] {
      refusedmoves = DragCount(scene.calls, "Control_LeaveDrag");
      return true;
    });
    hand.ThenMove({80, 42});
    hand.Then([&] {
      before3 = GuiApp_Grab(&tree, QString::fromStdString(dir + "/before3.png"));
      QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, {80, 42});
      return true;
    });
    scene.calls.clear();
    hand.Drag({50, 10});
    scene.Settle();
    EXPECT_EQ(refusedmoves, 2);
    EXPECT_EQ(DragCount(scene.Calls(), "Control_LeaveDrag"), 3);
    EXPECT_THAT(scene.Calls(), testing::Contains("Control_DragMoveBefore ((1,3),31)"));
    EXPECT_THAT(scene.Calls(), testing::Contains("Control_DropBefore ((1,3),31)"));
    EXPECT_EQ(DragCount(scene.Calls(), "Control_DropBefore"), 1);
    EXPECT_FALSE(tree.IsDragging());
    EXPECT_FALSE(tree.autoscrolltimer.isActive());
    ASSERT_FALSE(before3.isNull());
    SCOPED_TRACE(dir);
    EXPECT_LT(DragDarkest(before3, tree, 150, 39, 41), 100);
    EXPECT_GT(DragDarkest(before3, tree, 150, 43, 56), 200);
    // No line from the press (50, 10) to the pointer (80, 42).
    EXPECT_GT(DragDarkest(before3, tree, 65, 24, 28), 200);
  });
}

// A drag that goes from near the tree's bottom edge (auto-scroll running)
// out to another window: the tree sends LeaveDrag once and stops
// scrolling; cancelled there, nothing more reaches the program.
TEST_F(ControlTreeDragXTest, LeavingSendsOneLeaveDragAndStopsScrolling) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    TreeDrop_Script program(p);
    p.Start();
    Control_TreeInstance& tree = DragTree(scene, ListFix_Rows(30), 300, 200);
    QWidget outside;
    ASSERT_TRUE(DragShowBeside(outside));
    const int bottom = tree.viewport()->height() - 10;
    bool scrolling = false, scrollingafter = true;
    int leaves = -1;
    DragHand hand(tree);
    hand.ThenMove({50, bottom});
    hand.Then([&] {
      scrolling = tree.autoscrolltimer.isActive();
      return true;
    });
    hand.ThenMove({50, 50}, &outside);
    hand.Then([&] {
      leaves = DragCount(scene.calls, "Control_LeaveDrag");
      scrollingafter = tree.autoscrolltimer.isActive();
      return true;
    });
    hand.ThenMove({60, 50}, &outside);
    hand.Then([&] {
      QTest::keyClick(&outside, Qt::Key_Escape);
      return true;
    });
    scene.calls.clear();
    hand.Drag({50, 10});
    scene.Settle();
    EXPECT_TRUE(scrolling);
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(scrollingafter);
    EXPECT_EQ(DragCount(scene.Calls(), "Control_LeaveDrag"), 1);
    EXPECT_EQ(DragCount(scene.Calls(), "Control_DropBefore"), 0);
  });
}

// The pointer held 10 pixels inside the bottom edge: each tick scrolls by
// one more (1, 2, 3, ...) up to the larger page step, then by the page
// step, until the bottom is reached; then the timer stops.
TEST_F(ControlTreeDragXTest, AutoScrollGrowsToThePageStep) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    TreeDrop_Script program(p);
    p.Start();
    Control_TreeInstance& tree = DragTree(scene, ListFix_Rows(100), 300, 160);
    tree.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    tree.setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    scene.Settle();
    QScrollBar& bar = *tree.verticalScrollBar();
    const int page = std::max(bar.pageStep(), tree.horizontalScrollBar()->pageStep());
    ASSERT_GE(page, 3);
    ASSERT_GT(bar.maximum(), page * (page + 1) / 2 + 2 * page) << "the steps reach the page step";
    std::vector<int> values;
    QObject::connect(&bar, &QScrollBar::valueChanged, [&values](int v) { values.push_back(v); });
    DragHand hand(tree);
    hand.ThenMove({50, tree.viewport()->height() - 10});
    // Waits for the timer to stop by itself.
    hand.Then([&] { return !tree.autoscrolltimer.isActive(); });
    hand.Then([&] {
      QTest::keyClick(tree.viewport(), Qt::Key_Escape);
      return true;
    });
    hand.Drag({50, 10});
    scene.Settle();
    std::vector<int> expected;
    for (int v = 0, speed = 0; v < bar.maximum();) {
      if (speed < page) speed++;
      v = std::min(v + speed, bar.maximum());
      expected.push_back(v);
    }
    EXPECT_THAT(values, ElementsAreArray(expected)) << "page step " << page;
  });
}

// Over the middle of row 3 (viewport rows 40 to 59) the master (flag 0x80,
// no "Control_DragMoveBefore") frames the row and draws the line from the
// press to the pointer; its slave frames the same row and draws no line.
// Over row 3's upper quarter (a line between rows) the slave shows
// nothing.
TEST_F(ControlTreeDragXTest, TheIndicatorTheLineAndTheSiblingsFrame) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TreeDrop_Program(false)));
  const std::string dir = Dir();
  ModelProgram_Run([dir](ModelProgram& p) {
    TreeScene scene(p);
    TreeDrop_Script program(p);
    p.Start();
    scene.flags[1] = 0x80;
    Control_TreeInstance& master = DragTree(scene, ListFix_Rows(6), 300, 200);
    scene.rows[2] = ListFix_Rows(6);
    scene.count2[2] = 2;
    scene.master[2] = 1;
    Control_TreeInstance& slave = scene.Tree(2, 300, 200);
    slave.header()->resizeSection(0, 200);
    PendingWindow& below = scene.WindowOf(slave);
    below.move(0, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    scene.Settle();
    ASSERT_EQ(slave.sibling, &master);
    ASSERT_EQ(master.sibling, &slave);
    ASSERT_TRUE(master.linedndindicator);
    DragIndicatorAfterPaint masterpaint(master), slavepaint(slave);
    QImage onmaster, onslave, betweenslave;
    DragHand hand(master);
    hand.ThenMove({120, 50});
    hand.Then([&] {
      EXPECT_TRUE(master.IsDragging());
      const int right = std::min(master.viewport()->width(), master.header()->length()) - 2;
      EXPECT_EQ(master.droprect, QRect(QPoint(0, 40), QPoint(right, 59)));
      onmaster = GuiApp_Grab(&master, QString::fromStdString(dir + "/master.png"));
      onslave = GuiApp_Grab(&slave, QString::fromStdString(dir + "/slave.png"));
      return true;
    });
    hand.ThenMove({120, 42});
    hand.Then([&] {
      betweenslave = GuiApp_Grab(&slave, QString::fromStdString(dir + "/slavebetween.png"));
      QTest::keyClick(master.viewport(), Qt::Key_Escape);
      return true;
    });
    hand.Drag({50, 10});
    scene.Settle();
    ASSERT_FALSE(onmaster.isNull());
    SCOPED_TRACE(dir);
    // The frame's top and bottom edges, 2 pixels wide, right of the text.
    EXPECT_LT(DragDarkest(onmaster, master, 150, 39, 41), 100);
    EXPECT_LT(DragDarkest(onmaster, master, 150, 58, 60), 100);
    EXPECT_GT(DragDarkest(onmaster, master, 150, 45, 54), 200);
    // The line from the press (50, 10) to the pointer (120, 50) crosses
    // x = 85 at y = 30.
    EXPECT_LT(DragDarkest(onmaster, master, 85, 28, 32), 150);
    EXPECT_LT(DragDarkest(onslave, slave, 150, 39, 41), 100);
    EXPECT_LT(DragDarkest(onslave, slave, 150, 58, 60), 100);
    EXPECT_GT(DragDarkest(onslave, slave, 150, 45, 54), 200);
    EXPECT_GT(DragDarkest(onslave, slave, 85, 28, 32), 200);
    EXPECT_GT(DragDarkest(betweenslave, slave, 150, 38, 42), 200);
  });
}

// A drag from another widget, even with the selection's MIME type, is not
// the tree's own: the tree refuses it without asking the program anything.
TEST_F(ControlTreeDragXTest, ADragFromElsewhereIsRefused) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    TreeDrop_Script program(p);
    p.Start();
    Control_TreeInstance& tree = DragTree(scene, ListFix_Rows(6), 300, 200);
    QWidget source;
    ASSERT_TRUE(DragShowBeside(source));
    auto* data = new QMimeData;
    data->setData("application/x-current-selection", QByteArray());
    auto* drag = new QDrag(&source);
    drag->setMimeData(data);
    DragHand hand(tree);
    hand.ThenMove({50, 50}, &source);
    hand.ThenMove({60, 50});
    hand.ThenMove({70, 30});
    hand.Then([&] {
      QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, {70, 30});
      return true;
    });
    scene.calls.clear();
    hand.timer.start(50);
    QTest::mousePress(&source, Qt::LeftButton, {}, QPoint(50, 50));
    const Qt::DropAction done = drag->exec(Qt::MoveAction);
    hand.timer.stop();
    scene.Settle();
    EXPECT_EQ(hand.next, hand.steps.size());
    EXPECT_EQ(done, Qt::IgnoreAction);
    EXPECT_TRUE(program.asked.empty()) << testing::PrintToString(program.asked);
    EXPECT_EQ(DragCount(scene.Calls(), "Control_LeaveDrag"), 0);
    EXPECT_EQ(DragCount(scene.Calls(), "Control_Drop"), 0);
    EXPECT_EQ(DragCount(scene.Calls(), "Control_DragMove"), 0);
    EXPECT_FALSE(tree.IsDragging());
  });
}

}  // namespace
