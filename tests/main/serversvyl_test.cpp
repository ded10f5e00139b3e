// The servers' promises on the real vyl, BLIND, against the test peer on the
// loopback: the identity a server assigns, kept across kill -9, and trust on
// wss://. "main" invokes the imported method
// Send for record 5 in the first run only; the data file holds that message
// before the handshake (the journal appears once it was written). The client
// is killed at each moment between the writes that follow: the handshake
// header, the identity (side file), the message on the wire, and a soft
// reset's new identity. After the restart the client presents the identity
// the server last assigned, and the message reaches the peer under one
// (signature, id) only. On wss:// a certificate whose authority is not
// trusted is refused before anything is sent; given the authority through
// SSL_CERT_FILE, the same program connects and its queue drains once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/background.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/testpeer.h"
#include "support/warnlog.h"

namespace {

const char NODES[] = R"(send: IMPORT_METHOD natural "Main" "Send"
ran: FREE_COLUMN (NULL_COLUMN global natural) "Ran"
n1: CONSTANT_COLUMN_NATURAL global natural 1
n5: CONSTANT_COLUMN_NATURAL global natural 5
)";

const char MAIN[] =
    "(CONDITIONAL_METHOD (IS_EMPTY_COLUMN bool ran) (SEQUENCE_METHOD [(ASSIGN_METHOD (SELF_COLUMN global) "
    "ran "
    "n1) (DEREFERENCE_METHOD n5 send)]) (NULL_METHOD global))";

// How often the warnings hold text; Warned: at least once.
int WarnedTimes(const std::string& text) {
  int n = 0;
  for (const std::string& w : LoggedWarnings()) n += w.find(text) != std::string::npos;
  return n;
}
bool Warned(const std::string& text) { return WarnedTimes(text) > 0; }

class IdentityVylTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    PeerOptions options;
    ASSERT_NO_FATAL_FAILURE(Options(options));
    ASSERT_TRUE(peer.Start(options)) << peer.Error();
    ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "manual"}}));
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "holders"}, {"holders", QJsonObject{{"n", "natural"}}}}));
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "method"}, {"name", "Send"}, {"holder", "n"}}));
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ConnectedProgram(LauncherProgram(13, NODES, MAIN),
                                                                      peer.Address(), peer.Port())));
  }
  void TearDown() override {
    vyl.reset();
    peer.Stop();
    TempDirTest::TearDown();
  }

  // The peer's transport: raw TCP.
  virtual void Options(PeerOptions&) {}

  void Launch(const std::vector<std::string>& env = {}) {
    vyl = std::make_unique<Background>(Dir(), std::vector<std::string>{"-current", "0", "BLIND"},
                                       PathOf("stderr"), VylBinary(), env);
  }
  void Kill() {
    ASSERT_TRUE(vyl);
    kill(vyl->pid, SIGKILL);
    ASSERT_NE(vyl->Wait(120000), -1);
  }
  // The next connection after the last one awaited, and its header's
  // signature.
  std::pair<int, quint32> AwaitHello() {
    const int last = awaited;
    int conn = peer.Await(
                       [last](const QJsonObject& e) {
                         return e["ev"].toString() == "open" && e["conn"].toInt() > last;
                       },
                       120000)["conn"]
                   .toInt();
    if (conn == 0) return {0, 0};
    awaited = conn;
    QJsonObject hello = peer.AwaitHello(conn, 120000);
    return {hello.isEmpty() ? 0 : conn, PeerHelloIdentity(hello).signature};
  }
  // The (signature, id) pairs the invocation came under, and how often.
  std::map<std::pair<quint32, quint32>, int> Sent() {
    PeerLog log = peer.Log();
    EXPECT_TRUE(log.ok);
    EXPECT_TRUE(log.reused.isEmpty()) << QJsonDocument(log.reused).toJson().toStdString();
    std::map<std::pair<quint32, quint32>, int> sent;
    for (const PeerLogEntry& e : log.entries)
      if (e.cls == "message" && e.endpoint == "Send-CONNECT-INVOKE") ++sent[{e.signature, e.id}];
    return sent;
  }
  std::string Debug() { return PeerDebug(peer); }

  TestPeer peer;
  std::unique_ptr<Background> vyl;
  int awaited = 0;
};

