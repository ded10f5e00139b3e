// Row reconciliation: an unchanged node costs one read and no signal; the
// depth limit; a reversed order moves every instance with its cells and
// the persistent indexes along; a removed row's subtree; the current last
// row given another parent; who gets an instance with and without the
// control's expanded rows; the program's go-to; and a randomised merge
// against the program's children lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <map>
#include <numeric>
#include <random>

#include "render/model_state.h"
#include "support/modelcells.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;

class ModelMergeTest : public ModelProgramTest {};

TEST_F(ModelMergeTest, AnUnchangedNodeCostsOneReadAndNoSignal) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    auto tree = ModelCells_Tree(p);
    tree->children[5] = {51, 52};
    tree->expanded = {5};
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6}, true, 3, false);
    p.Settle();
    Model_RowInstance* five = list.M().RowAt(0);
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(five->RowCount(), 2u);
    QSignalSpy layout(&list.M(), &QAbstractItemModel::layoutChanged);
    const size_t counts = tree->count->reads.size();
    five->StartUpdateStop();
    EXPECT_EQ(tree->count->reads.size(), counts + 1);
    EXPECT_EQ(layout.count(), 0);
  });
}

TEST_F(ModelMergeTest, ANodeDeeperThan256LevelsShowsNoChildren) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    auto tree = ModelCells_Tree(p);
    for (Natural r = 1; r <= 258; r++) {
      tree->children[r] = {r + 1};
      tree->expanded.insert(r);
    }
    p.Start();
    FakeList& list = ModelCells_List(p, {1}, true, 1, false);
    p.Settle(400);
    Model_Node* node = &list.M();
    uint32_t depth = 0;
    while (node->RowCount() > 0 && node->rows[0].instance) {
      node = node->rows[0].instance;
      depth++;
    }
    // Rows 1 .. 257 are instances at levels 1 .. 257; level 257 has no rows.
    EXPECT_EQ(depth, 257u);
    EXPECT_EQ(node->level, 257u);
    EXPECT_EQ(node->RowCount(), 0u);
  });
}

TEST_F(ModelMergeTest, AReversedOrderMovesEveryInstanceWithItsCells) {
  ModelProgram_Run([](ModelProgram& p) {
    auto cells = ModelCells_Fake(p);
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6, 7, 8}, false, 3, false);
    list.userows = true;
    Model& m = list.M();
    m.UpdateContent(3, 0, 3);
    std::vector<Model_RowInstance*> before;
    for (int i = 0; i < 4; i++) {
      before.push_back(m.RowAt(i));
      m.data(m.index(i, 1));
    }
    QPersistentModelIndex kept(m.index(1, 2));
    list.descending = true;
    m.UpdateContent(3, 0, 3);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(m.RowAt(i), before[size_t(3 - i)]) << i;
      EXPECT_EQ(m.RowAt(i)->position, i);
      EXPECT_EQ(m.data(m.index(i, 1)).toUInt(), (8 - Natural(i)) * 10000 + 201);
      // The cell came along: read once, before the reversal.
      EXPECT_EQ(cells->valueatfor->ReadsOf("((" + std::to_string(8 - i) + ",2),1)"), 1) << i;
    }
    EXPECT_EQ(kept.row(), 2);
    EXPECT_EQ(kept.column(), 2);
  });
}

TEST_F(ModelMergeTest, ARemovedRowTakesItsSubtreeAndItsIndexes) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    auto tree = ModelCells_Tree(p);
    tree->children = {{5, {51, 52}}, {51, {511}}};
    tree->expanded = {5, 51};
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6}, true, 2, false);
    p.Settle();
    Model& m = list.M();
    QModelIndex five = m.index(0, 0);
    QModelIndex fiftyone = m.index(0, 0, five);
    QPersistentModelIndex deep(m.index(0, 1, fiftyone));
    QPersistentModelIndex child(m.index(1, 0, five));
    QPersistentModelIndex six(m.index(1, 1));
    ASSERT_TRUE(deep.isValid());
    const size_t rows = Model_state.rowfoundry->All().size();
    list.rows = {6};
    m.UpdateContent(2, 0, 2);
    EXPECT_FALSE(deep.isValid());
    EXPECT_FALSE(child.isValid());
    EXPECT_EQ(six.row(), 0);
    EXPECT_EQ(Model_state.rowfoundry->All().size(), rows - 4);  // 5, 51, 52, 511
  });
}

