// Imported columns and methods on the real vyl, BLIND, against the test
// peer on the loopback. The program's idle method writes records 1 to 3 of
// a read-only and a changeable imported string column to a file, one line
// each; "main" runs one step of the test's per run (an assignment, an
// invocation), so a restart is the trigger of the next step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/background.h"
#include "support/program.h"
#include "support/scopedenv.h"
#include "support/testdir.h"
#include "support/testpeer.h"
#include "support/warnlog.h"

namespace {

const char NODES[] = R"(string_string: BUILD_HOLDER string string
ro: IMPORT_COLUMN_READ (CONSTANT_COLUMN_STRING natural string "none") "Main" "Ro"
rw: IMPORT_COLUMN_WRITE (CONSTANT_COLUMN_STRING natural string "none") "Main" "Rw"
send: IMPORT_METHOD natural "Main" "Send"
one: SINGLETON_COLUMN app_natural global
n1: CONSTANT_COLUMN_NATURAL global natural 1
n2: CONSTANT_COLUMN_NATURAL global natural 2
n3: CONSTANT_COLUMN_NATURAL global natural 3
file: CONSTANT_COLUMN_STRING global string "columns.new"
final: CONSTANT_COLUMN_STRING global string "columns.txt"
nl: CONSTANT_COLUMN_STRING global string "\n"
delete: SYSTEM_METHOD string "LowFile::Delete"
create: SYSTEM_METHOD string "LowFile::Create"
n5: CONSTANT_COLUMN_NATURAL global natural 5
n6: CONSTANT_COLUMN_NATURAL global natural 6
clashes: SYSTEM_COLUMN global natural "Client::ClashCount"
clashed: FREE_COLUMN (NULL_COLUMN global natural) "Clashed"
clashfile: CONSTANT_COLUMN_STRING global string "clashed.txt"
clashvalue: CONSTANT_COLUMN_STRING global string "clash"
write: SYSTEM_METHOD string_string "LowFile::Write"
rename: SYSTEM_METHOD string_string "LowFile::Rename"
)";

// Two idle steps. The first, once the server refused the client as a
// clash, invokes Send for record 6 and sets Rw of record 3 (neither may
// take effect), once, and creates "clashed.txt". The second rewrites the
// file with the six values, one a line: Ro 1-3, then Rw 1-3 (written aside,
// then renamed over it); it waits while a value is pending.
std::string IdleMethod() {
  std::string m =
      "(CONDITIONAL_METHOD (EQUAL_COLUMN bool (KEY_COLUMN_RIGHT app_natural) (CONSTANT_COLUMN_NATURAL "
      "app_natural "
      "natural 1)) (DEREFERENCE_METHOD one "
      "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool clashes) (NULL_METHOD global) "
      "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool clashed) (SEQUENCE_METHOD [(ASSIGN_METHOD (SELF_COLUMN "
      "global) "
      "clashed n1) (DEREFERENCE_METHOD n6 send) (ASSIGN_METHOD n3 rw clashvalue) (DEREFERENCE_METHOD "
      "clashfile "
      "create)]) (NULL_METHOD global)))) "
      "(DEREFERENCE_METHOD one (SEQUENCE_METHOD [(DEREFERENCE_METHOD file delete) (DEREFERENCE_METHOD file "
      "create)";
  for (const char* column : {"ro", "rw"})
    for (const char* record : {"n1", "n2", "n3"})
      m += std::string(" (DEREFERENCE_METHOD (SELECT_COLUMN string_string file (DEREFERENCE_COLUMN ") +
           record + " " + column +
           ")) write) (DEREFERENCE_METHOD (SELECT_COLUMN string_string file nl) write)";
  return m + " (DEREFERENCE_METHOD (SELECT_COLUMN string_string file final) rename)])))";
}

// "main" runs steps[k] in run k + 1 (each a method on the global record),
// nothing in later runs; free columns count the runs.
std::string MainMethod(const std::vector<std::string>& steps, std::string& nodes) {
  std::string main = "(NULL_METHOD global)";
  for (size_t k = steps.size(); k-- > 0;) {
    const std::string flag = "ran" + std::to_string(k);
    nodes += flag + ": FREE_COLUMN (NULL_COLUMN global natural) \"Ran" + std::to_string(k) + "\"\n";
    main = "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool " + flag +
           ") (SEQUENCE_METHOD [(ASSIGN_METHOD (SELF_COLUMN global) " + flag + " n1) " + steps[k] + "]) " +
           main + ")";
  }
  return main;
}

