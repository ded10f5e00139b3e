// The real vyl, BLIND, under load against the test peer on the loopback:
// three server tiers "A", "B" and "C", each with an imported method and a
// changeable imported column. The idle method, for the numbers 1 to N in
// turn on each tier, invokes the tier's method for the number and sets the
// column of the number and of one record that keeps the last number,
// reconnecting what broke. Meanwhile the test drops connections at random,
// sometimes makes the peer stop reading first (so its confirmations are
// withheld until the drop), and kills the client with SIGKILL at moments
// spread over the run, restarting it at once. The peer is a server that
// keeps what it did per identity: a message it confirmed comes again only
// as a repeat, and what the client has not confirmed goes to its next
// connection again. After the last restart the program writes a file once
// every number was invoked and set and nothing is pending: every number
// then came exactly once, under one (signature, id) (none lost, none
// twice), none out of id order on any connection, no id carried two
// bodies, no body came under two ids, and no connection was suspended.
//
// VYL_LOAD_INVOCATIONS (all tiers together) and VYL_LOAD_KILLS size the
// run; the defaults keep the suite's time small. The figures go to the
// test's output and to "figures.txt" in its directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/background.h"
#include "support/program.h"
#include "support/testdir.h"
#include "support/testpeer.h"
#include "support/warnlog.h"

