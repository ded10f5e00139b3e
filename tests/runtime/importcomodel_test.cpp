// A seeded model of a changeable imported column against a server column
// kept here: record to value and versioned history, the server's own edits
// with their change notices, answers computed when they go out, reads,
// assignments and string edits at random moments, delayed answers,
// reconnects with messages sent again, soft resets when the client allows
// them, commits, and clean restarts (after a commit: the engine keeps the
// queue, the column its received states). At every step no record has more
// than one read and one set outstanding; at quiescence every read is
// settled and equals the server, and no record is left asking or setting.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <set>

#include "importcofix.h"

namespace importtest {
namespace {

constexpr Natural RECORDS = 4;

// How the server takes a change made on a version it has moved past.
enum Flavour { REBASING, REFUSING };

class ImportColumnModelTest : public ImportTest {
 protected:
  struct Message {
    quint32 id;
    bool set;
    Natural record;
    Natural version;    // the version the client had
    std::string value;  // a set: the client's value after its change
  };
  struct Output {
    bool notice;
    quint32 id;  // the client message answered
    bool set;
    Natural record;
    Natural version;  // a read: the version the question carried
    std::string value;
    bool refused = false;  // a set the server did not take
  };

  void SetUp() override {
    ImportTest::SetUp();
    column = &Column(true);
    Base(*column);
    Connect();
    history.clear();
    for (Natural r = 1; r <= RECORDS; r++) history[r] = {"", "base" + std::to_string(r)};
    inbox.clear();
    output.clear();
    seen.clear();
    applied.clear();
    outstanding.clear();
    online = true;
    flavour = REBASING;
  }

  Recno_Ref Make(const std::string& text) { return S(text); }
  std::string Apply(const std::string& base, const Change& change, bool& ok) {
    Recno_Ref value = Make(base);
    ok = H(*s).ApplyChange(change, value) && value;
    return ok ? Bytes(value) : base;
  }
  Change DiffOf(const std::string& a, const std::string& b) {
    Change out;
    H(*s).Diff(Make(a), Make(b), out);
    return out;
  }
  const std::string& Current(Natural r) { return history[r].back(); }
  Natural VersionOf(Natural r) { return Natural(history[r].size() - 1); }

  // The client's new messages, read in wire order with the server's lists.
  void Collect() {
    for (Sent& sent : Take()) {
      Message m{sent.id, sent.endpoint == "Col-CONNECT-SET-QUESTION", 0, 0, ""};
      Recno_Ref record = ReadRecord(sent.body);
      ASSERT_TRUE(record);
      m.record = record->GetNatural();
      sent.body.Read(m.version);
      if (m.set) {
        quint32 kind = 0;
        sent.body.Read(kind);
        ASSERT_LE(m.version, VersionOf(m.record));
        if (kind == 0) m.value = Bytes(ReadValue(sent.body));
        ASSERT_NE(kind, 1u);  // the model sets no nulls
        if (kind == 2) {
          bool ok = false;
          m.value = Apply(history[m.record][m.version], ReadChange(sent.body), ok);
          ASSERT_TRUE(ok) << "a change that does not fit the version it was made on";
        }
      }
      ASSERT_TRUE(sent.body.ok && sent.body.AtEnd());
      if (seen.count(m.id)) continue;  // sent again after a reconnect
      seen.insert(m.id);
      inbox.push_back(m);
      int& count = outstanding[{m.record, m.set}];
      count++;
      ASSERT_LE(count, 1) << "two " << (m.set ? "sets" : "reads") << " outstanding for record " << m.record;
    }
  }

  // The server takes the oldest message: a set is applied once.
  void Process() {
    Message m = inbox.front();
    inbox.pop_front();
    bool refused = false;
    if (m.set && !applied.count(m.id)) {
      applied.insert(m.id);
      Natural r = m.record;
      std::string result = m.value;
      if (m.version != 0 && m.version != VersionOf(r)) {
        std::string base = history[r][m.version];
        stats["stale sets"]++;
        if (flavour == REBASING) {
          Change mine = DiffOf(base, m.value);
          Change theirs = DiffOf(base, Current(r));
          bool ok = Change_Merge(mine, theirs);
          if (ok) result = Apply(Current(r), mine, ok);
          if (!ok) result = Current(r);
        } else {
          result = Current(r);
          refused = true;
        }
      }
      if (result != Current(r)) history[r].push_back(result);
    }
    output.push_back(Output{false, m.id, m.set, m.record, m.version, m.value, refused});
  }

