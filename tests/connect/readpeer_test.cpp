// The read path against the test server peer over real channels: questions
// and answers enciphered both ways on raw TCP and ws:// and in clear on
// wss://, the answer waiting for the peer's confirmation, pending counts and
// invalidations, a wrong fixed value, and one peer script per fault, each
// suspending the connection, which the engine's alarm then closes.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <QtEndian>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "main/run.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "support/commandline.h"
#include "support/fakeclock.h"
#include "support/testpeer.h"
#include "support/warnlog.h"
#include "util/alarm.h"
#include "util/stable.h"
#include "wire.h"

namespace {

// Waits with the clock's alarms stepping between the turns.
bool WaitStepping(const std::function<bool()>& done, int timeoutms = 10000) {
  // Passes Alarm::Step as the step run between checks of done, so work the engine does on its
  // alarm keeps going while a test waits; it gives false once timeoutms passes without done
  // turning true.
  return WaitFor(done, timeoutms, [] { Alarm::Step(); });
}

// One delivery as Answers saw it: the word read and the readonly flag it came with.
struct Answer {
  quint32 value;
  bool readonly;
};

// Reads one word.
class Answers : public Communicable_Readable {
 public:
  // The name matches the endpoint the peer's scripts address in PeerMessage(…, "TEST-ANSWER", …).
  Answers() : Communicable_Readable("TEST-ANSWER") {}
  // Ignores the context and record arguments, reads one quint32 from the body, records it and
  // reports the message handled with no reply token.
  std::pair<bool, WriteToken*> Read(Compressable_Context&, bool, Readable& in, bool readonly, Recno_Ref&,
                                    Natural&, Recno_Ref&) override {
    quint32 value = 0;
    in.Read(value);
    // Read-only deliveries are recorded as well, so a test can check the flag of each answer.
    got.push_back({value, readonly});
    return {true, nullptr};
  }
  std::vector<Answer> got;
};

// Both words go to the peer's CipherKey and to Protocol_::Insert, so the two sides encipher with
// the same key.
constexpr quint32 SIGNATURE = 0x10203040, SEED = 0x55667788;

class ReadPeerTest : public CommandLineTest {
 protected:
  // The command line is parsed before any setup; the question and answer endpoints are made only
  // after Protocol_::Setup.
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
    Tiers_Forget();
    Stable::Setup();
    Run::PutVersion(1234);
    Persistent::Setup();
    std::remove(PathOf("warnings.log").c_str());  // the store's own notes
    Protocol_::Setup();
    question = std::make_unique<Communicable_Writable>("TEST-QUESTION");
    answers = std::make_unique<Answers>();
  }
  // Undoes SetUp in reverse: the endpoints go first, and the alarm stops before
  // Protocol_::Shutdown.
  void TearDown() override {
    question.reset();
    answers.reset();
    Alarm::Stop();
    Protocol_::Shutdown();
    Persistent::Shutdown(true);
    Tiers_Forget();
    CommandLineTest::TearDown();
  }
  bool StartPeer(PeerTransport transport) {
    PeerOptions options;
    options.transport = transport;
    if (transport == PeerTransport::Wss) {
      PeerCertificates certificates;
      std::string error;
      if (!PeerCertificates_Make(Dir(), &certificates, &error)) return false;
      if (!PeerCertificates_Trust(certificates.ca)) return false;
      options.cert = certificates.cert;
      options.key = certificates.key;
    }
    return peer.Start(options);
  }
  // Connects tier 1; raw TCP and ws:// encipher with the handshake's words.
  int Connect(PeerTransport transport, Natural backends = 1) {
    Handshake handshake;
    handshake.address = peer.Address();
    handshake.port = Natural(peer.Port());
    Channel* channel = Channel_Connect(handshake.address.c_str(), handshake.port, &handshake);
    int conn = peer.AwaitOpen();
    // An EXPECT, not an ASSERT, so conn is still returned when the handshake never completes.
    EXPECT_TRUE(WaitStepping([&] { return handshake.connected; }));
    if (transport != PeerTransport::Wss) EXPECT_TRUE(peer.CipherKey(conn, SIGNATURE, SEED));
    // Registers the channel as tier 1; "peer" is the name that later shows in "Suspending
    // ip=peer".
    Protocol_::Insert(channel, 1, 0, "peer", backends, SIGNATURE, SEED, true, false, false, 100);
    return conn;
  }
  // Queues one READ question for tier 1 through the TEST-QUESTION endpoint, with a new token whose
  // body is "a".
  void Ask(const char* body) { question->Write(new WriteToken(body, 1), Protocol_::READ, 1); }