// The launcher whose "Connectivity" objects give tier "Main" the peer's
// address and port, grown by the nodes, "main" and the idle method.
std::string PeerProgram(const std::string& address, int port, const std::vector<std::string>& steps,
                        const std::string& extra) {
  std::string nodes = std::string(NODES) + extra;
  const std::string main = MainMethod(steps, nodes);
  std::string text = ConnectedProgram(LauncherProgram(13, nodes, main, IdleMethod()), address, port);
  ReplaceOnce(text, "bind \"Application_IdleSteps\" (CONSTANT_COLUMN_NATURAL app natural 1)",
              "bind \"Application_IdleSteps\" (CONSTANT_COLUMN_NATURAL app natural 2)");
  return text;
}

std::string Lines(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& v : values) text += v + "\n";
  return text;
}

class ImportPeerVylTest : public TempDirTest {
 protected:
  // Starts the peer serving Ro, Rw (changeable) and Send with values for
  // records 1 to 3.
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(peer.Start(options)) << peer.Error();
    ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}}));
    ASSERT_TRUE(peer.Call(
        QJsonObject{{"cmd", "holders"}, {"holders", QJsonObject{{"n", "natural"}, {"s", "string"}}}}));
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "column"}, {"name", "Ro"}, {"record", "n"}, {"value", "s"}}));
    ASSERT_TRUE(peer.Call(QJsonObject{
        {"cmd", "column"}, {"name", "Rw"}, {"record", "n"}, {"value", "s"}, {"changable", true}}));
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "method"}, {"name", "Send"}, {"holder", "n"}}));
    ASSERT_TRUE(Data("Ro", {{1, "r1"}, {2, "r2"}, {3, "r3"}}));
    ASSERT_TRUE(Data("Rw", {{1, "w1"}, {2, "w2"}, {3, "w3"}}));
  }
  void TearDown() override {
    if (vyl && !vyl->ended) {
      kill(vyl->pid, SIGKILL);
      vyl->Wait();
    }
    vyl.reset();
    peer.Stop();
    TempDirTest::TearDown();
  }

  // Sets records' values on the peer (a change: logged and pushed).
  bool Data(const char* column, const std::vector<std::pair<int, std::string>>& cells) {
    QJsonArray values;
    for (const auto& [record, value] : cells)
      values.append(QJsonArray{record, QString::fromStdString(value)});
    return peer.Call(QJsonObject{{"cmd", "columndata"}, {"name", column}, {"values", values}});
  }

  // Writes the program with these per-run steps and starts vyl on it.
  void Launch(const std::vector<std::string>& steps = {}, const std::string& nodes = "") {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), PeerProgram(peer.Address(), peer.Port(), steps, nodes)));
    Relaunch();
  }
  void Relaunch() {
    vyl = std::make_unique<Background>(Dir(), std::vector<std::string>{"-current", "0", "BLIND"},
                                       PathOf("stderr"));
  }

  // The next connection after every one so far; 0 at the deadline.
  int AwaitNewConnection() {
    int last = 0;
    for (const QJsonObject& e : peer.EventsNamed("open")) last = std::max(last, e["conn"].toInt());
    return peer
        .Await(
            [last](const QJsonObject& e) { return e["ev"].toString() == "open" && e["conn"].toInt() > last; },
            30000)["conn"]
        .toInt();
  }
  // Waits (the peer's events flowing meanwhile) until the file holds text.
  bool AwaitFile(const std::string& text, int timeoutms = 120000) {
    return peer.PumpUntil([&] { return ReadFileText(PathOf("columns.txt")) == text; }, timeoutms);
  }
  // The questions to endpoint name so far (taken or not).
  std::vector<QJsonArray> Questions(const QString& name) const { return peer.QuestionValues(name); }
  std::vector<QJsonObject> Invocations() const {
    std::vector<QJsonObject> out;
    for (const QJsonObject& e : peer.EventsNamed("invoke")) out.push_back(e);
    return out;
  }
  // The client's messages to endpoint name so far, as the peer read them.
  std::vector<QJsonObject> Tokens(const QString& name) const {
    std::vector<QJsonObject> out;
    for (const QJsonObject& e : peer.EventsNamed("token"))
      if (e["header"].toObject()["endpoint"].toString() == name) out.push_back(e);
    return out;
  }
  // The peer's cells of a column: record to [value, version].
  std::map<int, std::pair<QString, int>> Cells(const char* column) {
    QJsonObject done =
        peer.CallFor(QJsonObject{{"cmd", "columndata"}, {"name", column}, {"values", QJsonArray()}});
    std::map<int, std::pair<QString, int>> out;
    for (const QJsonValue& c : done["cells"].toArray()) {
      QJsonArray cell = c.toArray();
      out[cell[0].toInt()] = {cell[1].toString(), cell[2].toInt()};
    }
    return out;
  }
  // The records asked of a column, in order.
  std::vector<int> Asked(const QString& name) const {
    std::vector<int> records;
    for (const QJsonArray& v : Questions(name)) records.push_back(v[0].toInt());
    return records;
  }

  void Kill() {
    ASSERT_TRUE(vyl);
    kill(vyl->pid, SIGKILL);
    ASSERT_NE(vyl->Wait(30000), -1);
  }
  // SIGTERM: "Closing ...", exit code 0, no error.
  void Terminate() { ExpectCleanTerm(vyl.get(), Dir()); }

  std::string Debug() { return PeerDebug(peer); }
  // No warning of a communication fault or of an imported object.
  void ExpectNoFault() {
    for (const std::string& w : LoggedWarnings()) {
      EXPECT_THAT(w, ::testing::Not(::testing::HasSubstr("Imported")));
      EXPECT_THAT(w, ::testing::Not(::testing::HasSubstr("Suspending")));
    }
  }

  // Declares the two columns again (their data kept), answered by the peer
  // ("auto") or only reported ("manual").
  bool Answering(const char* how) {
    return peer.Call(QJsonObject{
               {"cmd", "column"}, {"name", "Ro"}, {"record", "n"}, {"value", "s"}, {"answer", how}}) &&
           peer.Call(QJsonObject{{"cmd", "column"},
                                 {"name", "Rw"},
                                 {"record", "n"},
                                 {"value", "s"},
                                 {"changable", true},
                                 {"answer", how}});
  }
  // Starts vyl and waits until the peer took the reads of records 1 to 3
  // of both columns.
  void LaunchAndAwaitTheSixReads() {
    Launch();
    ASSERT_TRUE(peer.PumpUntil(
        [&] { return Questions("Ro-CONNECT-GET").size() == 3 && Questions("Rw-CONNECT-GET").size() == 3; },
        30000))
        << Debug();
  }
  // The message ids the client sent to endpoint name, and how often each
  // came.
  std::map<quint32, int> SentIds(const QString& name) {
    PeerLog log = peer.Log();
    EXPECT_TRUE(log.ok);
    std::map<quint32, int> ids;
    for (const PeerLogEntry& e : log.entries)
      if (e.cls == "message" && e.endpoint == name) ++ids[e.id];
    return ids;
  }

  PeerOptions options;
  TestPeer peer;
  std::unique_ptr<Background> vyl;
};