TEST_F(ModelMergeTest, TheCurrentLastRowFollowsItsNewParent) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"),
                           ModelProgram_Source("bind \"Row_Parent\" (NULL_COLUMN row row)\n")));
  for (bool shown : {true, false}) {
    ModelProgram_Run([shown](ModelProgram& p) {
      ModelCells_Fake(p);
      auto tree = ModelCells_Tree(p);
      tree->expanded = {5};
      ReservedColumn& parent = p.Fake(Model_parentcolumn);
      std::map<Natural, Natural> parents;
      parent.value = [&parent, &parents](const Recno_Ref& r) {
        auto at = parents.find(r->GetNatural());
        return at == parents.end() ? Recno_Ref() : parent.values->CreateNatural(at->second);
      };
      p.Start();
      FakeList& list = ModelCells_List(p, {5, 7}, true, 2, false);
      p.Settle();
      unlink("warnings.log");
      Model& m = list.M();
      m.data(m.index(1, 1));
      Model_RowInstance* seven = m.RowAt(1);
      const size_t cached = seven->items.size();
      list.View().setCurrentIndex(m.index(1, 1));
      // The program moves 7 under 5; or it names 9, which is not shown, as
      // its parent: the row then falls back to the top level, where the
      // control still lists it.
      parents[7] = shown ? 5 : 9;
      if (shown) {
        list.rows = {5};
        tree->children[5] = {7};
      }
      m.UpdateContent(2, 0, 2);
      Model_Node* target = shown ? static_cast<Model_Node*>(m.RowAt(0)) : &m;
      ASSERT_EQ(seven->owner, target);
      EXPECT_EQ(seven->items.size(), cached);
      const QModelIndex current = list.View().currentIndex();
      EXPECT_EQ(Model_Node::ParentFromIndex(current), target);
      EXPECT_EQ(current.row(), seven->position);
      EXPECT_EQ(current.column(), 1);
      std::vector<std::string> moves;
      for (const std::string& w : LoggedWarnings())
        if (w.find("parent") != std::string::npos) moves.push_back(w.substr(0, w.find(" 0x")));
      if (shown)
        EXPECT_THAT(moves, ElementsAre("current changing parent", "new parent"));
      else
        EXPECT_THAT(moves, ElementsAre("current changing parent", "new parent does not exist", "new parent"));
    });
  }
}

// Who gets an instance: every top-level row without "Control_ExpandedRows";
// with it, the rows listed there, the current row and the rows asked for.
TEST_F(ModelMergeTest, InstancesWithAndWithoutTheControlsExpandedRows) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    p.Start();
    FakeList& all = ModelCells_List(p, {1, 2, 3, 4, 5, 6}, false, 2, false);
    for (const Model_Node::Row& row : all.M().rows) EXPECT_NE(row.instance, nullptr);
    p.lists.push_back(std::make_unique<FakeList>(false));
    FakeList& some = *p.lists.back();
    some.rows = {1, 2, 3, 4, 5, 6};
    some.expandedrows = std::set<Natural>{2};
    some.currentrow = 5;
    some.M().UpdateContent(2, 0, 2);  // no tester here: it would ask for rows
    some.M().RowAt(3);
    std::vector<Natural> shown;
    for (const Model_Node::Row& row : some.M().rows)
      if (row.instance) shown.push_back(FakeList_Number(row.instance->GetRecno()));
    EXPECT_THAT(shown, ElementsAre(2, 4, 5));
    // The program's current row became the view's current index.
    EXPECT_EQ(some.View().currentIndex().row(), 4);
  });
}

