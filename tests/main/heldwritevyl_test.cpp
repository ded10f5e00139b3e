// One action that invokes an imported method, sets a changeable imported
// column and inserts into a changeable imported bag on the real vyl, BLIND,
// against the test peer (a server that keeps
// what it did per identity), killed with SIGKILL at each moment on the
// action's way: before its journal lines are written, after them but before
// the data file holds its messages, after that but before they go on the
// wire, after the server read them but before it answered, and after the
// server's answers and confirmations. The action runs once the journal
// exists and the connection is live (the test sends the handshake's reply
// then); it also marks itself done in a free column. After the restart the
// server has received the invocation, the set and the insert exactly once
// each, under one (signature, id), applied the value and the element once,
// and nothing was suspended.
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <memory>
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

const char NODES[] = R"(send: IMPORT_METHOD natural "Main" "Send"
rw: IMPORT_COLUMN_WRITE (NULL_COLUMN natural natural) "Main" "Rw"
lines: IMPORT_BAG_WRITE natural natural "Main" "Lines"
done: FREE_COLUMN (NULL_COLUMN global natural) "Done"
one: SINGLETON_COLUMN app_natural global
n1: CONSTANT_COLUMN_NATURAL global natural 1
n7: CONSTANT_COLUMN_NATURAL global natural 7
n9: CONSTANT_COLUMN_NATURAL global natural 9
live: SYSTEM_COLUMN global natural "Protocol::Count"
pending: SYSTEM_COLUMN global natural "Protocol::PendingWrites"
create: SYSTEM_METHOD string "LowFile::Create"
drainedfile: CONSTANT_COLUMN_STRING global string "drained.txt"
)";

// Once a connection is live: the action, once; afterwards "drained.txt"
// once nothing waits for the server.
const char IDLE[] =
    "(DEREFERENCE_METHOD one (CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool live) (NULL_METHOD global) "
    "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool done) (SEQUENCE_METHOD [(DEREFERENCE_METHOD n7 send) "
    "(ASSIGN_METHOD n7 rw n7) (INSERT_METHOD lines n7 n9) (ASSIGN_METHOD (SELF_COLUMN global) done n1)]) "
    "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool pending) (DEREFERENCE_METHOD drainedfile create) "
    "(NULL_METHOD global)))))";

bool Warned(const std::string& text) {
  for (const std::string& w : LoggedWarnings())
    if (w.find(text) != std::string::npos) return true;
  return false;
}

// Where the first run dies.
enum class Moment {
  Journal,    // the action done in memory, its journal lines not written
  DataFile,   // the journal lines written, the data file not yet
  Send,       // the data file holds the messages, nothing on the wire
  Read,       // the server read them and answered none
  Confirmed,  // the server answered and confirmed them
};

struct KillCase {
  const char* name;
  Moment at;
  const char* fault;  // the first run's fault seam (VYL_FILE_FAULT), or none
};

class HeldWriteVylTest : public TempDirTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "manual"}, {"durable", true}}));
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "holders"}, {"holders", QJsonObject{{"n", "natural"}}}}));
    ASSERT_NO_FATAL_FAILURE(Declare("auto"));
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"),
                             ConnectedProgram(LauncherProgram(13, NODES, "(NULL_METHOD global)", IDLE),
                                              peer.Address(), peer.Port())));
  }
  void TearDown() override {
    vyl.reset();
    peer.Stop();
    TempDirTest::TearDown();
  }
  // The server's objects, answering by themselves or leaving it to the test.
  void Declare(const char* answer) {
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "column"},
                                      {"name", "Rw"},
                                      {"record", "n"},
                                      {"value", "n"},
                                      {"changable", true},
                                      {"answer", answer}}));
    ASSERT_TRUE(
        peer.Call(QJsonObject{{"cmd", "method"}, {"name", "Send"}, {"holder", "n"}, {"answer", answer}}));
    ASSERT_TRUE(peer.Call(QJsonObject{
        {"cmd", "bag"}, {"name", "Lines"}, {"group", "n"}, {"element", "n"}, {"answer", answer}}));
  }
  void Launch(const std::vector<std::string>& env = {}) {
    vyl = std::make_unique<Background>(Dir(), std::vector<std::string>{"-current", "0", "BLIND"},
                                       PathOf("stderr"), VylBinary(), env);
  }
  std::string Debug() { return PeerDebug(peer); }
  // The (signature, id) pairs under which messages to endpoint came.
  std::set<std::pair<quint32, quint32>> Under(const PeerLog& log, const QString& endpoint) {
    std::set<std::pair<quint32, quint32>> under;
    for (const PeerLogEntry& e : log.entries)
      if (e.cls == "message" && e.endpoint == endpoint) under.insert({e.signature, e.id});
    return under;
  }

  TestPeer peer;
  std::unique_ptr<Background> vyl;
};