namespace {

const char* const TIERS[] = {"A", "B", "C"};
// The column record that keeps each tier's last number.
constexpr int LASTKEY = 1000000;

int EnvOr(const char* name, int fallback) {
  const char* text = std::getenv(name);
  int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

// The nodes of one tier T: its method, its column, its counter and the idle
// step that invokes and sets the next number while it lies below the limit.
std::string TierNodes(const std::string& t) {
  return "send" + t + ": IMPORT_METHOD number \"" + t + "\" \"Send" + t + "\"\n" +  //
         "col" + t + ": IMPORT_COLUMN_WRITE (NULL_COLUMN number number) \"" + t + "\" \"Col" + t +
         "\"\n" +                                                                      //
         "c" + t + ": FREE_COLUMN (NULL_COLUMN global number) \"Count" + t + "\"\n" +  //
         "n" + t + ": DEREFERENCE_COLUMN (SELECT_COLUMN number_number (ELSE_COLUMN c" + t +
         " zero) one) add\n" +  //
         "below" + t + ": DEREFERENCE_COLUMN (SELECT_COLUMN number_number (ELSE_COLUMN c" + t +
         " zero) limit) (LESS_COLUMN bool number_number)\n" +  //
         "step" + t + ": CONDITIONAL_METHOD below" + t + " (SEQUENCE_METHOD [(DEREFERENCE_METHOD n" + t +
         " send" + t + ") (ASSIGN_METHOD n" + t + " col" + t + " n" + t + ") (ASSIGN_METHOD lastkey col" + t +
         " n" + t + ") (ASSIGN_METHOD me c" + t + " n" + t + ")]) (NULL_METHOD global)\n";
}

std::string LoadProgram(const std::string& address, int port, int pertier) {
  std::string nodes =
      "number: NUMBER_HOLDER\nnumber_number: BUILD_HOLDER number number\n"
      "add: SYSTEM_COLUMN_CONST number_number number \"Number::Add\"\n"
      "one: CONSTANT_COLUMN_NUMBER global number 1\n"
      "zero: CONSTANT_COLUMN_NUMBER global number 0\n"
      "limit: CONSTANT_COLUMN_NUMBER global number " +
      std::to_string(pertier) +
      "\n"
      "lastkey: CONSTANT_COLUMN_NUMBER global number " +
      std::to_string(LASTKEY) +
      "\n"
      "me: SELF_COLUMN global\n"
      "connectall: SYSTEM_METHOD global \"Client::ConnectAll\"\n"
      "pending: SYSTEM_COLUMN global natural \"Protocol::PendingWrites\"\n"
      "create: SYSTEM_METHOD string \"LowFile::Create\"\n"
      "drainedfile: CONSTANT_COLUMN_STRING global string \"drained.txt\"\n";
  std::string steps, drained =
                         "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool pending) (DEREFERENCE_METHOD "
                         "drainedfile create) (NULL_METHOD global))";
  for (const char* t : TIERS) {
    nodes += TierNodes(t);
    steps += std::string(" step") + t;
    drained = std::string("(CONDITIONAL_METHOD below") + t + " (NULL_METHOD global) " + drained + ")";
  }
  const std::string idle =
      "(DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) (SEQUENCE_METHOD "
      "[connectall" +
      steps + " " + drained + "]))";
  return ConnectedProgram(LauncherProgram(13, nodes, "(NULL_METHOD global)", idle), address, port);
}

// What one tier's backend received: for each number, the distinct
// (signature, id) pairs it was invoked and set under.
struct Received {
  std::map<int, std::set<std::pair<quint32, quint32>>> invoked;
  std::map<int, std::set<std::pair<quint32, quint32>>> set;
};

class LoadPeerVylTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}, {"durable", true}}));
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "holders"}, {"holders", QJsonObject{{"x", "number"}}}}));
    for (const char* t : TIERS) {
      ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "method"}, {"name", QString("Send") + t}, {"holder", "x"}}));
      ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "column"},
                                        {"name", QString("Col") + t},
                                        {"record", "x"},
                                        {"value", "x"},
                                        {"changable", true}}));
    }
  }
  void TearDown() override {
    vyl.reset();
    peer.Stop();
    TempDirTest::TearDown();
  }

  // Starts the client; its connections are those opened after it.
  void Launch() {
    Follow();
    launched = tally.lastopen;
    vyl = std::make_unique<Background>(Dir(), std::vector<std::string>{"-current", "0", "BLIND"},
                                       PathOf("stderr"));
  }
  void Kill() {
    kill(vyl->pid, SIGKILL);
    ASSERT_NE(vyl->Wait(30000), -1);
  }

  // Takes in the peer's events since the last call.
  void Follow() {
    for (const QJsonObject& e : peer.EventsAfter(tally.seen)) {
      const QString ev = e["ev"].toString();
      const int conn = e["conn"].toInt();
      if (ev == "invoke" && !e.contains("error"))
        tally.numbers.insert({e["name"].toString(), e["record"].toInt()});
      if (ev == "open") tally.lastopen = conn;
      if (ev == "hello") tally.live[conn] = e["header"]["tier"].toString();
      if (ev == "closed") tally.live.erase(conn);
      if (ev == "token") tally.lasttoken = conn;
    }
  }
  // The connections that are open now, by the tier their header named.
  std::map<int, QString> Live() {
    Follow();
    return tally.live;
  }
  // The numbers invoked so far on every tier, each counted once.
  size_t Delivered() {
    Follow();
    return tally.numbers.size();
  }
  // Whether the client's last start sent anything yet.
  bool Sent() {
    Follow();
    return tally.lasttoken > launched;
  }

  // The last n warnings of all runs.
  static std::string LastWarnings(size_t n) {
    std::vector<std::string> all = LoggedWarnings();
    std::string out;
    for (size_t i = all.size() > n ? all.size() - n : 0; i < all.size(); i++) out += all[i] + "\n";
    return out;
  }

  // Each backend's invocations, from the events (which carry the
  // numbers) and the connections' identities (from the replies).
  std::map<QString, Received> Collect() {
    std::map<int, quint32> signature;
    std::map<int, QString> tier;
    for (const QJsonObject& e : peer.EventsNamed("reply"))
      signature[e["conn"].toInt()] = quint32(e["signature"].toDouble());
    for (const QJsonObject& e : peer.EventsNamed("hello")) {
      tier[e["conn"].toInt()] = e["header"]["tier"].toString();
      if (e["header"]["signature"].toDouble() != 0 && !signature.count(e["conn"].toInt()))
        signature[e["conn"].toInt()] = quint32(e["header"]["signature"].toDouble());
    }
    std::map<QString, Received> out;
    for (const QJsonObject& e : peer.Events()) {
      const QString ev = e["ev"].toString();
      const int conn = e["conn"].toInt();
      const auto key = std::make_pair(signature[conn], quint32(e["id"].toDouble()));
      if (ev == "invoke" && !e.contains("error")) out[tier[conn]].invoked[e["record"].toInt()].insert(key);
      if (ev == "question" && e["name"].toString().endsWith("-CONNECT-SET") && !e.contains("error")) {
        const int record = e["values"][0].toInt();
        if (record != LASTKEY) out[tier[conn]].set[record].insert(key);
      }
    }
    return out;
  }
  // The peer's value of a tier's column for record, and its version; 0 for
  // none.
  std::pair<int, int> Cell(const char* t, int record) {
    const QJsonObject done = peer.CallFor(QJsonObject{{"cmd", "columndata"}, {"name", QString("Col") + t}});
    for (const QJsonValue& cell : done["cells"].toArray())
      if (cell[0].toInt() == record) return {cell[1].toInt(), cell[2].toInt()};
    return {0, 0};
  }

  TestPeer peer;
  std::unique_ptr<Background> vyl;
  // What the driver follows as the run goes.
  struct {
    size_t seen = 0;                            // events taken in
    std::set<std::pair<QString, int>> numbers;  // (method, number) invoked
    std::map<int, QString> live;                // open connections and their tiers
    int lastopen = 0;                           // the last connection opened
    int lasttoken = 0;                          // the connection of the last client token
  } tally;
  int launched = 0;  // the last connection before the client's last start
};

