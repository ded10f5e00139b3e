// Channels against the test server peer over raw TCP, ws:// and wss://:
// tokens of every size both ways and in order, the failure table (each
// fault one warning, one break and nothing after), an associate deleting
// the channel inside its notices, and a new channel working after each.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <functional>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "platform/mainapp.h"
#include "support/testdir.h"
#include "support/testpeer.h"
#include "support/warnlog.h"
#include "util/setup.h"
#include "wire.h"

namespace {

// The windowless application object, so that a channel taken over by the
// protocol engine reaches its slots; made before any test runs.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "vyltest";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new Main_Blind(argc, argv);
  }
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// A channel's creator as the tests need it: it records the notices and may
// delete the channel inside them.
class Recorder : public Client_Callback {
 public:
  std::string address;
  Natural port = 0;
  Channel* channel = nullptr;
  int connected = 0, broken = 0;
  std::vector<QByteArray> tokens;
  int notices = 0;  // read notices
  bool deleteonbroken = true;
  bool deleteonread = false;
  bool deleteonconnected = false;

  const char* Address() override { return address.c_str(); }
  Natural PortNum() override { return port; }
  void Connected() override {
    connected++;
    if (deleteonconnected) Drop();
  }
  void Broken() override {
    broken++;
    if (deleteonbroken) Drop();
  }
  void Read(const QList<QByteArray>& list) override {
    notices++;
    for (const QByteArray& token : list) tokens.push_back(token);
    if (deleteonread) Drop();
  }
  void Open() { channel = Channel_Connect(address.c_str(), port, this); }
  void Drop() {
    delete channel;
    channel = nullptr;
  }
  ~Recorder() override { Drop(); }
};

const char* Name(PeerTransport transport) {
  return transport == PeerTransport::Tcp ? "tcp" : transport == PeerTransport::Ws ? "ws" : "wss";
}

class LoopbackTest : public TempDirTest, public ::testing::WithParamInterface<PeerTransport> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Setup::SetWorkingDirectory(Dir());
    Channel_Http::SetPingInterval(30000);
  }
  void TearDown() override {
    Channel_Http::SetPingInterval(30000);
    TempDirTest::TearDown();
  }
  // Starts the peer on transport; wss gets a throwaway authority, trusted
  // by this process unless told otherwise.
  void StartPeer(TestPeer& peer, PeerTransport transport, bool trusted = true) {
    PeerOptions options;
    options.transport = transport;
    if (transport == PeerTransport::Wss) {
      PeerCertificates certificates;
      std::string error;
      ASSERT_TRUE(PeerCertificates_Make(Dir(), &certificates, &error)) << error;
      if (trusted) ASSERT_TRUE(PeerCertificates_Trust(certificates.ca));
      options.cert = certificates.cert;
      options.key = certificates.key;
    }
    ASSERT_TRUE(peer.Start(options)) << peer.Error();
  }
  // Opens a channel to the peer and waits until both ends know.
  int Open(TestPeer& peer, Recorder& recorder) {
    recorder.address = peer.Address();
    recorder.port = Natural(peer.Port());
    recorder.Open();
    int conn = peer.AwaitOpen();
    EXPECT_NE(conn, 0);
    EXPECT_TRUE(WaitFor([&] { return recorder.connected == 1; }));
    return conn;
  }
  // A token there and back on a new channel to the peer. Its notices come
  // after whatever an earlier channel's socket had already brought: a test
  // that shows nothing more arrives for that channel waits for this. The
  // peer may report an earlier channel's opening only now, so the new
  // channel's connection is the one its token arrives on.
  void RoundTrip(TestPeer& peer) {
    Recorder recorder;
    recorder.address = peer.Address();
    recorder.port = Natural(peer.Port());
    recorder.Open();
    ASSERT_TRUE(WaitFor([&] { return recorder.connected == 1; }));
    recorder.channel->Write("there");
    const QJsonObject token = peer.Await([](const QJsonObject& e) {
      return e["ev"].toString() == "token" && PeerTokenBytes(e) == QByteArray("there");
    });
    const int conn = token["conn"].toInt();
    ASSERT_NE(conn, 0);
    ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerAnswer({"back"})}));
    ASSERT_TRUE(WaitFor([&] { return recorder.tokens.size() == 1; }));
    EXPECT_EQ(recorder.tokens[0], QByteArray("back"));
  }
  // A token of n bytes that differ.
  static QByteArray Bytes(int n, int seed) {
    QByteArray token(n, '\0');
    for (int i = 0; i < n; i++) token[i] = char((i * 31 + seed) & 0xFF);
    return token;
  }
};

