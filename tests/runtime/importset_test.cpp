// The changeable imported column's set road: what a set sends for each
// state (set kinds 0, 1, 2 with the version it was made on), later changes
// gathered while a set is unanswered, answers reconciled with them, the
// faults that refuse an answer, read answers meeting a set, and the clash
// that stops an assignment.
#include <gtest/gtest.h>

#include "importcofix.h"
#include "objects/virtuaho.h"
#include "runtime/assmeth.h"
#include "runtime/stringho.h"

namespace importtest {
namespace {

// Drives the changeable imported column's set path through a fixture that delivers server messages
// and captures what the client sends. SetUp makes a changeable column and connects, and MakeValid
// settles a record through a read answer. Sets turns captured set questions into short text
// ("record vVersion kKind" plus the payload), with Edits rendering a change chain as tokens, and
// Now steps the engine before reading so queued work has landed. Table tests call Again with false
// for the first row only, and call Take or Sets before asserting so earlier traffic is not
// counted.
class ImportSetTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    column = &Column(true);
    // Connecting last lets set questions go out as they are made; ARecordSetTwiceOfflineThenAsked
    // disconnects to see them queue instead.
    Connect();
  }
  // The record made VALID with the value and version given.
  void MakeValid(Natural record, const std::string& text, Natural version) {
    Rt(*column).Get(N(record));
    Deliver("Col-CONNECT-GET-ANSWER", ReadAnswer(record, 0, text, int64_t(version)));
    StepEngine();
    // Take drains the read question, so the next Take or Sets sees only what follows the record
    // becoming VALID.
    Take();
  }
  // The set messages since the last call, as (record, version, kind, what
  // follows as text: the value, "null" or the change).
  std::vector<std::string> Sets() {
    std::vector<std::string> out;
    // Take consumes every captured message, and messages for other endpoints are dropped here for
    // good.
    for (Sent& sent : Take()) {
      if (sent.endpoint != "Col-CONNECT-SET-QUESTION") continue;
      // The body is read in a fixed order: record, version, kind, then a payload that depends on
      // the kind. Kind 0 carries a value, kind 2 a change, and kind 1 carries nothing more.
      Recno_Ref record = ReadRecord(sent.body);
      quint32 version = 0, kind = 0;
      sent.body.Read(version);
      sent.body.Read(kind);
      std::string what = std::to_string(record ? record->GetNatural() : 0) + " v" + std::to_string(version) +
                         " k" + std::to_string(kind);
      if (kind == 0) what += " " + Bytes(ReadValue(sent.body));
      if (kind == 2) what += " " + Edits(ReadChange(sent.body));
      // ok and AtEnd together require that the body was read exactly, with no short read and no
      // trailing bytes.
      EXPECT_TRUE(sent.body.ok);
      EXPECT_TRUE(sent.body.AtEnd());
      out.push_back(what);
    }
    return out;
  }
  // A string change as text: =n keep, -n drop, +text insert, R:text replace.
  static std::string Edits(const Change& change) {
    std::string text;
    // Walks the subchange chain. A COPY ends it and keeps the rest unchanged, so a chain that is
    // only a COPY prints "COPY". For example, abc to abX reads as "=2 -1 +X ": keep 2, drop 1,
    // insert X, each token followed by a space.
    for (const Change* c = &change; c; c = c->GetSubchange()) {
      switch (c->GetType()) {
        case Change::COPY:
          return text.empty() ? "COPY" : text;
        case Change::REPLACE:
          return text + (c->GetValue() ? "R:" + Bytes(c->GetValue()) : "R:null");
        case Change::COPYSTR:
          text += "=" + std::to_string(c->GetDescendantLength()) + " ";
          break;
        case Change::DELETESTR:
          text += "-" + std::to_string(c->GetDescendantLength()) + " ";
          break;
        case Change::INSERTSTR: {
          String s = c->GetStr();
          // An empty string may have no buffer, so a null Str is replaced by an empty text before
          // building the token.
          text += "+" + std::string(s.Str() ? s.Str() : "", s.Length()) + " ";
          break;
        }
        // An unexpected change type ends the text with "?", so any comparison with an expected
        // string fails visibly.
        default:
          return text + "?";
      }
    }
    return text;
  }
  std::string Now(Natural record) {
    // The engine is stepped first so outstanding reads can finish. A value still being asked gets
    // " (pending)" appended.
    StepEngine();
    bool pending = false;
    std::string value = Value(*column, record, &pending);
    return pending ? value + " (pending)" : value;
  }
  void SetAnswered(Natural record, Natural version, const Change& change) {
    Deliver("Col-CONNECT-SET-ANSWER", SetAnswer(record, version, change));
  }