TEST_F(ImportPeerVylTest, EachRecordIsAskedOnceAndANoticeAsksAgain) {
  Launch();
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "w1", "w2", "w3"}))) << ReadFileText(PathOf("columns.txt"));
  peer.Pump(500);  // idle runs on: no read is asked twice
  EXPECT_THAT(Asked("Ro-CONNECT-GET"), ::testing::UnorderedElementsAre(1, 2, 3));
  EXPECT_THAT(Asked("Rw-CONNECT-GET"), ::testing::UnorderedElementsAre(1, 2, 3));
  // The changeable column's questions carry the version held: none yet.
  for (const QJsonArray& v : Questions("Rw-CONNECT-GET")) EXPECT_EQ(v[1].toInt(-1), 0) << v[0].toInt();

  // A change of record 2 on the server: its notice makes the client ask
  // record 2 again, and only it; the file follows.
  ASSERT_TRUE(Data("Ro", {{2, "r2b"}}));
  ASSERT_TRUE(Data("Rw", {{2, "w2b"}}));
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2b", "r3", "w1", "w2b", "w3"})))
      << ReadFileText(PathOf("columns.txt"));
  peer.Pump(500);
  EXPECT_THAT(Asked("Ro-CONNECT-GET"), ::testing::UnorderedElementsAre(1, 2, 3, 2));
  std::vector<QJsonArray> rw = Questions("Rw-CONNECT-GET");
  ASSERT_EQ(rw.size(), 4u);
  EXPECT_EQ(rw[3][0].toInt(), 2);
  EXPECT_EQ(rw[3][1].toInt(), 1);  // the version its answer brought
  Terminate();
  ExpectNoFault();
}

// A set's kind: the word after the record and the version (records are
// naturals, four bytes on the wire).
quint32 SetKind(const QJsonObject& token) {
  QByteArray body = QByteArray::fromHex(token["header"].toObject()["body"].toString().toLatin1());
  if (body.size() < 12) return 0xFFFFFFFFu;
  return quint32(uchar(body[8])) | quint32(uchar(body[9])) << 8 | quint32(uchar(body[10])) << 16 |
         quint32(uchar(body[11])) << 24;
}

