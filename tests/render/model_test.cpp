// The item model's core over a whole program: row instances made on demand
// (once per record of a node), cell values read once per role and kept,
// changed cells announced once per node and burst, cell panes, the column
// window, and the rows across a commit.
#include "render/model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include "render/model_state.h"
#include "render/pane.h"
#include "render/screen_frame.h"
#include "render/toolkit_b.h"
#include "runtime/permanco.h"
#include "support/fakelist.h"
#include "support/modelcells.h"
#include "support/modelprog.h"
#include "tierwriter.h"
#include "type/change.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;

class ModelTest : public ModelProgramTest {};

// Cell values of ((row, column + 1), code): row * 10000 + (column + 1) *
// 100 + code.
std::shared_ptr<ModelCells> Values(ModelProgram& p, ReservedColumn** valueatfor = nullptr) {
  // Optionally returns the value column, so a test can count its reads and mark its keys changed.
  auto cells = ModelCells_Fake(p);
  if (valueatfor) *valueatfor = cells->valueatfor;
  return cells;
}

// A list of the given row records with cc columns. watch is passed through, and the other
// arguments stay fixed.
FakeList& Table(ModelProgram& p, std::vector<Natural> rows, Natural cc = 3, bool watch = true) {
  return ModelCells_List(p, std::move(rows), false, cc, true, 0, 0, false, watch);
}

// Rows {5, 6, 5, 0, 7}: no instance exists until RowAt asks for one. Record 5 appears at positions
// 0 and 2, and whichever is requested first owns the instance; the other gets null.
TEST_F(ModelTest, RowAtMakesOneInstancePerRecordOfANode) {
  ModelProgram_Run([](ModelProgram& p) {
    Values(p);
    p.Start();
    FakeList& list = Table(p, {5, 6, 5, 0, 7}, 3, false);  // Qt's tester would ask for rows
    Model& m = list.M();
    ASSERT_EQ(m.RowCount(), 5u);
    for (const Model_Node::Row& row : m.rows) EXPECT_EQ(row.instance, nullptr);
    EXPECT_EQ(m.RowAt(5), nullptr);  // past the end
    EXPECT_EQ(m.RowAt(-1), nullptr);
    // Row 3 has record 0, so RowAt gives null, but the row is still marked as requested.
    EXPECT_EQ(m.RowAt(3), nullptr);  // no record
    EXPECT_TRUE(m.rows[3].requested);
    Model_RowInstance* second = m.RowAt(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FakeList_Number(second->GetRecno()), 5u);
    EXPECT_EQ(m.RowAt(0), nullptr);  // the same record: the first requested has it
    EXPECT_EQ(m.RowAt(2), second);
    EXPECT_EQ(second->position, 2);
    EXPECT_EQ(second->level, 1u);
    // The new row is queued and marks its whole row changed.
    EXPECT_EQ(Model_state.rowfoundry->Postponed(), 1u);
    // The changed rectangle starts at row 2 and is one row high.
    EXPECT_EQ(m.changed, QRect(0, 2, 1000, 1));
  });
}

// The keys name (record, stored column), code. "((5,1),1)" is cell (0,0) and "((7,3),1)" is cell
// (2,2). Two changes inside one burst come out as a single dataChanged covering their bounding
// range.
TEST_F(ModelTest, ChangesWithinAHundredMillisecondsAreOneAnnouncement) {
  ModelProgram_Run([](ModelProgram& p) {
    ReservedColumn* value;
    Values(p, &value);
    p.Start();
    FakeList& list = Table(p, {5, 6, 7});
    Model& m = list.M();
    // Reads first, so both cells hold kept values for the changes to discard.
    EXPECT_TRUE(m.data(m.index(0, 0)).isValid());
    EXPECT_TRUE(m.data(m.index(2, 2)).isValid());
    // Lets the announcements from the first reads finish before the spy starts counting.
    p.Settle();
    ASSERT_TRUE(ModelProgram::WaitAnnounced(m));
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    value->Changed("((5,1),1)");
    p.Settle();
    value->Changed("((7,3),1)");
    p.Settle();
    // Nothing is announced immediately after the changes; the announcement waits for the burst to
    // end.
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(ModelProgram::WaitAnnounced(m));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].value<QModelIndex>(), m.index(0, 0));
    EXPECT_EQ(spy[0][1].value<QModelIndex>(), m.index(2, 2));
    // Both values are read again.
    EXPECT_EQ(m.data(m.index(0, 0)).toUInt(), 50101u);
    EXPECT_EQ(value->ReadsOf("((5,1),1)"), 2);
  });
}

