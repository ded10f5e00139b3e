// The grid, group box and space controls over a whole program: the grid's
// cells kept at their (column, row) while columns and rows change, its
// size policy from its cells and its margins; the group box's child
// replaced with its record and its check reported and held; the space's
// share of a row; containers deleted with pending children.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <map>
#include <tuple>

#include "render/control.h"
#include "render/control_grid.h"
#include "render/control_group.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "support/kindfix.h"
#include "support/program.h"
#include "util/autounlo.h"

namespace {

using testing::AnyOf;
using testing::ElementsAre;
using testing::IsEmpty;

class ControlGridTest : public ControlProgramTest {};

// Grid 1's cell at (column x, row y), 1-based, is record 100 + 10 y + x.
Natural CellRecord(unsigned x, unsigned y) { return 100 + 10 * y + x; }

// Columns and rows in turn: every cell shows its record at its place in
// the layout, and a cell that stays keeps its instance.
TEST_F(ControlGridTest, CellsKeepTheirPlaceAsTheGridChanges) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types[1] = 3;
    for (unsigned x = 1; x <= 4; x++)
      for (unsigned y = 1; y <= 4; y++) {
        scene.cells[{1, x, y}] = CellRecord(x, y);
        scene.types[CellRecord(x, y)] = 8;
      }
    auto shape = [&](unsigned columns, unsigned rows) {
      scene.children[1] = std::vector<Natural>(columns, 0);
      scene.count2[1] = rows;
    };
    shape(2, 2);
    auto& grid = static_cast<Control_GridInstance&>(scene.Create(1));
    std::map<Natural, Control_Instance*> before;
    struct Step {
      unsigned columns, rows;
    };
    for (Step step : {Step{2, 2}, Step{3, 2}, Step{3, 3}, Step{1, 3}, Step{2, 1}, Step{0, 2}, Step{2, 2}}) {
      SCOPED_TRACE(std::to_string(step.columns) + " x " + std::to_string(step.rows));
      shape(step.columns, step.rows);
      scene.Touch(1);
      scene.Settle();
      ASSERT_EQ(grid.Columns(), step.columns);
      ASSERT_EQ(grid.Rows(), step.columns == 0 ? 0 : step.rows);
      ASSERT_EQ(grid.SubcontrolCount(), step.columns * step.rows);
      std::map<Natural, Control_Instance*> now;
      for (unsigned y = 0; y < grid.Rows(); y++)
        for (unsigned x = 0; x < grid.Columns(); x++) {
          Control_Instance* cell = grid.SubcontrolAt(y * step.columns + x);
          ASSERT_NE(cell, nullptr);
          const Natural record = CellRecord(x + 1, y + 1);
          EXPECT_EQ(ControlScene::Number(cell->GetRecno()), record);
          int row = -1, column = -1, rowspan, columnspan;
          grid.Layout().getItemPosition(grid.Layout().indexOf(&cell->Widget()), &row, &column, &rowspan,
                                        &columnspan);
          EXPECT_EQ(std::make_pair(column, row), std::make_pair(int(x), int(y))) << record;
          if (before.count(record)) EXPECT_EQ(before[record], cell) << record;
          now[record] = cell;
        }
      // The cells that left are gone.
      for (auto [record, cell] : before)
        if (!now.count(record)) EXPECT_EQ(ControlScene::Find(record), nullptr) << record;
      before = now;
    }
  });
}

// A cell whose record goes stays as an empty cell; rows above 150 are
// cut to 150.
TEST_F(ControlGridTest, EmptyCellsAndTheRowLimit) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 3}, {5, 8}, {6, 8}};
    scene.children[1] = {0, 0};
    scene.count2[1] = 1;
    scene.cells = {{{1, 1, 1}, 5}, {{1, 2, 1}, 6}};
    auto& grid = static_cast<Control_GridInstance&>(scene.Create(1));
    ASSERT_NE(grid.SubcontrolAt(1), nullptr);
    scene.cells.erase({1, 2, 1});
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(grid.SubcontrolCount(), 2u);
    EXPECT_EQ(grid.SubcontrolAt(1), nullptr);
    EXPECT_EQ(ControlScene::Find(6), nullptr);
    EXPECT_NE(grid.SubcontrolAt(0), nullptr);

    scene.types[2] = 3;
    scene.children[2] = {0};
    scene.count2[2] = 200;
    auto& tall = static_cast<Control_GridInstance&>(scene.Create(2));
    EXPECT_EQ(tall.Rows(), 150u);
    EXPECT_EQ(tall.SubcontrolCount(), 150u);
  });
}

