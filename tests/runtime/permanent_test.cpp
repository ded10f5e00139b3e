// The permanent column and bag through the free column and bag: reads and
// writes with their dependency segments and regions, the value slots, the
// export lines of changes, verbose reports, import lines, the whole-store
// passes and their round trip, and the data across a restart.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "objects/freeba.h"
#include "objects/freeco.h"
#include "perbagfix.h"
#include "runtime/freeba.h"
#include "runtime/freeco.h"
#include "runtime/tracing.h"
#include "support/warnlog.h"
#include "util/exim.h"

namespace {

// Installed as RunTime_ProtocolVerbose in SetUp and cleared for every test; the tests set it to
// switch the verbose change reports on.
bool verbose = false;
bool Verbose() { return verbose; }

// Strips only leading spaces; an all-space string gives an empty one.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}

typedef ColumnRunTime_ChangableAdaptor<FreeColumn_RunTime<-1>> FreeColumnRt;
typedef BagRunTime_ChangableAdaptor<FreeBag_RunTime<-1>> FreeBagRt;

class PermanentTest : public PerBagTest {
 protected:
  void SetUp() override {
    PerBagTest::SetUp();
    verbose = false;
    RunTime_ProtocolVerbose = Verbose;
    Make();
  }
  // Any open export is stopped before the objects are dropped. StopExport does nothing when no
  // export is open.
  void TearDown() override {
    StopExport();
    Drop();
    PerBagTest::TearDown();
  }
  // The free column "Score" (default: the record's natural + 1000) and the
  // free bag "Tags" over naturals.
  void Make() {
    deflt = new PlanColumn("Score_Default", *n, *n, &script);
    deflt->isstatic = true;
    column = new FreeColumn(Re<Column>(*deflt), "Score");
    bag = new FreeBag(Re<Holder>(*n), Re<Holder>(*n), "Tags");
    // The run-times come from the objects by static_cast to the adaptor types, and Drop deletes
    // them.
    col = static_cast<FreeColumnRt*>(column->RunTime().Get());
    bagrt = static_cast<FreeBagRt*>(bag->RunTime().Get());
  }
  // The run-times are deleted before the column, bag and default they belong to. The default's
  // run-time is deleted only if it has one. The pointers are nulled, and deleting a null pointer
  // does nothing, so a later Drop from TearDown does no harm.
  void Drop() {
    delete col;
    delete bagrt;
    for (ColumnRunTime* r : runtimes) delete r;
    runtimes.clear();
    if (deflt && deflt->RunTimeCount()) delete deflt->RunTime().Get();
    delete column;
    delete bag;
    delete deflt;
    col = nullptr;
    bagrt = nullptr;
    column = nullptr;
    bag = nullptr;
    deflt = nullptr;
  }
  // The objects are dropped before Restart and made again after it, so the new run-times read the
  // restarted store.
  void RestartAll() {
    Drop();
    Restart();
    Make();
  }
  FreeColumn_RunTime<-1>& C() { return col->evaluator; }
  FreeBag_RunTime<-1>& B() { return bagrt->evaluator; }

  // Every read must answer at level 1. A null value reads as 0, so the tests use 0 to mean null
  // and never store 0.
  Natural Value(Natural record) {
    Recno_Level v = col->Get2(N(record), nullptr);
    EXPECT_EQ(v.second, Level(1));
    return v.first ? v.first->GetNatural() : 0;
  }
  void SetCol(Natural record, Natural value) {
    Natural version = PermanentColumn::NOVERSION;
    // A value of 0 writes null.
    Change change(Change::REPLACE, value ? N(value) : Recno_Ref());
    col->Apply(N(record), version, change);
  }
  std::vector<Natural> Elements(Natural key) {
    std::vector<Natural> out;
    // For an absent group found.second is null (see the bag test). The loop then never runs, and
    // deleting a null pointer does nothing.
    BagRunTime_Found found = bagrt->Find(N(key), Recno_Ref());
    for (Recno_Ref r = found.first.first; r; r = found.second->StepNext(Recno_Ref()).first)
      out.push_back(r->GetNatural());
    delete found.second;
    return out;
  }

