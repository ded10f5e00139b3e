// The tree (kind 9) over a whole program: its construction from the
// creation table, its reports of the user's gestures, sorting by the
// program's column, pan drag, the multi-line and hidden columns, the row
// limit's height, the fitted reformat, whole-column scrolling, the
// master/slave coupling and the row header.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>

#include "render/control_state.h"
#include "render/key.h"
#include "support/treefix.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;

class ControlTreeTest : public ListProgramTest {};


// Kind 9 makes the tree: the list base's header and proxy are its own,
// the header's double click is not Qt's sizing to contents, and the rows
// show in the program's order.
TEST_F(ControlTreeTest, KindNineIsTheTree) {
  ModelProgram_Run([](ModelProgram& p) {
    TreeScene scene(p);
    p.Start();
    scene.rows[1] = {3, 1, 2};
    scene.count2[1] = 2;
    Control_TreeInstance& tree = scene.Tree(1);
    EXPECT_NE(dynamic_cast<Control_TreeInstance*>(ControlScene::Find(1)), nullptr);
    EXPECT_EQ(tree.header(), tree.myheader);
    EXPECT_EQ(tree.model(), tree.proxymodel);
    ASSERT_EQ(tree.model()->rowCount(), 3);
    EXPECT_EQ(tree.model()->index(0, 0).data().toString().toStdString(), ListScene::Text(3, 1));
    EXPECT_TRUE(tree.uniformRowHeights());
    EXPECT_FALSE(tree.rootIsDecorated());
  });
}

}  // namespace
