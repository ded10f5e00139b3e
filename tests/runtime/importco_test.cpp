// The imported column's read road: the received state's disk form, one
// question per record with its wire body, answers of every value type
// through the engine's read path, the faults that change nothing, answers
// delivered again, and the column interface around the road.
#include <gtest/gtest.h>

#include "importcofix.h"
#include "persist/writetok.h"

namespace importtest {
namespace {

// MakeValid asks for the record and then delivers a plain value answer. It passes the version for
// a changeable column and -1 otherwise, so the entry ends VALID.
class ImportReadTest : public ImportTest {
 protected:
  // A record made VALID with the version given, through a question and its
  // answer.
  void MakeValid(ImportedColumn& column, Natural record, const std::string& text, Natural version) {
    Rt(column).Get(N(record));
    Deliver("Col-CONNECT-GET-ANSWER", ReadAnswer(record, 0, text, column.changable ? int64_t(version) : -1));
  }
};

// Each state is written and pinned as hex, its length must equal DiskSize, and it must read back
// whole. Pending changes other than REPLACE are compared by type only, since only a REPLACE change
// is compared through ChangeToString.
TEST_F(ImportReadTest, ReceivedStateDiskForm) {
  HolderRunTime_Base& text = H(*s);
  struct Row {
    const char* what;
    State state;
    std::string hex;
  };
  State copy(State::QUESTIONING);
  State setting(State::SETTING, 7);
  setting.pendingchange = Change(Change::REPLACE, S("ab"));
  State edit(State::VALID, 0x01020304);
  edit.pendingchange =
      Change(Change::COPYSTR, 1, new Change(Change::INSERTSTR, String("X", 1), new Change()));
  State null(State::INVALID, 2);
  null.pendingchange = Change(Change::REPLACE, Recno_Ref());
  const std::vector<Row> rows = {
      {"no pending change", copy, "01 00 00 00 02 00 00 00 00 00 00 00"},
      {"a pending value", setting, "02 00 00 00 02 00 00 00 61 62 05 00 00 00 07 00 00 00"},
      {"a pending string edit", edit,
       "05 00 00 00 01 00 00 00 07 00 00 00 01 00 00 00 58 01 00 00 00 04 00 00 00 04 03 02 01"},
      {"a pending null", null, "00 00 00 00 01 00 00 00 02 00 00 00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Body out;
    row.state.Write(out);
    EXPECT_EQ(out.Hex(), row.hex);
    EXPECT_EQ(out.bytes.size(), row.state.DiskSize());
    State back(out, &text);
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.AtEnd());
    EXPECT_EQ(back.state, row.state.state);
    EXPECT_EQ(back.version, row.state.version);
    EXPECT_EQ(
        text.ChangeToString(back.pendingchange.GetType() == Change::REPLACE ? back.pendingchange : Change()),
        text.ChangeToString(row.state.pendingchange.GetType() == Change::REPLACE ? row.state.pendingchange
                                                                                 : Change()));
    EXPECT_EQ(back.pendingchange.GetType(), row.state.pendingchange.GetType());
  }
  // There is no state 3, nor anything past 5.
  for (uint32_t bad : {0u, 3u, 6u}) {
    Body in;
    in.Write(1u);
    in.Write(bad);
    in.Write(0u);
    State back(in, &text);
    EXPECT_FALSE(in.ok) << bad;
  }
}

// Both kinds read the default "dflt" as pending and stay QUESTIONING after a second read, which
// queues nothing new. The one question goes on the column's own GET endpoint.
TEST_F(ImportReadTest, AFirstReadAsksOnceAndAnswersTheDefaultPending) {
  for (bool changable : {false, true}) {
    SCOPED_TRACE(changable ? "changeable" : "read-only");
    Again(changable);
    ImportedColumn& column = Column(changable, changable ? "W" : "R");
    Connect();
    bool pending = false;
    EXPECT_EQ(Value(column, 5, &pending), "dflt");
    EXPECT_TRUE(pending);
    EXPECT_EQ(Value(column, 5, &pending), "dflt");
    EXPECT_TRUE(pending);
    EXPECT_EQ(StateOf(column, 5), State::QUESTIONING);
    std::vector<Sent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].endpoint, std::string(changable ? "W" : "R") + "-CONNECT-GET-QUESTION");
    // The record (a natural travels plain), then the version for a
    // changeable column.
    EXPECT_EQ(sent[0].body.Hex(), changable ? "05 00 00 00 00 00 00 00" : "05 00 00 00");
  }
}