TEST_F(ImportPeerVylTest, AnAssignmentShowsAtOnceAndIsSentOnce) {
  // Run 1 sets record 1 before anything was received; run 2 edits record
  // 2, received in run 1, while the server cannot be reached.
  Launch({"(ASSIGN_METHOD n1 rw new1)", "(ASSIGN_METHOD n2 rw wx2)"},
         "new1: CONSTANT_COLUMN_STRING global string \"new1\"\n"
         "wx2: CONSTANT_COLUMN_STRING global string \"wX2\"\n");
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "new1", "w2", "w3"})))
      << ReadFileText(PathOf("columns.txt"));
  ASSERT_TRUE(peer.PumpUntil([&] { return Cells("Rw")[1].first == "new1"; }));
  std::vector<QJsonArray> sets = Questions("Rw-CONNECT-SET");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0][0].toInt(), 1);
  EXPECT_EQ(sets[0][2].toObject()["replace"].toString(), "new1");
  EXPECT_EQ(SetKind(Tokens("Rw-CONNECT-SET-QUESTION").at(0)), 0u);  // a value: never received
  Terminate();

  // The edit shows at once, while the peer reads nothing after its
  // handshake.
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "manual"}}));
  Relaunch();
  int conn = AwaitNewConnection();
  ASSERT_NE(conn, 0);
  ASSERT_FALSE(peer.AwaitHello(conn, 30000).isEmpty());
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerReply(1), PeerSilent()}));
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "new1", "wX2", "w3"})))
      << ReadFileText(PathOf("columns.txt"));
  EXPECT_EQ(Questions("Rw-CONNECT-SET").size(), 1u);
  // Read, it is sent once, as a string edit of the value received.
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerResume()}));
  ASSERT_TRUE(peer.PumpUntil([&] { return Cells("Rw")[2].first == "wX2"; }, 30000)) << Debug();
  peer.Pump(1000);
  sets = Questions("Rw-CONNECT-SET");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1][0].toInt(), 2);
  EXPECT_EQ(sets[1][1].toInt(), 1);  // made on the version received
  EXPECT_TRUE(sets[1][2].toObject().contains("keep")) << QJsonDocument(sets[1]).toJson().toStdString();
  EXPECT_EQ(SetKind(Tokens("Rw-CONNECT-SET-QUESTION").at(1)), 2u);
  EXPECT_EQ(Cells("Rw")[2], std::make_pair(QString("wX2"), 2));
  EXPECT_EQ(ReadFileText(PathOf("columns.txt")), Lines({"r1", "r2", "r3", "new1", "wX2", "w3"}));
  // Answered, the record is valid again: the server's next change shows.
  ASSERT_TRUE(Data("Rw", {{2, "wX2b"}}));
  EXPECT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "new1", "wX2b", "w3"}))) << Debug();
  Terminate();
  ExpectNoFault();
}

TEST_F(ImportPeerVylTest, AnInvocationReachesThePeerOnceAndNothingGoesUnderAClash) {
  Launch({"(DEREFERENCE_METHOD n5 send)"});
  ASSERT_FALSE(
      peer.Await([](const QJsonObject& e) { return e["ev"].toString() == "invoke"; }, 30000).isEmpty());
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "w1", "w2", "w3"})));
  peer.Pump(1000);
  std::vector<QJsonObject> invocations = Invocations();
  ASSERT_EQ(invocations.size(), 1u);
  EXPECT_EQ(invocations[0]["record"].toInt(), 5);
  EXPECT_FALSE(invocations[0].contains("error"));
  Terminate();

  // The next run is refused as a clash: its invocation and its assignment
  // send nothing, and the assignment changes nothing.
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "manual"}}));
  std::remove(PathOf("columns.txt").c_str());
  Relaunch();
  int conn = AwaitNewConnection();
  ASSERT_NE(conn, 0);
  ASSERT_FALSE(peer.AwaitHello(conn, 30000).isEmpty());
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerReply(2)}));
  ASSERT_TRUE(peer.PumpUntil([&] { return FileExists(PathOf("clashed.txt")); }, 30000)) << Debug();
  peer.Pump(1000);
  EXPECT_EQ(ReadFileText(PathOf("columns.txt")), Lines({"r1", "r2", "r3", "w1", "w2", "w3"}));
  EXPECT_EQ(Invocations().size(), 1u);
  EXPECT_EQ(Questions("Rw-CONNECT-SET").size(), 0u);
  PeerLog log = peer.Log();
  ASSERT_TRUE(log.ok);
  int sent = 0;
  for (const PeerLogEntry& e : log.entries) sent += e.endpoint == "Send-CONNECT-INVOKE";
  EXPECT_EQ(sent, 1);
  Terminate();
}