TEST_P(LoopbackTest, TokensOfEverySizeTravelBothWaysInOrder) {
  TestPeer peer;
  StartPeer(peer, GetParam());
  Recorder recorder;
  recorder.deleteonbroken = false;
  int conn = Open(peer, recorder);
  const std::vector<QByteArray> tokens = {QByteArray(), Bytes(1, 1), Bytes(65536, 2), Bytes(1000000, 3)};
  for (const QByteArray& token : tokens) recorder.channel->Write(token);
  for (size_t i = 0; i < tokens.size(); i++) {
    QJsonObject event = peer.AwaitEvent("token", conn, 20000);
    ASSERT_EQ(event["index"].toInt(), int(i));
    EXPECT_EQ(event["size"].toInt(), tokens[i].size());
    EXPECT_EQ(event["sha256"].toString().toStdString(),
              QCryptographicHash::hash(tokens[i], QCryptographicHash::Sha256).toHex().toStdString());
  }
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerAnswer(tokens)}));
  ASSERT_TRUE(WaitFor([&] { return recorder.tokens.size() == tokens.size(); }, 20000));
  for (size_t i = 0; i < tokens.size(); i++) EXPECT_EQ(recorder.tokens[i], tokens[i]) << i;
  EXPECT_EQ(recorder.broken, 0);
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{});
}

TEST_P(LoopbackTest, FramesSplitOrCoalescedArriveWhole) {
  TestPeer peer;
  StartPeer(peer, GetParam());
  Recorder recorder;
  int conn = Open(peer, recorder);
  const std::vector<QByteArray> tokens = {Bytes(10, 4), QByteArray(), Bytes(300, 5)};
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerCoalesce(tokens)}));
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerSplit(tokens, {1, 3, 5, 9, 17, 200}, 20)}));
  ASSERT_TRUE(WaitFor([&] { return recorder.tokens.size() == 6; }));
  for (size_t i = 0; i < 6; i++) EXPECT_EQ(recorder.tokens[i], tokens[i % 3]) << i;
  if (GetParam() == PeerTransport::Tcp) EXPECT_LE(recorder.notices, 5);  // one notice per burst
}

INSTANTIATE_TEST_SUITE_P(Channel, LoopbackTest,
                         ::testing::Values(PeerTransport::Tcp, PeerTransport::Ws, PeerTransport::Wss),
                         [](const ::testing::TestParamInfo<PeerTransport>& info) {
                           return Name(info.param);
                         });

struct FaultCase {
  const char* what;
  PeerTransport transport;
  std::function<QJsonArray()> steps;  // run on the connection once open
  std::vector<std::string> warnings;  // written before the break
  bool deleteonbroken;
};

class FaultTest : public LoopbackTest {};