// Rows with a nonzero asked version first make the record VALID with that version and then forget
// it. The entry is left INVALID with the version kept, and the question must carry it in its
// second word. Then one answer with version 3 is delivered.
TEST_F(ImportReadTest, AnswersOfEveryValueType) {
  Change insert(Change::COPYSTR, 1, new Change(Change::INSERTSTR, String("X", 1), new Change()));
  Change cannot(Change::DELETESTR, 100, new Change());
  struct Row {
    const char* what;
    Natural asked;  // the entry's version when the question went
    uint32_t valuetype;
    std::string text;
    const Change* change;
    uint32_t state;  // afterwards, 0: no entry
    Natural version;
    std::string value;
    std::string warning;
  };
  // As an example of a change answer, COPYSTR 1 followed by INSERTSTR "X" keeps "d", inserts "X"
  // and copies the rest of "dflt", which gives "dXflt". DELETESTR 100 cannot apply to a
  // four-letter value, so the value stays and a warning is logged.
  const std::vector<Row> rows = {
      {"a value", 0, 0, "abc", nullptr, State::VALID, 3, "abc", ""},
      {"the value already held", 0, 0, "dflt", nullptr, State::VALID, 3, "dflt", ""},
      {"null", 0, 1, "", nullptr, State::VALID, 3, "<null>", ""},
      {"an unknown value type is null", 0, 7, "", nullptr, State::VALID, 3, "<null>", ""},
      {"a change of the local value", 0, 3, "", &insert, State::VALID, 3, "dXflt", ""},
      {"a change that does not fit keeps the value", 0, 3, "", &cannot, State::VALID, 3, "dflt",
       "PermanentColumn::Apply2: cannot apply change "},
      {"no value, never versioned: the entry goes", 0, 2, "", nullptr, 0, 0, "dflt", ""},
      {"no value, versioned: invalid with its version", 5, 2, "", nullptr, State::INVALID, 5, "dflt", ""},
  };
  bool later = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Again(later);
    later = true;
    ImportedColumn& column = Column(true);
    Connect();
    if (row.asked) {
      MakeValid(column, 5, "dflt", row.asked);
      Base(column).Forget(N(5));
      ASSERT_EQ(StateOf(column, 5), State::INVALID);
      StepEngine();
    }
    Take();
    Rt(column).Get(N(5));
    // The segment is taken at once, so the watch below is tied to the read that sent this
    // question.
    Depend_PrimarySegment segment = Depend::LastSegmentRead();
    std::vector<Sent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    // The question body is viewed as 8 bytes, and the word at offset 4 is the version it was asked
    // with.
    EXPECT_EQ(WordAt(QByteArray(reinterpret_cast<const char*>(sent[0].body.bytes.data()), 8), 4), row.asked);
    StepEngine();
    SegmentWatch watch;
    watch.Watch(segment);
    size_t warnings = LoggedWarnings().size();
    Deliver("Col-CONNECT-GET-ANSWER", ReadAnswer(5, row.valuetype, row.text, 3, row.change));
    EXPECT_FALSE(Suspended()) << ::testing::PrintToString(LoggedWarnings());
    std::vector<std::string> logged = LoggedWarnings();
    if (row.warning.empty()) {
      EXPECT_EQ(logged.size(), warnings);
    } else {
      ASSERT_GT(logged.size(), warnings);
      EXPECT_EQ(logged.back().rfind(row.warning, 0), 0u) << logged.back();
    }
    // Every reader of the pending value reads again, even when nothing changed.
    StepEngine();
    EXPECT_EQ(watch.told, std::set<Depend_PrimarySegment>{segment});
    Natural version = 0;
    EXPECT_EQ(StateOf(column, 5, &version), row.state);
    EXPECT_EQ(version, row.version);
    bool pending = false;
    EXPECT_EQ(Value(column, 5, &pending), row.value);
    // Without a value the next read asks again, with the version kept.
    EXPECT_EQ(pending, row.valuetype == 2);
    std::vector<Sent> again = Take();
    ASSERT_EQ(again.size(), row.valuetype == 2 ? 1u : 0u);
    if (!again.empty()) {
      // The expected hex is built by putting one digit into the string. That holds only for the
      // versions used here, 0 and 5.
      EXPECT_EQ(again[0].body.Hex(), "05 00 00 00 0" + std::to_string(row.version) + " 00 00 00");
    }
  }
}

