// The protocol engine against the test server peer, the peer reading the
// bytes: a queue stored offline sent on connecting with ids from 1, backend
// bytes, the one-byte backend request and the proxy's answer, compressed
// endpoint references; the peer dropping the connection saves and deletes
// it, stale events change nothing, and the queue goes again, with its ids
// and bindings, on a new channel.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "connect/prottok.h"
#include "main/run.h"
#include "persist/readtok.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "support/commandline.h"
#include "support/testpeer.h"
#include "util/alarm.h"
#include "util/stable.h"
#include "wire.h"

namespace {

// What the read path will do with a preferred-backend answer; the rest of
// a received token is not read here.
void ReadProxyAnswers(Natural cid, char* data, size_t size) {
  ReadToken in(data, int(size));
  Protocol_TokenHead head = Protocol_ReadTokenHead(in, 3);
  if (head.kind == TOKEN_PREFERREDBACKEND) Protocol_::ProxyAnswer(cid, head.backend);
  in.SetOk();
}

class EngineLoopbackTest : public CommandLineTest, public ::testing::WithParamInterface<PeerTransport> {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "B"}));
    Tiers_Forget();
    Stable::Setup();
    Run::PutVersion(1234);
    Persistent::Setup();
    Protocol_::Setup();
    Protocol_::tokenreader = ReadProxyAnswers;
    question = std::make_unique<Communicable_Writable>("QUESTION");
  }
  void TearDown() override {
    Protocol_::tokenreader = nullptr;
    question.reset();
    Alarm::Stop();
    Protocol_::Shutdown();
    Persistent::Shutdown(true);
    CommandLineTest::TearDown();
  }
  // Connects a channel to the peer and gives it to the engine as tier 1.
  int Connect(TestPeer& peer) {
    Handshake handshake;
    handshake.address = peer.Address();
    handshake.port = Natural(peer.Port());
    Channel* channel = Channel_Connect(handshake.address.c_str(), handshake.port, &handshake);
    int conn = peer.AwaitOpen();
    EXPECT_TRUE(WaitFor([&] { return handshake.connected; }));
    // Raw TCP and ws:// encipher every token both ways, wss:// none.
    if (GetParam() != PeerTransport::Wss) EXPECT_TRUE(peer.CipherKey(conn, 0x11223344, 0x55667788));
    Protocol_::Insert(channel, 1, 0, "unknown", 3, 0x11223344, 0x55667788, true, true, false, 2);
    return conn;
  }
  // The header of the connection's next token.
  QJsonObject Next(TestPeer& peer, int conn) { return peer.AwaitEvent("token", conn)["header"].toObject(); }

  std::unique_ptr<Communicable_Writable> question;
};

TEST_P(EngineLoopbackTest, TheQueueGoesOutBoundToBackendsAndAgainAfterTheServerDropsTheConnection) {
  TestPeer peer;
  PeerOptions options;
  options.transport = GetParam();
  if (options.transport == PeerTransport::Wss) {
    PeerCertificates certificates;
    std::string error;
    ASSERT_TRUE(PeerCertificates_Make(Dir(), &certificates, &error)) << error;
    ASSERT_TRUE(PeerCertificates_Trust(certificates.ca));
    options.cert = certificates.cert;
    options.key = certificates.key;
  }
  ASSERT_TRUE(peer.Start(options)) << peer.Error();
  ASSERT_TRUE(peer.Config(QJsonObject{{"backends", 3}, {"compress", true}}));
  for (const char* body : {"q1", "q2", "q3"}) question->Write(new WriteToken(body, 2), Protocol_::READ, 1, 0);

  int conn = Connect(peer);
  struct Expected {
    int backend;
    int id;
  };
  auto check = [&](int connection, const std::vector<Expected>& expected) {
    for (const Expected& e : expected) {
      QJsonObject head = Next(peer, connection);
      EXPECT_EQ(head["class"].toString(), "message");
      EXPECT_EQ(head["backend"].toInt(), e.backend);
      EXPECT_EQ(head["id"].toInt(), e.id);
      EXPECT_EQ(head["endpoint"].toString(), "QUESTION");
      EXPECT_EQ(head["body"].toString(), QString("71") + QString::number(30 + e.id));
    }
  };
  // Backend 2 from the command line, then 3 ends the run of two; the third
  // asks the proxy with the single byte 0.
  check(conn, {{2, 1}, {3, 2}});
  QJsonObject request = peer.AwaitEvent("token", conn);
  EXPECT_EQ(request["hex"].toString(), "00");
  EXPECT_EQ(request["header"].toObject()["class"].toString(), "backend-request");
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerPrefer(1)}));
  check(conn, {{1, 3}});

  size_t magic = size_t(Protocol_::engine->Live(1)->magic);
  ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerDrop()}));
  ASSERT_TRUE(WaitFor([] { return !Protocol_::Alive(1); }));
  std::vector<Protocol_Message> stored = Protocol_::engine->StoredChain(1);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].base.backend, 2);
  EXPECT_EQ(stored[1].base.backend, 3);
  EXPECT_EQ(stored[2].base.backend, 1);

  // The same queue on a new channel: old ids, old bindings, in order.
  int again = Connect(peer);
  check(again, {{2, 1}, {3, 2}, {1, 3}});
  Protocol_::ProcessBroken(1, magic);  // the old channel's: nothing
  EXPECT_TRUE(Protocol_::Alive(1));
  // A new connection starts from the command line's backend again.
  question->Write(new WriteToken("q4", 2), Protocol_::READ, 1, 0);
  check(again, {{2, 4}});
}

std::string TransportName(const ::testing::TestParamInfo<PeerTransport>& info) {
  switch (info.param) {
    case PeerTransport::Tcp:
      return "tcp";
    case PeerTransport::Ws:
      return "ws";
    case PeerTransport::Wss:
      return "wss";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Protocol, EngineLoopbackTest,
                         ::testing::Values(PeerTransport::Tcp, PeerTransport::Ws, PeerTransport::Wss),
                         TransportName);

}  // namespace