// "main" invokes Send for record 5 and writes Ro of record 1 to a file in
// one action. While the value is pending the executor drops the action
// unexecuted, and the shell calls "main" again at each step until it runs:
// nothing is sent meanwhile, and once the answer came the invocation goes
// out once.
TEST_F(ImportPeerVylTest, AnInvocationHeldByAPendingValueIsSentOnceTheValueCame) {
  ASSERT_TRUE(Answering("manual"));
  // The test's answer to a read of Ro, encoded on the connection's lists.
  ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "schema"},
                                    {"name", "Ro-CONNECT-GET"},
                                    {"question", QJsonArray{"n"}},
                                    {"answer", QJsonArray{"n", "word", "s"}}}));
  int dep = 0;
  for (const QJsonValue& c :
       peer.CallFor(QJsonObject{{"cmd", "columndata"}, {"name", "Ro"}, {"values", QJsonArray()}})["cells"]
           .toArray())
    if (c.toArray()[0].toInt() == 1) dep = c.toArray()[3].toInt();
  ASSERT_NE(dep, 0);
  Launch({"(SEQUENCE_METHOD [(DEREFERENCE_METHOD n5 send) (DEREFERENCE_METHOD mainfile create) "
          "(DEREFERENCE_METHOD (SELECT_COLUMN string_string mainfile (DEREFERENCE_COLUMN n1 ro)) write)])"},
         "mainfile: CONSTANT_COLUMN_STRING global string \"main.txt\"\n");
  QJsonObject asked = peer.Await(
      [](const QJsonObject& e) {
        return e["ev"].toString() == "question" && e["name"].toString() == "Ro-CONNECT-GET";
      },
      30000);
  ASSERT_FALSE(asked.isEmpty()) << Debug();
  EXPECT_EQ(asked["values"].toArray(), QJsonArray{1});

  // Several steps of the main loop: "main" is tried again at each, asks
  // nothing more and sends nothing.
  peer.Pump(2500);
  EXPECT_EQ(Questions("Ro-CONNECT-GET").size(), 1u);
  EXPECT_TRUE(Invocations().empty());
  EXPECT_TRUE(SentIds("Send-CONNECT-INVOKE").empty());
  EXPECT_FALSE(FileExists(PathOf("main.txt")));
  EXPECT_FALSE(FileExists(PathOf("columns.txt")));  // idle waits for "main"
  EXPECT_EQ(vyl->Wait(0), -1) << "vyl ended";

  // The answer: "main" runs with the value, the invocation reaches the
  // peer, and idle goes on (the other reads answered by the peer).
  ASSERT_TRUE(Answering("auto"));
  ASSERT_TRUE(peer.Do(asked["conn"].toInt(), QJsonArray{QJsonObject{{"op", "respond"},
                                                                    {"name", "Ro-CONNECT-GET"},
                                                                    {"deps", QJsonArray{dep}},
                                                                    {"values", QJsonArray{1, 0, "r1"}},
                                                                    {"confirm", asked["id"]}}}));
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "w1", "w2", "w3"}))) << Debug();
  EXPECT_EQ(ReadFileText(PathOf("main.txt")), "r1");
  peer.Pump(1000);
  std::vector<QJsonObject> invocations = Invocations();
  ASSERT_EQ(invocations.size(), 1u) << Debug();
  EXPECT_EQ(invocations[0]["record"].toInt(), 5);
  std::map<quint32, int> ids = SentIds("Send-CONNECT-INVOKE");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids.begin()->second, 1);
  EXPECT_EQ(Questions("Ro-CONNECT-GET").size(), 3u);
  Terminate();
  ExpectNoFault();
}

// A peer that takes the reads and never confirms or answers them: the
// values stay pending and the program runs on and ends cleanly. The next
// run sends the queued questions again, each under the id it had, and a
// sane peer's answers fill the file.
TEST_F(ImportPeerVylTest, QuestionsNeverAnsweredAreAskedAgainUnderTheirIdsAfterARestart) {
  ASSERT_TRUE(Answering("manual"));
  ASSERT_NO_FATAL_FAILURE(LaunchAndAwaitTheSixReads());
  peer.Pump(1500);
  EXPECT_EQ(Questions("Ro-CONNECT-GET").size() + Questions("Rw-CONNECT-GET").size(), 6u);
  EXPECT_FALSE(FileExists(PathOf("columns.txt")));
  EXPECT_EQ(vyl->Wait(0), -1) << "vyl ended";
  Terminate();
  const std::map<quint32, int> ro = SentIds("Ro-CONNECT-GET-QUESTION"),
                               rw = SentIds("Rw-CONNECT-GET-QUESTION");
  ASSERT_EQ(ro.size(), 3u);
  ASSERT_EQ(rw.size(), 3u);

  ASSERT_TRUE(Answering("auto"));
  Relaunch();
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "w1", "w2", "w3"}))) << Debug();
  peer.Pump(1000);
  EXPECT_THAT(Asked("Ro-CONNECT-GET"), ::testing::UnorderedElementsAre(1, 2, 3, 1, 2, 3));
  EXPECT_THAT(Asked("Rw-CONNECT-GET"), ::testing::UnorderedElementsAre(1, 2, 3, 1, 2, 3));
  for (const QJsonArray& v : Questions("Rw-CONNECT-GET")) EXPECT_EQ(v[1].toInt(-1), 0) << v[0].toInt();
  // Each id came twice, once a run; none was added.
  for (const auto& [name, first] :
       {std::pair{"Ro-CONNECT-GET-QUESTION", ro}, {"Rw-CONNECT-GET-QUESTION", rw}}) {
    std::map<quint32, int> both = SentIds(name);
    EXPECT_EQ(both.size(), 3u) << name;
    for (const auto& [id, count] : both) {
      EXPECT_TRUE(first.count(id)) << name << " " << id;
      EXPECT_EQ(count, 2) << name << " " << id;
    }
  }
  PeerLog log = peer.Log();
  EXPECT_TRUE(log.reused.isEmpty()) << QJsonDocument(log.reused).toJson().toStdString();
  Terminate();
  ExpectNoFault();
}