  void ServerEdit(Natural r) {
    std::string v = Current(r);
    size_t at = v.empty() ? 0 : rng() % (v.size() + 1);
    if (rng() % 2 && !v.empty() && at < v.size())
      v.erase(at, 1);
    else
      v.insert(at, 1, char('A' + rng() % 26));
    history[r].push_back(v);
    output.push_back(Output{true, 0, false, r, 0, ""});
  }

  // The oldest output goes out; answers say what the server holds now.
  void DeliverOne() {
    Output o = output.front();
    output.pop_front();
    if (o.notice) {
      Base(*column).Forget(N(o.record));
      return;
    }
    Body body;
    Dependencies(body);
    Record(body, N(o.record));
    Natural r = o.record;
    if (o.set) {
      stats[o.value == Current(r) ? "sets taken as sent" : "sets answered with a change"]++;
      body.Write(VersionOf(r));
      // A refused change is answered with the whole value.
      ChangeOut(body, o.refused ? Change(Change::REPLACE, Make(Current(r))) : DiffOf(o.value, Current(r)));
    } else if (o.version != 0 && rng() % 2) {
      body.Write(3u);
      ChangeOut(body, DiffOf(history[r][o.version], Current(r)));
      body.Write(VersionOf(r));
    } else {
      body.Write(0u);
      Val(body, Make(Current(r)));
      body.Write(VersionOf(r));
    }
    std::string endpoint = o.set ? "Col-CONNECT-SET-ANSWER" : "Col-CONNECT-GET-ANSWER";
    Feed(Token(++serverid, endpoint, body));
    Feed(W(0x80000000u + o.id));
    outstanding[{o.record, o.set}]--;
    ASSERT_FALSE(Suspended()) << ::testing::PrintToString(LoggedWarnings());
  }

  void ClientSet(Natural r) {
    StepEngine();
    std::string v = Value(*column, r);
    if (v == "<null>") v.clear();
    switch (rng() % 3) {
      case 0:
        Assign(*column, r, Make("new" + std::to_string(rng() % 100)));
        break;
      case 1: {
        std::string w = v;
        w.insert(rng() % (w.size() + 1), 1, char('a' + rng() % 26));
        Assign(*column, r, Make(w));
        break;
      }
      default: {
        std::string w = v;
        if (!w.empty()) w.erase(rng() % w.size(), 1);
        Edit(*column, r, DiffOf(v, w));
        break;
      }
    }
  }

  void GoOffline() {
    Disconnect();
    online = false;
    // Undelivered answers go; notices and taken sets stay with the server,
    // and every message not answered comes again.
    std::deque<Output> kept;
    for (Output& o : output)
      if (o.notice) kept.push_back(o);
    for (Output& o : output)
      if (!o.notice) seen.erase(o.id);
    for (Message& m : inbox) seen.erase(m.id);
    for (Output& o : output)
      if (!o.notice) outstanding[{o.record, o.set}]--;
    for (Message& m : inbox) outstanding[{m.record, m.set}]--;
    output = kept;
    inbox.clear();
  }
  void GoOnline() {
    stats["reconnects"]++;
    Connect();
    online = true;
  }
  // Only offline and with no write unconfirmed, as the client does it.
  void SoftReset() {
    if (online || Protocol_::PendingWrites() != 0) return;
    Protocol_::SoftReset(1);
    Resetable::ResetOrigin(1);
    stats["soft resets"]++;
    seen.clear();
    applied.clear();
    outstanding.clear();
    serverid = 0;
  }

  // A clean stop after a commit and a new run on the same data file; the
  // engine keeps the queue, the column its received states.
  void RestartClient() {
    if (online) GoOffline();
    column = &Restarted(*column);
    stats["restarts"]++;
  }

