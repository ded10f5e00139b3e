// An imported bag on the real vyl, BLIND, against the test peer on the
// loopback: the idle method writes group 7 of the bag "Lines" to a file
// (through a temporary one, renamed once whole), so the file shows what the
// local copy holds once every part the walk entered is valid. The peer's
// question events show what the client asked, and when.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "support/background.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/scopedenv.h"
#include "support/testdir.h"
#include "support/testpeer.h"
#include "support/warnlog.h"

namespace {


const char NODES[] = R"(number: NUMBER_HOLDER
string_string: BUILD_HOLDER string string
lines: IMPORT_BAG_WRITE natural natural "Main" "Lines"
me: SELF_COLUMN global
g7: CONSTANT_COLUMN_NATURAL global natural 7
tmp: CONSTANT_COLUMN_STRING global string "out.tmp"
done: FREE_COLUMN (NULL_COLUMN global natural) "Done"
runs: FREE_COLUMN (NULL_COLUMN global natural) "Runs"
create: SYSTEM_METHOD string "LowFile::Create"
delete: SYSTEM_METHOD string "LowFile::Delete"
write: SYSTEM_METHOD string_string "LowFile::Write"
rename: SYSTEM_METHOD string_string "LowFile::Rename"
decimalnumber: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING number string "out.tmp") (SYSTEM_COLUMN_CONST number string "Number::Represent")) write
item: SEQUENCE_METHOD [(DEREFERENCE_METHOD (SYSTEM_COLUMN_CONST natural number "Number::FromNatural") decimalnumber) (DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING natural string "out.tmp") (CONSTANT_COLUMN_STRING natural string "\n")) write)]
report: SEQUENCE_METHOD [(DEREFERENCE_METHOD tmp delete) (DEREFERENCE_METHOD tmp create) (DEREFERENCE_METHOD g7 (BAG_METHOD lines item)) (DEREFERENCE_METHOD (SELECT_COLUMN string_string tmp (CONSTANT_COLUMN_STRING global string "out.txt")) rename)]
)";

const char IDLE[] = "(DEREFERENCE_METHOD (SINGLETON_COLUMN app_natural global) report)";

// "main" of a program that only reads, and of one that inserts 500 into
// group 7 in its first run only.
const char READONLY[] = "(NULL_METHOD global)";
const char INSERTS[] =
    "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool done) (SEQUENCE_METHOD [(INSERT_METHOD lines g7 "
    "(CONSTANT_COLUMN_NATURAL global natural 500)) (ASSIGN_METHOD me done (CONSTANT_COLUMN_NATURAL global natural "
    "1))]) (NULL_METHOD global))";

// "main" that inserts in its second run.
const std::string SECONDINSERTS = std::string(
                                      "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool runs) (ASSIGN_METHOD me runs "
                                      "(CONSTANT_COLUMN_NATURAL global natural 1)) ") +
                                  INSERTS + ")";

const char PART[] = "Lines-CONNECT-NEXT-PART";
const char INSERT[] = "Lines-CONNECT-INSERT";

// The program, its connectivity giving tier "Main" the peer's address and
// port.
std::string BagProgram(const std::string& main, const std::string& address, int port) {
  return ConnectedProgram(LauncherProgram(13, NODES, main, IDLE), address, port);
}

std::vector<unsigned> Range(unsigned first, unsigned count, unsigned step = 1) {
  std::vector<unsigned> out;
  for (unsigned i = 0; i < count; ++i) out.push_back(first + i * step);
  return out;
}

std::string Lines(const std::vector<unsigned>& elements) {
  std::string out;
  for (unsigned e : elements) out += std::to_string(e) + "\n";
  return out;
}

QByteArray Word(quint32 value) {
  QByteArray out(4, 0);
  for (int i = 0; i < 4; ++i) out[i] = char(value >> (8 * i));
  return out;
}

// A part answer's body after its dependency list: no start, group 7, the
// count word (bit 31: more follow) and the records.
QByteArray PartBody(const std::vector<unsigned>& records, bool more = false) {
  QByteArray out = Word(0) + Word(7) + Word(quint32(records.size()) | (more ? 0x80000000u : 0));
  for (unsigned r : records) out += Word(r);
  return out;
}

QJsonArray Json(const std::vector<unsigned>& elements) {
  QJsonArray out;
  for (unsigned e : elements) out.append(qint64(e));
  return out;
}

