// The permanent column's cell operation in its other modes: a write as the
// value holder's difference, a change the holder cannot apply, the deepest
// regions (never split) and Changed without a write.
#include "runtime/permanco.h"

#include <gtest/gtest.h>

#include "holderfix.h"
#include "objects/stringho.h"
#include "perbagfix.h"
#include "support/warnlog.h"

namespace {

// A column whose records without a cell read null; diff asks writes to be
// stored as differences.
class TestColumn : public PermanentColumn {
 public:
  using PermanentColumn::PermanentColumn;
  // Read only by Apply0: when set, a REPLACE is handed to Apply2 with its second argument true, so
  // the write comes back as the holder's difference.
  bool diff = false;

  bool IsFree() override { return true; }
  // A plain read is a COPY with no version; only then does Apply2 get its read flag. Apply2 writes
  // its answer into a fresh COPY, which then replaces the caller's change. The answer is always
  // false.
  bool Apply0(const Recno_Ref& recno, Natural& version, Change& change) override {
    Change out(Change::COPY);
    bool get = version == NOVERSION && change.GetType() == Change::COPY;
    Apply2(recno, diff && change.GetType() == Change::REPLACE, get, version, change, out);
    change = static_cast<Change&&>(out);
    return false;
  }
  Recno_Ref CalculateDefault(const Recno_Ref&) override { return Recno_Ref(); }
  // Writes through Apply0 with no version, so it follows the same path, diff flag included, as any
  // other write.
  void SetValue(const Recno_Ref& recno, const Recno_Ref& value) override {
    Natural version = NOVERSION;
    Change change(Change::REPLACE, value);
    Apply0(recno, version, change);
  }
};

class PermanentColumnTest : public PerBagTest {
 protected:
  // The segment stored for a region node in the column's empty store. A node that is absent gives
  // 0xDEAD, so a missing node can be told from a split one, which holds 0. The item is released on
  // both paths.
  Depend_PrimarySegment Node(TestColumn& c, Natural node) {
    Store_Item e;
    c.empty.Lookup(e, Record_Natural(node));
    Depend_PrimarySegment s = c.empty.Exists(e) ? c.empty.GetData(e).segment : 0xDEADu;
    c.empty.Release(e);
    return s;
  }
  void PutNode(TestColumn& c, Natural node, Depend_PrimarySegment segment) {
    c.empty.StartLookupInsertStop(Record_Natural(node), PermanentColumn_Segment(segment));
  }
  // The region nodes on a record's path, the root first.
  static std::vector<Natural> Path(const Recno_Ref& record) {
    // Mirrors the column's region numbering. Each level appends hash % 255 + 1, a digit of 1 to
    // 255 and never 0, to the parent shifted by 256. For example, a hash of 300 gives 300 % 255 +
    // 1 = 46 and leaves 1, then 46 * 256 + 2 = 11778.
    std::vector<Natural> path = {0};
    uint64_t hash = record.Hash();
    for (int i = 0; i < 4; i++) {
      path.push_back(path.back() * 256 + Natural(hash % 255) + 1);
      hash /= 255;
    }
    return path;
  }
};

TEST_F(PermanentColumnTest, AWriteAsADifferenceKeepsTheHoldersDifference) {
  StringHolder& s = Make<StringHolder>();
  TestColumn column(Nh(), &H(s), "Text");
  column.SetValue(N(1), Str(s, "hello world"));
  column.diff = true;
  Natural version = PermanentColumn::NOVERSION;
  Change change(Change::REPLACE, Str(s, "hello there")), out(Change::COPY);
  // Called directly with the difference flag: result.second is the new value, and the change is
  // rewritten into a difference form, neither REPLACE nor COPY.
  auto result = column.Apply2(N(1), true, false, version, change, out);
  EXPECT_EQ(Bytes(result.second), "hello there");
  EXPECT_NE(change.GetType(), Change::REPLACE);
  EXPECT_NE(change.GetType(), Change::COPY);
  EXPECT_EQ(version, 0u);
  // Null to null is no change at all; null to a value stays a REPLACE.
  version = PermanentColumn::NOVERSION;
  Change none(Change::REPLACE, Recno_Ref()), out2(Change::COPY);
  column.Apply2(N(2), true, false, version, none, out2);
  EXPECT_EQ(none.GetType(), Change::COPY);
  version = PermanentColumn::NOVERSION;
  Change first(Change::REPLACE, Str(s, "x")), out3(Change::COPY);
  column.Apply2(N(2), true, false, version, first, out3);
  EXPECT_EQ(first.GetType(), Change::REPLACE);
}

TEST_F(PermanentColumnTest, AChangeTheHolderCannotApplyIsReportedAndLeavesTheValue) {
  StringHolder& s = Make<StringHolder>();
  TestColumn column(Nh(), &H(s), "Text");
  column.SetValue(N(1), Str(s, "abc"));
  Natural version = PermanentColumn::NOVERSION;
  // The warning starts with the fixed prefix; rfind(prefix, 0) == 0 is a starts-with test.
  Change change(Change::DELETESTR, 100, new Change()), out(Change::COPY);
  auto result = column.Apply2(N(1), false, false, version, change, out);
  EXPECT_EQ(Bytes(result.second), "abc");
  EXPECT_EQ(version, PermanentColumn::NOVERSION);
  EXPECT_EQ(change.GetType(), Change::COPY);
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back().rfind("PermanentColumn::Apply2: cannot apply change ", 0), 0u);
}