  ImportedColumn* column = nullptr;
};

TEST_F(ImportSetTest, SetBodiesOfEachKind) {
  // Never received: the whole value with version 0; a read right after has it.
  Assign(*column, 5, S("new"));
  EXPECT_EQ(StateOf(*column, 5), State::SETTING);
  std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].endpoint, "Col-CONNECT-SET-QUESTION");
  EXPECT_EQ(sent[0].body.Hex(), "05 00 00 00 00 00 00 00 00 00 00 00 FF 03 00 00 00 6E 65 77");
  bool pending = true;
  EXPECT_EQ(Value(*column, 5, &pending), "new");
  // The assigned value is held locally, so the read answers at once without waiting for the
  // server.
  EXPECT_FALSE(pending);
  // A null value: kind 1 and nothing after it.
  Assign(*column, 6, Recno_Ref());
  sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body.Hex(), "06 00 00 00 00 00 00 00 01 00 00 00");
  // A received value: the difference, made on the received version.
  MakeValid(7, "abc", 3);
  Assign(*column, 7, S("aXbc"));
  sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body.Hex(),
            "07 00 00 00 03 00 00 00 02 00 00 00 05 00 00 00 01 00 00 00 07 00 00 00 01 00 00 "
            "00 58 01 00 00 00");
}

// Answers as the server's bytes, written out here rather than encoded by
// the client's own communicators.
TEST_F(ImportSetTest, AnswerBodiesAsBytes) {
  auto bytes = [](const std::string& hex) {
    Body body;
    for (size_t at = 0; at < hex.size(); at += 3)
      body.bytes.push_back(uint8_t(std::stoul(hex.substr(at, 2), nullptr, 16)));
    return body;
  };
  // The record is asked first so the hand-written answer meets an outstanding question.
  Rt(*column).Get(N(5));
  // Dependencies 7, record 5, a value (a miss: 255 and the text), version 3.
  Deliver("Col-CONNECT-GET-ANSWER",
          bytes("07 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00 FF 03 00 00 00 61 62 63 "
                "03 00 00 00"));
  Natural version = 0;
  EXPECT_EQ(StateOf(*column, 5, &version), State::VALID);
  EXPECT_EQ(version, 3u);
  EXPECT_EQ(Now(5), "abc");
  // The short answer to a set: no dependencies, the record, nothing more.
  Assign(*column, 5, S("abcd"));
  Deliver("Col-CONNECT-SET-ANSWER", bytes("00 00 00 00 05 00 00 00"));
  EXPECT_EQ(StateOf(*column, 5, &version), State::VALID);
  EXPECT_EQ(version, 0u);
  // A set answered with the server's value: version 9, REPLACE by "xyz".
  Assign(*column, 5, S("q"));
  Deliver("Col-CONNECT-SET-ANSWER",
          bytes("00 00 00 00 05 00 00 00 09 00 00 00 02 00 00 00 FF 03 00 00 00 78 79 7A"));
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(StateOf(*column, 5, &version), State::VALID);
  EXPECT_EQ(version, 9u);
  EXPECT_EQ(Now(5), "xyz");
}