class ImportBagVylTest : public TempDirTest {
 protected:
  // Starts the peer serving bag "Lines" (group and element naturals) with
  // group 7 holding elements, answering as `answer` says.
  void StartPeer(const std::vector<unsigned>& elements, const char* answer = "auto",
                 PeerTransport transport = PeerTransport::Tcp) {
    PeerOptions options;
    options.transport = transport;
    ASSERT_TRUE(peer.Start(options)) << peer.Error();
    ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}, {"changes", true}}));
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "holders"}, {"holders", QJsonObject{{"n", "natural"}}}}));
    ASSERT_TRUE(peer.Call(
        QJsonObject{{"cmd", "bag"}, {"name", "Lines"}, {"group", "n"}, {"element", "n"}, {"answer", answer}}));
    dep = SetGroup(elements)["dep"].toInt();
  }
  QJsonObject SetGroup(const std::vector<unsigned>& elements) {
    QJsonObject done = peer.CallFor(QJsonObject{{"cmd", "bagdata"}, {"name", "Lines"}, {"group", 7},
                                                {"elements", Json(elements)}});
    EXPECT_EQ(done["ev"].toString(), "done") << QJsonDocument(done).toJson().toStdString();
    return done;
  }
  // Starts vyl in the background on a program with this "main".
  void StartVyl(const std::string& main = READONLY) {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), BagProgram(main, peer.Address(), peer.Port())));
    vyl = std::make_unique<Background>(Dir(), std::vector<std::string>{"-current", "0", "BLIND"},
                                       PathOf("stderr"));
  }
  // Waits (running the peer's events) until the file reads text.
  bool AwaitFile(const std::string& text, int timeoutms = 60000) {
    return peer.PumpUntil([&] { return ReadFileText(PathOf("out.txt")) == text; }, timeoutms);
  }
  // Every idle pass renames a fresh file into place: waits until the file
  // was replaced `passes` times, so later passes had their chance to ask or
  // send what they should not.
  bool AwaitIdlePasses(int passes = 2, int timeoutms = 60000) {
    auto stamp = [&] {
      struct stat st {};
      if (stat(PathOf("out.txt").c_str(), &st) != 0) return std::pair<long, long>(-1, -1);
      return std::pair<long, long>(long(st.st_ino), long(st.st_ctim.tv_sec) * 1000000000L + st.st_ctim.tv_nsec);
    };
    std::pair<long, long> last = stamp();
    int seen = 0;
    return peer.PumpUntil(
        [&] {
          std::pair<long, long> now = stamp();
          if (now != last && now.first != -1) ++seen;
          last = now;
          return seen >= passes;
        },
        timeoutms);
  }
  // The part questions so far: [group, size, start or null] each.
  std::vector<QJsonArray> Questions(const char* name = PART) { return peer.QuestionValues(name); }
  // SIGTERM: exit code 0 and no error.
  void ExpectCleanEnd() { ExpectCleanTerm(vyl.get(), Dir()); }
  // The next question to the asker with its values (the event, empty at the
  // deadline).
  QJsonObject AwaitQuestion(const char* name, int timeoutms = 120000) {
    return peer.Await(
        [name](const QJsonObject& e) { return e["ev"].toString() == "question" && e["name"].toString() == name; },
        timeoutms);
  }
  // Answers question q of asker name on its connection with the dependency
  // numbers and body, then confirms q (again, when it was confirmed before:
  // a server message waits for the next confirmation).
  bool Respond(const QJsonObject& q, const char* name, const QJsonArray& deps, const QByteArray& body) {
    QJsonObject step{{"op", "respond"}, {"name", name}, {"body", QString::fromLatin1(body.toHex())},
                     {"confirm", q["id"].toInt()}};
    if (!deps.isEmpty()) step["deps"] = deps;
    return peer.Do(q["conn"].toInt(), QJsonArray{step});
  }
  // The next run against the peer answering again: the one part question
  // left unanswered goes out as it was, under the id it had, and the file
  // holds the group; then a clean end.
  void RestartAnsweredUnderOneId(const std::vector<unsigned>& elements) {
    ASSERT_TRUE(peer.Call(
        QJsonObject{{"cmd", "bag"}, {"name", "Lines"}, {"group", "n"}, {"element", "n"}, {"answer", "auto"}}));
    StartVyl();
    ASSERT_TRUE(AwaitFile(Lines(elements))) << Diagnosis();
    std::vector<QJsonArray> asked = Questions();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], asked[0]);
    PeerLog log = peer.Log();
    ASSERT_TRUE(log.ok);
    std::set<quint32> ids;
    for (const PeerLogEntry& e : log.entries)
      if (e.endpoint == QString(PART) + "-QUESTION") ids.insert(e.id);
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_TRUE(log.reused.isEmpty());
    ExpectCleanEnd();
  }
  std::string Diagnosis() { return ReadFileText(PathOf("warnings.log")) + ReadFileText(PathOf("stderr")); }

  TestPeer peer;
  int dep = 0;  // group 7's dependency number
  std::unique_ptr<Background> vyl;
};