// Where run 1 is killed.
enum class KillAt {
  Header,    // the header sent, no reply yet
  Identity,  // the new identity received and kept; the peer read nothing after it
  Message,   // the message read by the peer; the data file older than the identity
};

struct KillCase {
  const char* name;
  KillAt at;
};

class IdentityKillTest : public IdentityVylTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(IdentityKillTest, TheRestartPresentsTheLastIdentityAndTheMessageGoesUnderItsFirstId) {
  const KillAt at = GetParam().at;
  Launch();
  // The data file holds the queued message once the journal was opened.
  ASSERT_TRUE(peer.PumpUntil([&] { return FileExists(PathOf("backup.qvd")); }, 120000)) << Debug();
  auto [conn, presented] = AwaitHello();
  ASSERT_NE(conn, 0) << Debug();
  EXPECT_EQ(presented, 0u);
  quint32 assigned = 0;
  if (at == KillAt::Identity) {
    // The peer stops reading right after its reply: what the client sends
    // under the identity never arrives.
    ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerReplyNew(), PeerSilent()}));
    assigned = PeerIdentityOf(peer.AwaitReply(conn)).signature;
    ASSERT_TRUE(peer.PumpUntil([] { return Warned("Handshake completed for 1 - new signature"); }, 120000));
  } else if (at != KillAt::Header) {
    ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerReplyNew()}));
    assigned = PeerIdentityOf(peer.AwaitReply(conn)).signature;
    ASSERT_FALSE(peer.AwaitEvent("invoke", conn, 120000).isEmpty()) << Debug();
  }
  ASSERT_NO_FATAL_FAILURE(Kill());
  if (at == KillAt::Identity) ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerDrop()}));

  // The restart presents what the server assigned last (none before the
  // reply), and the message goes out under its first (signature, id).
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}}));
  Launch();
  auto [next, shown] = AwaitHello();
  ASSERT_NE(next, 0) << Debug();
  EXPECT_EQ(shown, assigned);
  if (assigned == 0) assigned = PeerIdentityOf(peer.AwaitReply(next)).signature;
  ASSERT_FALSE(peer.AwaitEvent("invoke", next, 120000).isEmpty()) << Debug();
  ExpectCleanTerm(vyl.get(), Dir());
  std::map<std::pair<quint32, quint32>, int> sent = Sent();
  ASSERT_EQ(sent.size(), 1u) << Debug();
  EXPECT_EQ(sent.begin()->first.first, assigned);
  for (const QJsonObject& e : peer.EventsNamed("invoke")) EXPECT_EQ(e["record"].toInt(), 5);

  // The data file written at the clean end agrees: the next run presents
  // the same identity and sends nothing again.
  Launch();
  auto [last, kept] = AwaitHello();
  ASSERT_NE(last, 0) << Debug();
  EXPECT_EQ(kept, assigned);
  ASSERT_FALSE(peer.AwaitReply(last, 120000).isEmpty());
  ExpectCleanTerm(vyl.get(), Dir());
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_FALSE(Warned("Completing the soft reset"));
}