TEST_F(ImportSetTest, WhatASetSendsInEachState) {
  struct Row {
    const char* what;
    uint32_t before;  // 0: no entry
    std::string value;
    std::vector<std::string> sets;
  };
  const std::vector<Row> rows = {
      {"never received", 0, "abc", {"5 v0 k0 abc"}},
      {"never received, to null", 0, "", {"5 v0 k1"}},
      {"never received, to the default it reads", 0, "dflt", {"5 v0 k0 dflt"}},
      {"valid, to another value", State::VALID, "abX", {"5 v4 k2 =2 -1 +X "}},
      {"valid, to the value it has", State::VALID, "abc", {}},
      {"invalid, to the value it has", State::INVALID, "abc", {"5 v4 k0 abc"}},
      {"questioning, to the value it has", State::QUESTIONING, "abc", {"5 v4 k0 abc"}},
      {"questioning, to null", State::QUESTIONING, "", {"5 v4 k1"}},
  };
  bool later = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Again(later);
    later = true;
    // Each row with an earlier state starts from "abc" at version 4. Forget makes it INVALID, and
    // a further Get makes it QUESTIONING; the ASSERT checks that the intended state was reached.
    if (row.before) MakeValid(5, "abc", 4);
    if (row.before == State::INVALID || row.before == State::QUESTIONING) Base(*column).Forget(N(5));
    if (row.before == State::QUESTIONING) Rt(*column).Get(N(5));
    ASSERT_EQ(StateOf(*column, 5), row.before);
    Take();
    // An empty value in the table stands for null, which reads back as "<null>".
    Assign(*column, 5, row.value.empty() ? Recno_Ref() : S(row.value));
    EXPECT_EQ(Sets(), row.sets);
    // Only an unchanged VALID value sends nothing and stays VALID. INVALID and QUESTIONING send
    // the whole value as kind 0 on version 4, even when it is unchanged.
    EXPECT_EQ(StateOf(*column, 5), row.sets.empty() ? State::VALID : State::SETTING);
    EXPECT_EQ(Now(5), row.value.empty() ? "<null>" : row.value);
  }
}

TEST_F(ImportSetTest, LaterChangesWaitForTheAnswerAndGoWithItsVersion) {
  MakeValid(5, "abc", 1);
  Assign(*column, 5, S("abcd"));
  Assign(*column, 5, S("abcde"));
  Assign(*column, 5, S("xabcde"));
  // Only the first assignment goes out, as abc to abcd "=3 +d " on version 1. The two later
  // assignments are gathered into the held change.
  EXPECT_EQ(Sets(), std::vector<std::string>{"5 v1 k2 =3 +d "});
  Change held;
  EXPECT_EQ(StateOf(*column, 5, nullptr, &held), State::SETTING);
  EXPECT_NE(held.GetType(), Change::COPY);
  EXPECT_EQ(Now(5), "xabcde");
  // Taken as sent: the held changes go next, on the answer's version.
  SetAnswered(5, 2, Change());
  EXPECT_FALSE(Suspended());
  std::vector<std::string> sets = Sets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].substr(0, 9), "5 v2 k2 +");
  Natural version = 0;
  EXPECT_EQ(StateOf(*column, 5, &version, &held), State::SETTING);
  EXPECT_EQ(version, 2u);
  EXPECT_EQ(held.GetType(), Change::COPY);
  // With nothing held, the second answer settles the record as VALID at the answer's version 3.
  SetAnswered(5, 3, Change());
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(StateOf(*column, 5, &version), State::VALID);
  EXPECT_EQ(version, 3u);
  EXPECT_EQ(Now(5), "xabcde");
}

