// Clients against the test peer: the handshake header as the peer's own
// parser reads it, every kind of reply (accepted, clash, soft clash, a new
// signature, cut short, none, tokens behind the reply), the signature store's
// bytes, the time-out of attempts, the full check meeting a gone and a
// suspended connection, connect-all, and logs that never show a secret.
#include "connect/client.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "connect/clientdb.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "connect/resetable.h"
#include "forgetfix.h"
#include "main/run.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "runtime/methhook.h"
#include "support/commandline.h"
#include "support/fakeclock.h"
#include "support/testdir.h"
#include "support/testpeer.h"
#include "support/warnlog.h"
#include "util/alarm.h"
#include "util/stable.h"
#include "wire.h"

namespace {

// Distinctive secrets that must never reach a log.
constexpr quint32 SECRET_SIGNATURE = 0x5EC2E7AB;
// These values are written into the signature store, so the TearDown scan can look for them in
// every form.
constexpr quint32 SECRET_SEED = 0x7A11C0DE;

// Filled by Receive, which SetUp installs as the engine's token reader. It is cleared before each
// test.
std::vector<QByteArray> received;  // what the engine's read path was given
void Receive(Natural, char* data, size_t size) { received.emplace_back(data, int(size)); }

// Registers itself under an origin. CanWrite reports the given flag, and Reset counts its calls.
// The registry test shows that a destroyed Writer is no longer called.
class Writer : public Resetable {
 public:
  Writer(Natural origin, bool canwrite) : Resetable(origin), canwrite(canwrite) {}
  bool CanWrite() override { return canwrite; }
  void Reset() override { resets++; }
  bool canwrite;
  int resets = 0;
};

class ClientTest : public CommandLineTest {
 protected:
  // The DATA checksum 0xC0FFEE is what the header test reads back. Protocol_ is set up before the
  // tiers are registered, so DATA becomes origin 1 and FILER origin 2.
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
    Tiers_Forget();
    ByteCode_Tiers checksums;
    checksums.emplace("DATA", 0xC0FFEE);
    Client::TierCheckSums(checksums);
    Run::PutVersion(1234);
    Persistent::Setup();
    // LoggedWarnings then reads only the warnings of this test.
    std::remove(PathOf("warnings.log").c_str());
    Stable::Setup();
    Protocol_::Setup();             // before the tiers: no program gives their addresses here
    Tiers_Register("DATA");         // 1
    Tiers_Register("FILER");        // 2
    Protocol_::tokenreader = Receive;
    received.clear();
    Client::Setup();
    ASSERT_TRUE(peer.Start()) << peer.Error();
  }
  void TearDown() override {
    // Every client still listed is disconnected and deleted before the alarm, the client layer,
    // the protocol, the store and the peer are shut down.
    for (Client* client : Client::clients) {
      client->Disconnect();
      delete client;
    }
    Client::clients.clear();
    Alarm::Stop();
    Client::Shutdown();
    Protocol_::tokenreader = nullptr;
    Protocol_::Shutdown();
    Persistent::Shutdown(true);
    peer.Stop();
    // Neither log holds a secret in any form.
    for (const char* log : {"warnings.log", "errors.log"}) {
      std::string text = ReadFileText(PathOf(log));
      for (quint32 secret : {SECRET_SIGNATURE, SECRET_SEED}) {
        char decimal[16], hex[16], upper[16];
        snprintf(decimal, sizeof decimal, "%u", secret);
        snprintf(hex, sizeof hex, "%x", secret);
        snprintf(upper, sizeof upper, "%X", secret);
        for (const char* form : {decimal, hex, upper}) EXPECT_EQ(text.find(form), std::string::npos) << log;
        EXPECT_EQ(text.find(Word(secret).toStdString()), std::string::npos) << log;
        EXPECT_EQ(text.find(Word(secret).toHex().toStdString()), std::string::npos) << log;
      }
    }
    CommandLineTest::TearDown();
  }
  Client& NewClient(Natural origin = 1) {
    // Origin n takes the nth tier of Tiers_All, so 1 is DATA and 2 is FILER. The client is listed
    // so that TearDown deletes it.
    Client* client = new Client(origin, peer.Address(), Natural(peer.Port()), Tiers_All()[origin - 1]);
    Client::clients.push_back(client);
    return *client;
  }
  // Opens the client and waits for its header; the peer's connection.
  int OpenAndHello(Client& client, QJsonObject* hello = nullptr) {
    // The wait ends once the client has sent its header and stands at REPLYRECEIVED, before any
    // reply.
    client.Open();
    int conn = peer.AwaitOpen();
    QJsonObject h = peer.AwaitHello(conn);
    if (hello) *hello = h;
    EXPECT_TRUE(peer.PumpUntil([&] { return client.status == Client::REPLYRECEIVED; }));
    return conn;
  }
  bool Reaches(Client& client, Client::Status status) {
    return peer.PumpUntil([&] { return client.status == status; });
  }