// The same peer on ws://: it takes the reads and then reads nothing more
// (so answers no ping), as do its later connections. The client pings a period
// after its first write and breaks the connection when the next period
// brought neither a message nor a pong; the values stay pending, the
// program runs on and ends cleanly, and the restart against a sane peer is
// answered.
class ImportPeerWsTest : public ImportPeerVylTest {
 protected:
  ImportPeerWsTest() { options.transport = PeerTransport::Ws; }
};

TEST_F(ImportPeerWsTest, ASilentWebSocketPeerTimesOutAndTheRestartIsAnswered) {
  // The test build's ping period: 4 s instead of 30 s.
  ScopedEnv ping("VYL_PING_INTERVAL", "4000");
  ASSERT_TRUE(Answering("manual"));
  ASSERT_NO_FATAL_FAILURE(LaunchAndAwaitTheSixReads());
  const int conn = Tokens("Ro-CONNECT-GET-QUESTION").at(0)["conn"].toInt();
  ASSERT_TRUE(peer.Config(QJsonObject{{"silent", true}}));
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerSilent()}));
  ASSERT_TRUE(peer.PumpUntil(
      [] {
        for (const std::string& w : LoggedWarnings())
          if (w == "WebSocket ping-pong time out") return true;
        return false;
      },
      75000))
      << Debug();
  peer.Pump(1000);
  EXPECT_FALSE(FileExists(PathOf("columns.txt")));
  EXPECT_EQ(vyl->Wait(0), -1) << "vyl ended";
  Terminate();
  const std::map<quint32, int> ro = SentIds("Ro-CONNECT-GET-QUESTION");

  ASSERT_TRUE(peer.Config(QJsonObject{{"silent", false}}));
  ASSERT_TRUE(Answering("auto"));
  Relaunch();
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "w1", "w2", "w3"}))) << Debug();
  // The questions went again under the ids they had.
  std::map<quint32, int> both = SentIds("Ro-CONNECT-GET-QUESTION");
  EXPECT_EQ(both.size(), 3u);
  for (const auto& [id, count] : both) EXPECT_TRUE(ro.count(id)) << id;
  Terminate();
}

// Concurrent edits: "abc" received, the client sets "aXbc" (held while the
// server is not reached) then "aXbcY", while the server makes "ab". Both
// ends come to one value: a rebasing server merges the client's edits with
// its own, one that answers a stale version by its value overrules them.
struct ConcurrentCase {
  const char* what;
  const char* setting;  // of the peer's column
  QJsonValue on;
  const char* value;  // where both end
  int sets;           // the client's sets
  int versions;       // versions the value takes after "ab"
};

class ImportPeerConcurrentTest : public ImportPeerVylTest,
                                 public ::testing::WithParamInterface<ConcurrentCase> {};

TEST_P(ImportPeerConcurrentTest, ConcurrentEditsMeetAtOneValue) {
  const ConcurrentCase& c = GetParam();
  ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "column"},
                                    {"name", "Rw"},
                                    {"record", "n"},
                                    {"value", "s"},
                                    {"changable", true},
                                    {c.setting, c.on}}));
  ASSERT_TRUE(Data("Rw", {{1, "abc"}}));
  const int base = Cells("Rw")[1].second;
  Launch({"(NULL_METHOD global)", "(ASSIGN_METHOD n1 rw axbc)", "(ASSIGN_METHOD n1 rw axbcy)"},
         "axbc: CONSTANT_COLUMN_STRING global string \"aXbc\"\n"
         "axbcy: CONSTANT_COLUMN_STRING global string \"aXbcY\"\n");
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "abc", "w2", "w3"})));
  Terminate();

  // Run 2 sets "aXbc" while the server does not take it (no handshake
  // reply); the set waits in the data file.
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "manual"}}));
  Relaunch();
  int conn = AwaitNewConnection();
  ASSERT_NE(conn, 0);
  ASSERT_FALSE(peer.AwaitHello(conn, 30000).isEmpty());
  peer.Pump(1500);
  Terminate();
  EXPECT_EQ(Questions("Rw-CONNECT-SET").size(), 0u);

  // Meanwhile the server makes "ab"; run 3 sets "aXbcY" before its first
  // set is answered.
  ASSERT_TRUE(Data("Rw", {{1, "ab"}}));
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}}));
  Relaunch();
  const std::string lines = Lines({"r1", "r2", "r3", c.value, "w2", "w3"});
  ASSERT_TRUE(peer.PumpUntil(
      [&] { return Cells("Rw")[1].first == c.value && ReadFileText(PathOf("columns.txt")) == lines; }, 30000))
      << Debug();
  peer.Pump(1000);
  std::vector<QJsonArray> sets = Questions("Rw-CONNECT-SET");
  ASSERT_EQ(sets.size(), size_t(c.sets)) << Debug();
  EXPECT_EQ(sets[0][1].toInt(), base);                      // made on "abc"
  if (c.sets > 1) EXPECT_EQ(sets[1][1].toInt(), base + 2);  // made on the rebased answer
  EXPECT_EQ(Cells("Rw")[1], std::make_pair(QString(c.value), base + 1 + c.versions));
  EXPECT_EQ(ReadFileText(PathOf("columns.txt")), lines);
  Terminate();
  ExpectNoFault();
}