INSTANTIATE_TEST_SUITE_P(Peer, IdentityKillTest,
                         ::testing::Values(KillCase{"Header", KillAt::Header},
                                           KillCase{"Identity", KillAt::Identity},
                                           KillCase{"Message", KillAt::Message}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// A soft clash resets the client's identity and queue, and the server
// assigns a new one; killed before the data file was written, the restart
// presents the new identity (never the one the reset dropped) and finishes
// dropping what the data file still held under the old one.
TEST_F(IdentityVylTest, AKillAfterASoftResetKeepsTheNewIdentity) {
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}, {"unknown", 3}}));
  Launch();
  auto [conn, none] = AwaitHello();
  ASSERT_NE(conn, 0) << Debug();
  EXPECT_EQ(none, 0u);
  const quint32 first = PeerIdentityOf(peer.AwaitReply(conn)).signature;
  ASSERT_FALSE(peer.AwaitEvent("invoke", conn, 120000).isEmpty()) << Debug();
  ExpectCleanTerm(vyl.get(), Dir());

  // The server lost the identity: the next run is answered with a soft
  // clash, resets and is handed a new one; killed then.
  ASSERT_TRUE(peer.Forget(first));
  Launch();
  auto [clashed, old] = AwaitHello();
  ASSERT_NE(clashed, 0) << Debug();
  EXPECT_EQ(old, first);
  auto [fresh, zero] = AwaitHello();
  ASSERT_NE(fresh, 0) << Debug();
  EXPECT_EQ(zero, 0u);
  const quint32 second = PeerIdentityOf(peer.AwaitReply(fresh)).signature;
  ASSERT_NE(second, 0u);
  // The first run told it too: this run's own is the second.
  ASSERT_TRUE(
      peer.PumpUntil([] { return WarnedTimes("Handshake completed for 1 - new signature") == 2; }, 120000));
  ASSERT_NO_FATAL_FAILURE(Kill());

  Launch();
  auto [next, shown] = AwaitHello();
  ASSERT_NE(next, 0) << Debug();
  EXPECT_EQ(shown, second);
  EXPECT_EQ(peer.AwaitReply(next, 120000)["kind"].toString(), "accept");
  ExpectCleanTerm(vyl.get(), Dir());
  EXPECT_EQ(Sent().size(), 1u);
}

// wss:// with a certificate made here for "localhost" by a throwaway
// authority that the system does not know.
class TrustVylTest : public IdentityVylTest {
 protected:
  void Options(PeerOptions& options) override {
    std::string error;
    ASSERT_TRUE(PeerCertificates_Make(Dir(), &certificates, &error)) << error;
    options.transport = PeerTransport::Wss;
    options.cert = certificates.cert;
    options.key = certificates.key;
  }
  PeerCertificates certificates;
};

TEST_F(TrustVylTest, AnUntrustedServerGetsNothingAndTheTrustedOneTheQueueOnce) {
  ASSERT_TRUE(peer.Config(QJsonObject{{"handshake", "auto"}}));
  // The authority is not trusted: refused with the address and the
  // verification error named, nothing sent, and the program runs on.
  Launch();
  const std::string refused =
      "WebSocket: " + peer.Address() + ":" + std::to_string(peer.Port()) + " refused - ";
  ASSERT_TRUE(peer.PumpUntil([&] { return Warned(refused); }, 120000)) << Debug();
  EXPECT_TRUE(Warned("WebSocket: unexpected ssl error received "));
  ASSERT_TRUE(peer.PumpUntil([&] { return FileExists(PathOf("backup.qvd")); }, 120000)) << Debug();
  EXPECT_TRUE(peer.EventsNamed("open").empty());
  EXPECT_TRUE(peer.EventsNamed("hello").empty());
  EXPECT_EQ(vyl->Wait(0), -1) << "vyl ended";
  ExpectCleanTerm(vyl.get(), Dir());
  PeerLog log = peer.Log();
  ASSERT_TRUE(log.ok);
  EXPECT_TRUE(log.entries.empty());

  // The authority given through OpenSSL's variable: the queue kept in the
  // data file goes out, once.
  Launch({"SSL_CERT_FILE=" + certificates.ca});
  ASSERT_FALSE(peer.AwaitEvent("invoke", 0, 120000).isEmpty()) << Debug();
  EXPECT_EQ(peer.AwaitEvent("open", 0, 1000)["transport"].toString(), "wss");
  ExpectCleanTerm(vyl.get(), Dir());
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_EQ(peer.EventsNamed("invoke").size(), 1u);
}

}  // namespace