  void StartExport() {
    // Opened with "w", so each export starts from an empty file.
    exportfile = fopen(PathOf("export.txt").c_str(), "w");
    Exim::StartExportTo(exportfile);
  }
  void StopExport() {
    if (!exportfile) return;
    Exim::StopExportTo(exportfile);
    // The export is committed after it is stopped, so the file holds everything exported.
    Exim::ExportCommit();
    fclose(exportfile);
    exportfile = nullptr;
  }
  // The lines written since StartExport (boundary lines left out), each
  // with its fields trimmed: "Tags;I;5;1".
  std::vector<std::string> Lines() {
    // The file is flushed first so the lines read back include everything written so far.
    fflush(exportfile);
    std::vector<std::string> out;
    std::string text = ReadFileText(PathOf("export.txt"));
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      // A last line with no newline runs to the end of the text, and the loop ends there.
      at = end == std::string::npos ? text.size() : end + 1;
      std::string joined;
      size_t p = 0;
      bool firstfield = true;
      // The <= keeps a final empty field after a trailing ';'. For example, "Score; C;  3;  30"
      // becomes "Score;C;3;30".
      while (p <= line.size()) {
        size_t q = line.find(';', p);
        std::string field = Trim(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (!firstfield) joined += ";";
        joined += field;
        firstfield = false;
        if (q == std::string::npos) break;
        p = q + 1;
      }
      // Only lines of the two test objects are kept; this is how the boundary lines are left out.
      if (joined.rfind("Tags;", 0) == 0 || joined.rfind("Score;", 0) == 0) out.push_back(joined);
    }
    return out;
  }
  // Reads text through the import loop; the failed lines ("restore.log").
  std::string ImportText(const std::string& text) {
    WriteFileText(PathOf("in.txt"), text);
    FILE* f = fopen(PathOf("in.txt").c_str(), "r");
    {
      // The reader lives in its own block, so it is destroyed before the file is closed. Each
      // boundary is consumed with GetEnd before the next part is read.
      Import reader(f, ERROR_INTERNAL);
      for (;;) {
        int r = Exim::ImportPart(reader, true, 0);
        if (r == Exim::IMPORT_END) break;
        if (r == Exim::IMPORT_BOUNDARY) reader.GetEnd(ERROR_INTERNAL);
      }
    }
    fclose(f);
    return ReadFileText(PathOf("restore.log"));
  }