TEST_F(PermanentColumnTest, DeepestRegionsAreNeverSplitAndChangedWritesNothing) {
  TestColumn column(Nh(), Nh(), "Deep");
  Recno_Ref record = N(77);
  std::vector<Natural> path = Path(record);
  ASSERT_GT(path[4], PermanentColumn::SPLITMAX);
  // The upper nodes get segment 0, the form a split region takes (see the last test). The lookup
  // therefore goes down to path[4], which is past SPLITMAX.
  for (int i = 0; i < 4; i++) PutNode(column, path[i], 0);
  Depend_PrimarySegment deep = Depend::PutPrimary(false);
  PutNode(column, path[4], deep);

  Natural version = PermanentColumn::NOVERSION;
  Change read(Change::COPY), out(Change::COPY);
  column.Apply2(record, false, true, version, read, out);
  EXPECT_EQ(Depend::LastSegmentRead(), deep);

  // The engine is settled before the watch is set, so the watch sees only what Changed sets off.
  StepEngine();
  SegmentWatch watch;
  watch.Watch(deep);
  column.Changed(record);
  StepEngine();
  EXPECT_EQ(watch.told, std::set<Depend_PrimarySegment>{deep});
  // The deepest node keeps its segment after Changed and after a write; it is never replaced by 0.
  EXPECT_EQ(Node(column, path[4]), deep);
  EXPECT_TRUE(column.GetAll().empty());

  SegmentWatch again;
  again.Watch(deep);
  column.SetValue(record, N(3));
  StepEngine();
  EXPECT_EQ(again.told, std::set<Depend_PrimarySegment>{deep});
  EXPECT_EQ(Node(column, path[4]), deep);
  EXPECT_EQ(column.GetAll().size(), 1u);

  // Changed of a record with a cell tells the cell's segment; of a record
  // whose region was never made, nothing.
  Recno::Reset();
  version = PermanentColumn::NOVERSION;
  Change r2(Change::COPY), o2(Change::COPY);
  // The record now has a cell, so the read registers the cell's own segment rather than the
  // region's.
  column.Apply2(record, false, true, version, r2, o2);
  Depend_PrimarySegment cell = Depend::LastSegmentRead();
  EXPECT_NE(cell, deep);
  StepEngine();
  SegmentWatch third;
  third.Watch(cell);
  third.Watch(deep);
  column.Changed(record);
  TestColumn fresh(Nh(), Nh(), "Fresh");
  // A column that was never read has no root node, and Changed creates none.
  fresh.Changed(N(5));
  EXPECT_EQ(Node(fresh, 0), 0xDEADu);
  StepEngine();
  EXPECT_EQ(third.told, std::set<Depend_PrimarySegment>{cell});
}

TEST_F(PermanentColumnTest, ChangedOfAnEmptyRecordSplitsItsRegion) {
  TestColumn column(Nh(), Nh(), "Regions");
  Natural version = PermanentColumn::NOVERSION;
  Change read(Change::COPY), out(Change::COPY);
  // The first read creates the root region with a non-zero segment.
  column.Apply2(N(9), false, true, version, read, out);
  Depend_PrimarySegment root = Node(column, 0);
  ASSERT_NE(root, 0u);
  StepEngine();
  SegmentWatch watch;
  watch.Watch(root);
  column.Changed(N(9));
  StepEngine();
  EXPECT_EQ(watch.told, std::set<Depend_PrimarySegment>{root});
  // Changed of a record with no cell splits the root: its node stays, but its segment becomes 0,
  // and no cell is stored.
  EXPECT_EQ(Node(column, 0), 0u);
  EXPECT_TRUE(column.GetAll().empty());
}

}  // namespace

namespace {

// A cell is written as a tag byte (00 with a value, 01 for null), then the value's own bytes, then
// the segment in four little-endian bytes (42 is "2A 00 00 00"). A region is the segment alone, so
// 0x01020304 gives "04 03 02 01". Each form must read back whole, with nothing left over.
TEST_F(PermanentColumnTest, CellAndRegionDataForms) {
  typedef holdertest::Bytes Stream;
  Stream natural;
  N(7)->Write(natural);
  struct Case {
    Recno_Ref value;
    std::string hex;
  } cases[] = {
      {N(7), "00 " + natural.Hex() + " 2A 00 00 00"},
      {Recno_Ref(), "01 2A 00 00 00"},
  };
  for (const Case& c : cases) {
    PermanentColumn_RecnoSegment cell(c.value, 42);
    Stream out;
    cell.Write(out);
    EXPECT_EQ(out.Hex(), c.hex);
    EXPECT_EQ(out.bytes.size(), cell.DiskSize());
    PermanentColumn_RecnoSegment back(out, Nh());
    EXPECT_TRUE(out.ok && out.AtEnd());
    EXPECT_TRUE(back.value.Equal(c.value));
    EXPECT_EQ(back.segment, 42u);
  }
  Stream region;
  PermanentColumn_Segment(0x01020304).Write(region);
  EXPECT_EQ(region.Hex(), "04 03 02 01");
}

}  // namespace