  TestPeer peer;
};

TEST_F(ClientTest, TheHeaderCarriesTheHeldIdentityAsThePeerReadsIt) {
  struct Case {
    const char* what;
    bool record;
    quint32 backends;
    bool fold;
    int size;
  } cases[] = {
      {"first connection", false, 0, false, 8 + 1 + 1 + 4 + 4 + 4 + 4 + 4},
      {"one backend: no fold byte", true, 1, false, 30 + 8},
      {"two backends, fold pending", true, 2, true, 30 + 8 + 1},
      {"three backends, no fold", true, 3, false, 30 + 8 + 1},
  };
  // In manual mode the peer does not answer by itself, so each client waits at REPLYRECEIVED.
  ASSERT_TRUE(peer.Config({{"handshake", "manual"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The signature of origin 1 is cleared before every case, so only the cases with record set
    // hold one.
    Client::database->ResetSignature(1);
    if (c.record) Client::database->PutSignature(1, SECRET_SIGNATURE, SECRET_SEED, c.backends, c.fold);
    Client& client = NewClient();
    QJsonObject hello;
    OpenAndHello(client, &hello);
    QJsonObject header = hello["header"].toObject();
    EXPECT_FALSE(header.contains("error")) << header["error"].toString().toStdString();
    EXPECT_EQ(hello["size"].toInt(), c.size);
    EXPECT_EQ(header["protocol"].toString(), "KWT1.2.4");
    EXPECT_EQ(header["tier"].toString(), "DATA");
    EXPECT_EQ(header["name"].toString(), "");
    EXPECT_EQ(header["checksum"].toInteger(), 0xC0FFEE);
    PeerIdentity sent = PeerHelloIdentity(hello);
    EXPECT_EQ(sent.signature, c.record ? SECRET_SIGNATURE : 0u);
    if (c.record) {
      EXPECT_EQ(sent.seed, SECRET_SEED);
      EXPECT_EQ(sent.backends, c.backends);
      EXPECT_EQ(header.contains("fold"), c.backends >= 2);
      if (c.backends >= 2) EXPECT_EQ(header["fold"].toBool(), c.fold);
    }
    client.Disconnect();
    // The client is removed from the list after its deletion, so that TearDown does not delete it
    // again.
    delete &client;
    Client::clients.clear();
  }
  std::vector<std::string> warnings = LoggedWarnings();
  // Only the first case sends no signature; the other three send the held one.
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Writing header for 1 - signature - none"), 1);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Writing header for 1 - signature - held"), 3);
}

TEST_F(ClientTest, RepliesDecideTheStatusTheCountsAndTheStoredSignature) {
  struct Case {
    const char* what;
    QJsonObject reply;
    Natural origin;
    bool pendingwrite;  // a write is pending and the origin has writable objects
    Client::Status status;
    Natural clashes, softclashes;
    bool filerclash;
    const char* warning;  // the last warning of the reply
  } cases[] = {
      {"accepted", PeerReply(1, 7), 1, false, Client::ALIVE, 0, 0, false,
       "Handshake completed for 1 - reply 1"},
      {"clash on the filer tier", PeerReply(2), 2, false, Client::CLASH, 1, 0, true,
       "client:stepone = clash"},
      {"soft clash refused", PeerReply(3), 1, true, Client::CLASH, 1, 1, false, "client:stepone = clash"},
      {"soft clash resolved", PeerReply(3), 1, false, Client::REPLYRECEIVED, 0, 0, false,
       "Clash resolved with SoftReset"},
      {"new signature", PeerReplyNew({SECRET_SIGNATURE, SECRET_SEED, 3, true}, 9), 1, false, Client::ALIVE, 0,
       0, false, "Handshake completed for 1 - new signature"},
      {"new signature 0", PeerReplyNew({0, SECRET_SEED, 3, true}, 9), 1, false, Client::ALIVE, 0, 0, false,
       "Handshake completed for 1 - new signature"},
      {"accept cut short", PeerReplyCut(PeerReply(1), 6), 1, false, Client::BROKEN, 0, 0, false,
       "Handshake reply for 1 cut short"},
      {"new signature without its use count", PeerReplyCut(PeerReplyNew(), 16), 1, false, Client::BROKEN, 0,
       0, false, "Handshake reply for 1 cut short"},
      {"code cut short", PeerReplyCut(PeerReply(2), 2), 1, false, Client::BROKEN, 0, 0, false,
       "Handshake reply for 1 cut short"},
  };
  // The peer reports three backends for the replies that bring a new signature.
  ASSERT_TRUE(peer.Config({{"handshake", "manual"}, {"backends", 3}}));
  Communicable_Writable setter("SET");
  bool filerclash = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counters live for the whole run, so each case checks only how much they grew.
    Natural clashes = Client::ClashCount(), softclashes = Client::SoftClashCount();
    // Each case starts with the signature 77/88 held for its origin, so a reply that keeps it
    // leaves 77 in place.
    Client::database->PutSignature(c.origin, 77, 88, 1, false);
    Writer writer(c.origin, c.pendingwrite);
    // With a write queued on an origin that has a writable object, the soft clash cannot be
    // resolved by a reset.
    if (c.pendingwrite) setter.Write(new WriteToken("w", 1), Protocol_::WRITE, c.origin);
    Client& client = NewClient(c.origin);
    int conn = OpenAndHello(client);
    ASSERT_TRUE(peer.Do(conn, {c.reply}));
    EXPECT_TRUE(Reaches(client, c.status));
    std::vector<std::string> warnings = LoggedWarnings();
    // REPLYRECEIVED here means that a new attempt has already logged its own warnings, so the
    // reply's warning is searched for anywhere rather than last.
    if (c.status == Client::REPLYRECEIVED)  // the new attempt has begun
      EXPECT_NE(std::find(warnings.begin(), warnings.end(), c.warning), warnings.end());
    else
      EXPECT_EQ(warnings.back(), c.warning);
    EXPECT_EQ(Client::ClashCount() - clashes, c.clashes);
    EXPECT_EQ(Client::SoftClashCount() - softclashes, c.softclashes);
    // The filer clash stays set, so every case after "clash on the filer tier" expects true.
    filerclash = filerclash || c.filerclash;
    EXPECT_EQ(Client::FilerClash(), filerclash);
    // The method executor sees the same through its hooks.
    EXPECT_EQ(MethodRunTime_hooks.clashcount(), Client::ClashCount());
    EXPECT_EQ(MethodRunTime_hooks.filerclash(), filerclash);
    EXPECT_EQ(Protocol_::Alive(c.origin), c.status == Client::ALIVE);
    Client_Signature held = Client::database->GetSignature(c.origin);
    if (std::string(c.what) == "new signature 0") {
      // A code of 0 is a signature like any other: its fields are read.
      EXPECT_EQ(held.signature, 0u);
      EXPECT_EQ(held.seed, SECRET_SEED);
      EXPECT_EQ(held.BackendCount(), 3u);
      EXPECT_EQ(Protocol_::engine->Live(1)->usecount, 9u);
    } else if (std::string(c.what) == "new signature") {
      EXPECT_EQ(held.signature, SECRET_SIGNATURE);
      EXPECT_EQ(held.seed, SECRET_SEED);
      EXPECT_EQ(held.BackendCount(), 3u);
      EXPECT_TRUE(held.FoldPending());
      EXPECT_EQ(Protocol_::engine->Live(1)->backendcount, 3u);
      EXPECT_EQ(Protocol_::engine->Live(1)->usecount, 9u);
      // The identity is kept before the handshake is told complete.
      EXPECT_EQ(warnings[warnings.size() - 2], "Replacing the signature held for 1");
    } else if (std::string(c.what) == "soft clash resolved") {
      // The resolved soft clash resets the one writable object and clears the signature. The
      // reopened attempt's header sends 0.
      EXPECT_EQ(held.signature, 0u);  // the next header asks for a new one
      EXPECT_EQ(writer.resets, 1);
      QJsonObject hello = peer.AwaitHello(peer.AwaitOpen());
      EXPECT_EQ(PeerHelloIdentity(hello).signature, 0u);
    } else {
      EXPECT_EQ(held.signature, 77u);
      EXPECT_EQ(writer.resets, 0);
    }
    if (std::string(c.what) == "accepted") EXPECT_EQ(Protocol_::engine->Live(1)->usecount, 7u);
    client.Disconnect();
    delete &client;
    Client::clients.clear();
    // The queued write is cleared so that the next case starts without one.
    if (c.pendingwrite) Protocol_::SoftReset(c.origin);
    // The next case's warnings.back() then reads only that case's own warnings.
    std::remove(PathOf("warnings.log").c_str());
  }
}