TEST_F(ImportSetTest, AnswersToASet) {
  Change other(Change::REPLACE, S("srv"));
  Change edit(Change::COPYSTR, 1, new Change(Change::INSERTSTR, String("S", 1), new Change()));
  struct Row {
    const char* what;
    std::vector<std::string> local;  // values assigned, the first one sent
    bool shortanswer;
    const Change* server;
    std::string value;
    uint32_t state;
    Natural version;
    std::vector<std::string> sets;  // sent after the answer
  };
  const std::vector<Row> rows = {
      {"the short answer", {"aXbc"}, true, nullptr, "aXbc", State::VALID, 0, {}},
      {"the server's value, nothing held", {"aXbc"}, false, &other, "srv", State::VALID, 8, {}},
      {"the server's edit, nothing held", {"aXbc"}, false, &edit, "aSXbc", State::VALID, 8, {}},
      {"the server's value against a held value",
       {"aXbc", "q", "r"},
       false,
       &other,
       "r",
       State::SETTING,
       8,
       {"5 v8 k0 r"}},
      {"the server's edit rebased under a held edit",
       {"abc", "aXbc"},
       false,
       &edit,
       "aSXbc",
       State::SETTING,
       8,
       {"5 v8 k2 =2 +X "}},
  };
  bool later = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Again(later);
    later = true;
    // Every row restarts from "abd" at version 1, so the first assigned value is sent on version 1
    // and later values are held.
    MakeValid(5, "abd", 1);
    for (const std::string& v : row.local) Assign(*column, 5, S(v));
    // Drains the first set, so Sets after the answer shows only what the answer released.
    Sets();
    if (row.shortanswer) {
      Body out;
      // The short answer is just dependencies and the record; the table expects VALID at version 0
      // with the local value kept.
      Dependencies(out);
      Record(out, N(5));
      Deliver("Col-CONNECT-SET-ANSWER", out);
    } else {
      SetAnswered(5, 8, *row.server);
    }
    EXPECT_FALSE(Suspended());
    EXPECT_EQ(Sets(), row.sets);
    Natural version = 0;
    EXPECT_EQ(StateOf(*column, 5, &version), row.state);
    EXPECT_EQ(version, row.version);
    // For example, in the rebase row the local values are abc and then aXbc, so abc is sent and
    // "=2 +X" is held. The server edit "=1 +S" gives aSXbc, and the held edit goes out on version
    // 8.
    EXPECT_EQ(Now(5), row.value);
  }
}

TEST_F(ImportSetTest, RefusedSetAnswersChangeNothingAndWarnNothing) {
  struct Row {
    const char* what;
    bool set;  // record 5 was set
    std::function<Body()> body;
  };
  const std::vector<Row> rows = {
      {"dependencies not ascending", true,
       [&] {
         return Words({3, 2, 0}, 5, {});
       }},
      {"no record", true, [&] { return Words({0}, 0, {}); }},
      {"the invalid version", true,
       [&] {
         return Words({0}, 5, {0xFFFFFFFFu, 1});
       }},
      {"a record never set", false, [&] { return Words({0}, 5, {}); }},
      {"a record set on another record", true,
       [&] {
         return Words({0}, 6, {2, 1});
       }},
  };
  bool later = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Again(later);
    later = true;
    MakeValid(5, "abc", 1);
    MakeValid(6, "def", 1);
    if (row.set) Assign(*column, 5, S("abcd"));
    uint32_t before = StateOf(*column, 5);
    Sets();
    std::vector<std::string> warnings = LoggedWarnings();
    Deliver("Col-CONNECT-SET-ANSWER", row.body());
    // A refused answer suspends delivery. Warnings are logged, but none of them begins with
    // "ImportedColumn".
    EXPECT_TRUE(Suspended());
    std::vector<std::string> logged = LoggedWarnings();
    ASSERT_GT(logged.size(), warnings.size());
    for (size_t i = warnings.size(); i < logged.size(); i++)
      EXPECT_NE(logged[i].rfind("ImportedColumn", 0), 0u) << logged[i];
    // Both records keep their state. Record 5 still reads the held "abcd" when it was set, and
    // "abc" otherwise.
    EXPECT_EQ(StateOf(*column, 5), before);
    EXPECT_EQ(StateOf(*column, 6), State::VALID);
    EXPECT_EQ(Now(5), row.set ? "abcd" : "abc");
  }
}

TEST_F(ImportSetTest, AnAnswerDeliveredAgainChangesNothing) {
  MakeValid(5, "abc", 1);
  Assign(*column, 5, S("abcd"));
  SetAnswered(5, 2, Change());
  // serverid is the id of the answer just delivered; each Deliver advances it by one, as the
  // ASSERT below checks.
  quint32 id = serverid;
  Assign(*column, 5, S("abcde"));
  Sets();
  Deliver("Col-CONNECT-SET-ANSWER", SetAnswer(5, 9, Change(Change::REPLACE, S("zzz"))));
  ASSERT_EQ(serverid, id + 1);
  Assign(*column, 5, S("q"));
  // The repeat of the first answer, now that record 5 is SETTING again.
  Repeat("Col-CONNECT-SET-ANSWER", SetAnswer(5, 4, Change(Change::REPLACE, S("old"))), id);
  EXPECT_FALSE(Suspended());
  Natural version = 0;
  EXPECT_EQ(StateOf(*column, 5, &version), State::SETTING);
  EXPECT_EQ(version, 9u);
  EXPECT_EQ(Now(5), "q");
}