// A group never read before is one part, asked once with the first size;
// the answer fills the copy and the walk ends.
TEST_F(ImportBagVylTest, AMissingPartIsAskedOnceAndTheFileHoldsThePeersGroup) {
  const std::vector<unsigned> elements = {3, 10, 42, 1000, 4000000000u};
  StartPeer(elements);
  StartVyl();
  ASSERT_TRUE(AwaitFile(Lines(elements))) << Diagnosis();
  ASSERT_TRUE(AwaitIdlePasses()) << Diagnosis();  // idle passes read the group again
  std::vector<QJsonArray> asked = Questions();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (QJsonArray{7, 16384, QJsonValue()}));
  ExpectCleanEnd();
}

// A group longer than the first size comes in a continued answer; the rest
// is asked from its last record with half the size, and the walk ends with
// the second answer.
TEST_F(ImportBagVylTest, ALongGroupIsContinuedFromTheLastRecordWithHalfTheSize) {
  const std::vector<unsigned> elements = Range(2, 20000, 2);
  StartPeer(elements);
  StartVyl();
  ASSERT_TRUE(AwaitFile(Lines(elements), 120000)) << Diagnosis();
  ASSERT_TRUE(AwaitIdlePasses()) << Diagnosis();
  std::vector<QJsonArray> asked = Questions();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], (QJsonArray{7, 16384, QJsonValue()}));
  EXPECT_EQ(asked[1], (QJsonArray{7, 8192, qint64(elements[16383])}));
  ExpectCleanEnd();
}

// The peer changes the group and pushes its notice: the part that was valid
// is forgotten, asked again with half the size, and the file follows.
TEST_F(ImportBagVylTest, APeerChangeWithItsNoticeIsAskedAgainAndTheFileFollows) {
  const std::vector<unsigned> before = {1, 5, 9}, after = {1, 6, 9, 12};
  StartPeer(before);
  StartVyl();
  ASSERT_TRUE(AwaitFile(Lines(before))) << Diagnosis();
  ASSERT_TRUE(peer.PumpUntil([&] { return !Questions("CHANGES").empty(); }, 20000));
  QJsonObject changed = SetGroup(after);
  EXPECT_EQ(changed["pushed"].toInt(), 1);
  ASSERT_TRUE(AwaitFile(Lines(after))) << Diagnosis();
  ASSERT_TRUE(AwaitIdlePasses()) << Diagnosis();
  std::vector<QJsonArray> asked = Questions();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], (QJsonArray{7, 8192, QJsonValue()}));
  ExpectCleanEnd();
}

// An insert shows in the copy at once and is sent once. A part answer
// without it keeps it while it is locked; once its own answer came, the
// next part answer is taken as the server gives it.
TEST_F(ImportBagVylTest, AnInsertIsVisibleAtOnceSentOnceAndLockedUntilItsAnswer) {
  StartPeer({1, 5, 9}, "manual");
  const QJsonArray deps{dep};
  StartVyl(INSERTS);
  QJsonObject insert = AwaitQuestion(INSERT);
  ASSERT_FALSE(insert.isEmpty()) << Diagnosis();
  EXPECT_EQ(insert["values"].toArray(), (QJsonArray{500, 7}));
  QJsonObject part = AwaitQuestion(PART);
  ASSERT_FALSE(part.isEmpty()) << Diagnosis();

  // Questions are confirmed in the order they came: the insert first, its
  // answer withheld.
  ASSERT_TRUE(peer.Do(insert["conn"].toInt(), QJsonArray{PeerConfirm(quint32(insert["id"].toInt()))}));
  ASSERT_TRUE(Respond(part, PART, deps, PartBody({1, 5, 9})));
  ASSERT_TRUE(AwaitFile(Lines({1, 5, 9, 500}))) << Diagnosis();

  // The insert's answer (a server message waits for a confirmation, here
  // the insert's again) clears the lock; the server drops 5 and never took
  // 500: the part asked again after the notice is merged as it is. The
  // connection keeps the order: the answer is read before the notice.
  ASSERT_TRUE(Respond(insert, INSERT, {}, Word(500) + Word(7)));
  ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "change"}, {"deps", deps}}));
  QJsonObject again = AwaitQuestion(PART);
  ASSERT_FALSE(again.isEmpty()) << Diagnosis();
  EXPECT_EQ(again["values"].toArray(), (QJsonArray{7, 8192, QJsonValue()}));
  ASSERT_TRUE(Respond(again, PART, deps, PartBody({1, 9})));
  ASSERT_TRUE(AwaitFile(Lines({1, 9}))) << Diagnosis();
  ASSERT_TRUE(AwaitIdlePasses()) << Diagnosis();
  EXPECT_EQ(Questions(INSERT).size(), 1u);
  ExpectCleanEnd();
}