TEST_F(ClientTest, TokensBehindTheReplyReachTheEngineInOrderAndNoReplyLeavesTheClientWaiting) {
  // The tokens behind the reply come enciphered: the engine deciphers them
  // before its reader sees them, not the client.
  ASSERT_TRUE(peer.Config({{"handshake", "manual"}}));
  Client& client = NewClient();
  int conn = OpenAndHello(client);
  // Without a reply the client stays at REPLYRECEIVED and is counted among the connecting clients.
  peer.Pump(300);
  EXPECT_EQ(client.status, Client::REPLYRECEIVED);
  EXPECT_EQ(Client::ConnectingCount(), 1u);
  ASSERT_TRUE(peer.Do(conn, {PeerReplyThen(PeerReply(1), {PeerConfirmToken(1), PeerConfirmToken(2)})}));
  // The two tokens arrive in the order the peer sent them, after the reply has made the client
  // ALIVE.
  ASSERT_TRUE(peer.PumpUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(client.status, Client::ALIVE);
  EXPECT_EQ(received[0], PeerConfirmToken(1));
  EXPECT_EQ(received[1], PeerConfirmToken(2));
  EXPECT_EQ(LoggedWarnings().back(), "Processing initial alive messages");
  EXPECT_EQ(Client::ConnectingCount(), 0u);
}

TEST_F(ClientTest, TheSignatureStoreKeepsAscendingOriginsAndEndsWithZero) {
  // Origin 3 is stored before origin 1, yet its record comes second in the bytes.
  Client::database->PutSignature(3, 30, 31, 2, true);
  Client::database->PutSignature(1, 10, 11, 1, false);
  Store_Flushable::SyncAll();
  Store_Item item;
  Client::database->signature.base.Lookup(item, Record_Empty());
  ASSERT_TRUE(Client::database->signature.base.Exists(item));
  MemData_Chunk chunk = item.cursor.ConstData();
  QByteArray bytes(reinterpret_cast<const char*>(chunk.chunk), int(chunk.length));
  Client::database->signature.base.Release(item);
  // Each origin takes four words: origin, signature, seed and backend count. A pending fold sets
  // the top bit, so 2 becomes 0x80000002. A zero word ends the list.
  EXPECT_EQ(bytes.toHex(), (Word(1) + Word(10) + Word(11) + Word(1) + Word(3) + Word(30) + Word(31) +
                            Word(0x80000002u) + Word(0))
                               .toHex());
  Client::database->ResetSignature(3);
  EXPECT_EQ(Client::database->GetSignature(3).signature, 0u);
  EXPECT_EQ(Client::database->GetSignature(1).seed, 11u);
}

TEST_F(ClientTest, AnAttemptIsAbandonedAtItsSixthCountedTickAndEveryOpenCountsAgain) {
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    // The second round reopens the same client, and its tick count starts again from zero.
    Client& client = round == 0 ? NewClient() : *Client::clients[0];
    client.Open();  // the event loop does not run: the attempt stays CONNECTING
    ASSERT_EQ(client.status, Client::CONNECTING);
    // Only in the first round is one extra tick given, since the first tick after set-up does not
    // count.
    if (round == 0) Client::TimeOut();  // the first tick after set-up is skipped
    for (int tick = 1; tick < 6; tick++) Client::TimeOut();
    EXPECT_EQ(client.status, Client::CONNECTING);
    Client::TimeOut();
    EXPECT_EQ(client.status, Client::BROKEN);
    EXPECT_EQ(client.duplex, nullptr);
  }
}

