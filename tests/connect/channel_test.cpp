// Channels without a network: the raw-TCP frame reader fed byte chunks
// (prefix bounds, frames across and within bursts, a bad prefix after good
// frames), the WebSocket URL and the choice of transport by address.
#include "connect/channel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>
#include <string>
#include <vector>

#include "support/commandline.h"

namespace {

// The big-endian prefix counts its own four bytes. "one" becomes 00 00 00 07 followed by "one",
// and an empty token becomes a prefix of 4 alone.
QByteArray Frame(const QByteArray& token) {
  unsigned char prefix[4];
  qToBigEndian<quint32>(quint32(token.size() + 4), prefix);
  return QByteArray(reinterpret_cast<const char*>(prefix), 4) + token;
}

// A bare prefix with no token after it, for probing the decoder's bounds.
QByteArray Prefix(quint32 value) {
  unsigned char prefix[4];
  qToBigEndian<quint32>(value, prefix);
  return QByteArray(reinterpret_cast<const char*>(prefix), 4);
}

// The bytes a socket would hold: chunks appended as they arrive.
class Stream {
 public:
  // The buffer reads the same byte array that Feed appends to. Its read position persists, so each
  // Read sees only the bytes not yet consumed. bytes is declared before device, so it exists when
  // device is built on it.
  Stream() : device(&bytes) { device.open(QIODevice::ReadOnly); }
  Channel_KwtDecoder::Result Feed(const QByteArray& chunk, QList<QByteArray>& tokens) {
    bytes.append(chunk);
    return decoder.Read(device, tokens);
  }
  // Public so that tests can check ReadTokenSize after a feed.
  Channel_KwtDecoder decoder;

