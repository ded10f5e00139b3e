// The test server peer fixture driven with Qt's own sockets: start, port,
// commands, events with deadlines and the end by pid; tokens both ways over
// raw TCP, ws:// and wss://; the scripted faults as a client sees them.
#include "support/testpeer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QSslError>
#include <QTcpSocket>
#include <QWebSocket>
#include <cerrno>

#include "support/testdir.h"

namespace {

// Builds one length-prefixed frame: a big-endian 32-bit count that includes its own four bytes,
// then the token. "abc" gives 00000007 616263, and an empty token gives 00000004 alone.
QByteArray Frame(const QByteArray& token) {
  quint32 n = quint32(token.size()) + 4;
  QByteArray out(4, 0);
  out[0] = char(n >> 24);
  out[1] = char(n >> 16);
  out[2] = char(n >> 8);
  out[3] = char(n);
  return out + token;
}

class TestPeerTest : public TempDirTest {
 protected:
  // A raw-TCP client connected to the peer, and the peer's id for it.
  int ConnectTcp(QTcpSocket& socket) {
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // that return void. A failed connect still returns whatever AwaitOpen reports.
    socket.connectToHost("127.0.0.1", quint16(peer.Port()));
    EXPECT_TRUE(peer.PumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    return peer.AwaitOpen();
  }
  // Pumps the peer's loop until n bytes are buffered. If the wait times out, read returns fewer
  // than n bytes, so the caller's comparison fails instead of blocking.
  QByteArray ReadTcp(QTcpSocket& socket, int n) {
    peer.PumpUntil([&] { return socket.bytesAvailable() >= n; });
    return socket.read(n);
  }

  // Created afresh for each test. Tests that check the process is gone call Stop themselves.
  TestPeer peer;
};

TEST_F(TestPeerTest, StartsOnTheLoopbackOnlyAndEndsByPid) {
  PeerOptions anywhere;
  anywhere.host = "0.0.0.0";
  // A host other than the loopback is refused before anything starts, and the error text names the
  // allowed addresses.
  ASSERT_FALSE(peer.Start(anywhere));
  EXPECT_NE(peer.Error().find("127.0.0.1 or ::1 only"), std::string::npos) << peer.Error();
  ASSERT_TRUE(peer.Start()) << peer.Error();
  EXPECT_GT(peer.Port(), 0);
  EXPECT_EQ(peer.Address(), "127.0.0.1");
  qint64 pid = peer.Pid();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(peer.Call({{"cmd", "ping"}}));
  // Call reports false for a command the peer does not know, so commands are checked and not
  // silently dropped.
  EXPECT_FALSE(peer.Call({{"cmd", "nonsense"}}));
  EXPECT_FALSE(peer.Do(7, {PeerDelay(1)}));  // no such connection
  peer.Stop();
  EXPECT_FALSE(peer.Running());
  // kill with signal 0 sends nothing and only checks that the pid exists. A zombie would still
  // answer, so ESRCH also shows the child was reaped.
  EXPECT_EQ(::kill(pid_t(pid), 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(TestPeerTest, AwaitEndsAtItsDeadline) {
  ASSERT_TRUE(peer.Start()) << peer.Error();
  QElapsedTimer clock;
  clock.start();
  // Connection 0 with no token ever sent: the wait runs to its 300 ms deadline and yields an empty
  // object. The 5000 ms bound only catches a hang.
  EXPECT_TRUE(peer.AwaitEvent("token", 0, 300).isEmpty());
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_LT(clock.elapsed(), 5000);
  peer.Stop();
  // After Stop the same wait still ends empty rather than failing outright.
  EXPECT_TRUE(peer.AwaitEvent("token", 0, 300).isEmpty());
}

TEST_F(TestPeerTest, TokensBothWaysOverRawTcp) {
  ASSERT_TRUE(peer.Start()) << peer.Error();
  ASSERT_TRUE(peer.Config({{"compress", true}}));
  QTcpSocket socket;
  int conn = ConnectTcp(socket);
  ASSERT_GT(conn, 0);
  // Message 1 to endpoint "A" with the name in full, then an empty token.
  QByteArray message = QByteArray::fromHex(
      "01000000"
      "ff"
      "01000000"
      "41"
      "beef");
  // Both frames go out in one write. The message is 12 bytes, so its prefix is 00000010; the empty
  // token is the bare 00000004.
  socket.write(Frame(message) + Frame({}));
  QJsonObject token = peer.AwaitEvent("token", conn);
  EXPECT_EQ(PeerTokenBytes(token), message);
  QJsonObject header = token["header"].toObject();
  EXPECT_EQ(header["class"], "message");
  EXPECT_EQ(header["id"].toInt(), 1);
  EXPECT_EQ(header["endpoint"], "A");
  EXPECT_EQ(header["body"], "beef");
  // The empty token arrives as its own event of size 0, so frames that share one TCP segment are
  // still split at their prefixes.
  EXPECT_EQ(peer.AwaitEvent("token", conn)["size"].toInt(), 0);

  QByteArray big(65536, 'x');
  // The answer has two tokens, an empty one and a 64 KiB one, followed by a confirmation. The
  // reads below take them in that order.
  ASSERT_TRUE(peer.Do(conn, {PeerAnswer({{}, big}), PeerConfirm(1, 0, 3)}));
  // The empty token of the answer is a frame of its prefix only.
  EXPECT_EQ(ReadTcp(socket, 4).toHex(), "00000004");
  // 4 + 65536 bytes: the prefix 00010004 and the payload.
  EXPECT_EQ(ReadTcp(socket, 4 + big.size()), Frame(big));
  EXPECT_EQ(ReadTcp(socket, 12).toHex(),
            "0000000c"
            "010000c0"
            "03000000");
}

TEST_F(TestPeerTest, FaultsAsARawTcpClientSeesThem) {
  ASSERT_TRUE(peer.Start()) << peer.Error();
  QTcpSocket socket;
  int conn = ConnectTcp(socket);
  ASSERT_TRUE(peer.Do(conn, {PeerBadPrefix(3), PeerFlip(QByteArray::fromHex("0011"), {0}),
                             PeerCloseMid(QByteArray::fromHex("aabbccdd"), 5)}));
  // 15 bytes arrive: 4 + 6 + 5. The bad prefix 3 is smaller than the prefix itself. The flip turns
  // 00 into ff in the 2-byte token. The close-mid stops after 5 of the 8 bytes of its frame.
  EXPECT_EQ(ReadTcp(socket, 15).toHex(),
            "00000003"
            "00000006ff11"
            "00000008aa");
  EXPECT_TRUE(peer.PumpUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
  // "local" marks a close made by the peer itself, as opposed to one started by the client.
  EXPECT_EQ(peer.AwaitEvent("closed", conn)["how"], "local");

  QTcpSocket second;
  int conn2 = ConnectTcp(second);
  QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
  QObject::connect(&second, &QAbstractSocket::errorOccurred,
                   [&](QAbstractSocket::SocketError e) { error = e; });
  // A drop shows on the client as RemoteHostClosedError, not as an orderly end.
  ASSERT_TRUE(peer.Do(conn2, {PeerDrop()}));
  EXPECT_TRUE(peer.PumpUntil([&] { return error == QAbstractSocket::RemoteHostClosedError; }));

  // After "refuse" the listener turns new connections away, so the next connect fails with
  // ConnectionRefusedError.
  ASSERT_TRUE(peer.Call({{"cmd", "refuse"}}));
  QTcpSocket third;
  error = QAbstractSocket::UnknownSocketError;
  QObject::connect(&third, &QAbstractSocket::errorOccurred,
                   [&](QAbstractSocket::SocketError e) { error = e; });
  third.connectToHost("127.0.0.1", quint16(peer.Port()));
  EXPECT_TRUE(peer.PumpUntil([&] { return error == QAbstractSocket::ConnectionRefusedError; }));
}

TEST_F(TestPeerTest, SplitFramesArriveInPiecesCoalescedOnesTogether) {
  ASSERT_TRUE(peer.Start()) << peer.Error();
  QTcpSocket socket;
  int conn = ConnectTcp(socket);
  std::vector<QByteArray> pieces;
  // Each readyRead is kept as one piece, so the test sees how the bytes were split on the wire.
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { pieces.push_back(socket.readAll()); });
  // Frame("abc") is 7 bytes. Split points 2 and 5 with a 200 ms gap make three pieces of 2, 3 and
  // 2 bytes.
  peer.Command({{"cmd", "do"}, {"conn", conn}, {"steps", QJsonArray{PeerSplit({"abc"}, {2, 5}, 200)}}});
  ASSERT_TRUE(peer.PumpUntil([&] { return pieces.size() == 3; }));
  EXPECT_EQ(pieces,
            (std::vector<QByteArray>{Frame("abc").left(2), Frame("abc").mid(2, 3), Frame("abc").mid(5)}));
  pieces.clear();
  ASSERT_TRUE(peer.Do(conn, {PeerCoalesce({"a", "b"})}));
  ASSERT_TRUE(peer.PumpUntil([&] { return !pieces.empty(); }));
  // The extra 100 ms gives a second read time to show up. The check below demands exactly one
  // piece holding both frames.
  peer.Pump(100);
  EXPECT_EQ(pieces, std::vector<QByteArray>{Frame("a") + Frame("b")});
}

// A client's handshake header, built from the field table: with the seed,
// the backend count and (two or more backends) the fold byte when the
// identity has a signature.
QByteArray Hello(const QByteArray& tier, quint32 checksum, const PeerIdentity& held) {
  QByteArray out("KWT1.2.4");
  // Writes w little-endian: 77 becomes 4d 00 00 00.
  auto word = [&](quint32 w) {
    for (int i = 0; i < 4; ++i) out.append(char(w >> (8 * i)));
  };
  out.append(char(1)).append(char(1));
  word(0);
  word(quint32(tier.size()));
  out.append(tier);
  word(checksum);
  word(held.signature);
  // A zero signature means no identity is held, so the header ends right after that word.
  if (held.signature != 0) {
    word(held.seed);
    word(held.backends);
    // The fold byte exists only from two backends up, so a one-backend identity ends after its
    // backend count.
    if (held.backends >= 2) out.append(char(held.fold ? 1 : 0));
  }
  return out;
}

TEST_F(TestPeerTest, HandshakeIdentitiesAndTheLogThroughTheFixture) {
  ASSERT_TRUE(peer.Start()) << peer.Error();
  // The tokens after the reply travel in clear here; the cipher has its own test.
  ASSERT_TRUE(peer.Config(
      {{"handshake", "auto"}, {"backends", 2}, {"fold", true}, {"usecount", 4}, {"cipher", false}}));
  PeerIdentity given;
  {
    QTcpSocket socket;
    int conn = ConnectTcp(socket);
    // First visit: an empty identity, so the peer in auto mode hands out a new one.
    socket.write(Frame(Hello("T1", 77, {})));
    QJsonObject hello = peer.AwaitHello(conn);
    EXPECT_EQ(hello["header"].toObject()["tier"], "T1");
    EXPECT_EQ(hello["header"].toObject()["checksum"].toInteger(), 77);
    EXPECT_EQ(PeerHelloIdentity(hello), PeerIdentity{});
    QJsonObject reply = peer.AwaitReply(conn);
    EXPECT_EQ(reply["kind"], "new");
    given = PeerIdentityOf(reply);
    // The signature is checked only for a lower bound. The backend count and fold must echo the
    // config set above.
    EXPECT_GE(given.signature, 4u);
    EXPECT_EQ(given.backends, 2u);
    EXPECT_TRUE(given.fold);
    // Signature, seed, backend count and fold byte as the client sends them
    // back in its next header, then the use count.
    QByteArray got = ReadTcp(socket, 4 + 17);
    EXPECT_EQ(got.mid(4, 13), Hello("", 0, given).mid(22));
    EXPECT_EQ(got.mid(17).toHex(), "04000000");
    // Message 1 to "E" on backend 2, then a confirmation of server message 5.
    socket.write(Frame(QByteArray::fromHex("0201000000ff0100000045aa")) + Frame(PeerConfirmToken(5, 2)));
    EXPECT_EQ(peer.AwaitEvent("token", conn)["header"].toObject()["endpoint"], "E");
    // Waits for the confirmation as well, so both tokens are in the log before this socket closes
    // at the end of the block.
    peer.AwaitEvent("token", conn);
  }
  // The client comes back with the identity it was given; the reply and a
  // confirmation come in one write.
  ASSERT_TRUE(peer.Config({{"handshake", "manual"}}));
  QTcpSocket socket;
  int conn = ConnectTcp(socket);
  socket.write(Frame(Hello("T1", 77, given)));
  EXPECT_EQ(PeerHelloIdentity(peer.AwaitHello(conn)), given);
  std::vector<QByteArray> reads;
  // Reads are collected one by one so the test can show the reply and the confirmation came in a
  // single read.
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reads.push_back(socket.readAll()); });
  ASSERT_TRUE(peer.Do(conn, {PeerReplyThen(PeerReply(1), {PeerConfirmToken(1, 2, 0)})}));
  ASSERT_TRUE(peer.PumpUntil([&] { return !reads.empty(); }));
  // Leaves room for a second read. The expectation allows only one.
  peer.Pump(100);
  EXPECT_EQ(reads, std::vector<QByteArray>{Frame(QByteArray::fromHex("0100000004000000")) +
                                           Frame(QByteArray::fromHex("02010000c000000000"))});
  EXPECT_EQ(PeerIdentityOf(peer.AwaitReply(conn)), given);
  socket.write(Frame(QByteArray::fromHex("0202000000ff0100000045bb")));
  peer.AwaitEvent("token", conn);

  // The log for this signature spans both connections: message 1 and the confirmation from the
  // first, and message 2 from the second.
  PeerLog log = peer.Log(given.signature);
  ASSERT_TRUE(log.ok);
  ASSERT_EQ(log.entries.size(), 3u);
  EXPECT_EQ(log.entries[0].id, 1u);
  EXPECT_EQ(log.entries[1].cls, "confirmation");
  EXPECT_EQ(log.entries[2].conn, conn);
  EXPECT_EQ(log.entries[2].id, 2u);
  EXPECT_EQ(log.entries[2].backend, 2);
  // Size is the body length: the single byte bb.
  EXPECT_EQ(log.entries[2].size, 1);
  // None of the anomaly lists has an entry, since ids rose 1 then 2 without reuse.
  EXPECT_TRUE(log.reused.isEmpty() && log.repeated.isEmpty() && log.disorder.isEmpty());
  EXPECT_EQ(log.identities, std::vector<PeerIdentity>{given});
  // Forget removes the identity, so an unfiltered log then lists none.
  EXPECT_TRUE(peer.Forget(given.signature));
  EXPECT_TRUE(peer.Log().identities.empty());
}

// Signature 0xF0E1D2C3 and seed 0xB4A59687 with the default fixed value
// 0x3C2D1E0F78695A4B: the block 98 BA DC FE 10 32 54 76 enciphers to
// 87 28 14 93 5C E1 3B EE, and bytes after the last whole block are inverted.
TEST_F(TestPeerTest, TheCipherFromTheReplyOnBothWaysAndOnlyThen) {
  ASSERT_TRUE(peer.Start()) << peer.Error();
  ASSERT_TRUE(peer.Config({{"handshake", "manual"}}));
  const PeerIdentity held{0xF0E1D2C3u, 0xB4A59687u, 1, false};
  QTcpSocket socket;
  int conn = ConnectTcp(socket);
  socket.write(Frame(Hello("T1", 1, held)));
  peer.AwaitHello(conn);
  // The reply itself goes out in clear; the cipher starts with the token after it.
  ASSERT_TRUE(peer.Do(conn, {PeerReplyThen(PeerReply(1, 7), {PeerConfirmToken(5)})}));
  EXPECT_TRUE(peer.AwaitReply(conn)["cipher"].toBool());
  // The reply in clear, the confirmation after it enciphered (only inverted: 4 bytes).
  EXPECT_EQ(ReadTcp(socket, 12 + 8).toHex(),
            "0000000c0100000007000000"
            "00000008faffff7f");

  socket.write(Frame(QByteArray::fromHex("872814935ce13beefe")));
  QJsonObject token = peer.AwaitEvent("token", conn);
  // One whole 8-byte block and a 1-byte tail. The tail fe inverted is 01.
  EXPECT_EQ(PeerTokenBytes(token).toHex(), "98badcfe1032547601");
  // The event keeps the bytes as received in "wire" beside the deciphered ones.
  EXPECT_EQ(PeerWireBytes(token).toHex(), "872814935ce13beefe");
  ASSERT_TRUE(peer.Do(conn, {PeerAnswer({QByteArray::fromHex("98badcfe1032547601")})}));
  // Enciphering the same clear bytes on the way out gives the same wire bytes, so both directions
  // use one key. 9 bytes + 4 gives prefix 0d.
  EXPECT_EQ(ReadTcp(socket, 13).toHex(), "0000000d872814935ce13beefe");

  // Another fixed value: the block differs, the inverted tail does not.
  ASSERT_TRUE(peer.Fixed(0x0123456789ABCDEFull, conn));
  ASSERT_TRUE(peer.Do(conn, {PeerAnswer({QByteArray::fromHex("98badcfe1032547601")})}));
  QByteArray other = ReadTcp(socket, 13);
  EXPECT_NE(other.mid(4, 8).toHex(), "872814935ce13bee");
  EXPECT_EQ(other.mid(12).toHex(), "fe");
  // Restored so the steps below can expect the default's output again.
  ASSERT_TRUE(peer.Fixed(kPeerFixedDefault, conn));

  // Clear on demand, and enciphered again.
  ASSERT_TRUE(peer.Cipher(conn, false));
  ASSERT_TRUE(peer.Do(conn, {PeerConfirm(5)}));
  // Clear: the confirmation is sent as plain bytes.
  EXPECT_EQ(ReadTcp(socket, 8).toHex(), "0000000805000080");
  socket.write(Frame(QByteArray::fromHex("06000080")));
  token = peer.AwaitEvent("token", conn);
  EXPECT_EQ(token["header"].toObject()["id"].toInt(), 6);
  // A token received in clear carries no "wire" field.
  EXPECT_FALSE(token.contains("wire"));
  ASSERT_TRUE(peer.Cipher(conn, true));
  ASSERT_TRUE(peer.Do(conn, {PeerConfirm(5)}));
  // Back on, the 4-byte confirmation has no whole block, so it is only inverted: 05000080 becomes
  // faffff7f.
  EXPECT_EQ(ReadTcp(socket, 8).toHex(), "00000008faffff7f");

  // Without a handshake a key given by the test turns the cipher on; the
  // fixed value of new connections comes from the option or the setting.
  ASSERT_TRUE(peer.Config({{"handshake", "off"}}));
  QTcpSocket second;
  int conn2 = ConnectTcp(second);
  ASSERT_TRUE(peer.Do(conn2, {PeerAnswer({QByteArray::fromHex("98badcfe10325476")})}));
  // With the handshake off and no key, the same 8 bytes go out in clear.
  EXPECT_EQ(ReadTcp(second, 12).toHex(), "0000000c98badcfe10325476");
  ASSERT_TRUE(peer.CipherKey(conn2, held.signature, held.seed));
  ASSERT_TRUE(peer.Do(conn2, {PeerAnswer({QByteArray::fromHex("98badcfe10325476")})}));
  // With the key of 'held' and the default fixed value, the block matches the one seen over the
  // handshake.
  EXPECT_EQ(ReadTcp(second, 12).toHex(), "0000000c872814935ce13bee");
  // The config command refuses a fixed value given as the string "3c2d".
  EXPECT_FALSE(peer.Call({{"cmd", "config"}, {"fixed", "3c2d"}}));
}

TEST_F(TestPeerTest, AFixedValueFromTheCommandLine) {
  PeerOptions options;
  // A fixed value set at start applies to connections from the outset. Fixed below overrides it
  // per connection.
  options.fixed = 0x0123456789ABCDEFull;
  ASSERT_TRUE(peer.Start(options)) << peer.Error();
  QTcpSocket socket;
  int conn = ConnectTcp(socket);
  ASSERT_TRUE(peer.CipherKey(conn, 0xF0E1D2C3u, 0xB4A59687u));
  ASSERT_TRUE(peer.Do(conn, {PeerAnswer({QByteArray::fromHex("98badcfe10325476")})}));
  QByteArray other = ReadTcp(socket, 12);
  // mid(4) skips the 4-byte prefix.
  EXPECT_NE(other.mid(4).toHex(), "872814935ce13bee");
  ASSERT_TRUE(peer.Fixed(kPeerFixedDefault, conn));
  ASSERT_TRUE(peer.Do(conn, {PeerAnswer({QByteArray::fromHex("98badcfe10325476")})}));
  EXPECT_EQ(ReadTcp(socket, 12).toHex(), "0000000c872814935ce13bee");
}

TEST_F(TestPeerTest, ServerMessagesAndMalformedTokensForTheReadPath) {
  ASSERT_TRUE(peer.Start()) << peer.Error();
  ASSERT_TRUE(peer.Config({{"compress", true}, {"backends", 3}}));
  QTcpSocket socket;
  int conn = ConnectTcp(socket);
  // "A" in full, "B" in full, then "A" by its list position 1; a pending
  // invalidation; malformed ones: trailing bytes, cut short, a reference
  // past the list.
  ASSERT_TRUE(
      peer.Do(conn, {PeerMessage(1, "A", "x", 2), PeerMessage(2, "B", {}, 2), PeerMessage(3, "A", "y", 2),
                     PeerInvalidate(4, 2), PeerExtra(PeerConfirm(9, 1), "\x01"),
                     PeerCut(PeerMessage(5, "A", {}, 2), 3), PeerRef(PeerMessage(6, "Z", {}, 2), 9)}));
  // Each prefix counts its own four bytes. The seven frames of 16, 15, 11, 9, 10, 7 and 10 bytes
  // add up to the 78 read.
  EXPECT_EQ(ReadTcp(socket, 78).toHex(),
            "00000010"
            "0201000000"
            "ff01000000"
            "41"
            "78"
            "0000000f"
            "0202000000"
            "ff01000000"
            "42"
            "0000000b"
            "0203000000"
            "01"
            "79"
            "00000009"
            "0204000040"
            "0000000a"
            "0109000080"
            "01"
            "00000007"
            "020500"
            "0000000a"
            "0206000000"
            "09");
}

class WebSocketPeerTest : public TestPeerTest {
 protected:
  // Opens client on url; the peer's id for it, 0 when it did not connect.
  int Open(QWebSocket& client, const QString& url) {
    QObject::connect(&client, &QWebSocket::binaryMessageReceived,
                     [this](const QByteArray& m) { got.push_back(m); });
    QObject::connect(&client, &QWebSocket::textMessageReceived,
                     [this](const QString& t) { texts.push_back(t); });
    QObject::connect(&client, &QWebSocket::disconnected, [this] { disconnected = true; });
    client.open(QUrl(url));
    // Gives up on a timeout, and also when the socket disconnects before connecting, as on a
    // rejected or failed TLS handshake.
    if (!peer.PumpUntil([&] { return client.state() == QAbstractSocket::ConnectedState || disconnected; }))
      return 0;
    if (disconnected) return 0;
    return peer.AwaitOpen();
  }
  QString Url() const { return QString::fromStdString(peer.Address()) + ":" + QString::number(peer.Port()); }

  // Tokens both ways, in order, sizes 0 to 1,000,000.
  void Exchange(QWebSocket& client, int conn) {
    // Each round waits for its own answer and clears 'got', so got.front() is always this round's
    // reply.
    for (int size : {0, 1, 65536, 1000000}) {
      // The fill byte changes with size: 65536 % 251 = 25 and 1000000 % 251 = 16. A mixed-up
      // answer therefore does not compare equal.
      QByteArray data(size, char(size % 251));
      client.sendBinaryMessage(data);
      QJsonObject token = peer.AwaitEvent("token", conn);
      EXPECT_EQ(token["size"].toInt(), size);
      EXPECT_EQ(PeerTokenBytes(token), data);
      ASSERT_TRUE(peer.Do(conn, {PeerAnswer({data})}));
      ASSERT_TRUE(peer.PumpUntil([&] { return !got.empty(); }));
      EXPECT_EQ(got.front(), data);
      got.clear();
    }
  }

  std::vector<QByteArray> got;
  std::vector<QString> texts;
  bool disconnected = false;
};

TEST_F(WebSocketPeerTest, TokensAndFaultsOverWs) {
  PeerOptions options;
  options.transport = PeerTransport::Ws;
  ASSERT_TRUE(peer.Start(options)) << peer.Error();
  EXPECT_EQ(peer.Address(), "ws://127.0.0.1");
  QWebSocket client;
  int conn = Open(client, Url());
  ASSERT_GT(conn, 0);
  Exchange(client, conn);

  // The three-fragment message and the split frame each reach the client whole, since the client
  // joins fragments. The text goes to the text handler.
  ASSERT_TRUE(peer.Do(conn, {PeerFragment("abcdef", {2, 4}), PeerSplit({"xy"}, {1}, 50), PeerText("hi")}));
  ASSERT_TRUE(peer.PumpUntil([&] { return got.size() == 2 && texts.size() == 1; }));
  EXPECT_EQ(got, (std::vector<QByteArray>{"abcdef", "xy"}));
  EXPECT_EQ(texts.front(), "hi");

  // A living peer answers pings; a silent one does not.
  bool pong = false;
  QObject::connect(&client, &QWebSocket::pong, [&] { pong = true; });
  client.ping();
  EXPECT_TRUE(peer.PumpUntil([&] { return pong; }));
  ASSERT_TRUE(peer.Do(conn, {PeerSilent()}));
  pong = false;
  client.ping();
  // Fails by running out its 500 ms deadline, since a silent peer sends no pong.
  EXPECT_FALSE(peer.PumpUntil([&] { return pong; }, 500));

  QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
  // QOverload picks the signal, because QWebSocket also has an error() getter of the same name.
  QObject::connect(&client, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                   [&](QAbstractSocket::SocketError e) { error = e; });
  ASSERT_TRUE(peer.Do(conn, {PeerDrop()}));
  EXPECT_TRUE(peer.PumpUntil([&] { return disconnected; }));
  EXPECT_EQ(error, QAbstractSocket::RemoteHostClosedError);

  ASSERT_TRUE(peer.Call({{"cmd", "reject"}, {"status", 403}}));
  QWebSocket rejected;
  // Cleared because the earlier drop left it set, and Open would stop at once.
  disconnected = false;
  EXPECT_EQ(Open(rejected, Url()), 0);
  // The refused upgrade is reported by the peer as a "rejected" event, with no connection id.
  EXPECT_FALSE(peer.AwaitEvent("rejected").isEmpty());
}

TEST_F(WebSocketPeerTest, TokensOverWssWithAThrowawayAuthority) {
  PeerCertificates certificates;
  std::string error;
  // The authority, certificate and key are written into the test's temp directory.
  ASSERT_TRUE(PeerCertificates_Make(Dir(), &certificates, &error)) << error;
  PeerOptions options;
  options.transport = PeerTransport::Wss;
  options.cert = certificates.cert;
  options.key = certificates.key;
  ASSERT_TRUE(peer.Start(options)) << peer.Error();
  EXPECT_EQ(peer.Address(), "wss://localhost");

  // Not yet trusted: the handshake fails with a TLS error.
  {
    QWebSocket untrusted;
    std::vector<QSslError> errors;
    QObject::connect(&untrusted, &QWebSocket::sslErrors,
                     [&](const QList<QSslError>& e) { errors.insert(errors.end(), e.begin(), e.end()); });
    EXPECT_EQ(Open(untrusted, Url()), 0);
    ASSERT_FALSE(errors.empty());
    // The peer's certificate chains to an authority the client does not yet know.
    EXPECT_EQ(errors.front().error(), QSslError::UnableToGetLocalIssuerCertificate);
  }

  // Trusting the authority is what lets the second handshake succeed.
  ASSERT_TRUE(PeerCertificates_Trust(certificates.ca));
  QWebSocket client;
  disconnected = false;
  int conn = Open(client, Url());
  ASSERT_GT(conn, 0);
  Exchange(client, conn);
  // Close code 1001 reaches the client as CloseCodeGoingAway.
  ASSERT_TRUE(peer.Do(conn, {PeerClose(1001)}));
  EXPECT_TRUE(peer.PumpUntil([&] { return disconnected; }));
  EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
}

}  // namespace