TEST_F(ClientTest, TheFullCheckMeetsAGoneAndASuspendedConnection) {
  // The fake clock starts at 1000000 ms. The Step call below records that time as the last full
  // check.
  FakeClock clock(1000000);
  Client::Step();  // the last full check is now
  ASSERT_TRUE(peer.Config({{"handshake", "auto"}}));
  Client& data = NewClient(1);
  Client& filer = NewClient(2);
  data.Open();
  filer.Open();
  ASSERT_TRUE(Reaches(data, Client::ALIVE));
  ASSERT_TRUE(Reaches(filer, Client::ALIVE));
  // Both connections' headers are drained, so the reconnect below is the next connection the peer
  // sees.
  for (int first = 0; first < 2; first++) peer.AwaitHello(peer.AwaitOpen());
  Protocol_::Delete(1);
  Protocol_::engine->Suspend(2);
  clock.Advance(2000);
  // At exactly 2000 ms no check runs. One more millisecond makes the check find data's connection
  // gone and filer's suspended.
  EXPECT_FALSE(Client::Step());
  EXPECT_EQ(data.status, Client::ALIVE);  // not more than 2,000 ms yet
  clock.Advance(1);
  EXPECT_FALSE(Client::Step());
  EXPECT_EQ(data.status, Client::BROKEN);
  // The suspended filer counts as a clash, a soft clash and a filer clash.
  EXPECT_EQ(filer.status, Client::CLASH);
  EXPECT_FALSE(Protocol_::Alive(2));
  EXPECT_EQ(Client::ClashCount(), 1u);
  EXPECT_EQ(Client::SoftClashCount(), 1u);
  EXPECT_TRUE(Client::FilerClash());
  // Connect-all reopens the broken client, not the clashed one; the held
  // signature goes out again.
  Client::ConnectAll();
  EXPECT_EQ(data.status, Client::CONNECTING);
  EXPECT_EQ(filer.status, Client::CLASH);
  QJsonObject hello = peer.AwaitHello(peer.AwaitOpen());
  // The reopened client sends the signature still held for origin 1, not 0.
  EXPECT_EQ(PeerHelloIdentity(hello).signature, Client::database->GetSignature(1).signature);
  EXPECT_NE(PeerHelloIdentity(hello).signature, 0u);
  ASSERT_TRUE(Reaches(data, Client::ALIVE));
  Client::DisconnectAll();
  // DisconnectAll takes both clients offline, the clashed one included.
  EXPECT_EQ(data.status, Client::OFFLINE);
  EXPECT_EQ(filer.status, Client::OFFLINE);
}