  Script script;
  PlanColumn* deflt = nullptr;
  FreeColumn* column = nullptr;
  FreeBag* bag = nullptr;
  FreeColumnRt* col = nullptr;
  FreeBagRt* bagrt = nullptr;
  FILE* exportfile = nullptr;
};

// Like the other fixture's Node, but it reports existence separately and gives 0 for an absent
// node.
Depend_PrimarySegment NodeSegment(PermanentColumn& c, Natural node, bool& exists) {
  Store_Item e;
  c.empty.Lookup(e, Record_Natural(node));
  exists = c.empty.Exists(e);
  Depend_PrimarySegment s = exists ? c.empty.GetData(e).segment : 0;
  c.empty.Release(e);
  return s;
}

// ---------------------------------------------------------------- column

TEST_F(PermanentTest, ColumnReadsDefaultsAndTheFirstWriteSplitsTheRootRegion) {
  EXPECT_EQ(Value(5), 1005u);
  EXPECT_EQ(C().GetAll().size(), 0u);
  bool exists = false;
  Depend_PrimarySegment root = NodeSegment(C(), 0, exists);
  ASSERT_TRUE(exists);
  ASSERT_NE(root, 0u);
  // Writing the default stores nothing.
  SetCol(5, 1005);
  EXPECT_EQ(C().GetAll().size(), 0u);
  EXPECT_EQ(NodeSegment(C(), 0, exists), root);

  StepEngine();
  SegmentWatch watch;
  watch.Watch(root);
  Depend_PrimarySegment other = Depend::PutPrimary(false);
  watch.Watch(other);
  SetCol(5, 7);
  StepEngine();
  // The first real write splits the root: only the root's readers are told, the unrelated segment
  // is not, and the root node stays with segment 0.
  EXPECT_EQ(watch.told, std::set<Depend_PrimarySegment>{root});
  EXPECT_EQ(NodeSegment(C(), 0, exists), 0u);
  EXPECT_TRUE(exists);
  ASSERT_EQ(C().GetAll().size(), 1u);
  Recno::Reset();
  EXPECT_EQ(Value(5), 7u);
  Depend_PrimarySegment cell = Depend::LastSegmentRead();
  EXPECT_NE(cell, root);

  // Another empty record now lands in a child region with a segment of its own.
  Natural child = Natural(N(6).Hash() % 255) + 1;
  EXPECT_EQ(Value(6), 1006u);
  Depend_PrimarySegment region = NodeSegment(C(), child, exists);
  EXPECT_TRUE(exists);
  EXPECT_NE(region, 0u);
  EXPECT_NE(region, root);
  EXPECT_NE(region, cell);
  EXPECT_EQ(Depend::LastSegmentRead(), region);

  // A changed value tells the cell's readers only.
  StepEngine();
  SegmentWatch again;
  again.Watch(cell);
  again.Watch(region);
  SetCol(5, 8);
  StepEngine();
  // A change of a record that has a cell tells only the cell's readers, not the region's.
  EXPECT_EQ(again.told, std::set<Depend_PrimarySegment>{cell});
}

TEST_F(PermanentTest, CellOperationAnswersAndTheValueSlot) {
  Natural version = PermanentColumn::NOVERSION;
  Change c(Change::COPY), s(Change::COPY);
  // The first read comes from the store: the first answer is true, the value is the default 1003,
  // the out change is a REPLACE, and the version becomes 0.
  auto read = C().Apply2(N(3), false, true, version, c, s);
  EXPECT_TRUE(read.first);
  EXPECT_EQ(read.second->GetNatural(), 1003u);
  EXPECT_EQ(s.GetType(), Change::REPLACE);
  EXPECT_EQ(version, 0u);
  // Served from the slot: no cell flag, the cached version.
  version = PermanentColumn::NOVERSION;
  Change c2(Change::COPY), s2(Change::COPY);
  auto cached = C().Apply2(N(3), false, true, version, c2, s2);
  EXPECT_FALSE(cached.first);
  EXPECT_EQ(cached.second->GetNatural(), 1003u);
  // A write of another value: the applied change comes back.
  version = PermanentColumn::NOVERSION;
  Change w(Change::REPLACE, N(44)), s3(Change::COPY);
  // A write of a new value answers true and keeps the change as a REPLACE; the out change stays a
  // COPY.
  auto wrote = C().Apply2(N(3), false, false, version, w, s3);
  EXPECT_TRUE(wrote.first);
  EXPECT_EQ(wrote.second->GetNatural(), 44u);
  EXPECT_EQ(w.GetType(), Change::REPLACE);
  EXPECT_EQ(s3.GetType(), Change::COPY);
  // The same again is a COPY.
  version = PermanentColumn::NOVERSION;
  Change same(Change::REPLACE, N(44)), s4(Change::COPY);
  auto kept = C().Apply2(N(3), false, false, version, same, s4);
  EXPECT_FALSE(kept.first);
  EXPECT_EQ(same.GetType(), Change::COPY);
  // Broken preconditions end the process.
  Natural zero = 0;
  Change any(Change::COPY), out(Change::COPY);
  // A read that passes version 0 instead of NOVERSION aborts the process with the tagged error
  // matched here.
  EXPECT_DEATH(C().Apply2(N(3), false, true, zero, any, out), "Error #7pe");
}

TEST_F(PermanentTest, NullOverAValueKeepsTheCellAndDeleteAllKeepsCellsAtTheirDefaults) {
  SetCol(1, 11);
  SetCol(2, 22);
  SetCol(2, 0);  // null
  Recno::Reset();
  EXPECT_EQ(Value(2), 0u);
  // Writing null over a value keeps the cell, so both records still hold cells.
  EXPECT_EQ(C().GetAll().size(), 2u);
  StartExport();
  C().ExportAll();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Score;C;1;11", "Score;N;2"}));
  StopExport();

  // DeleteAll puts every cell back to its default but does not remove it. GetAll still counts two
  // cells, yet the export that follows writes no lines.
  C().DeleteAll();
  Recno::Reset();
  EXPECT_EQ(Value(1), 1001u);
  EXPECT_EQ(Value(2), 1002u);
  EXPECT_EQ(C().GetAll().size(), 2u);
  StartExport();
  C().ExportAll();
  EXPECT_TRUE(Lines().empty());
}

TEST_F(PermanentTest, FreeColumnChangesGoToTheExportOrTheVerboseLog) {
  StartExport();
  SetCol(4, 40);
  SetCol(4, 40);  // unchanged: nothing
  SetCol(4, 0);
  Recno::Reset();
  EXPECT_EQ(Value(4), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Score;C;4;40", "Score;N;4"}));
  StopExport();
  SetCol(4, 41);
  // With verbose off, a write after the export stopped logs no FreeColumn::Changed report.
  EXPECT_TRUE(LoggedWarnings().empty() ||
              std::none_of(LoggedWarnings().begin(), LoggedWarnings().end(),
                           [](const std::string& w) { return w.rfind("FreeColumn::Changed", 0) == 0; }));
  verbose = true;
  SetCol(4, 42);
  SetCol(4, 42);
  SetCol(4, 0);
  std::vector<std::string> changed;
  for (const std::string& w : LoggedWarnings())
    if (w.rfind("FreeColumn::Changed", 0) == 0) changed.push_back(w);
  // Three writes give two reports: 42, then null. The repeated 42 changes nothing and reports
  // nothing.
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].rfind("FreeColumn::Changed unknown - ", 0), 0u);
  EXPECT_NE(changed[0].find("42"), std::string::npos);
  EXPECT_NE(changed[1].find(" - null"), std::string::npos);
  EXPECT_EQ(col->GetMaxCost().Value(), 1u);
}

