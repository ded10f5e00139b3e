// The item model in front of Qt's views: indexes and their clamped column,
// counts under columns, header labels and their wrapping, flags and the
// drop probes, drag and drop data, the column signals, what a changed
// header, empty-area or row-header cell announces, and a table view's
// picture of a coloured cell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMimeData>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTableView>

#include "render/model_state.h"
#include "support/guiapp.h"
#include "support/modelcells.h"

namespace {

using testing::Contains;
using testing::ElementsAre;

class ModelQtTest : public ModelProgramTest {};

// Counts a widget's paints and keeps the last one's region.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      paints++;
      region = static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
  int paints = 0;
  QRegion region;
};

TEST_F(ModelQtTest, IndexesCountsAndLabels) {
  ModelProgram_Run([](ModelProgram& p) {
    auto cells = ModelCells_Fake(p);
    // The header row's alignment (code 4) is 0x81 (left, vertical centre).
    cells->typeof_ = [](Natural row, Natural, Natural code) { return row == 9 && code == 4 ? 7 : 0; };
    cells->payload = [](Natural row, Natural, Natural code) { return row == 9 && code == 4 ? 0x81 : 0; };
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6}, false, 3, true, 9, 0, true);
    Model& m = list.M();

    EXPECT_EQ(m.index(0, 5, QModelIndex()).column(), 2);  // lowered to the last column
    EXPECT_TRUE(m.index(7, 0).isValid());                 // the row is not compared
    EXPECT_FALSE(m.index(-1, 0).isValid());
    const QModelIndex second = m.index(0, 1);
    EXPECT_EQ(m.rowCount(second), 0);
    EXPECT_FALSE(m.hasChildren(second));
    EXPECT_EQ(m.columnCount(second), 3);
    EXPECT_EQ(m.parent(second), QModelIndex());

    // Header labels: horizontal only, within the full column count; the
    // header row starts tracking its selection once asked.
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toUInt(), 90201u);
    EXPECT_EQ(m.headerrow->selected, 0);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole), QVariant(0x1081));
    EXPECT_FALSE(m.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(m.headerData(0, Qt::Vertical).isValid());

    // The first data of a row queues it once, to read its selection.
    Model_RowInstance* row = m.RowAt(1);
    const size_t queued = Model_state.rowfoundry->Postponed();
    EXPECT_EQ(row->selected, -1);
    m.data(m.index(1, 0));
    EXPECT_EQ(row->selected, 0);
    m.data(m.index(1, 1));
    EXPECT_EQ(Model_state.rowfoundry->Postponed(), queued);  // the same record, once
  });
}