  TestPeer peer;
  std::unique_ptr<Communicable_Writable> question;
  std::unique_ptr<Answers> answers;
};

class ReadPeerTransportTest : public ReadPeerTest, public ::testing::WithParamInterface<PeerTransport> {};

TEST_P(ReadPeerTransportTest, QuestionsAndAnswersPassEncipheredOnlyWhereTheTransportIsNot) {
  ASSERT_TRUE(StartPeer(GetParam())) << peer.Error();
  int conn = Connect(GetParam());
  Ask("a");
  QJsonObject token = peer.AwaitEvent("token", conn);
  EXPECT_EQ(token["header"].toObject()["endpoint"].toString(), "TEST-QUESTION");
  bool clear = GetParam() == PeerTransport::Wss;
  EXPECT_EQ(PeerWireBytes(token) == PeerTokenBytes(token), clear);

  // The answer waits for the confirmation, which carries a pending count.
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerMessage(1, "TEST-ANSWER", Word(11))}));
  // The answer is held in the connection's first delayed slot until the client's message is
  // confirmed.
  ASSERT_TRUE(WaitStepping([&] { return Protocol_::engine->Live(1)->delayed[0].msg != nullptr; }));
  EXPECT_TRUE(answers->got.empty());
  // The confirmation of client message 1 carries the pending count the test then reads back as 4
  // from PendingServerCounts.
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerConfirm(1, 0, 4)}));
  ASSERT_TRUE(WaitStepping([&] { return !answers->got.empty(); }));
  EXPECT_EQ(answers->got[0].value, 11u);
  EXPECT_FALSE(answers->got[0].readonly);
  EXPECT_EQ(Protocol_::PendingReads(), 0u);
  EXPECT_EQ(Protocol_::PendingServerCounts(), 4u);
  // A pending invalidation ends the server's pending work.
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerInvalidate(2)}));
  ASSERT_TRUE(WaitStepping([&] { return Protocol_::PendingServers() == 0; }));
  EXPECT_FALSE(Protocol_::engine->Live(1)->suspended);
  EXPECT_TRUE(LoggedWarnings().empty());
}

std::string TransportName(const ::testing::TestParamInfo<PeerTransport>& info) {
  return info.param == PeerTransport::Tcp ? "tcp" : info.param == PeerTransport::Ws ? "ws" : "wss";
}

INSTANTIATE_TEST_SUITE_P(Read, ReadPeerTransportTest,
                         ::testing::Values(PeerTransport::Tcp, PeerTransport::Ws, PeerTransport::Wss),
                         TransportName);

// With three backends the first token goes out with body 00 and the single byte FF on the wire;
// only after the peer names backend 2 does a token carry that backend in its header.
TEST_F(ReadPeerTest, ThreeBackendsAskTheProxyWithFFOnTheWire) {
  ASSERT_TRUE(StartPeer(PeerTransport::Tcp)) << peer.Error();
  ASSERT_TRUE(peer.Config(QJsonObject{{"backends", 3}}));
  int conn = Connect(PeerTransport::Tcp, 3);
  Ask("a");
  QJsonObject request = peer.AwaitEvent("token", conn);
  EXPECT_EQ(request["hex"].toString(), "00");
  EXPECT_EQ(PeerWireBytes(request), QByteArray(1, char(0xFF)));
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerPrefer(2)}));
  QJsonObject token = peer.AwaitEvent("token", conn);
  EXPECT_EQ(token["header"].toObject()["backend"].toInt(), 2);
  // The answer and its confirmation both name backend 2, the backend the question went to.
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerMessage(1, "TEST-ANSWER", Word(5), 2), PeerConfirm(1, 2)}));
  ASSERT_TRUE(WaitStepping([&] { return !answers->got.empty(); }));
  EXPECT_EQ(answers->got[0].value, 5u);
}