// Each fault: the warnings, then exactly one break, and nothing after while
// a new channel to the same peer takes a token there and back.
TEST_F(FaultTest, EveryFaultBreaksTheChannelOnceWithItsWarning) {
  const std::vector<FaultCase> cases = {
      {"prefix 3",
       PeerTransport::Tcp,
       [] { return QJsonArray{PeerBadPrefix(3)}; },
       {"Communication Error: token too short"},
       true},
      {"prefix 300000000",
       PeerTransport::Tcp,
       [] { return QJsonArray{PeerBadPrefix(300000000)}; },
       {"Communication Error: token too big"},
       true},
      {"a frame and a bad prefix in one write",
       PeerTransport::Tcp,
       [] { return QJsonArray{PeerRawBytes(QByteArray("\x00\x00\x00\x05X\x00\x00\x00\x01", 9))}; },
       {"Communication Error: token too short"},
       true},
      {"close mid-frame",
       PeerTransport::Tcp,
       [] { return QJsonArray{PeerCloseMid(Bytes(100, 6), 50)}; },
       {"SocketError 1"},
       true},
      {"plain close", PeerTransport::Tcp, [] { return QJsonArray{PeerClose()}; }, {"SocketError 1"}, true},
      {"drop", PeerTransport::Tcp, [] { return QJsonArray{PeerDrop()}; }, {"SocketError 1"}, true},
      {"ws close frame", PeerTransport::Ws, [] { return QJsonArray{PeerClose()}; }, {}, true},
      {"ws close mid-message",
       PeerTransport::Ws,
       [] { return QJsonArray{PeerCloseMid(Bytes(100, 7), 50)}; },
       {"SocketError 1"},
       true},
      {"ws drop", PeerTransport::Ws, [] { return QJsonArray{PeerDrop()}; }, {"SocketError 1"}, true},
      {"ws text message",
       PeerTransport::Ws,
       [] { return QJsonArray{PeerText("hello")}; },
       {"WebSocket: unexpected text message received"},
       true},
      {"wss text message",
       PeerTransport::Wss,
       [] { return QJsonArray{PeerText("hello")}; },
       {"WebSocket: unexpected text message received"},
       true},
      {"ws text message, associate keeps the channel",
       PeerTransport::Ws,
       [] { return QJsonArray{PeerText("hello")}; },
       {"WebSocket: unexpected text message received"},
       false},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileText(PathOf("warnings.log"), "");
    TestPeer peer;
    StartPeer(peer, c.transport);
    Recorder recorder;
    recorder.deleteonbroken = c.deleteonbroken;
    int conn = Open(peer, recorder);
    peer.Command(QJsonObject{{"cmd", "do"}, {"conn", conn}, {"steps", c.steps()}});
    ASSERT_TRUE(WaitFor([&] { return recorder.broken > 0; }));
    RoundTrip(peer);
    EXPECT_TRUE(recorder.tokens.empty());
    if (c.deleteonbroken) EXPECT_EQ(recorder.broken, 1);
    EXPECT_EQ(LoggedWarnings(), c.warnings);
    recorder.Drop();
  }
}

TEST_F(FaultTest, ARefusedPortBreaksWithTheSocketError) {
  TestPeer peer;
  StartPeer(peer, PeerTransport::Tcp);
  ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "refuse"}}));
  Recorder recorder;
  recorder.address = peer.Address();
  recorder.port = Natural(peer.Port());
  recorder.Open();
  ASSERT_TRUE(WaitFor([&] { return recorder.broken > 0; }));
  TestPeer other;
  StartPeer(other, PeerTransport::Tcp);
  RoundTrip(other);
  EXPECT_EQ(recorder.broken, 1);
  EXPECT_EQ(recorder.connected, 0);
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"SocketError 0"});
}

TEST_F(FaultTest, AnUntrustedCertificateFailsTheHandshake) {
  TestPeer peer;
  StartPeer(peer, PeerTransport::Wss, false);
  Recorder recorder;
  recorder.address = peer.Address();
  recorder.port = Natural(peer.Port());
  recorder.Open();
  ASSERT_TRUE(WaitFor([&] { return recorder.broken > 0; }));
  TestPeer other;
  StartPeer(other, PeerTransport::Tcp);
  RoundTrip(other);
  EXPECT_EQ(recorder.broken, 1);
  EXPECT_EQ(recorder.connected, 0);
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].rfind("WebSocket: unexpected ssl error received ", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings.back().rfind("SocketError ", 0), 0u) << warnings.back();
}