TEST_F(PermanentTest, ColumnImportLines) {
  std::string failed = ImportText(
      "Score; C;          3;         30\n"
      "Score; N;          4\n"
      "Score; I;          5;          6\n"
      "Score; D;          5;          6\n"
      "Score; C;          x;          1\n");
  Recno::Reset();
  EXPECT_EQ(Value(3), 30u);
  EXPECT_EQ(Value(4), 0u);
  EXPECT_EQ(Value(5), 1005u);
  EXPECT_NE(failed.find("Score; C;          x"), std::string::npos);
  EXPECT_EQ(failed.find("Score; I"), std::string::npos);
  // A G line echoes the value while exporting.
  StartExport();
  ImportText("Score; G;          3\n");
  // During an export a G line writes the record's current value back as a C line.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Score;C;3;30"}));
}

// ---------------------------------------------------------------- bag

TEST_F(PermanentTest, FreeBagInsertRemoveFindAndItsLines) {
  StartExport();
  // Insert takes the element first, then the key, so this line is exported as "Tags;I;5;1".
  bagrt->Insert(N(5), N(1));
  bagrt->Insert(N(3), N(1));
  bagrt->Insert(N(5), N(1));  // already there: silent
  bagrt->Remove(N(9), N(1));  // absent: silent
  bagrt->Remove(N(3), N(1));
  // The duplicate insert and the absent removal write no lines.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Tags;I;5;1", "Tags;I;3;1", "Tags;D;3;1"}));
  StepEngine();
  EXPECT_EQ(Elements(1), (std::vector<Natural>{5}));
  BagRunTime_Found none = bagrt->Find(N(2), Recno_Ref());
  EXPECT_TRUE(none.first.first.IsNull());
  // A group with no elements answers null at level 1, with no cursor.
  EXPECT_EQ(none.first.second, Level(1));
  EXPECT_EQ(none.second, nullptr);
  // SetValue takes the key first.
  B().SetValue(N(2), N(8), false);
  StepEngine();
  EXPECT_EQ(Elements(2), (std::vector<Natural>{8}));
  StopExport();

  verbose = true;
  bagrt->Insert(N(6), N(1));
  bagrt->Remove(N(6), N(1));
  std::vector<std::string> reports;
  for (const std::string& w : LoggedWarnings())
    if (w.rfind("FreeBag::", 0) == 0) reports.push_back(w);
  ASSERT_EQ(reports.size(), 2u);
  // With verbose on, each insert and removal gives one report.
  EXPECT_EQ(reports[0].rfind("FreeBag::Inserted unknown - ", 0), 0u);
  EXPECT_EQ(reports[1].rfind("FreeBag::Deleted unknown - ", 0), 0u);
  EXPECT_EQ(bagrt->GetMaxCost().Value(), 1u);
}