// Without "Control_ExpandedRows" every top-level row gets an instance; a
// list of 100,000 rows then costs, per row, what one of 10,000 does:
// opened, scrolled to its end and closed, each row is read once, the cells
// read are the shown rows' alone, and the instances' registry compares a
// row's record a few more times only as its tree deepens (as a sorted
// vector, it moved half its entries for every instance that came or went).
TEST_F(ModelMergeTest, ALongListWithoutExpandedRowsCostsTheSamePerRow) {
  ModelProgram_Run([](ModelProgram& p) {
    auto cells = ModelCells_Fake(p);
    auto tree = ModelCells_Tree(p);
    p.Start();
    Visual_Foundry& foundry = *Model_state.rowfoundry;
    struct Work {
      size_t rows, cells;
      double compares;  // per row
    };
    auto work = [&](Natural n) {
      const size_t rows = tree->isexpanded->reads.size(), read = cells->valueatfor->reads.size();
      const uint64_t compares = foundry.Compares();
      std::vector<Natural> numbers(n);
      std::iota(numbers.begin(), numbers.end(), Natural(1));
      FakeList& list = ModelCells_List(p, std::move(numbers), false, 2, false, 0, 0, false, false);
      p.Settle();
      EXPECT_EQ(foundry.All().size(), n);
      list.View().scrollToBottom();
      list.View().grab();
      p.Settle();
      const QModelIndex last = list.M().index(int(n) - 1, 0);
      EXPECT_EQ(list.M().data(last).toString().toStdString(), std::to_string(n * 10000 + 101));
      p.lists.pop_back();
      EXPECT_TRUE(foundry.All().empty());
      return Work{tree->isexpanded->reads.size() - rows, cells->valueatfor->reads.size() - read,
                  double(foundry.Compares() - compares) / n};
    };
    const Work small = work(10000), large = work(100000);
    // Each row once, and the rows shown again for their selection.
    EXPECT_GE(small.rows, 10000u);
    EXPECT_EQ(large.rows - 100000, small.rows - 10000);
    EXPECT_GT(small.cells, 0u);
    EXPECT_EQ(large.cells, small.cells);
    EXPECT_LT(large.compares, 1.5 * small.compares) << small.compares;
  });
}

TEST_F(ModelMergeTest, GoToMakesAChildCurrentAfterReadingTheRowsAgain) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    auto tree = ModelCells_Tree(p);
    tree->children[5] = {51, 52};
    tree->expanded = {5};
    p.Start();
    FakeList& list = ModelCells_List(p, {5}, true, 3, false);
    p.Settle();
    Model& m = list.M();
    tree->children[5] = {51, 52, 53};  // not yet read again
    Model::GoTo(p.Row(5), p.Row(53), 2);
    EXPECT_EQ(m.RowAt(0)->RowCount(), 3u);
    const QModelIndex current = list.View().currentIndex();
    EXPECT_EQ(current, m.index(2, 1, m.index(0, 0)));
    EXPECT_EQ(list.log.back(), "setcurrent 2 1");
    EXPECT_FALSE(Model_ignorecurrentchanged);
    Model::GoTo(p.Row(99), p.Row(1), 1);  // no instance: nothing
  });
}

// Random trees and random edits of the children lists, a merge after each;
// what must hold after every merge.
struct Shadow {
  std::map<Natural, std::vector<Natural>> children;  // 0: the top level
};

void CheckNode(Model_Node& node, Natural key, const Shadow& shadow, std::set<Model_RowInstance*>& seen) {
  auto at = shadow.children.find(key);
  const std::vector<Natural> none;
  const std::vector<Natural>& expected = at == shadow.children.end() ? none : at->second;
  if (node.RowCount() > 0 || node.painted || node.IsExpanded()) {
    ASSERT_EQ(node.RowCount(), expected.size()) << "node " << key;
    std::set<Natural> records;
    for (size_t i = 0; i < expected.size(); i++) {
      const Model_Node::Row& row = node.rows[i];
      EXPECT_EQ(FakeList_Number(row.recno), expected[i]) << "node " << key << " row " << i;
      if (!row.instance) continue;
      EXPECT_TRUE(records.insert(FakeList_Number(row.instance->GetRecno())).second) << "twice in " << key;
      EXPECT_EQ(row.instance->position, int(i));
      EXPECT_EQ(row.instance->owner, &node);
      seen.insert(row.instance);
      CheckNode(*row.instance, FakeList_Number(row.instance->GetRecno()), shadow, seen);
    }
  }
}