// The peer's fixed value differs from the client's, so the answer is never delivered and the
// connection is suspended.
TEST_F(ReadPeerTest, AnAnswerUnderAnotherFixedValueSuspends) {
  ASSERT_TRUE(StartPeer(PeerTransport::Tcp)) << peer.Error();
  int conn = Connect(PeerTransport::Tcp);
  ASSERT_TRUE(peer.Fixed(0x0102030405060708ULL, conn));
  Ask("a");
  peer.AwaitEvent("token", conn);
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerMessage(1, "TEST-ANSWER", Word(11)), PeerConfirm(1)}));
  // Either outcome ends the wait: the connection already gone, or still there but suspended.
  ASSERT_TRUE(WaitStepping([&] { return !Protocol_::Alive(1) || Protocol_::engine->Live(1)->suspended; }));
  EXPECT_TRUE(answers->got.empty());
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back(), "CommunicationError: Suspending ip=peer");
}

TEST_F(ReadPeerTest, EveryFaultSuspendsAndTheConnectionClosesWithinSixSeconds) {
  // what labels the trace, steps builds the peer's script and warning is the warning expected just
  // before the suspension notice.
  struct Case {
    const char* what;
    std::function<QJsonArray()> steps;
    std::string warning;
  } cases[] = {
      {"unknown name", [] { return QJsonArray{PeerMessage(1, "NO-SUCH", Word(1))}; }, "oid2 == NATURALNULL"},
      {"index past the list", [] { return QJsonArray{PeerRef(PeerMessage(1, "TEST-ANSWER", Word(1)), 7)}; },
       "oid2 == NATURALNULL"},
      {"id gap", [] { return QJsonArray{PeerMessage(2, "TEST-ANSWER", Word(1))}; },
       "mid=2 lr=0 cid=1 backend=0"},
      {"a second message while one is held",
       [] {
         // Two messages with the same id 1: the second arrives while the first is still held for
         // its confirmation.
         return QJsonArray{PeerMessage(1, "TEST-ANSWER", Word(1)), PeerMessage(1, "TEST-ANSWER", Word(1))};
       },
       "Duplicate delayed messages!"},
      {"a confirmation above the first queued id", [] { return QJsonArray{PeerConfirm(2)}; },
       "mid != pop.second.messageid"},
      {"trailing bytes", [] { return QJsonArray{PeerExtra(PeerConfirm(1), "xy")}; },
       "! msg.IsOk() || ! msg.Exhausted()"},
      {"truncation", [] { return QJsonArray{PeerCut(PeerConfirm(1, 0, 3), 6)}; },
       "! msg.IsOk() || ! msg.Exhausted()"},
  };
  // The alarm's clock moves only when the test moves it.
  FakeClock clock(7000000);
  ASSERT_TRUE(StartPeer(PeerTransport::Tcp)) << peer.Error();
  // The peer is started once; each case opens a new connection for tier 1 and asks again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the log per case makes the last two warnings this case's own.
    std::remove(PathOf("warnings.log").c_str());
    int conn = Connect(PeerTransport::Tcp);
    Ask("a");
    peer.AwaitEvent("token", conn);
    ASSERT_TRUE(peer.Do(conn, c.steps()));
    ASSERT_TRUE(WaitStepping([&] { return !Protocol_::Alive(1) || Protocol_::engine->Live(1)->suspended; }));
    // The engine's alarm wakes once more than 5 whole clock seconds passed
    // since it last woke (at the latest when the test's first step ran on
    // this clock second): 5 seconds on, the connection is still there; 6
    // seconds on, it is closed and the peer sees the close.
    clock.Advance(5000);
    Alarm::Step();
    EXPECT_TRUE(Protocol_::Alive(1));
    clock.Advance(1000);
    // The clock now stands 6 seconds on; the steps inside the wait let the alarm wake and close
    // the connection.
    EXPECT_TRUE(WaitStepping([] { return !Protocol_::Alive(1); }));
    // The close can take longer to reach the peer, hence the longer wait.
    QJsonObject closed = peer.AwaitEvent("closed", conn, 30000);
    EXPECT_FALSE(closed.isEmpty());
    std::vector<std::string> warnings = LoggedWarnings();
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_EQ(warnings[warnings.size() - 2], c.warning);
    EXPECT_EQ(warnings.back(), "CommunicationError: Suspending ip=peer");
    // The question stays queued: the next connection sends it again.
    std::vector<Protocol_Message> stored = Protocol_::engine->StoredChain(1);
    // The chain still holds the question after the close, so the next case's connection sends it
    // again.
    ASSERT_FALSE(stored.empty());
  }
}

}  // namespace