TEST_F(ImportSetTest, AReadAnswerMeetingASetIsFiledNotApplied) {
  // Asked, then set before the answer: the set goes whole on version 0.
  Rt(*column).Get(N(5));
  Assign(*column, 5, S("mine"));
  EXPECT_EQ(Sets(), std::vector<std::string>{"5 v0 k0 mine"});
  // The read answer's version 4 and value "theirs" are not taken while the set is unanswered; the
  // set answer later brings version 5.
  Deliver("Col-CONNECT-GET-ANSWER", ReadAnswer(5, 0, "theirs", 4));
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(StateOf(*column, 5), State::SETTING);
  EXPECT_EQ(Now(5), "mine");
  // A change notice leaves it too.
  Base(*column).Forget(N(5));
  EXPECT_EQ(StateOf(*column, 5), State::SETTING);
  SetAnswered(5, 5, Change());
  Natural version = 0;
  EXPECT_EQ(StateOf(*column, 5, &version), State::VALID);
  EXPECT_EQ(version, 5u);
  EXPECT_EQ(Now(5), "mine");
}

TEST_F(ImportSetTest, ARecordSetTwiceOfflineThenAsked) {
  // The question waits in the queue while the entry grows with the sets.
  Disconnect();
  Rt(*column).Get(N(5));
  Assign(*column, 5, S("one"));
  Assign(*column, 5, S("one two"));
  Assign(*column, 5, S("one two three"));
  Rt(*column).Get(N(6));
  Connect();
  std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].endpoint, "Col-CONNECT-GET-QUESTION");
  // The queue keeps question order: GET 5, one SET 5 for all three assignments, then GET 6.
  EXPECT_EQ(sent[0].body.Hex(), "05 00 00 00 00 00 00 00");
  EXPECT_EQ(sent[1].endpoint, "Col-CONNECT-SET-QUESTION");
  EXPECT_EQ(sent[2].endpoint, "Col-CONNECT-GET-QUESTION");
  EXPECT_EQ(sent[2].body.Hex(), "06 00 00 00 00 00 00 00");
  for (const Sent& s : sent) unconfirmed.push_back(s.id);
  Deliver("Col-CONNECT-GET-ANSWER", ReadAnswer(5, 0, "server", 2));
  SetAnswered(5, 3, Change());
  // The growth from "one" held while offline goes out after the answer, on version 3, as "=3 + two
  // three ".
  EXPECT_EQ(Sets(), std::vector<std::string>{"5 v3 k2 =3 + two three "});
  Deliver("Col-CONNECT-GET-ANSWER", ReadAnswer(6, 0, "six", 2));
  SetAnswered(5, 4, Change());
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(StateOf(*column, 5), State::VALID);
  EXPECT_EQ(Now(5), "one two three");
  EXPECT_EQ(Now(6), "six");
}

TEST_F(ImportSetTest, AnAssignmentUnderAClashChangesNothing) {
  MakeValid(5, "abc", 1);
  AssignMethod_Action<-1> clashed(Rt(*column), N(5), S("new"), true);
  MethodRunTime_hooks.clashcount = [] { return 1u; };
  // With a clash count of 1, Execute sends nothing and the record stays VALID at "abc".
  clashed.Execute();
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(StateOf(*column, 5), State::VALID);
  EXPECT_EQ(Now(5), "abc");
  MethodRunTime_hooks.clashcount = [] { return 0u; };
  clashed.Execute();
  // Run again with no clash, the same action sends the whole value as kind 0 on version 1.
  EXPECT_EQ(Sets(), std::vector<std::string>{"5 v1 k0 new"});
}