TEST_F(PermanentTest, BagReadsSeeAWriteAfterTheEngineStep) {
  // A group never read stores an empty entry whose segment a later insert tells.
  EXPECT_TRUE(Elements(7).empty());
  PersistentBag_Cursor cursor;
  cursor.group = N(7);
  // The read of group 7 stored an empty entry, so the group now exists; its segment is what the
  // watch follows.
  ASSERT_TRUE(B().ExistsGet(cursor, false));
  StepEngine();
  SegmentWatch watch;
  watch.Watch(cursor.value[0].Segment());
  bagrt->Insert(N(1), N(7));
  StepEngine();
  EXPECT_EQ(watch.told.size(), 1u);
  EXPECT_EQ(Elements(7), (std::vector<Natural>{1}));
  // StepNext with a start jumps; past the end it answers null at level 1.
  for (Natural v = 2; v <= 30; v++) bagrt->Insert(N(v * 2), N(7));
  StepEngine();
  BagRunTime_Found found = bagrt->Find(N(7), Recno_Ref());
  ASSERT_NE(found.second, nullptr);
  EXPECT_EQ(found.second->StepNext(N(33)).first->GetNatural(), 34u);
  Recno_Level past = found.second->StepNext(N(61));
  EXPECT_TRUE(past.first.IsNull());
  EXPECT_EQ(past.second, Level(1));
  delete found.second;
}

TEST_F(PermanentTest, BagImportAndGetLines) {
  std::string failed = ImportText(
      "Tags; I;          5;          1\n"
      "Tags; I;          6;          1\n"
      "Tags; I;          7;          2\n"
      "Tags; D;          7;          2\n"
      "Tags; I;          0;          1\n"
      "Tags; C;          1;          1\n");
  StepEngine();
  EXPECT_EQ(Elements(1), (std::vector<Natural>{5, 6}));
  EXPECT_TRUE(Elements(2).empty());
  EXPECT_NE(failed.find("Tags; I;          0"), std::string::npos);
  StartExport();
  ImportText("Tags; G;          1\n");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Tags;I;5;1", "Tags;I;6;1", "Tags;N;1"}));
  StopExport();
  // Outside an export a G line does nothing.
  ImportText("Tags; G;          1\n");
}

// ---------------------------------------------------------------- whole store

TEST_F(PermanentTest, FullExportDeleteAndImportBackGiveTheSameData) {
  std::mt19937 random(3);
  std::map<Natural, Natural> values;
  std::map<Natural, std::set<Natural>> sets;
  for (int i = 0; i < 400; i++) {
    // The fixed seed makes every run the same. The values run from 1 to 50, never 0 (null) and
    // never a default (1001 or more), so each record in the map holds a stored cell.
    Natural r = 1 + Natural(random() % 300), v = 1 + Natural(random() % 50);
    SetCol(r, v);
    values[r] = v;
    Natural k = 1 + Natural(random() % 12), e = 1 + Natural(random() % 200);
    bagrt->Insert(N(e), N(k));
    sets[k].insert(e);
  }
  StartExport();
  Exim::FullExport();
  std::vector<std::string> lines = Lines();
  StopExport();
  std::multiset<std::string> exported(lines.begin(), lines.end());
  EXPECT_EQ(exported.size(), lines.size());

  // FullDelete empties every group and puts every record back to its default.
  Exim::FullDelete();
  StepEngine();
  Recno::Reset();
  for (auto& [k, s] : sets) EXPECT_TRUE(Elements(k).empty()) << k;
  for (auto& [r, v] : values) EXPECT_EQ(Value(r), r + 1000) << r;

  // The lines imported back, twice (a journal replayed twice): the same data.
  std::string text = ReadFileText(PathOf("export.txt"));
  // The lines are imported twice, like a journal replayed twice. Both passes must fail on no line
  // and give the same data.
  EXPECT_EQ(ImportText(text), "");
  EXPECT_EQ(ImportText(text), "");
  StepEngine();
  Recno::Reset();
  for (auto& [k, s] : sets) EXPECT_EQ(Elements(k), std::vector<Natural>(s.begin(), s.end())) << k;
  for (auto& [r, v] : values) EXPECT_EQ(Value(r), v) << r;
  StartExport();
  Exim::FullExport();
  std::vector<std::string> again = Lines();
  // A second full export of the rebuilt data must match the first line for line.
  EXPECT_EQ(std::multiset<std::string>(again.begin(), again.end()), exported);
}