TEST_F(LoadPeerVylTest, NoInvocationArrivesTwiceThroughDropsAndKills) {
  const int invocations = EnvOr("VYL_LOAD_INVOCATIONS", 90);
  const int kills = EnvOr("VYL_LOAD_KILLS", 20);
  const int pertier = (invocations + 2) / 3;
  const unsigned seed = unsigned(EnvOr("VYL_LOAD_SEED", 59));
  std::mt19937 random(seed);
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LoadProgram(peer.Address(), peer.Port(), pertier)));

  QElapsedTimer clock;
  clock.start();
  Launch();
  int killed = 0, dropped = 0, withheld = 0;
  std::set<int> silenced;
  // Between kills the connections are dropped and withheld at random, a
  // round at a time: perhaps a drop or a silenced peer, then a short while.
  // Kill k comes once the peer holds k/(kills+1) of the numbers and this
  // run sent something (or all came). A run that brings no new number for
  // four minutes fails the test.
  const size_t total = size_t(3 * pertier);
  for (int k = 1; k <= kills; k++) {
    const size_t mark = total * size_t(k) / size_t(kills + 1);
    auto due = [&] { return Delivered() >= mark && (Sent() || Delivered() == total); };
    QElapsedTimer stalled;
    stalled.start();
    size_t progress = Delivered();
    for (bool reached = false; !reached;) {
      std::map<int, QString> live = Live();
      if (!live.empty()) {
        auto it = live.begin();
        std::advance(it, std::uniform_int_distribution<int>(0, int(live.size()) - 1)(random));
        const int conn = it->first;
        const int what = std::uniform_int_distribution<int>(0, 9)(random);
        if (silenced.count(conn) || what < 2) {
          peer.Command(QJsonObject{{"cmd", "do"}, {"conn", conn}, {"steps", QJsonArray{PeerDrop()}}});
          silenced.erase(conn);
          dropped++;
        } else if (what < 4) {
          peer.Command(QJsonObject{{"cmd", "do"}, {"conn", conn}, {"steps", QJsonArray{PeerSilent()}}});
          silenced.insert(conn);
          withheld++;
        }
      }
      reached = peer.PumpUntil(due, std::uniform_int_distribution<int>(10, 60)(random));
      if (Delivered() != progress) {
        progress = Delivered();
        stalled.restart();
      }
      ASSERT_LT(stalled.elapsed(), 240000)
          << "kill " << k << ": " << progress << " of " << mark << " numbers arrived\n"
          << LastWarnings(40) << ReadFileText(PathOf("stderr")) << ReadFileText(PathOf("errors.log"));
    }
    ASSERT_NO_FATAL_FAILURE(Kill());
    killed++;
    silenced.clear();
    Launch();
  }
  // The last run finishes without faults: every number invoked and nothing
  // pending.
  std::remove(PathOf("drained.txt").c_str());
  ASSERT_TRUE(peer.PumpUntil([&] { return FileExists(PathOf("drained.txt")); }, 240000))
      << Delivered() << " of " << total << " numbers arrived\n"
      << LastWarnings(80) << ReadFileText(PathOf("stderr")) << ReadFileText(PathOf("errors.log"));
  const double seconds = double(clock.elapsed()) / 1000;
  ExpectCleanTerm(vyl.get(), Dir());

  std::map<QString, Received> received = Collect();
  int duplicates = 0, lost = 0, wrong = 0;
  for (const char* t : TIERS) {
    const Received& r = received[t];
    for (int n = 1; n <= pertier; n++)
      for (const auto* came : {&r.invoked, &r.set}) {
        auto i = came->find(n);
        if (i == came->end())
          lost++;
        else if (i->second.size() > 1)
          duplicates++;
      }
    // Each number's set applied once, and the last number kept.
    for (int n : {1, pertier / 2, pertier})
      if (Cell(t, n) != std::make_pair(n, 1)) wrong++;
    if (Cell(t, LASTKEY).first != pertier) wrong++;
  }
  PeerLog log = peer.Log();
  ASSERT_TRUE(log.ok);
  const int reconnects = tally.lastopen - 3;
  const std::string figures =
      "invocations " + std::to_string(3 * pertier) + ", sets " + std::to_string(6 * pertier) + ", kills " +
      std::to_string(killed) + ", drops " + std::to_string(dropped) + ", withheld " +
      std::to_string(withheld) + ", reconnects " + std::to_string(reconnects) + ", duplicates " +
      std::to_string(duplicates) + ", lost " + std::to_string(lost) + ", seconds " + std::to_string(seconds) +
      ", invocations/s " + std::to_string(3 * pertier / seconds) + "\n";
  WriteFileText(PathOf("figures.txt"), figures);
  std::printf("%s", figures.c_str());
  EXPECT_EQ(killed, kills);
  EXPECT_EQ(duplicates, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(log.reused.isEmpty()) << QJsonDocument(log.reused).toJson().toStdString();
  const QJsonArray repeated = PeerRepeatedBesides(log, "CHANGES-QUESTION");
  EXPECT_TRUE(repeated.isEmpty()) << QJsonDocument(repeated).toJson().toStdString();
  EXPECT_TRUE(log.disorder.isEmpty()) << QJsonDocument(log.disorder).toJson().toStdString();
  const std::vector<std::string> warnings = LoggedWarnings();
  for (size_t i = 0; i < warnings.size(); i++)
    EXPECT_EQ(warnings[i].find("Suspending"), std::string::npos) << (i ? warnings[i - 1] : "") << "\n"
                                                                 << warnings[i];
}

}  // namespace