// A value holder with variants: a server change for another variant does
// not fit the held one, and the answer is refused whole.
TEST_F(ImportSetTest, AServerChangeThatDoesNotFitRefusesTheAnswer) {
  VirtualHolder& t = Make<VirtualHolder>("T");
  t.Inherit("a", Re<Holder>(*s));
  t.Inherit("b", Re<Holder>(*n));
  HolderRunTime_Base& tv = H(t);
  auto variant = [&](const std::string& text) {
    // Each variant is built from a string in context holder 0, so "abc" here and "aXYbc" below
    // share variant 0.
    return tv.CreateVirtual(0, tv.ContextHolder(0)->CreateString(String(text.data(), uint32_t(text.size()))));
  };
  Script script;
  PlanColumn& deflt = Own(new PlanColumn("Dv", *n, t, &script));
  deflt.isstatic = true;
  deflt.value = [&](const Recno_Ref&) { return variant("none"); };
  ImportedColumn& v = Own(new ImportedColumn(Re<::Column>(deflt), true, "SERVER", 1, "Var"));
  Rt(v).Get(N(5));
  Body answer;
  Dependencies(answer);
  Record(answer, N(5));
  answer.Write(0u);
  tv.GetCommunicator().SendRecno(*server, true, variant("abc"), answer);
  answer.Write(1u);
  Deliver("Var-CONNECT-GET-ANSWER", answer);
  ASSERT_EQ(StateOf(v, 5), State::VALID);
  auto edit = [&](Natural at, const char* text) {
    Edit(v, 5,
         Change(Change::NESTVIRTUAL, 0u,
                new Change(Change::COPYSTR, uint32_t(at),
                           new Change(Change::INSERTSTR, String(text, 1), new Change()))));
  };
  // The first edit is sent and the second is held, so the pending change below is a NESTVIRTUAL on
  // variant 0.
  edit(1, "X");
  edit(2, "Y");
  Take();
  Body refused;
  Dependencies(refused);
  Record(refused, N(5));
  refused.Write(2u);
  // This server change nests into variant 1, which cannot merge with the held variant 0 edit. The
  // whole answer is refused with the Change_Merge warning.
  Change other(Change::NESTVIRTUAL, 1u, new Change(Change::REPLACE, Nat(*n, 9)));
  other.Send(tv.GetCommunicator(), *server, true, refused);
  size_t warnings = LoggedWarnings().size();
  Deliver("Var-CONNECT-SET-ANSWER", refused);
  EXPECT_TRUE(Suspended());
  std::vector<std::string> logged = LoggedWarnings();
  ASSERT_GT(logged.size(), warnings);
  EXPECT_EQ(logged[warnings], "Change_Merge - NESTVIRTUAL - incompatible");
  bool found = false;
  State state = Base(v).StateOf(N(5), found);
  // The refused answer leaves SETTING, version 1 and the held edit in place, and the local value
  // still shows both edits.
  EXPECT_EQ(state.state, State::SETTING);
  EXPECT_EQ(state.version, 1u);
  EXPECT_EQ(state.pendingchange.GetType(), Change::NESTVIRTUAL);
  StepEngine();
  EXPECT_EQ(Text(Rt(v).Get(N(5)).first), Text(variant("aXYbc")));
}

// A set unanswered when the program stops stays SETTING in the data file;
// its WRITE is kept by the engine and goes again in the next run.
TEST_F(ImportSetTest, ASetOutlivesARestart) {
  MakeValid(5, "abc", 1);
  Assign(*column, 5, S("abcd"));
  std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  Disconnect();
  // The column is replaced by its restarted form. Its state comes back as SETTING at version 1
  // with a COPY held change, and the value "abcd" is read from the data file.
  column = &Restarted(*column);
  Change held;
  Natural version = 0;
  EXPECT_EQ(StateOf(*column, 5, &version, &held), State::SETTING);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(held.GetType(), Change::COPY);
  EXPECT_EQ(Now(5), "abcd");
  Connect();
  std::vector<Sent> again = Take();
  ASSERT_EQ(again.size(), 1u);
  // The resent set question has the same id and bytes as the one sent before the restart.
  EXPECT_EQ(again[0].id, sent[0].id);
  EXPECT_EQ(again[0].body.Hex(), sent[0].body.Hex());
  unconfirmed = {again[0].id};
  SetAnswered(5, 2, Change());
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(StateOf(*column, 5, &version), State::VALID);
  EXPECT_EQ(version, 2u);
  EXPECT_EQ(Now(5), "abcd");
}