// Going live, the client asks every backend the change-notice consumer has
// registered for its tier for the notices it missed, with the stamp of the
// last one received: backend 2 before 3, after the questions the
// registrations queued while the tier was not live.
TEST_F(ClientTest, GoingLiveAsksEachRegisteredBackendForTheNoticesItMissed) {
  ASSERT_TRUE(peer.Config({{"handshake", "auto"}, {"backends", 3}}));
  TestForgetReader reader("A");
  // Backend 3 registers first and then backend 2, which gives the order of the queued questions.
  for (uint8_t backend : {3, 2}) {
    AutoUnlocker<String> frame;
    QByteArray list = DependencyList({5});
    ReadToken in(list.constData(), int(list.size()));
    ASSERT_TRUE(Forgetable_Readable::ReadDependencies(in));
    reader.Save(NaturalRecord(backend), 1, backend);
  }
  // The stamps are set directly, to 22 for backend 2 and 33 for backend 3.
  Forgetable_consumer->backends.GetDirty().Find(1, 2)->stamp = 22;
  Forgetable_consumer->backends.GetDirty().Find(1, 3)->stamp = 33;
  Client& client = NewClient();
  client.Open();
  int conn = peer.AwaitOpen();
  ASSERT_TRUE(Reaches(client, Client::ALIVE));
  const std::vector<std::pair<int, QString>> expected = {
      {3, "00000000"}, {2, "00000000"}, {2, "16000000"}, {3, "21000000"}};
  for (const auto& [backend, body] : expected) {
    QJsonObject head = peer.AwaitEvent("token", conn)["header"].toObject();
    EXPECT_EQ(head["endpoint"].toString(), "CHANGES-QUESTION");
    EXPECT_EQ(head["backend"].toInt(), backend);
    EXPECT_EQ(head["body"].toString(), body);
  }
  client.Disconnect();  // its queue is saved while the consumer's endpoints are there
}