// A change queued for row 1 is dropped when that row leaves. Waiting 250 ms, longer than the
// burst, shows that no signal follows.
TEST_F(ModelTest, ANodeDeletedWithItsShotPendingAnnouncesNothing) {
  ModelProgram_Run([](ModelProgram& p) {
    Values(p);
    p.Start();
    FakeList& list = Table(p, {5, 6});
    Model& m = list.M();
    Model_RowInstance* row = m.RowAt(1);
    ASSERT_NE(row, nullptr);
    p.Settle();
    ASSERT_TRUE(ModelProgram::WaitAnnounced(m));
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    row->CellChanged(0, 0, 1);  // a change among the row's own rows
    list.rows = {5};
    m.UpdateContent(3, 0, 3);  // the row leaves; its node goes with its shot
    EXPECT_EQ(m.RowCount(), 1u);
    ModelProgram::Wait(250);
    EXPECT_EQ(spy.count(), 0);
  });
}

// Each of the eleven roles maps to its own code. The second read of a role comes from the kept
// value, so each code is read exactly once. For example, FontRole at view column 1 gives 5 * 10000
// + 2 * 100 + 3 = 50203.
TEST_F(ModelTest, EveryRoleReadsItsCodeOnceAndKeepsIt) {
  ModelProgram_Run([](ModelProgram& p) {
    ReservedColumn* value;
    auto cells = Values(p, &value);
    p.Start();
    FakeList& list = Table(p, {5});
    cells->everyrole = true;
    Model& m = list.M();
    const QModelIndex cell = m.index(0, 1);
    struct Case {
      int role;
      unsigned code;
    };
    const Case cases[] = {{Qt::DisplayRole, 1},       {Qt::UserRole, 2},       {Qt::FontRole, 3},
                          {Qt::TextAlignmentRole, 4}, {Qt::CheckStateRole, 5}, {Qt::ForegroundRole, 6},
                          {Qt::ToolTipRole, 7},       {Qt::DecorationRole, 8}, {Qt::BackgroundRole, 9},
                          {Qt::UserRole + 1, 11},     {Qt::UserRole + 2, 12}};
    for (const Case& c : cases) {
      EXPECT_EQ(m.data(cell, c.role).toUInt(), 50200u + c.code) << c.role;
      EXPECT_EQ(m.data(cell, c.role).toUInt(), 50200u + c.code) << c.role;
      EXPECT_EQ(value->ReadsOf("((5,2)," + std::to_string(c.code) + ")"), 1) << c.role;
    }
    // Roles outside the table give an invalid value, and the count check below shows they read
    // nothing.
    for (int role : {int(Qt::EditRole), int(Qt::StatusTipRole), int(Qt::SizeHintRole), int(Qt::UserRole + 3)})
      EXPECT_FALSE(m.data(cell, role).isValid()) << role;
    int reads = 0;
    // Counts every read of record 5, stored column 2, whatever its code. Only the eleven mapped
    // roles may appear.
    for (const std::string& r : value->reads) reads += r.rfind("((5,2),", 0) == 0;
    EXPECT_EQ(reads, 11);
    // The display role follows the display type: its code 11 or 12, kept
    // under that code.
    const QModelIndex other = m.index(0, 2);
    // Display type 2 makes the display role read code 11 (50311) and type 3 code 12. Back on type
    // 1, UserRole + 1 uses code 11, which is already kept, so code 11 is read once and code 1
    // never.
    Model::UseDisplayType(2);
    EXPECT_EQ(m.data(other).toUInt(), 50311u);
    Model::UseDisplayType(3);
    EXPECT_EQ(m.data(other).toUInt(), 50312u);
    Model::UseDisplayType(1);
    EXPECT_EQ(m.data(other, Qt::UserRole + 1).toUInt(), 50311u);
    EXPECT_EQ(value->ReadsOf("((5,3),11)"), 1);
    EXPECT_EQ(value->ReadsOf("((5,3),1)"), 0);
    // An index past the full column count shows the last column.
    EXPECT_EQ(m.index(0, 7).column(), 2);
  });
}