// Strings whose changes never merge: what a holder may answer for changes
// it cannot put together.
class StubbornStrings : public StringHolder_Adaptor {
 public:
  using StringHolder_Adaptor::StringHolder_Adaptor;
  // Merging always fails, so every change made while another is held forces the whole value to be
  // kept.
  bool MergeChanges(const Change&, Change&) override { return false; }
};
class StubbornHolder : public StringHolder {
 public:
  void Run() override { new StubbornStrings(*this); }
};

TEST_F(ImportSetTest, ARefusedMergeHoldsTheWholeNewValue) {
  StubbornHolder& t = Make<StubbornHolder>();
  auto& deflt = Own(new ConstantColumn<String>(Re<Holder>(*n), Re<Holder>(t), StdString(""), "Ds"));
  ImportedColumn& c = Own(new ImportedColumn(Re<::Column>(deflt), true, "SERVER", 1, "Stub"));
  auto text = [&](const char* v) { return H(t).CreateString(String(v, uint32_t(strlen(v)))); };
  Assign(c, 5, text("abc"));
  // The first assignment is sent and the second is held without merging. The third must merge with
  // the held change, fails, and is held as a REPLACE of "abcde".
  Assign(c, 5, text("abcd"));
  size_t warnings = LoggedWarnings().size();
  Assign(c, 5, text("abcde"));
  std::vector<std::string> logged = LoggedWarnings();
  ASSERT_EQ(logged.size(), warnings + 1);
  EXPECT_EQ(logged.back(),
            "ImportedColumn::Apply - changes of Stub cannot be merged, the value is sent whole");
  Change held;
  EXPECT_EQ(StateOf(c, 5, nullptr, &held), State::SETTING);
  ASSERT_EQ(held.GetType(), Change::REPLACE);
  EXPECT_EQ(Bytes(held.GetValue()), "abcde");
  Take();
  Body answer;
  Dependencies(answer);
  Record(answer, N(5));
  answer.Write(2u);
  // A COPY answer on version 2 releases the held REPLACE, which goes out as kind 0 carrying the
  // whole value.
  Change(Change::COPY).Send(H(t).GetCommunicator(), *server, true, answer);
  Deliver("Stub-CONNECT-SET-ANSWER", answer);
  std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].endpoint, "Stub-CONNECT-SET-QUESTION");
  // The whole value, on the answer's version.
  EXPECT_EQ(sent[0].body.Hex(), "05 00 00 00 02 00 00 00 00 00 00 00 FF 05 00 00 00 61 62 63 64 65");
  StepEngine();
  EXPECT_EQ(Bytes(Rt(c).Get(N(5)).first), "abcde");
}

using ImportFatalDeathTest = ImportSetTest;

TEST_F(ImportFatalDeathTest, WhatNoCallerMayDo) {
  struct Row {
    const char* what;
    std::function<void()> call;
    const char* report;
  };
  const Row rows[] = {
      {"a static read of the read-only kind", [&] { Rt(Column(false, "R")).GetStatic2(N(1), nullptr); },
       "Error #7co178\n"},
      {"a static read of the changeable kind", [&] { Rt(*column).GetStatic2(N(1), nullptr); },
       "Error #7co178\n"},
      {"a set of the read-only kind", [&] { Assign(Column(false, "R"), 1, S("x")); }, "Error #7co45\n"},
      {"versioned writes on the read-only kind", [&] { Rt(Column(false, "R")).FlagVersioned(); },
       "Error #7co47\n"},
      {"a read-only change through the read",
       [&] {
         Change change(Change::REPLACE, S("x"));
         // NOVERSION is passed as the version with a REPLACE change, through Apply0 on the
         // read-only kind.
         Natural version = PermanentColumn::NOVERSION;
         Base(Column(false, "R")).Apply0(N(1), version, change);
       },
       "Error #7im80\n"},
  };
  for (const Row& row : rows) EXPECT_DEATH(row.call(), row.report) << row.what;
}

}  // namespace
}  // namespace importtest
