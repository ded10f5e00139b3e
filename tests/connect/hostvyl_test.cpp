// The read path in a real process: the test host (the shell with a test
// module asking "TEST-QUESTION"s of tier "T1") against the test peer on
// loopback. Questions and answers pass enciphered on raw TCP and ws://, the
// answer waits for the confirmation; each malformed script suspends the
// connection, which the peer sees closed, and the process still ends
// cleanly on SIGTERM; seeded mutations of an answer never end the process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hostfix.h"

namespace {

using ::testing::HasSubstr;

class HostTransportTest : public HostTest, public ::testing::WithParamInterface<PeerTransport> {};

TEST_P(HostTransportTest, AQuestionIsAnsweredEncipheredAfterTheConfirmation) {
  int conn = Start(GetParam());
  ASSERT_NE(conn, 0);
  QJsonObject question = AwaitQuestion(conn);
  ASSERT_FALSE(question.isEmpty());
  EXPECT_EQ(PeerTokenBytes(question).right(4), Word(1));
  EXPECT_NE(PeerWireBytes(question), PeerTokenBytes(question));  // enciphered on the wire

  // The answer waits for the confirmation, which carries a pending count.
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerMessage(1, "TEST-ANSWER", AnswerBody(11))}));
  peer.Pump(500);
  EXPECT_FALSE(HasWarning("TEST-ANSWER 11"));
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerConfirm(1, 0, 2), PeerInvalidate(2)}));
  EXPECT_TRUE(AwaitWarning("TEST-ANSWER 11"));
  ExpectCleanEnd();
}

std::string TransportName(const ::testing::TestParamInfo<PeerTransport>& info) {
  return info.param == PeerTransport::Tcp ? "tcp" : "ws";
}

INSTANTIATE_TEST_SUITE_P(Host, HostTransportTest, ::testing::Values(PeerTransport::Tcp, PeerTransport::Ws),
                         TransportName);

struct FaultCase {
  const char* what;
  std::function<QJsonArray()> steps;
  std::string warning;
};

class HostFaultTest : public HostTest, public ::testing::WithParamInterface<int> {};

const std::vector<FaultCase>& Faults() {
  static const std::vector<FaultCase> cases = {
      {"unknown name", [] { return QJsonArray{PeerMessage(1, "NO-SUCH", AnswerBody(1))}; }, "oid2 == NATURALNULL"},
      {"index past the list", [] { return QJsonArray{PeerRef(PeerMessage(1, "TEST-ANSWER", AnswerBody(1)), 7)}; },
       "oid2 == NATURALNULL"},
      {"id gap", [] { return QJsonArray{PeerMessage(2, "TEST-ANSWER", AnswerBody(1))}; }, "mid=2 lr=0 cid=1 backend=0"},
      {"a second message while one is held",
       [] {
         return QJsonArray{PeerMessage(1, "TEST-ANSWER", AnswerBody(1)), PeerMessage(1, "TEST-ANSWER", AnswerBody(1))};
       },
       "Duplicate delayed messages!"},
      {"a confirmation above the first queued id", [] { return QJsonArray{PeerConfirm(2)}; },
       "mid != pop.second.messageid"},
      {"trailing bytes", [] { return QJsonArray{PeerExtra(PeerConfirm(1), "xy")}; },
       "! msg.IsOk() || ! msg.Exhausted()"},
      {"truncation", [] { return QJsonArray{PeerCut(PeerConfirm(1, 0, 3), 6)}; }, "! msg.IsOk() || ! msg.Exhausted()"},
  };
  return cases;
}

TEST_P(HostFaultTest, AFaultSuspendsTheConnectionAndTheProcessRunsOn) {
  const FaultCase& c = Faults()[size_t(GetParam())];
  SCOPED_TRACE(c.what);
  int conn = Start(PeerTransport::Tcp);
  ASSERT_NE(conn, 0);
  ASSERT_FALSE(AwaitQuestion(conn).isEmpty());
  ASSERT_TRUE(peer.Do(conn, c.steps()));
  ASSERT_TRUE(peer.PumpUntil(
      [] {
        std::vector<std::string> w = LoggedWarnings();
        return !w.empty() && w.back().rfind("CommunicationError: Suspending ip=", 0) == 0;
      },
      20000));
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[warnings.size() - 2], c.warning);
  // The engine's alarm closes a suspended connection within about 7 s.
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(peer.AwaitEvent("closed", conn, 9000).isEmpty());
  EXPECT_LT(clock.elapsed(), 9000);
  ExpectCleanEnd();
}

std::string FaultName(const ::testing::TestParamInfo<int>& info) {
  std::string name = Faults()[size_t(info.param)].what;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Host, HostFaultTest, ::testing::Range(0, 7), FaultName);

// Seeded mutations of a recorded answer and confirmation: each is processed
// or suspends the connection; the process never ends by itself, writes no
// error and ends cleanly.
class HostFuzzTest : public HostTest, public ::testing::WithParamInterface<int> {};

TEST_P(HostFuzzTest, MutatedAnswersNeverEndTheProcess) {
  std::mt19937 random(unsigned(GetParam()) * 7919u + 17u);
  int conn = Start(PeerTransport::Tcp, 1);
  ASSERT_NE(conn, 0);
  ASSERT_FALSE(AwaitQuestion(conn).isEmpty());
  for (int round = 0; round < 6; ++round) {
    QJsonObject step;
    switch (random() % 4) {
      case 0: {  // bit flips in the body
        QByteArray body = AnswerBody(quint32(random()));
        for (int i = 0; i < 3; ++i) body[int(random() % unsigned(body.size()))] ^= char(1u << (random() % 8));
        step = PeerMessage(quint32(round + 1), "TEST-ANSWER", body);
        break;
      }
      case 1:  // truncated
        step = PeerCut(PeerMessage(quint32(round + 1), "TEST-ANSWER", AnswerBody(5)), int(random() % 8));
        break;
      case 2:  // extra bytes
        step = PeerExtra(PeerConfirm(quint32(round + 1)), QByteArray(int(1 + random() % 5), char(random())));
        break;
      default: {  // a random token
        QByteArray bytes(int(1 + random() % 24), 0);
        for (char& b : bytes) b = char(random());
        step = PeerRawBytes(bytes);
        break;
      }
    }
    peer.Do(conn, QJsonArray{step});
    peer.Pump(200);
    ASSERT_EQ(host->Wait(0), -1) << "the host ended in round " << round;
  }
  ExpectCleanEnd();
  for (const std::string& w : LoggedWarnings()) EXPECT_THAT(w, ::testing::Not(HasSubstr("Error #")));
}

INSTANTIATE_TEST_SUITE_P(Host, HostFuzzTest, ::testing::Range(0, 6));

}  // namespace