TEST_F(ClientTest, ABrokenChannelDuringTheHandshakeLeavesTheClientBroken) {
  ASSERT_TRUE(peer.Config({{"handshake", "manual"}}));
  Client& client = NewClient();
  int conn = OpenAndHello(client);
  // The peer closes the connection while the client waits for the reply.
  ASSERT_TRUE(peer.Do(conn, {PeerDrop()}));
  EXPECT_TRUE(Reaches(client, Client::BROKEN));
  EXPECT_EQ(client.duplex, nullptr);
}

TEST(ClientQueries, TheOfflineFlagAndVersionClashes) {
  // The count is process-wide, so only its increase is checked.
  Natural before = Client::VersionClashCount();
  Client::VersionClashEncountered();
  EXPECT_EQ(Client::VersionClashCount(), before + 1);
  Client::GoOffline();
  EXPECT_TRUE(Client::IsOffline());
  Client::GoOnline();
  EXPECT_FALSE(Client::IsOffline());
}

TEST(ResetRegistry, OnlyTheOriginsObjectsAreAskedAndReset) {
  // An origin with no registered object is not writable, and resetting it calls nothing.
  EXPECT_FALSE(Resetable::WritableOrigin(9));
  Resetable::ResetOrigin(9);
  Writer a(1, false), b(2, true), c(1, true);
  EXPECT_TRUE(Resetable::WritableOrigin(1));
  EXPECT_TRUE(Resetable::WritableOrigin(2));
  EXPECT_FALSE(Resetable::WritableOrigin(3));
  // Only a and c, both of origin 1, are reset; b of origin 2 is not.
  Resetable::ResetOrigin(1);
  EXPECT_EQ(a.resets, 1);
  EXPECT_EQ(b.resets, 0);
  EXPECT_EQ(c.resets, 1);
  { Writer gone(2, false); }
  Resetable::ResetOrigin(2);  // the one that went is not called
  EXPECT_EQ(b.resets, 1);
}

}  // namespace