// A read-only answer carries -1, and the entry then holds version 0. Forgetting that entry drops
// it. The next read returns the value the copy still holds, "abc", but pending, and asks with the
// record alone.
TEST_F(ImportReadTest, AReadOnlyColumnCarriesNoVersions) {
  ImportedColumn& column = Column(false);
  Connect();
  Rt(column).Get(N(5));
  Deliver("Col-CONNECT-GET-ANSWER", ReadAnswer(5, 0, "abc", -1));
  EXPECT_FALSE(Suspended());
  Natural version = 9;
  EXPECT_EQ(StateOf(column, 5, &version), State::VALID);
  EXPECT_EQ(version, 0u);
  // A notice of a never-versioned record drops its entry; it asks again.
  Base(column).Forget(N(5));
  EXPECT_EQ(StateOf(column, 5), 0u);
  StepEngine();
  bool pending = false;
  EXPECT_EQ(Value(column, 5, &pending), "abc");
  EXPECT_TRUE(pending);
  std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body.Hex(), "05 00 00 00");
}

// Each row puts record 5 in a given state, delivers one malformed or unexpected answer, and
// expects its warning among the new ones and the engine suspended. The record's state and the
// value it reads must be the same as before the answer.
TEST_F(ImportReadTest, FaultyAnswersWarnSuspendAndChangeNothing) {
  struct Row {
    const char* what;
    uint32_t before;  // 0: never asked
    std::string warning;
    std::function<Body()> body;
  };
  const std::vector<Row> rows = {
      {"dependencies not ascending", State::QUESTIONING,
       "ImportedColumn communication error - ReadDependencies",
       [&]() {
         return Words({4, 4, 0}, 5, {1, 3});
       }},
      {"no record", State::QUESTIONING, "ImportedColumn communication error - recno",
       [&]() {
         return Words({0}, 0, {1, 3});
       }},
      {"a value the lists cannot give", State::QUESTIONING, "ImportedColumn communication error - value",
       [&]() {
         Body out = Words({0}, 5, {0});
         uint8_t position = 9;  // nothing is held at 9
         out.WriteMem(&position, 1);
         out.Write(3u);
         return out;
       }},
      {"the invalid version", State::QUESTIONING, "ImportedColumn communication error - version",
       [&]() {
         return Words({0}, 5, {1, 0xFFFFFFFFu});
       }},
      {"a record never asked", 0,
       "ImportedColumn communication error - ! received.Exists Col-CONNECT-GET-QUESTION 5",
       [&]() {
         return Words({0}, 5, {1, 3});
       }},
      {"a valid record", State::VALID, "ImportedColumn communication error - state == VALID",
       [&]() {
         return Words({0}, 5, {1, 3});
       }},
      {"an invalid record", State::INVALID, "ImportedColumn communication error - state == INVALID",
       [&]() {
         return Words({0}, 5, {1, 3});
       }},
  };
  bool later = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Again(later);
    later = true;
    ImportedColumn& column = Column(true);
    Connect();
    if (row.before == State::QUESTIONING) Rt(column).Get(N(5));
    if (row.before == State::VALID || row.before == State::INVALID) MakeValid(column, 5, "abc", 2);
    if (row.before == State::INVALID) Base(column).Forget(N(5));
    ASSERT_EQ(StateOf(column, 5), row.before);
    StepEngine();
    // A questioned record's value is read now. A valid or invalid record holds "abc" from
    // MakeValid, and a record never asked reads the default.
    std::string value = row.before == State::QUESTIONING ? Value(column, 5) : row.before ? "abc" : "dflt";
    ASSERT_EQ(StateOf(column, 5), row.before);
    Take();
    size_t warnings = LoggedWarnings().size();
    Deliver("Col-CONNECT-GET-ANSWER", row.body());
    std::vector<std::string> logged = LoggedWarnings();
    ASSERT_GT(logged.size(), warnings);
    // The holder's own warning may come first.
    EXPECT_NE(std::find(logged.begin() + long(warnings), logged.end(), row.warning), logged.end());
    EXPECT_TRUE(Suspended());
    EXPECT_EQ(StateOf(column, 5), row.before);
    StepEngine();
    EXPECT_EQ(Value(column, 5), value);
  }
}