INSTANTIATE_TEST_SUITE_P(Peer, ImportPeerConcurrentTest,
                         ::testing::Values(ConcurrentCase{"rebasing", "rebase", true, "aXbY", 2, 2},
                                           ConcurrentCase{"overruling", "stale", "replace", "ab", 1, 0}),
                         [](const ::testing::TestParamInfo<ConcurrentCase>& info) {
                           return info.param.what;
                         });

// kill -9 at two points of a set and an invocation's way: held in the data
// file before any connection, and received by the peer with the set not yet
// answered. After the restarts each reaches the peer as one message (a
// message sent again keeps its id), and the record ends valid: the
// server's next change shows.
TEST_F(ImportPeerVylTest, ASetAndAnInvocationSurviveKillsAndArriveOnce) {
  Launch(
      {"(NULL_METHOD global)", "(SEQUENCE_METHOD [(DEREFERENCE_METHOD n7 send) (ASSIGN_METHOD n2 rw k2)])"},
      "k2: CONSTANT_COLUMN_STRING global string \"k2\"\nn7: CONSTANT_COLUMN_NATURAL global natural 7\n");
  ASSERT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "w1", "w2", "w3"})));
  Terminate();

  // Run 2: no handshake reply; killed once a commit holds both writes.
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "manual"}}));
  Relaunch();
  int conn = AwaitNewConnection();
  ASSERT_NE(conn, 0);
  ASSERT_TRUE(peer.PumpUntil(
      [] {
        for (const std::string& w : LoggedWarnings())
          if (w.rfind("Garbage collection finished", 0) == 0 &&
              w.find("pending writes=2") != std::string::npos)
            return true;
        return false;
      },
      30000))
      << Debug();
  Kill();

  // Run 3: both reach the peer, which confirms the invocation and holds
  // the set's answer; killed. (The peer sends no message of its own here:
  // it does not send again what a killed client never committed.)
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}, {"changes", false}}));
  ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "column"},
                                    {"name", "Rw"},
                                    {"record", "n"},
                                    {"value", "s"},
                                    {"changable", true},
                                    {"answer", "manual"}}));
  Relaunch();
  ASSERT_TRUE(
      peer.PumpUntil([&] { return !Questions("Rw-CONNECT-SET").empty() && !Invocations().empty(); }, 30000))
      << Debug();
  Kill();

  // Run 4 is answered.
  ASSERT_TRUE(peer.Config(QJsonObject{{"changes", true}}));
  ASSERT_TRUE(peer.Call(
      QJsonObject{{"cmd", "column"}, {"name", "Rw"}, {"record", "n"}, {"value", "s"}, {"changable", true}}));
  Relaunch();
  ASSERT_TRUE(peer.PumpUntil(
      [&] {
        return Cells("Rw")[2].first == "k2" &&
               ReadFileText(PathOf("columns.txt")) == Lines({"r1", "r2", "r3", "w1", "k2", "w3"});
      },
      30000))
      << Debug();
  peer.Pump(1000);
  PeerLog log = peer.Log();
  ASSERT_TRUE(log.ok);
  std::map<QString, std::set<std::pair<quint32, quint32>>> ids;
  for (const PeerLogEntry& e : log.entries)
    if (e.cls == "message") ids[e.endpoint].insert({e.signature, e.id});
  EXPECT_EQ(ids["Rw-CONNECT-SET-QUESTION"].size(), 1u);
  EXPECT_EQ(ids["Send-CONNECT-INVOKE"].size(), 1u);
  // Only the change-notice consumer asks the same again, once a run.
  for (const QJsonValue& r : log.repeated) {
    quint32 first = quint32(r.toObject()["ids"].toArray()[0].toDouble());
    for (const PeerLogEntry& e : log.entries)
      if (e.id == first && e.cls == "message") EXPECT_EQ(e.endpoint, "CHANGES-QUESTION");
  }
  EXPECT_TRUE(log.reused.isEmpty()) << QJsonDocument(log.reused).toJson().toStdString();
  for (const QJsonObject& e : Invocations()) EXPECT_EQ(e["record"].toInt(), 7);
  EXPECT_EQ(Cells("Rw")[2].second, 2);  // applied once

  // Valid: the server's next change is asked for and shows.
  ASSERT_TRUE(Data("Rw", {{2, "k2b"}}));
  EXPECT_TRUE(AwaitFile(Lines({"r1", "r2", "r3", "w1", "k2b", "w3"}))) << Debug();
  Terminate();
}