TEST_F(PermanentTest, DataSurviveACommitAndARestart) {
  SetCol(9, 90);
  bagrt->Insert(N(4), N(3));
  // Only the first two writes are committed, yet all four are expected back after the restart;
  // record 11 was never written and reads its default.
  Commit();
  SetCol(10, 100);
  bagrt->Insert(N(5), N(3));
  RestartAll();
  EXPECT_EQ(Value(9), 90u);
  EXPECT_EQ(Value(10), 100u);
  EXPECT_EQ(Value(11), 1011u);
  EXPECT_EQ(Elements(3), (std::vector<Natural>{4, 5}));
}

}  // namespace

namespace {

// Random writes and reads of the free column against a map with defaults,
// across engine steps, commits and restarts: every read gives the model's
// value, a real change tells the readers of the record's segment, and a
// write of the same value tells nobody.
TEST_F(PermanentTest, ColumnFollowsAMapAndTellsTheReadersOfWhatChanged) {
  std::mt19937 random(17);
  std::map<Natural, Natural> model;  // 0: null
  auto expected = [&](Natural r) {
    auto it = model.find(r);
    // A record missing from the model reads its default, the record's number plus 1000.
    return it == model.end() ? r + 1000 : it->second;
  };
  for (int round = 0; round < 1500; round++) {
    Natural r = 1 + Natural(random() % 200);
    switch (random() % 10) {
      case 0:
      case 1:
      case 2: {
        Recno::Reset();
        ASSERT_EQ(Value(r), expected(r)) << "round " << round;
        break;
      }
      case 3:
      case 4:
      case 5:
      case 6: {
        // Read, watch what the read registered, then write.
        Recno::Reset();
        StepEngine();
        Value(r);
        Depend_PrimarySegment read = Depend::LastSegmentRead();
        SegmentWatch watch;
        watch.Watch(read);
        // One write in seven is null. The rest are 1 to 5, or r + 998 to r + 1002, a range that
        // includes the default r + 1000.
        Natural v = random() % 7 == 0 ? 0 : Natural(random() % 5) + (random() % 2 ? 1000 + r - 2 : 1);
        // The readers must be told only when the value really changes; writing the current value
        // must tell no one.
        bool changes = v != expected(r);
        SetCol(r, v);
        // Writing the default to a record the model has no entry for leaves the model as it was,
        // since the lookup already gives the default.
        if (v == r + 1000 && !model.count(r)) {
        } else {
          model[r] = v;
        }
        StepEngine();
        ASSERT_EQ(watch.told.count(read), changes ? 1u : 0u) << "round " << round << " record " << r;
        break;
      }
      case 7:
        // Commits and restarts happen only now and then, so most rounds run against data that is
        // not committed.
        if (random() % 8 == 0) Commit();
        break;
      case 8:
        if (random() % 30 == 0) RestartAll();
        break;
      default:
        StepEngine();
        break;
    }
  }
  Recno::Reset();
  for (Natural r = 1; r <= 200; r++) ASSERT_EQ(Value(r), expected(r)) << r;
}

}  // namespace

namespace {

// A group's value slot may still hold its run from before the last insert;
// an export and a full delete go by what is stored.
TEST_F(PermanentTest, ExportAndDeleteAllDoNotTrustAnOlderSlot) {
  bagrt->Insert(N(1), N(4));
  // This read fills the group's value slot. The next insert leaves the slot holding the older run,
  // while the store holds both elements.
  EXPECT_EQ(Elements(4), (std::vector<Natural>{1}));  // fills the slot
  bagrt->Insert(N(2), N(4));                          // the slot is now older
  StartExport();
  B().ExportAll();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Tags;I;1;4", "Tags;I;2;4"}));
  StopExport();
  B().DeleteAll();
  StepEngine();
  Recno::Reset();
  EXPECT_TRUE(Elements(4).empty());
}

}  // namespace