 private:
  QByteArray bytes;
  QBuffer device;
};

struct PrefixCase {
  quint32 prefix;
  Channel_KwtDecoder::Result result;
  Natural awaited;  // the prefix kept while its token is awaited
};

class PrefixTest : public ::testing::TestWithParam<PrefixCase> {};

// Each prefix is fed on its own, with no token bytes after it.
TEST_P(PrefixTest, BoundsOfTheLengthPrefix) {
  const PrefixCase& c = GetParam();
  Stream stream;
  QList<QByteArray> tokens;
  EXPECT_EQ(stream.Feed(Prefix(c.prefix), tokens), c.result);
  EXPECT_EQ(stream.decoder.ReadTokenSize(), c.awaited);
  // A prefix of 4 frames an empty token, which is complete at once.
  if (c.prefix == 4) {
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_TRUE(tokens[0].isEmpty());
  } else {
    EXPECT_TRUE(tokens.isEmpty());
  }
}

// Values below 4 are too short to count their own prefix. The upper bound lies between 299999999,
// which is kept as awaited, and 300000000, which is refused.
INSTANTIATE_TEST_SUITE_P(Channel, PrefixTest,
                         ::testing::Values(PrefixCase{3, Channel_KwtDecoder::TOOSHORT, 0},
                                           PrefixCase{0, Channel_KwtDecoder::TOOSHORT, 0},
                                           PrefixCase{4, Channel_KwtDecoder::FRAMES, 0},
                                           PrefixCase{299999999, Channel_KwtDecoder::FRAMES, 299999999},
                                           PrefixCase{300000000, Channel_KwtDecoder::TOOBIG, 0},
                                           PrefixCase{0xFFFFFFFF, Channel_KwtDecoder::TOOBIG, 0}));

// "one" takes 7 bytes, "" takes 4, and "third" takes 9. The second chunk completes the prefix and
// two token bytes, which is still not a frame; the third chunk completes it.
TEST(Channel, TwoFramesAndTheStartOfAThirdInOneBurst) {
  Stream stream;
  QList<QByteArray> tokens;
  QByteArray third = Frame("third");
  ASSERT_EQ(stream.Feed(Frame("one") + Frame("") + third.left(2), tokens), Channel_KwtDecoder::FRAMES);
  EXPECT_EQ(tokens, (QList<QByteArray>{"one", ""}));
  tokens.clear();
  ASSERT_EQ(stream.Feed(third.mid(2, 4), tokens), Channel_KwtDecoder::FRAMES);
  EXPECT_TRUE(tokens.isEmpty());
  ASSERT_EQ(stream.Feed(third.mid(6), tokens), Channel_KwtDecoder::FRAMES);
  EXPECT_EQ(tokens, QList<QByteArray>{"third"});
}

TEST(Channel, AFrameFollowedByABadPrefixIsNotDelivered) {
  Stream stream;
  QList<QByteArray> tokens;
  // The caller drops what this burst completed: the frame never reaches anyone.
  EXPECT_EQ(stream.Feed(Frame("good") + Prefix(2), tokens), Channel_KwtDecoder::TOOSHORT);
}

// The frames take 7, 4 and 304 bytes, 315 in all. Every first cut is tried, with second cuts 97
// bytes apart. A chunk may be empty, and each split must still give the same three tokens. Only
// 300 of the 70000 bytes are used.
TEST(Channel, AStreamCutAtEveryOffsetGivesTheSameTokens) {
  QByteArray big(70000, '\0');
  for (int i = 0; i < big.size(); i++) big[i] = char(i * 7);
  const QList<QByteArray> expected = {QByteArray("\x00\x01\x02", 3), QByteArray(), big.left(300)};
  QByteArray whole;
  for (const QByteArray& token : expected) whole += Frame(token);
  for (int cut = 0; cut <= whole.size(); cut++)
    for (int second = cut; second <= whole.size(); second += 97) {
      Stream stream;
      QList<QByteArray> tokens;
      ASSERT_EQ(stream.Feed(whole.left(cut), tokens), Channel_KwtDecoder::FRAMES);
      ASSERT_EQ(stream.Feed(whole.mid(cut, second - cut), tokens), Channel_KwtDecoder::FRAMES);
      ASSERT_EQ(stream.Feed(whole.mid(second), tokens), Channel_KwtDecoder::FRAMES);
      ASSERT_EQ(tokens, expected) << "cut at " << cut << " and " << second;
    }
}

struct UrlCase {
  const char* address;
  Natural port;
  const char* url;
};

class UrlTest : public ::testing::TestWithParam<UrlCase> {};

// In the case list, a port equal to the scheme's default (443 for wss, 80 for ws) is left out. Any
// other port replaces the address's own, so 8080 replaces 9000. Port 80 on an address that carries
// :9000 keeps 9000.
TEST_P(UrlTest, PortOnlyWhenNotTheSchemeDefault) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(Channel_WebSocketUrl(c.address, c.port).toString().toStdString(), c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Channel, UrlTest,
    ::testing::Values(UrlCase{"wss://server.example/app", 443, "wss://server.example/app"},
                      UrlCase{"wss://server.example/app", 8443, "wss://server.example:8443/app"},
                      UrlCase{"ws://server.example", 80, "ws://server.example"},
                      UrlCase{"ws://server.example", 443, "ws://server.example:443"},
                      UrlCase{"ws://server.example:9000/x", 8080, "ws://server.example:8080/x"},
                      UrlCase{"ws://server.example:9000/x", 80, "ws://server.example:9000/x"}));

class NoServer : public Client_Callback {
 public:
  // Port 1 on the loopback address gives the channels a target that no test server listens on.
  const char* Address() override { return "127.0.0.1"; }
  Natural PortNum() override { return 1; }
};

TEST(Channel, TheAddressChoosesTheTransport) {
  EnsureCoreApplication();
  NoServer callback;
  const std::vector<std::pair<const char*, bool>> cases = {
      {"ws://h", true},   {"wss://h", true},    {"wsx://h", false},     {"WS://h", false},
      {"WSS://h", false}, {"127.0.0.1", false}, {"host.example", false}};
  for (const auto& [address, websocket] : cases) {
    EXPECT_EQ(Channel_IsWebSocketAddress(address), websocket) << address;
    Channel* channel = Channel_Connect(address, 80, &callback);
    // A WebSocket address gives a Channel_Http. Any other address gives a Channel_Kwt.
    EXPECT_EQ(dynamic_cast<Channel_Http*>(channel) != nullptr, websocket) << address;
    EXPECT_EQ(dynamic_cast<Channel_Kwt*>(channel) != nullptr, !websocket) << address;
    EXPECT_EQ(channel->associate, &callback);
    EXPECT_EQ(channel->cid, 0u);
    EXPECT_EQ(channel->magic, 0u);
    EXPECT_FALSE(channel->IsSecure());  // known only once connecting
    delete channel;                     // before the event loop ran: no attempt was made
  }
}

}  // namespace