// A peer that takes the question and never confirms or answers leaves the
// group pending; the program still ends cleanly, and the next run sends the
// queued question again under its id to a sane peer, which answers it.
TEST_F(ImportBagVylTest, AQuestionNeverAnsweredIsAskedAgainAfterARestart) {
  StartPeer({2, 4, 8}, "manual");
  StartVyl();
  QJsonObject part = AwaitQuestion(PART);
  ASSERT_FALSE(part.isEmpty()) << Diagnosis();
  peer.Pump(1500);
  EXPECT_FALSE(FileExists(PathOf("out.txt")));
  ExpectCleanEnd();

  RestartAnsweredUnderOneId({2, 4, 8});
}

// A ws:// peer that takes the question and then reads nothing more, on that
// connection and on every new one: the client's ping goes unanswered, so
// the connection breaks on its time out and the group stays pending. The
// program ends cleanly, and the next run, against the peer back to normal,
// sends the queued question again under its id and gets it answered.
TEST_F(ImportBagVylTest, AWsPeerThatGoesSilentTimesOutAndTheRestartGetsTheQuestionAnswered) {
  // The test build's ping period: 4 s instead of 30 s.
  ScopedEnv ping("VYL_PING_INTERVAL", "4000");
  StartPeer({2, 4, 8}, "manual", PeerTransport::Ws);
  StartVyl();
  QJsonObject part = AwaitQuestion(PART);
  ASSERT_FALSE(part.isEmpty()) << Diagnosis();
  ASSERT_TRUE(peer.Config(QJsonObject{{"silent", true}}));
  ASSERT_TRUE(peer.Do(part["conn"].toInt(), QJsonArray{PeerSilent()}));

  // The ping goes out one period after the first write and breaks the
  // connection a period later when no pong came.
  const std::string timeout = "WebSocket ping-pong time out";
  ASSERT_TRUE(peer.PumpUntil(
      [&] { return ReadFileText(PathOf("warnings.log")).find(timeout) != std::string::npos; }, 70000))
      << Diagnosis();
  // The tier stays broken: the client does not connect again by itself
  // (were it to, it would meet the same silence).
  peer.Pump(1500);
  EXPECT_EQ(peer.EventsNamed("open").size(), 1u);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_FALSE(FileExists(PathOf("out.txt")));
  EXPECT_EQ(vyl->Wait(0), -1) << "vyl ended";
  ExpectCleanEnd();

  ASSERT_TRUE(peer.Config(QJsonObject{{"silent", false}}));
  RestartAnsweredUnderOneId({2, 4, 8});
}

// A server that no longer knows the client's identity answers the
// handshake with a clash: nothing is sent after it, so an insert made in
// that run never reaches the server, and the program still ends cleanly.
TEST_F(ImportBagVylTest, AfterAClashTheInsertReachesNoServer) {
  StartPeer({1, 5, 9});
  StartVyl(SECONDINSERTS);
  ASSERT_TRUE(AwaitFile(Lines({1, 5, 9}))) << Diagnosis();
  ExpectCleanEnd();
  std::vector<QJsonObject> replies = peer.EventsNamed("reply");
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(peer.Forget(quint32(replies[0]["signature"].toDouble())));

  StartVyl(SECONDINSERTS);
  ASSERT_TRUE(peer.PumpUntil([&] { return peer.EventsNamed("reply").size() == 2; }, 30000)) << Diagnosis();
  EXPECT_EQ(peer.EventsNamed("reply")[1]["kind"].toString(), "clash");
  peer.Pump(2000);
  EXPECT_TRUE(Questions(INSERT).empty());
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(vyl->Wait(0), -1) << "vyl ended";
  ExpectCleanEnd();
}