TEST_P(HeldWriteVylTest, TheServerGetsTheInvocationTheSetAndTheInsertOnce) {
  const KillCase c = GetParam();
#ifndef VYL_FILE_FAULTS
  if (c.fault) GTEST_SKIP() << "the build has no file-fault seam (VYL_FILE_FAULTS)";
#endif
  if (c.at == Moment::Read) ASSERT_NO_FATAL_FAILURE(Declare("manual"));
  std::vector<std::string> env;
  if (c.fault) env.push_back(std::string("VYL_FILE_FAULT=") + c.fault);
  Launch(env);
  // The journal exists once the data file was first written: only then
  // does the connection go live, and the action run.
  ASSERT_TRUE(peer.PumpUntil([&] { return FileExists(PathOf("backup.qvd")); }, 120000)) << Debug();
  const int conn = peer.AwaitOpen(120000);
  ASSERT_NE(conn, 0) << Debug();
  ASSERT_FALSE(peer.AwaitHello(conn, 120000).isEmpty()) << Debug();
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}}));
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerReplyNew()}));

  switch (c.at) {
    case Moment::Journal:
    case Moment::DataFile:
    case Moment::Send:
      // The fault seam ends the run by itself.
      ASSERT_NE(vyl->Wait(120000), -1) << Debug();
      break;
    case Moment::Read:
      ASSERT_FALSE(peer.AwaitEvent("invoke", conn, 120000).isEmpty()) << Debug();
      for (int question = 0; question < 2; question++)  // the set and the insert
        ASSERT_FALSE(peer.AwaitEvent("question", conn, 120000).isEmpty()) << Debug();
      kill(vyl->pid, SIGKILL);
      ASSERT_NE(vyl->Wait(120000), -1);
      ASSERT_NO_FATAL_FAILURE(Declare("auto"));
      break;
    case Moment::Confirmed:
      for (int answer = 0; answer < 2; answer++)  // the set's and the insert's
        ASSERT_FALSE(peer.AwaitEvent("answer", conn, 120000).isEmpty()) << Debug();
      kill(vyl->pid, SIGKILL);
      ASSERT_NE(vyl->Wait(120000), -1);
      break;
  }
  EXPECT_EQ(ReadFileText(PathOf("errors.log")), "");
  // Only the run killed between its journal and its data file left the
  // action in the journal; only a run killed after the send reached the
  // server.
  const std::string journal = ReadFileText(PathOf("backup.qvd"));
  EXPECT_EQ(journal.find("Send-CONNECT-INVOKE; I; ") != std::string::npos, c.at == Moment::DataFile)
      << journal;
  EXPECT_EQ(journal.find("Rw; C; ") != std::string::npos, c.at == Moment::DataFile) << journal;
  EXPECT_EQ(journal.find("Lines; I; ") != std::string::npos, c.at == Moment::DataFile) << journal;
  const bool reached = !peer.EventsNamed("token", conn).empty();
  EXPECT_EQ(reached, c.at == Moment::Read || c.at == Moment::Confirmed) << Debug();

  // The first run may have drained before it was killed.
  std::remove(PathOf("drained.txt").c_str());
  Launch();
  ASSERT_TRUE(peer.PumpUntil([&] { return FileExists(PathOf("drained.txt")); }, 120000)) << Debug();
  ExpectCleanTerm(vyl.get(), Dir());

  PeerLog log = peer.Log();
  ASSERT_TRUE(log.ok);
  EXPECT_EQ(Under(log, "Send-CONNECT-INVOKE").size(), 1u) << Debug();
  EXPECT_EQ(Under(log, "Rw-CONNECT-SET-QUESTION").size(), 1u) << Debug();
  EXPECT_EQ(Under(log, "Lines-CONNECT-INSERT-QUESTION").size(), 1u) << Debug();
  EXPECT_TRUE(log.reused.isEmpty()) << QJsonDocument(log.reused).toJson().toStdString();
  const QJsonArray repeated = PeerRepeatedBesides(log, "CHANGES-QUESTION");
  EXPECT_TRUE(repeated.isEmpty()) << QJsonDocument(repeated).toJson().toStdString();
  EXPECT_TRUE(log.disorder.isEmpty()) << QJsonDocument(log.disorder).toJson().toStdString();
  // The value was applied once: its first version.
  const QJsonArray cells =
      peer.CallFor(QJsonObject{{"cmd", "columndata"}, {"name", "Rw"}})["cells"].toArray();
  ASSERT_EQ(cells.size(), 1);
  EXPECT_EQ(cells[0][0].toInt(), 7);
  EXPECT_EQ(cells[0][1].toInt(), 7);
  EXPECT_EQ(cells[0][2].toInt(), 1);
  const QJsonObject lines = peer.CallFor(QJsonObject{{"cmd", "bagdata"}, {"name", "Lines"}, {"group", 7}});
  EXPECT_EQ(QJsonDocument(lines["elements"].toArray()).toJson(QJsonDocument::Compact).toStdString(), "[9]");
  EXPECT_FALSE(Warned("Suspending")) << Debug();
}

INSTANTIATE_TEST_SUITE_P(Peer, HeldWriteVylTest,
                         ::testing::Values(KillCase{"Journal", Moment::Journal, "journal:1:KILL"},
                                           KillCase{"DataFile", Moment::DataFile, "datafile:2:KILL"},
                                           KillCase{"Send", Moment::Send, "send:1:KILL"},
                                           KillCase{"Read", Moment::Read, nullptr},
                                           KillCase{"Confirmed", Moment::Confirmed, nullptr}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

}  // namespace