TEST_F(ModelQtTest, FlagsDragAndDrop) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ModelProgram_Source()));
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    ReservedColumn& draggable = p.Fake(Model_draggablecolumn);
    draggable.value = [&draggable](const Recno_Ref& r) {
      return draggable.values->CreateBool(r->GetNatural() == 6);
    };
    ReservedColumn& candrop = p.Fake(Model_candropselectionbeforecolumn);
    candrop.value = [&candrop](const Recno_Ref&) { return candrop.values->CreateBool(true); };
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6});
    Model& m = list.M();
    list.checkable = {1};
    list.editable = {2};
    EXPECT_TRUE(m.flags(m.index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m.flags(m.index(0, 2)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(m.flags(m.index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(1, 0)) & Qt::ItemIsDragEnabled);  // the control does not ask
    list.dragflags = list.dropflags = true;
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(m.flags(m.index(1, 0)) & Qt::ItemIsDragEnabled);
    // The probes: 9999999 under a row, 999999 at the top level, 100 right.
    EXPECT_TRUE(m.flags(m.index(1, 0)) & Qt::ItemIsDropEnabled);
    EXPECT_THAT(candrop.reads, Contains("(6,10000000)"));
    EXPECT_FALSE(m.flags(QModelIndex()) & Qt::ItemIsDropEnabled);
    EXPECT_THAT(list.log, Contains("candrop 999999 100"));
    // A check-state edit toggles the column; others do nothing.
    EXPECT_TRUE(m.setData(m.index(0, 1), QVariant(), Qt::CheckStateRole));
    EXPECT_FALSE(m.setData(m.index(0, 1), QVariant(), Qt::EditRole));
    EXPECT_THAT(list.log, Contains("toggle 1"));

    EXPECT_EQ(m.supportedDropActions(), Qt::MoveAction);
    EXPECT_EQ(m.mimeTypes(), QStringList{"application/x-current-selection"});
    EXPECT_EQ(m.mimeData({}), nullptr);
    std::unique_ptr<QMimeData> dragged(m.mimeData({m.index(0, 0)}));
    ASSERT_NE(dragged, nullptr);
    EXPECT_TRUE(dragged->hasFormat("application/x-current-selection"));
    QMimeData other;
    other.setData("text/plain", "x");
    const size_t logged = list.log.size();
    EXPECT_FALSE(m.dropMimeData(nullptr, Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_FALSE(m.dropMimeData(dragged.get(), Qt::CopyAction, 0, 0, QModelIndex()));
    EXPECT_FALSE(m.dropMimeData(&other, Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(list.log.size(), logged);
    EXPECT_TRUE(m.dropMimeData(dragged.get(), Qt::MoveAction, -1, 2, QModelIndex()));
    EXPECT_EQ(list.log.back(), "drop 999999 2");
    m.DragMove(-1, -2, QModelIndex());
    EXPECT_EQ(list.log.back(), "dragmove 999999 -2");
  });
}

TEST_F(ModelQtTest, RemovingColumnsSignalsExactlyThoseThatGo) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6}, false, 6);
    Model& m = list.M();
    QSignalSpy removing(&m, &QAbstractItemModel::columnsAboutToBeRemoved);
    QSignalSpy inserting(&m, &QAbstractItemModel::columnsAboutToBeInserted);
    m.UpdateContent(4, 0, 6);
    ASSERT_EQ(removing.count(), 1);
    EXPECT_EQ(removing[0][1].toInt(), 4);
    EXPECT_EQ(removing[0][2].toInt(), 5);
    // The full count first: columns inserted before it grows would be
    // lowered to the last one while the view asks for them.
    m.UpdateContent(4, 0, 7);
    m.UpdateContent(7, 0, 7);
    ASSERT_EQ(inserting.count(), 1);
    EXPECT_EQ(inserting[0][1].toInt(), 4);
    EXPECT_EQ(inserting[0][2].toInt(), 6);
    EXPECT_EQ(list.log.back(), "hidden 7");
  });
}