TEST_F(ModelMergeTest, RandomEditsKeepEveryNodeInStepWithTheProgram) {
  ModelProgram_Run([](ModelProgram& p) {
    auto cells = ModelCells_Fake(p);
    auto tree = ModelCells_Tree(p);
    p.Start();
    std::mt19937 random(47);
    FakeList& list = ModelCells_List(p, {}, true, 2, true);
    Model& m = list.M();
    Shadow shadow;
    auto pick = [&](Natural n) { return Natural(random() % n); };
    for (int round = 0; round < 300; round++) {
      // An edit of one children list: the top level or a row's.
      Natural key = pick(3) == 0 ? 0 : 1 + pick(30);
      std::vector<Natural>& kids = key == 0 ? list.rows : tree->children[key];
      // Rows have children of higher numbers only (no cycles), a few each.
      const size_t most = key == 0 ? 6 : 3;
      auto anyone = [&] { return key == 0 ? 1 + pick(30) : key + 1 + pick(6); };
      switch (pick(7)) {
        case 0:
          if (kids.size() < most) kids.insert(kids.begin() + pick(Natural(kids.size()) + 1), anyone());
          break;
        case 1:
          if (!kids.empty()) kids.erase(kids.begin() + pick(Natural(kids.size())));
          break;
        case 2:
          if (kids.size() > 1) std::swap(kids[pick(Natural(kids.size()))], kids[pick(Natural(kids.size()))]);
          break;
        case 3:
          std::reverse(kids.begin(), kids.end());
          break;
        case 4:
          if (!kids.empty() && kids.size() < most) kids.push_back(kids[pick(Natural(kids.size()))]);
          break;
        case 5:
          if (tree->expanded.count(key))
            tree->expanded.erase(key);
          else
            tree->expanded.insert(key);
          break;
        case 6:
          list.currentrow = list.rows.empty() ? 0 : list.rows[pick(Natural(list.rows.size()))];
          break;
      }
      // The program's rows as the view knows them, with instances and
      // persistent indexes to follow.
      for (int ask = 0; ask < 3 && m.RowCount() > 0; ask++) m.data(m.index(int(pick(m.RowCount())), 1));
      std::vector<std::pair<QPersistentModelIndex, Natural>> marks;
      for (const Model_Node::Row& row : m.rows)
        if (row.instance)
          marks.emplace_back(QPersistentModelIndex(m.index(row.instance->position, 0)),
                             FakeList_Number(row.instance->GetRecno()));
      std::map<Model_RowInstance*, uint32_t> cached;
      for (const Model_Node::Row& row : m.rows)
        if (row.instance) cached[row.instance] = row.instance->GetItem(1).stored;

      tree->Changed(p, key);
      m.UpdateContent(2, 0, 2);
      p.Settle();

      shadow.children = tree->children;
      shadow.children[0] = list.rows;
      for (auto& [k, v] : shadow.children)
        if (k != 0 && !tree->expanded.count(k)) v.clear();
      std::set<Model_RowInstance*> seen;
      CheckNode(m, 0, shadow, seen);
      // At the top level instances stand only on rows asked for or current.
      for (const Model_Node::Row& row : m.rows)
        if (row.instance)
          EXPECT_TRUE(row.requested || FakeList_Number(row.instance->GetRecno()) == list.currentrow ||
                      list.View().currentIndex() ==
                          m.index(row.instance->position, list.View().currentIndex().column()))
              << "round " << round;
      for (const auto& [index, record] : marks) {
        if (!index.isValid()) continue;
        Model_Node* node = Model_Node::ParentFromIndex(index);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(FakeList_Number(node->rows[size_t(index.row())].recno), record) << "round " << round;
      }
      for (const Model_Node::Row& row : m.rows)
        if (row.instance && cached.count(row.instance))
          EXPECT_EQ(row.instance->GetItem(1).stored, cached[row.instance]) << "round " << round;
      if (testing::Test::HasFailure()) {
        ADD_FAILURE() << "round " << round;
        return;
      }
    }
  });
}

}  // namespace