// The grid's stretch: the largest row sum across, the sum of the rows'
// largest factors down; no cell: fixed both ways, stretch 0.
TEST_F(ControlGridTest, TheSizePolicyComesFromTheCells) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types[1] = 3;
    scene.children[1] = {0, 0};
    scene.count2[1] = 2;
    struct Cell {
      unsigned x, y;
      QSizePolicy::Policy h, v;
      int hs, vs;
    };
    const Cell cells[] = {{1, 1, QSizePolicy::Fixed, QSizePolicy::Fixed, 1, 1},
                          {2, 1, QSizePolicy::Preferred, QSizePolicy::Fixed, 2, 3},
                          {1, 2, QSizePolicy::Fixed, QSizePolicy::Minimum, 4, 2},
                          {2, 2, QSizePolicy::Fixed, QSizePolicy::Fixed, 0, 2}};
    for (const Cell& c : cells) {
      scene.cells[{1, c.x, c.y}] = CellRecord(c.x, c.y);
      scene.types[CellRecord(c.x, c.y)] = 8;
    }
    Control_Instance& grid = scene.Create(1);
    for (const Cell& c : cells) {
      QSizePolicy policy(c.h, c.v);
      policy.setHorizontalStretch(c.hs);
      policy.setVerticalStretch(c.vs);
      ControlScene::Find(CellRecord(c.x, c.y))->Widget().setSizePolicy(policy);
    }
    scene.Touch(1);
    scene.Settle();
    const QSizePolicy policy = grid.Widget().sizePolicy();
    EXPECT_EQ(policy.horizontalStretch(), 4);
    EXPECT_EQ(policy.verticalStretch(), 5);
    EXPECT_EQ(policy.horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(policy.verticalPolicy(), QSizePolicy::Minimum);
    scene.children[1] = {};
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(grid.Widget().sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
  });
}

// A grid as a window's content keeps the style's margins; as a child its
// margins are 0. Spacing by flags.
TEST_F(ControlGridTest, MarginsAndSpacing) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 3}, {2, 2}, {3, 3}};
    scene.children[2] = {3};
    scene.flags[1] = 2;
    QWidget window;
    Control_Instance* content;
    {
      AutoUnlocker<String> frame;
      content = Control::CreateControl(scene.Record(1), true, &window);
    }
    auto& top = static_cast<Control_GridInstance&>(*content);
    const int margin = top.style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    ASSERT_GT(margin, 0);
    EXPECT_EQ(top.Layout().contentsMargins(), QMargins(margin, margin, margin, margin));
    EXPECT_EQ(top.Layout().spacing(), 0);
    scene.Create(2);
    auto& child = static_cast<Control_GridInstance&>(*ControlScene::Find(3));
    EXPECT_EQ(child.Layout().contentsMargins(), QMargins());
    EXPECT_EQ(child.Layout().spacing(), child.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
  });
}

// The group box's child follows "Control_Content2": another record
// replaces it, none leaves the title alone.
TEST_F(ControlGridTest, TheGroupBoxsChildFollowsItsRecord) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 5}, {2, 8}, {3, 8}};
    scene.labels[1] = "Title";
    scene.content2[1] = 2;
    auto& group = static_cast<Control_GroupInstance&>(scene.Create(1));
    EXPECT_EQ(group.title(), "Title");
    Control_Instance* x = group.SubcontrolAt(0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(ControlScene::Number(x->GetRecno()), 2u);
    EXPECT_EQ(x->Widget().parentWidget(), &group);
    // The same record: the same child.
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(group.SubcontrolAt(0), x);
    scene.content2[1] = 3;
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(ControlScene::Find(2), nullptr);
    ASSERT_NE(group.SubcontrolAt(0), nullptr);
    EXPECT_EQ(ControlScene::Number(group.SubcontrolAt(0)->GetRecno()), 3u);
    EXPECT_EQ(group.layout()->count(), 1);
    scene.content2.erase(1);
    scene.Touch(1);
    scene.Settle();
    EXPECT_EQ(group.SubcontrolAt(0), nullptr);
    EXPECT_EQ(ControlScene::Find(3), nullptr);
    EXPECT_EQ(group.layout()->count(), 0);
    EXPECT_EQ(group.SubcontrolCount(), 1u);
  });
}

// Flags: 0x8 centred title, 0x10 flat, 0x20 checkable.
TEST_F(ControlGridTest, TheGroupBoxsFlags) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 5}, {2, 5}};
    scene.flags = {{1, 0x38}, {2, 0}};
    auto& all = static_cast<QGroupBox&>(scene.Create(1).Widget());
    EXPECT_EQ(all.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(all.isFlat());
    EXPECT_TRUE(all.isCheckable());
    auto& none = static_cast<QGroupBox&>(scene.Create(2).Widget());
    EXPECT_NE(none.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_FALSE(none.isFlat());
    EXPECT_FALSE(none.isCheckable());
  });
}