// The first value is returned but not kept while sliceoff is set. The second read asks again; the
// third comes from the kept value, so there are two reads.
TEST_F(ModelTest, AValueReadAfterTheSliceRanOutIsAskedAgain) {
  ModelProgram_Run([](ModelProgram& p) {
    ReservedColumn* value;
    Values(p, &value);
    p.Start();
    FakeList& list = Table(p, {5});
    Model& m = list.M();
    value->sliceoff = true;
    EXPECT_EQ(m.data(m.index(0, 1)).toUInt(), 50201u);
    value->sliceoff = false;
    EXPECT_FALSE(Timer::IsOff());
    EXPECT_EQ(m.data(m.index(0, 1)).toUInt(), 50201u);
    EXPECT_EQ(m.data(m.index(0, 1)).toUInt(), 50201u);
    EXPECT_EQ(value->ReadsOf("((5,2),1)"), 2);
  });
}

// A cell's update forgets its values and marks what shows it: its own
// cell, the row header's vertical section, or the whole row for a span.
TEST_F(ModelTest, AnUpdatedCellIsReadAgainAndAnnouncedWhereItShows) {
  ModelProgram_Run([](ModelProgram& p) {
    ReservedColumn* value;
    Values(p, &value);
    p.Start();
    FakeList& list = Table(p, {5, 6, 7});
    Model& m = list.M();
    Model_RowInstance* row = m.RowAt(1);
    ASSERT_NE(row, nullptr);
    p.Settle();
    ASSERT_TRUE(ModelProgram::WaitAnnounced(m));
    QSignalSpy data(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy headers(&m, &QAbstractItemModel::headerDataChanged);

    // Record 6, stored column 3, code 1 gives 60301. After Update nothing is stored, and the next
    // read asks the program again.
    Model_ItemInstance& cell = row->GetItem(2);
    EXPECT_EQ(cell.GetData(Qt::DisplayRole).toUInt(), 60301u);
    cell.Update();
    EXPECT_EQ(cell.stored, 0u);
    ASSERT_TRUE(data.wait(1000));
    EXPECT_EQ(data.last()[0].value<QModelIndex>(), m.index(1, 2));
    EXPECT_EQ(data.last()[1].value<QModelIndex>(), m.index(1, 2));
    EXPECT_EQ(cell.GetData(Qt::DisplayRole).toUInt(), 60301u);
    EXPECT_EQ(value->ReadsOf("((6,3),1)"), 2);

    // A header update announces only the vertical section of row 1.
    row->GetHeader().Update();
    ASSERT_TRUE(headers.wait(1000));
    EXPECT_EQ(headers.last()[0].value<Qt::Orientation>(), Qt::Vertical);
    EXPECT_EQ(headers.last()[1].toInt(), 1);
    EXPECT_EQ(headers.last()[2].toInt(), 1);

    // After CustomPaint the row has a full span. Updating the span announces row 1 from column 0
    // to column 2.
    row->CustomPaint(0, 20, 40, 100, 200);
    row->fullspan->Update();
    ASSERT_TRUE(data.wait(1000));
    EXPECT_EQ(data.last()[0].value<QModelIndex>(), m.index(1, 0));
    EXPECT_EQ(data.last()[1].value<QModelIndex>(), m.index(1, 2));
  });
}

// The same size reads once. A zero width or a negative height reuses the current pane without
// reading. A commit resets lastsize to (-1,-1), so the next paint of 40×20 reads again.
TEST_F(ModelTest, APaneIsBuiltOncePerSizeAndAgainAfterACommit) {
  ModelProgram_Run([](ModelProgram& p) {
    Values(p);
    ReservedColumn& display = p.Fake(Model_displayatforcolumn);
    p.Start();
    FakeList& list = Table(p, {5});
    Model& m = list.M();
    Model_RowInstance* row = m.RowAt(0);
    ASSERT_NE(row, nullptr);
    Model_ItemInstance& cell = row->GetItem(1);
    cell.CustomPaint(QSize(40, 20));
    cell.CustomPaint(QSize(40, 20));
    EXPECT_EQ(display.ReadsOf("((5,2),(40,20))"), 1);
    cell.CustomPaint(QSize(0, 20));  // the current pane
    cell.CustomPaint(QSize(40, -1));
    EXPECT_EQ(display.reads.size(), 1u);
    EXPECT_EQ(cell.lastsize, QSize(40, 20));
    p.Commit();
    EXPECT_EQ(cell.lastsize, QSize(-1, -1));
    cell.CustomPaint(QSize(40, 20));
    EXPECT_EQ(display.ReadsOf("((5,2),(40,20))"), 2);
    // Out of time: the size stays unknown, so that the next paint asks again.
    display.sliceoff = true;
    cell.CustomPaint(QSize(41, 20));
    display.sliceoff = false;
    EXPECT_EQ(cell.lastsize, QSize(40, 20));
    cell.CustomPaint(QSize(41, 20));
    EXPECT_EQ(display.ReadsOf("((5,2),(41,20))"), 2);
    // The spans and the row header have their own records.
    row->CustomPaint(1, 20, 40, 100, 200);
    EXPECT_EQ(display.ReadsOf("((5,1000002),(200,20))"), 1);
    EXPECT_EQ(display.ReadsOf("((5,1000001),(100,20))"), 1);
    m.CustomHeaderPaint(true, 0, 20, 30, 0, 0);
    EXPECT_EQ(display.ReadsOf("((5,1000000),(30,20))"), 1);
  });
}

// A job over a picture: the cell's pane is drawn as a page of it.
class PictureJob : public Screen_FrameJob {
 public:
  // Reports one page, 0 to 0, always active, so the frame draws that single page.
  bool Active() override { return true; }
  uint32_t FromPage() override { return 0; }
  uint32_t ToPage() override { return 0; }
  bool NewPage() override { return true; }
};

// "Row_DisplayAtFor" gives a pane whose background is the colour (100, 0,
// 0): the toolkit's tree of it, drawn on a picture of the asked size.
TEST_F(ModelTest, ACellsPaneDrawsItsColour) {
  // Writes the program with stored panes before the run starts, so the toolkit columns set below
  // exist.
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TierWriter_StoredPanes(ModelProgram_Source())));
  ModelProgram_Run([](ModelProgram& p) {
    Values(p);
    ReservedColumn& display = p.Fake(Model_displayatforcolumn);
    // Every display read answers pane 1.
    display.value = [&display](const Recno_Ref&) { return display.values->CreateNatural(1); };
    p.Start();
    AutoUnlocker<String> frame;
    Toolkit_RunTimes& toolkit = Toolkit_runtimes;
    // Applies a REPLACE change straight to a toolkit column, with no version.
    auto set = [](ColumnRunTime_Base* column, const Recno_Ref& key, const Recno_Ref& value) {
      Natural version = PermanentColumn::NOVERSION;
      Change change(Change::REPLACE, value);
      column->Apply(key, version, change);
    };
    // Colour record 7 becomes pane 1's background, with a red component of 100. The test expects
    // the centre pixel to be pure red.
    const Recno_Ref red = toolkit.natural->CreateNatural(7);
    set(toolkit.background, toolkit.pane->CreateNatural(1), red);
    set(toolkit.red, red, toolkit.natural->CreateNatural(100));
    FakeList& list = Table(p, {5});
    Model_RowInstance* row = list.M().RowAt(0);
    ASSERT_NE(row, nullptr);
    Pane* pane = row->GetItem(0).CustomPaint(QSize(40, 20));
    ASSERT_NE(pane, nullptr);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
      QPainter painter(&picture);
      PictureJob job;
      Screen_Frame drawing(painter, job);
      pane->Redraw(drawing);
    }
    // Saving and reloading the picture checks that it keeps the asked size of 40×20.
    ASSERT_TRUE(picture.save("modelcellpane.png"));
    EXPECT_EQ(QImage("modelcellpane.png").size(), QSize(40, 20));
    EXPECT_EQ(picture.pixelColor(20, 10), QColor(255, 0, 0));
  });
}

