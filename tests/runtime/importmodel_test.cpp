// A seeded model of an imported bag against a server played by the test:
// random reads and walks, server changes with their notices (some held back
// until a reconnect), answers whole, continued at random sizes or off, local
// inserts and removals, dropped connections (also between an answer and its
// confirmation), soft resets, commits and restarts. At every step the part
// tables, the queued questions and the locks must hold together; at
// quiescence every read is complete and equals the server's bag.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "importfix.h"

namespace {

constexpr Natural GROUPS = 4;
constexpr Natural ELEMENTS = 60;

class ImportModelTest : public ImportTest {
 protected:
  std::mt19937 rng;
  std::map<Natural, std::set<Natural>> server;
  // The change-notice consumer as the test keeps it: instances filed per
  // dependency number (one number per group).
  std::map<Natural, std::set<std::pair<Natural, Natural>>> filed;
  size_t filedseen = 0;
  std::vector<Natural> heldnotices;                       // delivered only after a reconnect
  std::set<Natural> applied;                              // ids of the client's writes the server applied
  std::map<std::pair<Natural, Natural>, bool> lastlocal;  // (group, record) -> inserted
  int served = 0, restarts = 0, resets = 0;

  int R(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  void Begin(unsigned seed) {
    rng.seed(seed);
    Start(true);
    for (Natural g = 1; g <= GROUPS; g++)
      for (Natural e = 1; e <= ELEMENTS; e++)
        if (R(3) == 0) server[g].insert(e);
  }

  Protocol_TempMessage* Oldest() {
    if (!Live()) return nullptr;
    for (Protocol_TempMessage* node = Live()->messages; node; node = node->next)
      if (node->object) return node;
    return nullptr;
  }
  static uint32_t WordAt(const Protocol_TempMessage* node, int i) {
    uint32_t w = 0;
    std::memcpy(&w, node->body + 4 * i, 4);
    return w;
  }

  // The consumer files what the bag filed under the group's number.
  void TakeFiled() {
    std::vector<std::string>& all = Filed();
    for (; filedseen < all.size(); filedseen++) {
      Natural g = 0, s = 0, b = 0;
      sscanf(all[filedseen].c_str(), "%u/%u/%u", &g, &s, &b);
      filed[g].insert({g, s});
    }
  }
  // A notice for the group: every instance filed under it forgets.
  void Notice(Natural g) {
    std::set<std::pair<Natural, Natural>> instances;
    instances.swap(filed[g]);
    for (const auto& [group, start] : instances) B().Forget(Part(group, start));
  }
  void ServerChange(Natural g, bool holdnotice) {
    if (holdnotice)
      heldnotices.push_back(g);
    else
      Notice(g);
  }

  QByteArray PartReply(Natural g, uint32_t size, Natural start) {
    if (R(12) == 0) return PartBody({g + 1}, start, g, 0xFFFFFFFFu, {});
    std::vector<Natural> after;
    for (Natural e : server[g])
      if (e > start) after.push_back(e);
    size_t n = after.size();
    switch (R(3)) {
      case 0:
        n = std::min<size_t>(size, n);
        break;  // honoured
      case 1:
        n = std::min<size_t>(1 + R(4), n);
        break;  // fewer
      default:
        break;  // all at once
    }
    bool continued = n < after.size();
    std::vector<Natural> records;
    if (start && server[g].count(start) && R(3) == 0) records.push_back(start);
    records.insert(records.end(), after.begin(), after.begin() + ptrdiff_t(n));
    return PartBody({g + 1}, start, g, uint32_t(records.size()) | (continued ? 0x80000000u : 0), records);
  }

  // The server handles the oldest queued message; false when there is none.
  bool Serve(bool dropbeforeconfirm = false) {
    Protocol_TempMessage* node = Oldest();
    if (!node) return false;
    Natural id = node->messageid;
    std::string name = Name(node);
    if (name == "Stock-CONNECT-NEXT-PART-QUESTION") {
      uint32_t size = WordAt(node, 1);
      Natural start = size & 0x80000000u ? WordAt(node, 2) : 0;
      Message(ANSWER, PartReply(WordAt(node, 0), size & 0x7FFFFFFFu, start));
    } else {
      Natural e = WordAt(node, 0), g = WordAt(node, 1);
      QByteArray body = W(e) + W(g);
      bool insert = name == "Stock-CONNECT-INSERT-QUESTION";
      if (applied.insert(id).second) {
        if (insert)
          server[g].insert(e);
        else
          server[g].erase(e);
        ServerChange(g, R(4) == 0);
      }
      Message(insert ? "Stock-CONNECT-INSERT-ANSWER" : "Stock-CONNECT-REMOVE-ANSWER", body);
    }
    served++;
    if (dropbeforeconfirm) {
      Reconnect();
      return true;
    }
    Confirm(id);
    EXPECT_FALSE(Suspended());
    TakeFiled();
    return true;
  }

  // A new connection; the notices missed meanwhile are asked for.
  void Reconnect() {
    Protocol_::Delete(TIER);
    Connect();
    std::vector<Natural> held;
    held.swap(heldnotices);
    for (Natural g : held) Notice(g);
  }
  void SoftReset() {
    if (Protocol_::PendingWrites() != 0 && Resetable::WritableOrigin(TIER)) return;
    int before = Dropped();
    Protocol_::SoftReset(TIER);
    Resetable::ResetOrigin(TIER);
    EXPECT_EQ(Dropped(), before + 1);
    filed.clear();
    applied.clear();
    resets++;
    Connect();
  }
  void CommitAll() {
    Protocol_::FlushAllMessages();
    Protocol_::Flush();
    Commit();
    Store_Flushable::SyncAll();
    Protocol_::Written();
  }
  void RestartAll() {
    RestartBag();
    filedseen = 0;
    restarts++;
    Reconnect();
  }
  void LocalWrite() {
    Natural g = 1 + Natural(R(GROUPS)), e = 1 + Natural(R(ELEMENTS));
    size_t before = Queue().size();
    bool insert = R(2) == 0;
    if (insert)
      Insert(g, e);
    else
      Remove(g, e);
    if (Queue().size() > before) lastlocal[{g, e}] = insert;
  }

  // What must hold at every moment.
  void CheckInvariants(const std::string& when) {
    SCOPED_TRACE(when);
    // Tables: ends strictly ascending.
    std::map<std::pair<Natural, Natural>, uint32_t> states;  // (group, start) -> state
    for (Natural g = 1; g <= GROUPS; g++) {
      Store_Item item;
      B().received.Lookup(item, Record_RecnoOrNull(N(g)));
      if (B().received.Exists(item)) {
        const ImportedBag_State& t = B().received.GetData(item);
        ASSERT_EQ(t.state.size(), t.Ends() + 1);
        for (size_t i = 0; i < t.Ends(); i++) {
          if (i > 0) {
            EXPECT_LT(t.endswith[i - 1]->GetNatural(), t.endswith[i]->GetNatural());
          }
        }
        for (size_t i = 0; i <= t.Ends(); i++)
          states[{g, i == 0 ? 0 : t.endswith[i - 1]->GetNatural()}] = t.state[i];
      }
      B().received.Release(item);
    }
    // Questions: at most one per part, each for a part being asked.
    std::map<std::pair<Natural, Natural>, int> questions;
    std::map<std::pair<Natural, Natural>, Natural> writes;
    std::map<Natural, Natural> totals;
    if (Live())
      for (Protocol_TempMessage* node = Live()->messages; node; node = node->next) {
        if (!node->object) continue;
        std::string name = Name(node);
        if (name == "Stock-CONNECT-NEXT-PART-QUESTION") {
          uint32_t size = WordAt(node, 1);
          questions[{WordAt(node, 0), size & 0x80000000u ? WordAt(node, 2) : 0}]++;
        } else {
          writes[{WordAt(node, 1), WordAt(node, 0)}]++;
          totals[WordAt(node, 1)]++;
        }
      }
    for (const auto& [part, count] : questions) {
      EXPECT_EQ(count, 1) << part.first << "/" << part.second;
      EXPECT_EQ(states[part], uint32_t(ImportedBag_State::QUESTIONING)) << part.first << "/" << part.second;
    }
    // Locks: one per unanswered write, and the copy keeps the last local
    // change of every locked record.
    std::map<std::pair<Natural, Natural>, Natural> locks;
    {
      Store_Item item;
      ImportedBag_LockKey key;
      for (bool found = B().locked.First(item, key); found; found = B().locked.Next(item, key))
        locks[{key.recno->GetNatural(), key.lock->GetNatural()}] = B().locked.GetData(item).n[0];
      B().locked.Release(item);
    }
    EXPECT_EQ(locks, writes);
    for (Natural g = 1; g <= GROUPS; g++) EXPECT_EQ(TotalOf(g), totals[g]) << g;
    for (const auto& [key, count] : locks) {
      std::vector<Natural> copy = Copy(key.first);
      bool present = std::find(copy.begin(), copy.end(), key.second) != copy.end();
      EXPECT_EQ(present, lastlocal[key]) << "locked " << key.first << "/" << key.second;
    }
  }

  // Serves, reads and steps until nothing is asked and every read is
  // complete; then every group reads as the server holds it.
  void Quiesce() {
    Reconnect();
    bool settled = false;
    for (int round = 0; round < 400 && !settled; round++) {
      while (Serve()) {
      }
      StepEngine();
      settled = true;
      for (Natural g = 1; g <= GROUPS; g++)
        if (Read(g).pending) settled = false;
      if (Oldest()) settled = false;
    }
    ASSERT_TRUE(settled);
    for (Natural g = 1; g <= GROUPS; g++) {
      SCOPED_TRACE(g);
      std::vector<Natural> expected(server[g].begin(), server[g].end());
      EXPECT_EQ(Read(g), (ImportRead{expected, false}));
    }
  }

  void Play(int actions) {
    for (int a = 0; a < actions; a++) {
      int pick = R(100);
      Natural g = 1 + Natural(R(GROUPS));
      if (pick < 25) {
        Read(g, R(3) == 0 ? 1 + Natural(R(ELEMENTS)) : 0);
      } else if (pick < 30) {
        BagRunTime_Found found = rt->Find(N(g), N(1 + Natural(R(ELEMENTS))));
        if (found.second) found.second->StepNext(Recno_Ref());
        delete found.second;
      } else if (pick < 50) {
        Serve();
      } else if (pick < 62) {
        LocalWrite();
      } else if (pick < 74) {
        Natural e = 1 + Natural(R(ELEMENTS));
        if (!server[g].erase(e)) server[g].insert(e);
        ServerChange(g, R(3) == 0);
      } else if (pick < 82) {
        StepEngine();
      } else if (pick < 86) {
        Reconnect();
      } else if (pick < 89) {
        Serve(true);
      } else if (pick < 92) {
        SoftReset();
      } else if (pick < 96) {
        CommitAll();
      } else if (pick < 98) {
        RestartAll();
      } else {
        Quiesce();
      }
      CheckInvariants("action " + std::to_string(a) + " pick " + std::to_string(pick));
      if (HasFailure()) return;
    }
    Quiesce();
  }
};

TEST_F(ImportModelTest, SeededRunsAgreeWithTheServer) {
  for (unsigned seed = 1; seed <= 8; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    if (seed > 1) {
      TearDown();
      SetUp();
      server.clear();
      filed.clear();
      filedseen = 0;
      heldnotices.clear();
      applied.clear();
      lastlocal.clear();
      wire.tokens.clear();
      seen = 0;
    }
    Begin(seed);
    Play(600);
    if (HasFailure()) return;
  }
  // The runs went through every kind of event.
  EXPECT_GT(served, 1000);
  EXPECT_GT(restarts, 0);
  EXPECT_GT(resets, 0);
}

}  // namespace