// Where the first run stands when it is killed, after the data file took
// the insert: the handshake's reply withheld, the insert's question not
// confirmed, or confirmed and not answered.
enum class KillAt { ReplyWithheld, Unconfirmed, ConfirmedUnanswered };

class ImportBagKillTest : public ImportBagVylTest, public ::testing::WithParamInterface<KillAt> {};

// The restart sends the queued insert again under the id it had; the peer
// takes it, the lock clears (a later removal by the server shows) and the
// file equals the server's group.
TEST_P(ImportBagKillTest, AKilledRunsInsertIsAppliedOnceAfterTheRestart) {
  // A first run only goes live: its identity is in the data file.
  StartPeer({1, 5, 9});
  StartVyl(SECONDINSERTS);
  ASSERT_TRUE(AwaitFile(Lines({1, 5, 9}))) << Diagnosis();
  ExpectCleanEnd();
  ASSERT_TRUE(peer.Call(
      QJsonObject{{"cmd", "bag"}, {"name", "Lines"}, {"group", "n"}, {"element", "n"}, {"answer", "manual"}}));
  // Nothing reaches the client in the second run: the peer confirms no
  // question of its own (confirmations go in the order of the questions)
  // and sends no message whose receipt a kill would lose.
  ASSERT_TRUE(peer.Config(QJsonObject{{"changes", false}}));
  if (GetParam() == KillAt::ReplyWithheld) ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "manual"}}));
  WriteFileText(PathOf("warnings.log"), "");

  // The second inserts and is killed.
  StartVyl(SECONDINSERTS);
  if (GetParam() == KillAt::ReplyWithheld) {
    ASSERT_FALSE(peer.AwaitHello(0, 30000).isEmpty()) << Diagnosis();
  } else {
    QJsonObject insert = AwaitQuestion(INSERT);
    ASSERT_FALSE(insert.isEmpty()) << Diagnosis();
    if (GetParam() == KillAt::ConfirmedUnanswered)
      ASSERT_TRUE(peer.Do(insert["conn"].toInt(), QJsonArray{PeerConfirm(quint32(insert["id"].toInt()))}));
  }
  ASSERT_TRUE(peer.PumpUntil(
      [&] { return ReadFileText(PathOf("warnings.log")).find("mem file unlocked") != std::string::npos; }, 30000))
      << Diagnosis();
  peer.Pump(300);
  kill(vyl->pid, SIGKILL);
  ASSERT_NE(vyl->Wait(30000), -1);

  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}, {"changes", true}}));
  ASSERT_TRUE(peer.Call(
      QJsonObject{{"cmd", "bag"}, {"name", "Lines"}, {"group", "n"}, {"element", "n"}, {"answer", "auto"}}));
  StartVyl(SECONDINSERTS);
  ASSERT_TRUE(AwaitFile(Lines({1, 5, 9, 500}))) << Diagnosis();
  // The copy shows the insert at once; its question goes out when the
  // connection is live.
  const size_t sent = GetParam() == KillAt::ReplyWithheld ? 1u : 2u;
  ASSERT_TRUE(peer.PumpUntil([&] { return Questions(INSERT).size() >= sent; }, 60000)) << Diagnosis();

  // No lock is left: the server's removal reaches the file (so the
  // insert's answer was read).
  QJsonObject removed = peer.CallFor(QJsonObject{
      {"cmd", "bagdata"}, {"name", "Lines"}, {"group", 7}, {"elements", Json({1, 5, 9, 500})}, {"remove", Json({500})}});
  ASSERT_EQ(removed["ev"].toString(), "done");
  ASSERT_TRUE(AwaitFile(Lines({1, 5, 9}))) << Diagnosis();
  ASSERT_TRUE(AwaitIdlePasses()) << Diagnosis();

  PeerLog log = peer.Log();
  ASSERT_TRUE(log.ok);
  std::set<std::pair<quint32, quint32>> ids;
  for (const PeerLogEntry& e : log.entries)
    if (e.endpoint == QString(INSERT) + "-QUESTION") ids.insert({e.signature, e.id});
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_TRUE(log.reused.isEmpty());
  EXPECT_EQ(Questions(INSERT).size(), sent);
  ExpectCleanEnd();
}