// Reading all five view columns fills the row's items. Moving the window drops them all and
// announces view columns 0 to 4 of row 0.
TEST_F(ModelTest, MovingTheColumnWindowRightDropsTheCellsThatLeft) {
  ModelProgram_Run([](ModelProgram& p) {
    Values(p);
    p.Start();
    FakeList& list = Table(p, {5, 6}, 5);
    Model& m = list.M();
    m.UpdateContent(5, 0, 20);
    for (int c = 0; c < 5; c++) m.data(m.index(0, c));
    Model_RowInstance* row = m.RowAt(0);
    ASSERT_EQ(row->items.size(), 5u);
    p.Settle();
    ASSERT_TRUE(ModelProgram::WaitAnnounced(m));
    QSignalSpy data(&m, &QAbstractItemModel::dataChanged);
    m.UpdateContent(5, 10, 20);
    EXPECT_TRUE(row->items.empty());
    ASSERT_TRUE(data.wait(1000));
    EXPECT_EQ(data.last()[0].value<QModelIndex>(), m.index(0, 0));
    EXPECT_EQ(data.last()[1].value<QModelIndex>(), m.index(0, 4));
    // View column 1 now shows absolute column 11.
    EXPECT_EQ(m.data(m.index(0, 1)).toUInt(), 51201u);
  });
}