// The check of a checkable box: a check sends x = 0 ("Control_ActiveChanged"
// gets 1), an uncheck x = 1 (2). While an uncheck waits, the program's 1
// does not check the box again; once it is answered it does. A box that
// cannot be checked never reads "Control_Active".
TEST_F(ControlGridTest, AGroupBoxsCheckIsReportedAndHeld) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 5}, {2, 5}};
    scene.flags[1] = 0x20;
    scene.labels = {{1, "Checked"}, {2, "Plain"}};
    scene.active[1] = 1;
    auto& group = static_cast<Control_GroupInstance&>(scene.Create(1, 200, 100));
    EXPECT_TRUE(group.isChecked());
    auto click = [&] {
      QStyleOptionGroupBox option;
      option.initFrom(&group);
      option.subControls = QStyle::SC_All;
      option.text = group.title();
      option.features = QStyleOptionFrame::None;
      const QRect box =
          group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, &group);
      QTest::mouseClick(&group, Qt::LeftButton, {}, box.center());
    };
    scene.calls.clear();
    scene.methods["Control_ActiveChanged"]->refuse = true;
    click();
    EXPECT_FALSE(group.isChecked());
    // The refused try reaches the method unless a loaded step put the click
    // off first.
    EXPECT_THAT(scene.Calls(), AnyOf(IsEmpty(), ElementsAre("Control_ActiveChanged (1,2)")));
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    EXPECT_EQ(group.edit.pendingchanges, 1u);
    scene.Touch(1);
    scene.Settle(3);
    EXPECT_FALSE(group.isChecked());
    // Answered (a retry may be put off too): read back, checked as the
    // program keeps it.
    scene.calls.clear();
    scene.methods["Control_ActiveChanged"]->refuse = false;
    ASSERT_TRUE(scene.HandOver());
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ActiveChanged (1,2)"));
    EXPECT_TRUE(group.isChecked());
    scene.active[1] = 2;
    scene.calls.clear();
    click();
    scene.Settle();
    click();
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ActiveChanged (1,2)", "Control_ActiveChanged (1,1)"));

    scene.Create(2);
    scene.Touch(2);
    scene.Settle();
    EXPECT_EQ(scene.activecolumn->ReadsOf("2"), 0);
    EXPECT_GT(scene.activecolumn->ReadsOf("1"), 0);
  });
}

// A horizontal space beside fixed controls takes the spare width; a
// vertical one is fixed across and grows down with stretch 1.
TEST_F(ControlGridTest, ASpaceTakesTheRoomLeft) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    scene.types = {{1, 6}, {2, 6}};
    scene.flags[2] = 1;
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* left = new QPushButton("left");
    auto* right = new QPushButton("right");
    left->setFixedWidth(60);
    right->setFixedWidth(40);
    layout->addWidget(left);
    layout->addWidget(&scene.CreateUnder(1, &row).Widget());
    layout->addWidget(right);
    row.resize(300, 40);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(ControlScene::Find(1)->Widget().width(), 200);
    const QSizePolicy horizontal = ControlScene::Find(1)->Widget().sizePolicy();
    EXPECT_EQ(horizontal.horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(horizontal.verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(horizontal.horizontalStretch(), 1);
    const QSizePolicy vertical = scene.Create(2).Widget().sizePolicy();
    EXPECT_EQ(vertical.horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(vertical.verticalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(vertical.verticalStretch(), 1);
    EXPECT_EQ(vertical.horizontalStretch(), 0);
  });
}

// Each container deleted while children are pending: the parent's count
// drops once, its window hears the end once, and no child reaches back.
TEST_F(ControlGridTest, ContainersDeletedWithPendingChildren) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    for (Natural code : {1, 3, 5}) {
      SCOPED_TRACE(code);
      scene.types = {{1, 2}, {2, code}, {3, 8}, {4, 8}};
      scene.children = {{1, {2}}, {2, {3, 4}}};
      scene.count2[2] = 1;
      scene.cells = {{{2, 1, 1}, 3}, {{2, 2, 1}, 4}};
      scene.content2[2] = 3;
      scene.pending = {3, 4};
      Control_Instance& root = scene.Create(1);
      PendingWindow& window = scene.WindowOf(root);
      EXPECT_EQ(window.events, 1);
      EXPECT_TRUE(ControlScene::Find(2)->Pending());
      scene.children[1] = {};
      ControlScene::Changed(*scene.count, 1);
      scene.Settle();
      EXPECT_EQ(ControlScene::Find(3), nullptr);
      EXPECT_EQ(ControlScene::Find(2), nullptr);
      EXPECT_FALSE(root.Pending());
      EXPECT_EQ(window.events, 2);
      // And with its whole window.
      scene.children[1] = {2};
      ControlScene::Changed(*scene.count, 1);
      scene.Settle();
      ASSERT_NE(ControlScene::Find(2), nullptr);
      scene.windows.clear();
      EXPECT_TRUE(Control_state.foundry->All().empty());
      scene.pending.clear();
    }
  });
}

}  // namespace