std::string KillName(const ::testing::TestParamInfo<KillAt>& info) {
  switch (info.param) {
    case KillAt::ReplyWithheld:
      return "ReplyWithheld";
    case KillAt::Unconfirmed:
      return "Unconfirmed";
    default:
      return "ConfirmedUnanswered";
  }
}

INSTANTIATE_TEST_SUITE_P(Kill, ImportBagKillTest,
                         ::testing::Values(KillAt::ReplyWithheld, KillAt::Unconfirmed, KillAt::ConfirmedUnanswered),
                         KillName);

struct Malformed {
  const char* what;
  QByteArray body;  // after the dependency list
  std::string warning;
};

const std::vector<Malformed>& MalformedAnswers() {
  static const std::vector<Malformed> rows = {
      {"start_flag_without_a_start", Word(1) + Word(0) + Word(7) + Word(1) + Word(3), "startafter empty!"},
      {"null_group", Word(0) + Word(0) + Word(1) + Word(3), "group empty!"},
      {"count_too_big", Word(0) + Word(7) + Word(100000001), "Communication error: part size too big!"},
      {"continued_with_no_records", Word(0) + Word(7) + Word(0x80000000u),
       "Communication error: empty part with continuation!"},
      {"null_record", PartBody({3, 0}), "Communication error: empty recno!"},
      {"descending_records", PartBody({5, 3}), "Communication error: duplicate recno! 3 ... 5"},
      {"a_group_never_asked", Word(0) + Word(8) + Word(1) + Word(3), "Communication error: part not found!"},
  };
  return rows;
}

class ImportBagMalformedTest : public ImportBagVylTest, public ::testing::WithParamInterface<size_t> {};

// A malformed part answer is warned about and suspends the connection; the
// connection goes and the program runs on, never with the answer's records,
// and ends cleanly.
TEST_P(ImportBagMalformedTest, AMalformedAnswerSuspendsAndTheProgramRunsOn) {
  const Malformed& row = MalformedAnswers()[GetParam()];
  StartPeer({1, 5, 9}, "manual");
  StartVyl();
  QJsonObject part = AwaitQuestion(PART);
  ASSERT_FALSE(part.isEmpty()) << Diagnosis();
  ASSERT_TRUE(Respond(part, PART, QJsonArray{dep}, row.body));
  const std::string suspend = "CommunicationError: Suspending ip=";
  auto suspended = [&] { return ReadFileText(PathOf("warnings.log")).find(suspend) != std::string::npos; };
  ASSERT_TRUE(peer.PumpUntil([&] { return suspended(); }, 20000)) << Diagnosis();
  // The engine's alarm or the client's next check deletes the suspended
  // connection, which the peer sees close. The tier is then broken, or,
  // when the client's check came first (with its warning), clashing: then
  // actions run without the data they wait for, and the idle walk writes
  // the group as the copy holds it. None of the answer's records get there.
  ASSERT_FALSE(peer.AwaitEvent("closed", part["conn"].toInt(), 30000).isEmpty()) << Diagnosis();
  if (ReadFileText(PathOf("warnings.log")).find("Deleting suspended connection") != std::string::npos)
    ASSERT_TRUE(peer.PumpUntil([&] { return FileExists(PathOf("out.txt")); }, 30000)) << Diagnosis();
  EXPECT_EQ(ReadFileText(PathOf("out.txt")), "");
  std::vector<std::string> warnings = LoggedWarnings();
  auto at = std::find_if(warnings.begin(), warnings.end(), [&](const std::string& m) { return m.rfind(suspend, 0) == 0; });
  // The bag's warning, then the engine's on the answer it could not read.
  ASSERT_GE(at - warnings.begin(), 2);
  EXPECT_EQ(*(at - 2), row.warning) << Diagnosis();
  EXPECT_EQ(*(at - 1), "! msg.IsOk() poctvrte unknown Lines-CONNECT-NEXT-PART-ANSWER");
  EXPECT_EQ(vyl->Wait(0), -1) << "vyl ended";
  ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Malformed, ImportBagMalformedTest, ::testing::Range(size_t(0), MalformedAnswers().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(MalformedAnswers()[info.param].what);
                         });

}  // namespace