// After FlushRecnos and a commit, the rows lose their records, so RowAt(1) gives null. Row 0 keeps
// its existing instance with record 5. UpdateContent restores the records, and row 1 then gets an
// instance for record 6.
TEST_F(ModelTest, AfterACommitARowWithoutInstanceWaitsForItsRecord) {
  ModelProgram_Run([](ModelProgram& p) {
    Values(p);
    p.Start();
    FakeList& list = Table(p, {5, 6});
    Model& m = list.M();
    Model_RowInstance* first = m.RowAt(0);
    ASSERT_NE(first, nullptr);
    m.FlushRecnos();  // as the control does before a commit
    p.Commit();
    EXPECT_FALSE(m.rows[0].recno);
    EXPECT_FALSE(m.rows[1].recno);
    EXPECT_EQ(m.RowAt(1), nullptr);
    EXPECT_EQ(m.RowAt(0), first);
    EXPECT_EQ(FakeList_Number(first->GetRecno()), 5u);  // the instance kept its own
    m.UpdateContent(3, 0, 3);
    Model_RowInstance* second = m.RowAt(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FakeList_Number(second->GetRecno()), 6u);
  });
}

// Set-up: executors for what is bound, one drop method, rows before cells.
TEST_F(ModelTest, SetUpMakesRunTimesAndExecutorsForWhatIsBound) {
  // Only "Row_Select1" and "Row_DropBefore" are bound, so Select2, MakeCurrent1 and the selection
  // drop stay unsupported or null.
  ASSERT_TRUE(
      WriteProgram(PathOf("DEFAULT.tier"),
                   ModelProgram_Source("bind \"Row_Select1\" (NULL_METHOD row_natural)\n"
                                       "bind \"Row_DropBefore\" (NULL_METHOD row_natural_natural)\n")));
  ModelProgram_Run([](ModelProgram& p) {
    Values(p);
    ReservedMethod& select1 = p.Fake(Model_select1method);
    p.Start();
    EXPECT_TRUE(Model::SupportsSelect1());
    EXPECT_FALSE(Model::SupportsSelect2());
    EXPECT_FALSE(Model::SupportsMakeCurrent1());
    EXPECT_THAT(select1.flagged, ElementsAre(0x1000u));
    EXPECT_NE(Model_state.dropbefore, nullptr);
    EXPECT_EQ(Model_state.dropselectionbefore, nullptr);
    EXPECT_EQ(Model_state.dropexecutor->flags, 0x2000u);

    FakeList& list = Table(p, {5});
    Model& m = list.M();
    m.data(m.index(0, 0));
    // Queues a cell on the item foundry as well as the row queued by the read above.
    Model_state.itemfoundry->Postpone(p.Cell(5, 1));
    EXPECT_FALSE(Model_state.rowfoundry->Empty());
    EXPECT_FALSE(Model::Empty());
    // Each display step empties the row queue before the item queue. The third step returns false
    // because nothing is left.
    EXPECT_TRUE(p.DisplayStep());
    EXPECT_TRUE(Model_state.rowfoundry->Empty());
    EXPECT_FALSE(Model_state.itemfoundry->Empty());
    EXPECT_TRUE(p.DisplayStep());
    EXPECT_TRUE(Model::Empty());
    EXPECT_FALSE(p.DisplayStep());
  });
}

}  // namespace
