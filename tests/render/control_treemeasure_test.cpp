// The tree's rows of their own heights over many rows: opening the tree
// reads the rows it shows, not every row of the list.
#include <gtest/gtest.h>

#include "render/model.h"
#include "support/program.h"
#include "support/treefix.h"

namespace {

class ControlTreeMeasureTest : public ListProgramTest {};

// With a multi-line column the rows are not uniform; rows never shown keep
// an estimate of their height, so a tree of 5,000 rows reads a window's
// worth of them ("Row_Expanded", once per row update), not 5,000: with the
// cache bypassed, Qt's layout would measure every row at the first resize.
TEST_F(ControlTreeMeasureTest, AMultiLineTreeReadsTheRowsItShows) {
  // An empty "Control_ExpandedRows": rows get instances only when shown.
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"),
                           ListProgram("bind \"Control_ExpandedRows\" (NULL_BAG control row)\n")));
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