// Changes of the header row, the empty-area row and the row headers: what
// each announces, naming only rows and sections that are there.
TEST_F(ModelQtTest, HeaderEmptyAreaAndRowHeaderChanges) {
  ModelProgram_Run([](ModelProgram& p) {
    ModelCells_Fake(p);
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6}, false, 3, true, 9, 8);
    Model& m = list.M();
    p.Settle();
    ASSERT_TRUE(ModelProgram::WaitAnnounced(m));
    QSignalSpy headers(&m, &QAbstractItemModel::headerDataChanged);
    QSignalSpy data(&m, &QAbstractItemModel::dataChanged);
    struct Case {
      QRect area;
      std::vector<std::string> expected;  // "h a b", "v a b", "d r c r c"
      bool repaint;
    };
    const Case cases[] = {
        {QRect(1, -1, 1, 1), {"h 1 1"}, false},     // a header label
        {QRect(0, -1, 1000, 1), {"h 0 2"}, false},  // the whole header row
        {QRect(-1, -1, 2, 1), {"h 0 0"}, false},    // its row-header corner
        {QRect(-1, 0, 1, 4), {"v 0 1"}, false},     // row headers 0 .. 3: two rows
        {QRect(-1, 1, 1, 1), {"v 1 1"}, false},
        {QRect(-1, 5, 1, 1), {}, false},               // a row that left
        {QRect(0, -2, 1000, 1), {"h 0 2"}, true},      // the empty area, with the labels
        {QRect(0, 1, 1000, 3), {"d 1 0 1 2"}, false},  // rows that left are not named
        {QRect(-1, -1, 1000, 3), {"h 0 2", "v 0 1", "d 0 0 1 2"}, false},
    };
    // Paints of the view's viewport. A paint asked for one probe pixel
    // carries every update asked before it: its region shows what else was.
    QWidget* viewport = list.View().viewport();
    PaintCounter counter;
    viewport->installEventFilter(&counter);
    list.View().show();
    const QRect probe(0, 0, 1, 1);
    auto painted = [&] {
      const int before = counter.paints;
      viewport->update(probe);
      EXPECT_TRUE(ModelProgram::WaitFor([&] { return counter.paints > before; }));
      return counter.region;
    };
    // The rows the first paint made are announced, and repainted.
    ASSERT_TRUE(ModelProgram::WaitFor([&] { return counter.paints > 0; }));
    ASSERT_TRUE(ModelProgram::WaitAnnounced(m));
    for (const Case& c : cases) {
      painted();
      headers.clear();
      data.clear();
      m.EmitCellChanged(c.area, QModelIndex());
      // Announced cells repaint too; the empty area alone repaints all.
      const QRegion region = painted();
      if (c.repaint) EXPECT_EQ(region, QRegion(viewport->rect()));
      if (!c.repaint && c.expected.empty()) EXPECT_EQ(region, QRegion(probe));
      EXPECT_TRUE(ModelProgram::WaitAnnounced(m));
      std::vector<std::string> seen;
      for (const QList<QVariant>& h : headers)
        seen.push_back(std::string(h[0].value<Qt::Orientation>() == Qt::Horizontal ? "h " : "v ") +
                       std::to_string(h[1].toInt()) + " " + std::to_string(h[2].toInt()));
      for (const QList<QVariant>& d : data) {
        QModelIndex a = d[0].value<QModelIndex>(), b = d[1].value<QModelIndex>();
        seen.push_back("d " + std::to_string(a.row()) + " " + std::to_string(a.column()) + " " +
                       std::to_string(b.row()) + " " + std::to_string(b.column()));
      }
      EXPECT_EQ(seen, c.expected) << c.area.x() << "," << c.area.y() << " " << c.area.width() << "x"
                                  << c.area.height();
    }
  });
}

TEST_F(ModelQtTest, ATableShowsACellsBackgroundColour) {
  ModelProgram_Run([](ModelProgram& p) {
    auto cells = ModelCells_Fake(p);
    // Cell (6, column 1): background (code 9) the colour 0x2080C0.
    cells->typeof_ = [](Natural row, Natural column, Natural code) {
      return row == 6 && column == 2 && code == 9 ? 10 : 0;
    };
    cells->payload = [](Natural row, Natural column, Natural code) {
      return row == 6 && column == 2 && code == 9 ? 0x2080C0 : 0;
    };
    p.Start();
    FakeList& list = ModelCells_List(p, {5, 6, 7});
    QTableView& view = static_cast<QTableView&>(list.View());
    view.show();
    p.Settle();
    const QRect cell = view.visualRect(list.M().index(1, 1));
    const QString path = "modeltable.png";  // in the test's own folder
    QImage picture = GuiApp_Grab(&view, path);
    EXPECT_EQ(picture.size(), QSize(400, 300));
    const QPoint centre = view.viewport()->mapTo(&view, cell.center());
    EXPECT_EQ(picture.pixelColor(centre), QColor(0x20, 0x80, 0xC0));
    // Its neighbour keeps the view's own background.
    const QPoint left = view.viewport()->mapTo(&view, view.visualRect(list.M().index(1, 0)).center());
    EXPECT_NE(picture.pixelColor(left), QColor(0x20, 0x80, 0xC0));
  });
}

}  // namespace