QByteArray W(quint32 value) {
  QByteArray bytes(4, 0);
  for (int i = 0; i < 4; ++i) bytes[i] = char(value >> (8 * i));
  return bytes;
}

// Malformed answers to the read-only column's questions, written by the
// test (the peer leaves them to it): each is refused with its warning, the
// connection is suspended, the values stay pending (no file) and the
// program runs on.
struct MalformedCase {
  const char* what;
  std::vector<QByteArray> answers;  // each confirms the next question
  std::string warning;              // the refusal's warning begins with it
};

const std::vector<MalformedCase>& Malformed() {
  const QByteArray deps = W(7) + W(0);
  static const std::vector<MalformedCase> cases = {
      {"dependencies out of order",
       {W(5) + W(3) + W(0) + W(1) + W(1)},
       "ImportedColumn communication error - ReadDependencies"},
      {"no record", {deps}, "ImportedColumn communication error - recno"},
      {"a value cut short",
       {deps + W(1) + W(0) + QByteArray(1, char(255)) + W(10) + "ab"},
       "ImportedColumn communication error - value"},
      {"a record never asked",
       {deps + W(9) + W(1)},
       "ImportedColumn communication error - ! received.Exists"},
      {"a record answered twice",
       {deps + W(1) + W(1), deps + W(1) + W(1)},
       "ImportedColumn communication error - state == VALID"},
  };
  return cases;
}

class ImportPeerMalformedTest : public ImportPeerVylTest, public ::testing::WithParamInterface<int> {};

TEST_P(ImportPeerMalformedTest, AMalformedAnswerSuspendsAndTheProgramRunsOn) {
  const MalformedCase& c = Malformed()[size_t(GetParam())];
  SCOPED_TRACE(c.what);
  // Nothing answers by itself: the test's answers confirm the first
  // questions in order.
  ASSERT_TRUE(peer.Config(QJsonObject{{"changes", false}}));
  for (const char* column : {"Ro", "Rw"})
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "column"},
                                      {"name", column},
                                      {"record", "n"},
                                      {"value", "s"},
                                      {"changable", QString(column) == "Rw"},
                                      {"answer", "manual"}}));
  Launch();
  ASSERT_TRUE(peer.PumpUntil([&] { return Questions("Ro-CONNECT-GET").size() == 3; }, 30000)) << Debug();
  std::vector<quint32> asked;
  int conn = 0;
  for (const QJsonObject& e : peer.EventsNamed("token")) {
    conn = e["conn"].toInt();
    asked.push_back(quint32(e["header"].toObject()["id"].toDouble()));
  }
  ASSERT_EQ(Tokens("Ro-CONNECT-GET-QUESTION").at(0)["index"].toInt(), 0);  // the first message
  quint32 next =
      quint32(peer.CallFor(QJsonObject{{"cmd", "lastid"}, {"conn", conn}, {"backend", 0}})["id"].toDouble());
  QJsonArray steps;
  for (size_t i = 0; i < c.answers.size(); ++i) {
    steps.append(PeerMessage(++next, "Ro-CONNECT-GET-ANSWER", c.answers[i]));
    steps.append(PeerConfirm(asked[i]));
  }
  ASSERT_TRUE(peer.Do(conn, steps));
  ASSERT_TRUE(peer.PumpUntil(
      [] {
        std::vector<std::string> w = LoggedWarnings();
        return !w.empty() && w.back().rfind("CommunicationError: Suspending ip=", 0) == 0;
      },
      20000))
      << Debug();
  // The column's refusal, then the engine's for the message, then the
  // suspension.
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_GE(warnings.size(), 3u);
  EXPECT_EQ(warnings[warnings.size() - 3].rfind(c.warning, 0), 0u) << warnings[warnings.size() - 3];
  EXPECT_EQ(warnings[warnings.size() - 2].rfind("! msg.IsOk()", 0), 0u) << warnings[warnings.size() - 2];
  peer.Pump(1000);
  EXPECT_FALSE(FileExists(PathOf("columns.txt")));  // Ro's values are pending
  EXPECT_EQ(vyl->Wait(0), -1) << "vyl ended";
  Terminate();
}

std::string MalformedName(const ::testing::TestParamInfo<int>& info) {
  std::string name = Malformed()[size_t(info.param)].what;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Peer, ImportPeerMalformedTest, ::testing::Range(0, 5), MalformedName);

}  // namespace