// A copy of an answer, passed to Repeat with 1, is consumed with no warning and no suspension. The
// entry stays QUESTIONING with its old version 2, and the value stays "abc".
TEST_F(ImportReadTest, AnAnswerDeliveredAgainIsReadToItsEndAndChangesNothing) {
  ImportedColumn& column = Column(true);
  Connect();
  MakeValid(column, 5, "abc", 2);
  ASSERT_EQ(serverid, 1u);
  Base(column).Forget(N(5));
  Rt(column).Get(N(5));
  ASSERT_EQ(StateOf(column, 5), State::QUESTIONING);
  size_t warnings = LoggedWarnings().size();
  Repeat("Col-CONNECT-GET-ANSWER", ReadAnswer(5, 0, "zzz", 4), 1);
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(LoggedWarnings().size(), warnings);
  Natural version = 0;
  EXPECT_EQ(StateOf(column, 5, &version), State::QUESTIONING);
  EXPECT_EQ(version, 2u);
  StepEngine();
  EXPECT_EQ(Value(column, 5), "abc");
}

// For both kinds, the runtime's cost, value type, record holder and write ability are checked. A
// null record reads null and settled. Applying a change to a null record fails and turns the
// change into COPY, and nothing is sent.
TEST_F(ImportReadTest, TheColumnAroundTheRoad) {
  Connect();
  for (bool changable : {false, true}) {
    SCOPED_TRACE(changable ? "changeable" : "read-only");
    ImportedColumn& column = Column(changable, changable ? "W" : "R");
    ColumnRunTime& rt = Rt(column);
    EXPECT_EQ(rt.GetMaxCost().Value(), 1u);
    EXPECT_EQ(&rt.TypeOf(), &H(*s));
    EXPECT_EQ(&rt.HolderOf(), Nh());
    EXPECT_EQ(Base(column).CanWrite(), changable);
    EXPECT_FALSE(Base(column).IsFree());
    // A null record reads null, settled, and asks nothing.
    Recno_Level got = rt.Get(Recno_Ref());
    EXPECT_TRUE(got.first.IsNull());
    EXPECT_FALSE(got.second.Pending());
    // Nor is a null record set.
    if (changable) {
      Change change(Change::REPLACE, S("x"));
      Natural version = PermanentColumn::NOVERSION;
      EXPECT_FALSE(rt.Apply(Recno_Ref(), version, change));
      EXPECT_EQ(change.GetType(), Change::COPY);
    }
    EXPECT_TRUE(Take().empty());
  }
  // Any value reverses to the record holder's global record.
  GlobalHolder& g = Make<GlobalHolder>();
  auto& over = Own(new ConstantColumn<String>(Re<Holder>(g), Re<Holder>(*s), StdString("g"), "Dg"));
  for (bool changable : {false, true}) {
    auto& column =
        Own(new ImportedColumn(Re<::Column>(over), changable, "SERVER", 1, changable ? "GW" : "GR"));
    bool after = false;
    EXPECT_TRUE(Rt(column).Reverse(S("anything"), after).Equal(H(g).CreateGlobal()));
    EXPECT_FALSE(after);
  }
}

}  // namespace
}  // namespace importtest
