// Invalidation of an imported column: change notices, the soft reset of the
// origin and the full delete, each in every received state, and the writes
// of imports that reach the local copy only.
#include <gtest/gtest.h>

#include "connect/resetable.h"
#include "importcofix.h"

namespace importtest {
namespace {

class ImportInvalidationTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    column = &Column(true);
    Base(*column);  // the run-time registers for the origin
    Connect();
  }
  // Records 1 to 6 in the states: 1 no entry with a local value, 2 VALID
  // version 0, 3 VALID version 5, 4 INVALID version 5, 5 QUESTIONING, 6
  // SETTING; every one has a local value other than the default.
  void AllStates() {
    Base(*column).SetValue(N(1), S("one"));
    for (Natural r : {2u, 3u, 4u, 5u}) {
      Rt(*column).Get(N(r));
      Deliver("Col-CONNECT-GET-ANSWER", ReadAnswer(r, 0, "v" + std::to_string(r), r == 2 ? 0 : 5));
    }
    Base(*column).Forget(N(4));
    Base(*column).Forget(N(5));
    Rt(*column).Get(N(5));
    Assign(*column, 6, S("six"));
    StepEngine();
    Take();
  }
  std::vector<std::string> States() {
    std::vector<std::string> out;
    for (Natural r = 1; r <= 6; r++) {
      Natural version = 0;
      uint32_t state = StateOf(*column, r, &version);
      out.push_back(state ? std::to_string(state) + "/" + std::to_string(version) : "-");
    }
    return out;
  }
  // The locally held values, read from the cells without asking.
  std::vector<std::string> Cells() {
    std::vector<std::string> out;
    for (Natural r = 1; r <= 6; r++) {
      Store_Item item;
      Base(*column).cells.Lookup(item, Record_RecnoOrNull(N(r)));
      bool found = Base(*column).cells.Exists(item);
      Recno_Ref value = found ? Base(*column).cells.GetData(item).value : Recno_Ref();
      Base(*column).cells.Release(item);
      out.push_back(found ? (value ? Bytes(value) : "<null>") : "dflt");
    }
    return out;
  }

  ImportedColumn* column = nullptr;
};

TEST_F(ImportInvalidationTest, ChangeNoticesReachOnlyValidRecords) {
  AllStates();
  const std::vector<std::string> before = {"-", "4/0", "4/5", "1/5", "2/5", "5/0"};
  ASSERT_EQ(States(), before);
  std::vector<SegmentWatch> watches(6);
  for (Natural r = 1; r <= 6; r++) {
    Rt(*column).Get(N(r));
    watches[r - 1].Watch(Depend::LastSegmentRead());
  }
  // The reads asked for records 1 and 4.
  ASSERT_EQ(States(), (std::vector<std::string>{"2/0", "4/0", "4/5", "2/5", "2/5", "5/0"}));
  Take();
  for (Natural r = 1; r <= 6; r++) Base(*column).Forget(N(r));
  EXPECT_EQ(States(), (std::vector<std::string>{"2/0", "-", "1/5", "2/5", "2/5", "5/0"}));
  StepEngine();
  for (Natural r = 1; r <= 6; r++) EXPECT_EQ(watches[r - 1].told.size(), r == 2 || r == 3 ? 1u : 0u) << r;
  EXPECT_EQ(Cells(), (std::vector<std::string>{"one", "v2", "v3", "v4", "v5", "six"}));
  // The notice reads the record with the holder's disk form.
  Body in;
  N(3)->Write(in);
  EXPECT_TRUE(Base(*column).ReadInstance(in).Equal(N(3)));
}

TEST_F(ImportInvalidationTest, ASoftResetDropsEveryEntryAndKeepsTheValues) {
  EXPECT_TRUE(Resetable::WritableOrigin(1));
  AllStates();
  Disconnect();  // the client drops the origin's queue before the reset
  Resetable::ResetOrigin(1);
  EXPECT_EQ(States(), (std::vector<std::string>(6, "-")));
  EXPECT_EQ(Cells(), (std::vector<std::string>{"one", "v2", "v3", "v4", "v5", "six"}));
  StepEngine();
  for (Natural r = 1; r <= 6; r++) {
    bool pending = false;
    Value(*column, r, &pending);
    EXPECT_TRUE(pending) << r;
  }
  EXPECT_EQ(States(), (std::vector<std::string>(6, "2/0")));
}

TEST_F(ImportInvalidationTest, AFullDeleteKeepsOnlyWhatIsOutstanding) {
  AllStates();
  Base(*column).DeleteAll();
  // Settled and unknown records take their default and are asked again;
  // records whose answer is outstanding keep value and state.
  EXPECT_EQ(States(), (std::vector<std::string>{"-", "-", "-", "-", "2/5", "5/0"}));
  EXPECT_EQ(Cells(), (std::vector<std::string>{"dflt", "dflt", "dflt", "dflt", "v5", "six"}));
  StepEngine();
  for (Natural r = 1; r <= 4; r++) {
    bool pending = false;
    EXPECT_EQ(Value(*column, r, &pending), "dflt");
    EXPECT_TRUE(pending) << r;
  }
  // The outstanding answers still land on the values they were asked on.
  Change bang(Change::COPYSTR, 2, new Change(Change::INSERTSTR, String("!", 1), new Change()));
  Deliver("Col-CONNECT-GET-ANSWER", ReadAnswer(5, 3, "", 6, &bang));
  Deliver("Col-CONNECT-SET-ANSWER", SetAnswer(6, 1, Change()));
  EXPECT_FALSE(Suspended());
  StepEngine();
  EXPECT_EQ(Value(*column, 5), "v5!");
  EXPECT_EQ(Value(*column, 6), "six");
  EXPECT_EQ(StateOf(*column, 5), State::VALID);
  EXPECT_EQ(StateOf(*column, 6), State::VALID);
}

TEST_F(ImportInvalidationTest, ImportLinesWriteTheLocalCopyOnly) {
  AllStates();
  for (Natural r = 1; r <= 6; r++) Base(*column).SetValue(N(r), S("imported"));
  EXPECT_EQ(States(), (std::vector<std::string>{"-", "4/0", "4/5", "1/5", "2/5", "5/0"}));
  EXPECT_EQ(Cells(), std::vector<std::string>(6, "imported"));
  EXPECT_TRUE(Take().empty());
  Base(*column).SetValue(Recno_Ref(), S("x"));  // no record: nothing
}

}  // namespace
}  // namespace importtest