  void Run(uint32_t seed, int steps) {
    rng.seed(seed);
    for (int step = 0; step < steps && !HasFatalFailure(); step++) {
      Natural r = 1 + Natural(rng() % RECORDS);
      unsigned op = rng() % 16;
      switch (op) {
        case 0:
        case 1:
        case 2:
          Rt(*column).Get(N(r));
          break;
        case 3:
        case 4:
          ClientSet(r);
          break;
        case 5:
          ServerEdit(r);
          break;
        case 6:
        case 7:
        case 8:
          if (!inbox.empty()) Process();
          break;
        case 9:
        case 10:
        case 11:
          if (online && !output.empty()) DeliverOne();
          break;
        case 12:
          if (online)
            GoOffline();
          else
            GoOnline();
          break;
        case 13:
          SoftReset();
          break;
        case 14:
          Collect();
          Commit();
          break;
        case 15:
          if (rng() % 4 == 0) RestartClient();
          break;
        default:
          StepEngine();
          break;
      }
      if (online) Collect();
    }
    if (!online) GoOnline();
    // Quiescence: everything answered, every record read until settled.
    for (int round = 0; round < 50 && !HasFatalFailure(); round++) {
      Collect();
      while (!inbox.empty()) Process();
      while (!output.empty() && !HasFatalFailure()) DeliverOne();
      StepEngine();
      bool settled = true;
      for (Natural r = 1; r <= RECORDS; r++) settled &= !Rt(*column).Get(N(r)).second.Pending();
      Collect();
      if (settled && inbox.empty() && output.empty()) break;
    }
    for (Natural r = 1; r <= RECORDS; r++) {
      SCOPED_TRACE("record " + std::to_string(r));
      bool pending = true;
      EXPECT_EQ(Value(*column, r, &pending), Current(r));
      EXPECT_FALSE(pending);
      uint32_t state = StateOf(*column, r);
      EXPECT_NE(state, State::QUESTIONING);
      EXPECT_NE(state, State::SETTING);
    }
  }

  ImportedColumn* column = nullptr;
  std::mt19937 rng;
  Flavour flavour = REBASING;
  bool online = true;
  std::map<Natural, std::vector<std::string>> history;  // by version, from 1
  std::deque<Message> inbox;
  std::deque<Output> output;
  std::set<quint32> seen;
  std::set<quint32> applied;  // sets taken, by message id
  std::map<std::pair<Natural, bool>, int> outstanding;
  std::map<std::string, int> stats;  // over all seeds: what the runs went through
};

TEST_F(ImportColumnModelTest, ARebasingServer) {
  for (uint32_t seed = 1; seed <= 12; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Again(seed > 1);
    Run(seed, 400);
  }
  for (const char* what : {"stale sets", "soft resets", "reconnects", "restarts", "sets taken as sent",
                           "sets answered with a change"})
    EXPECT_GT(stats[what], 3) << what;
}

TEST_F(ImportColumnModelTest, AServerRefusingStaleChanges) {
  for (uint32_t seed = 101; seed <= 108; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Again(seed > 101);
    flavour = REFUSING;
    Run(seed, 400);
  }
}

// The concurrent edits of one value: the client makes "aXbc" then "aXbcY"
// of "abc" while the server makes "ab"; a rebasing server and the client
// meet at "aXbY", one refusing the stale change at its own value.
TEST_F(ImportColumnModelTest, ConcurrentEditsMeetOnOneValue) {
  for (Flavour f : {REBASING, REFUSING}) {
    SCOPED_TRACE(f == REBASING ? "rebasing" : "refusing");
    Again(f == REFUSING);
    flavour = f;
    history[1] = {"", "abc"};
    Rt(*column).Get(N(1));
    Collect();
    Process();
    DeliverOne();
    StepEngine();
    Assign(*column, 1, Make("aXbc"));
    Assign(*column, 1, Make("aXbcY"));
    history[1].push_back("ab");
    Collect();
    while (!inbox.empty() || !output.empty()) {
      while (!inbox.empty()) Process();
      while (!output.empty()) DeliverOne();
      Collect();
    }
    StepEngine();
    EXPECT_EQ(Current(1), f == REBASING ? "aXbY" : "ab");
    EXPECT_EQ(Value(*column, 1), Current(1));
    EXPECT_EQ(StateOf(*column, 1), State::VALID);
  }
}

}  // namespace
}  // namespace importtest