TEST_F(FaultTest, ASilentPeerTimesOutWhileAQuietOneThatAnswersPingsLivesOn) {
  Channel_Http::SetPingInterval(1000);
  TestPeer peer;
  StartPeer(peer, PeerTransport::Ws);
  Recorder quiet;
  int quietconn = Open(peer, quiet);
  quiet.channel->Write("first");
  // One answer in the first period; from then on only the pongs.
  ASSERT_TRUE(peer.Do(quietconn, QJsonArray{PeerAnswer({"reply"})}));
  Recorder silent;
  int silentconn = Open(peer, silent);
  ASSERT_TRUE(peer.Do(silentconn, QJsonArray{PeerSilent()}));
  silent.channel->Write("first");
  ASSERT_TRUE(WaitFor([&] { return silent.broken > 0; }, 5000));
  // Three periods more for the quiet one: three more pings answered.
  const size_t pings = peer.EventsNamed("ping", quietconn).size();
  ASSERT_TRUE(peer.PumpUntil([&] { return peer.EventsNamed("ping", quietconn).size() >= pings + 3; }));
  EXPECT_EQ(silent.broken, 1);
  EXPECT_EQ(quiet.broken, 0);
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"WebSocket ping-pong time out"});
  quiet.channel->Write("still");
  QJsonObject event = peer.AwaitEvent("token", quietconn);
  event = peer.AwaitEvent("token", quietconn);
  EXPECT_EQ(PeerTokenBytes(event), QByteArray("still"));
}

// The caller of Write may be walking its queue: the break it causes comes
// from the event loop.
TEST_F(FaultTest, ATokenTheSocketDoesNotTakeBreaksTheChannelLater) {
  for (PeerTransport transport : {PeerTransport::Tcp, PeerTransport::Ws}) {
    SCOPED_TRACE(Name(transport));
    WriteFileText(PathOf("warnings.log"), "");
    TestPeer peer;
    StartPeer(peer, transport);
    Recorder recorder;
    recorder.address = peer.Address();
    recorder.port = Natural(peer.Port());
    recorder.Open();
    recorder.channel->Write("early");  // not connecting yet: the socket takes nothing
    recorder.channel->Write("again");
    EXPECT_EQ(recorder.broken, 0);
    ASSERT_TRUE(WaitFor([&] { return recorder.broken > 0; }));
    RoundTrip(peer);
    EXPECT_EQ(recorder.broken, 1);
    EXPECT_EQ(LoggedWarnings(),
              std::vector<std::string>{"Communication Error: token of 5 bytes not written whole"});
  }
}

TEST_F(FaultTest, AnAssociateMayDeleteTheChannelInsideAReadOrConnectedNotice) {
  for (PeerTransport transport : {PeerTransport::Tcp, PeerTransport::Ws}) {
    SCOPED_TRACE(Name(transport));
    TestPeer peer;
    StartPeer(peer, transport);
    Recorder recorder;
    recorder.deleteonread = true;
    int conn = Open(peer, recorder);
    // Several frames in one write: the first notice deletes the channel.
    ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerCoalesce({"a", "b", "c"}), PeerDrop()}));
    ASSERT_TRUE(WaitFor([&] { return recorder.notices > 0; }));
    RoundTrip(peer);  // time for a second notice or a break, were there one
    EXPECT_EQ(recorder.notices, 1);
    EXPECT_EQ(recorder.broken, 0);

    Recorder early;
    early.deleteonconnected = true;
    early.address = peer.Address();
    early.port = Natural(peer.Port());
    early.Open();
    ASSERT_TRUE(WaitFor([&] { return early.connected == 1; }));
    RoundTrip(peer);
    EXPECT_EQ(early.broken, 0);
    EXPECT_EQ(early.channel, nullptr);
  }
}

}  // namespace
