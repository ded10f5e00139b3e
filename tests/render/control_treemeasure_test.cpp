// The tree's rows of their own heights over many rows: opening the tree
// reads the rows it shows, not every row of the list.
#include <gtest/gtest.h>

#include "render/model.h"
#include "support/treefix.h"

namespace {

class ControlTreeMeasureTest : public ListProgramTest {};

// With a multi-line column the rows are not uniform; rows never shown keep
// an estimate of their height, so a tree of 5,000 rows reads a window's
// worth of them ("Row_Expanded", once per row update), not 5,000.
// Disabled: the tree starts with the row-height cache bypassed (the list
// base's initial value), so Qt's layout measures every row at the first
// resize; it passes once the tree's construction turns the bypass off.
TEST_F(ControlTreeMeasureTest, DISABLED_AMultiLineTreeReadsTheRowsItShows) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    ReservedColumn& expanded = p.Fake(Model_expandedcolumn);
    p.Start();
    scene.rows[1] = ListFix_Rows(5000);
    scene.count2[1] = 2;
    scene.multilines.insert({1, 1});
    scene.sizehints[{1, 1}] = 100;
    scene.sizehints[{1, 2}] = 100;
    Control_TreeInstance& tree = scene.Tree(1, 300, 200);
    scene.WindowOf(tree).show();
    scene.Settle();
    tree.grab();
    scene.Settle();
    EXPECT_FALSE(tree.uniformRowHeights());
    EXPECT_FALSE(tree.bypassheightcache);
    EXPECT_LT(expanded.reads.size(), 100u);
  });
}

}  // namespace
