// The read path on a connection with a recording channel: holding and
// releasing server messages, order per backend, confirmations retiring the
// queue and carrying pending-work reports, the start-up's invalid range,
// malformed tokens suspending the connection, the cipher on a channel that
// is not secure, and seeded mutations of well-formed tokens.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "main/run.h"
#include "persist/readtok.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "runtime/methhook.h"
#include "support/commandline.h"
#include "support/recchannel.h"
#include "support/warnlog.h"
#include "util/alarm.h"
#include "util/crypting.h"
#include "util/stable.h"
#include "wire.h"

namespace {

using Wire = RecordedWire;

// Empty for backend -1, so a single-backend token starts with its id word; otherwise one byte
// holding the backend number, as the head test in the other file reads it.
QByteArray B(int backend) { return backend < 0 ? QByteArray() : QByteArray(1, char(backend)); }

// Server tokens, uncompressed; backend -1 for a single-backend connection.
QByteArray Msg(quint32 id, const std::string& endpoint, const QByteArray& body, int backend = -1) {
  // Layout of a server message: optional backend byte, id word, name-length word, the name's
  // bytes, then the body, the same shape as Name() plus Message() in the protocol test.
  return B(backend) + Word(id) + Word(quint32(endpoint.size())) + QByteArray::fromStdString(endpoint) + body;
}
// A message to the ANSWER reader whose body is one word, which Reader::Read reads back as its
// value: Msg(7, 70) records the delivery ANSWER:70.
QByteArray Msg(quint32 id, quint32 value, int backend = -1) {
  return Msg(id, "ANSWER", Word(value), backend);
}
// A confirmation sets the top bit of the id word (0x80000000 + id), which Protocol_ReadTokenHead
// classifies as TOKEN_CONFIRMATION.
QByteArray Conf(quint32 id, int backend = -1) { return B(backend) + Word(0x80000000u + id); }
// Flags 0xC0000000 on the id word, then a second word with the server's pending count:
// ConfPending(1, 3) confirms id 1 and reports 3 pending.
QByteArray ConfPending(quint32 id, quint32 count, int backend = -1) {
  return B(backend) + Word(0xC0000000u + id) + Word(count);
}
// Flag 0x40000000 on the id word, classified as TOKEN_INVALIDATION by the head test.
QByteArray Inval(quint32 id, int backend = -1) { return B(backend) + Word(0x40000000u + id); }

// One call of Reader::Read. The tables compare whole vectors of these, so order and count of
// deliveries are checked too.
struct Delivery {
  std::string endpoint;
  quint32 value;
  bool readonly;
  // Tells whether a confirmation releases its held message before or after retiring the question:
  // in the first table row two questions are queued and the delivery records 2, so delivery came
  // first.
  Natural pendingreads;  // when it was delivered
  bool operator==(const Delivery& o) const {
    return endpoint == o.endpoint && value == o.value && readonly == o.readonly &&
           pendingreads == o.pendingreads;
  }
};
// Global because the engine, not the test, calls Reader::Read; SetUp clears it, so each table row
// starts empty.
std::vector<Delivery> delivered;

// gtest calls this overload to print a Delivery in failure messages instead of dumping its bytes.
void PrintTo(const Delivery& d, std::ostream* os) {
  *os << d.endpoint << ":" << d.value << (d.readonly ? " ro" : "") << " reads=" << d.pendingreads;
}

// Reads one word: 0xDEAD marks the stream not ok; 0xBEEF leaves the message
// unhandled (its answer goes through the twin).
class Reader : public Communicable_Readable {
 public:
  // twin may be null; the engine reaches it through Twin() when a message is left unhandled.
  Reader(const char* name, Communicable_Writable* twin = nullptr) : Communicable_Readable(name), twin(twin) {}
  std::pair<bool, WriteToken*> Read(Compressable_Context&, bool, Readable& in, bool readonly, Recno_Ref&,
                                    Natural& version, Recno_Ref&) override {
    // The read path passes the all-ones version for server messages; any other value fails the
    // test.
    EXPECT_EQ(version, 0xFFFFFFFFu);
    quint32 value = 0;
    in.Read(value);
    // A body too short for a word records 0 rather than whatever the failed read left behind.
    if (!in.IsOk()) value = 0;
    delivered.push_back(
        {std::string(GetName().data(), GetName().size()), value, readonly, Protocol_::PendingReads()});
    // The delivery is recorded before the stream is marked not ok, so a table row can show the
    // delivery and the suspension that follows it.
    if (value == 0xDEAD) in.SetNotOk();
    // Only 0xBEEF reports the message as unhandled, which makes the engine call Retry and send its
    // token through the twin.
    return {value != 0xBEEF, nullptr};
  }
  // client must be "server", the name Connect passes to Insert. The 5-byte token returned becomes
  // the body the twin sends, checked in TheTwinsAnswerLeavesAsAuxOnTheWire.
  WriteToken* Retry(const char* client, Recno_Ref&, Natural, Recno_Ref&, bool responsive,
                    bool skip) override {
    EXPECT_STREQ(client, "server");
    EXPECT_TRUE(responsive);
    EXPECT_FALSE(skip);
    return new WriteToken("retry", 5);
  }
  Communicable_Writable* Twin() override { return twin; }

 private:
  Communicable_Writable* twin;
};

class ProtReadTest : public CommandLineTest {
 protected:
  // Command line, store and protocol are set up before any endpoint is constructed, so the
  // endpoints register with the fresh engine; delivered is cleared last.
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
    Tiers_Forget();
    Stable::Setup();
    Run::PutVersion(1234);
    Persistent::Setup();
    std::remove(PathOf("warnings.log").c_str());  // the store's own notes
    Protocol_::Setup();
    question = std::make_unique<Communicable_Writable>("QUESTION");
    twin = std::make_unique<Communicable_Writable>("TWIN");
    answer = std::make_unique<Reader>("ANSWER", twin.get());
    changes = std::make_unique<Reader>("CHANGES-ANSWER");
    delivered.clear();
  }
  // Endpoints are destroyed before the alarm stops and the engine shuts down, the reverse of
  // SetUp.
  void TearDown() override {
    answer.reset();
    changes.reset();
    question.reset();
    twin.reset();
    Alarm::Stop();
    Protocol_::Shutdown();
    Persistent::Shutdown(true);
    Tiers_Forget();
    CommandLineTest::TearDown();
  }
  // Always cid 1 with client name "server", which the SUSPEND warning and Retry both expect. With
  // secure false the channel carries tokens enciphered with s0 and s1. The same wire is reused, so
  // a reconnect keeps appending to wire.tokens.
  void Connect(Natural backendcount = 1, bool secure = true, uint32_t s0 = 0, uint32_t s1 = 0) {
    Protocol_::Insert(new RecordingChannel(wire, secure), 1, 0, "server", backendcount, s0, s1, true, false,
                      false, 100);
  }
  // Uses the live connection's current magic so the engine accepts the token. It does nothing when
  // no connection is live; a suspended connection stays live but ignores reads.
  void Feed(QByteArray token) {
    Protocol_Connection* connection = Engine().Live(1);
    if (!connection) return;
    Protocol_::ProcessRead(1, connection->magic, token.data(), size_t(token.size()));
  }
  // Walks the connection's message list in order. A node without an object gets 0x80000000 added
  // to its id so it cannot match the plain ids the tables expect; {2} means only id 2 remains
  // queued.
  std::vector<Natural> Queue() {
    std::vector<Natural> ids;
    Protocol_Connection* connection = Engine().Live(1);
    if (!connection) return ids;
    for (Protocol_TempMessage* node = connection->messages; node; node = node->next)
      ids.push_back(node->object ? node->messageid : 0x80000000u + node->messageid);
    return ids;
  }
  // False when no connection is live, so a deleted connection does not count as suspended.
  bool Suspended() { return Engine().Live(1) && Engine().Live(1)->suspended; }
  Protocol_Engine& Engine() { return *Protocol_::engine; }

  Wire wire;
  std::unique_ptr<Communicable_Writable> question, twin;
  std::unique_ptr<Reader> answer, changes;
};

// One scenario of the read path; every row starts from a fresh SetUp.
struct Row {
  const char* what;
  Natural backendcount;
  Natural lastreceived;              // on every backend before the tokens
  Natural lastcreated;               // the client's ids before its questions
  Natural invalidstart, invalidend;  // the start-up's invalid range
  int questions;                     // READ questions queued (and sent) first
  std::vector<QByteArray> tokens;
  std::vector<std::string> warnings;
  std::vector<Delivery> deliveries;
  // Index 0 on a single-backend connection, index 2 otherwise, since the multi-backend rows use
  // backend 2.
  Natural lastreceivedafter;  // of the backend the tokens name (0, else 2)
  std::vector<Natural> queue;
  Natural pendingreads;
  Natural pendingservers;
  Natural pendingcounts;
  bool suspended;
};

// The last warning of every row that ends suspended; "server" is the client name given to Insert.
const char SUSPEND[] = "CommunicationError: Suspending ip=server";

TEST_F(ProtReadTest, ReadPathTable) {
  // Reading a row: lastreceived 6 makes Msg(7, …) the next expected id, Msg(9, …) a gap and Msg(5,
  // …) a repeat. In the first row two questions get ids 1 and 2; Msg(7, 70) is held, and Conf(1)
  // delivers it and then retires 1, leaving queue {2}, lastreceived 7, one pending read and no
  // pending servers.
  const std::vector<Row> rows = {
      {"a message with the next id is held and delivered first by the next confirmation",
       1,
       6,
       0,
       0,
       0,
       2,
       {Msg(7, 70), Conf(1)},
       {},
       {{"ANSWER", 70, false, 2}},
       7,
       {2},
       1,
       0,
       0,
       false},
      {"held: nothing is delivered before the confirmation",
       1,
       6,
       0,
       0,
       0,
       2,
       {Msg(7, 70)},
       {},
       {},
       6,
       {1, 2},
       2,
       1,
       1,
       false},
      {"a second message with the same id while one is held",
       1,
       6,
       0,
       0,
       0,
       1,
       {Msg(7, 70), Msg(7, 71)},
       {"Duplicate delayed messages!", SUSPEND},
       {},
       6,
       {1},
       1,
       1,
       1,
       true},
      {"the next message while one is held: lastreceived has not moved",
       1,
       6,
       0,
       0,
       0,
       1,
       {Msg(7, 70), Msg(8, 80)},
       {"mid=8 lr=6 cid=1 backend=0", SUSPEND},
       {},
       6,
       {1},
       1,
       1,
       1,
       true},
      {"a repeat while one is held would be read out of wire order",
       1,
       6,
       0,
       0,
       0,
       1,
       {Msg(7, 70), Msg(5, 50)},
       {"Duplicate delayed messages!", SUSPEND},
       {},
       6,
       {1},
       1,
       1,
       1,
       true},
      {"an id gap",
       1,
       7,
       0,
       0,
       0,
       1,
       {Msg(9, 90)},
       {"mid=9 lr=7 cid=1 backend=0", SUSPEND},
       {},
       7,
       {1},
       1,
       1,
       1,
       true},
      {"a repeat is delivered read-only at once and changes nothing",
       1,
       7,
       0,
       0,
       0,
       1,
       {Msg(5, 50)},
       {},
       {{"ANSWER", 50, true, 1}},
       7,
       {1},
       1,
       1,
       1,
       false},
      {"a change notice is delivered at once, never held",
       1,
       6,
       0,
       0,
       0,
       1,
       {Msg(7, "CHANGES-ANSWER", Word(3))},
       {},
       {{"CHANGES-ANSWER", 3, false, 1}},
       7,
       {1},
       1,
       1,
       1,
       false},
      {"a confirmation below the first queued id retires nothing but releases the held message",
       1,
       6,
       2,
       0,
       0,
       2,
       {Msg(7, 70), Conf(1)},
       {},
       {{"ANSWER", 70, false, 2}},
       7,
       {3, 4},
       2,
       1,
       1,
       false},
      {"a confirmation above the first queued id suspends and retires nothing",
       1,
       6,
       2,
       0,
       0,
       2,
       {Conf(4)},
       {"mid != pop.second.messageid", SUSPEND},
       {},
       6,
       {3, 4},
       2,
       1,
       1,
       true},
      {"pending counts: 3 kept, then cleared, then 5",
       1,
       0,
       0,
       0,
       0,
       3,
       {ConfPending(1, 3)},
       {},
       {},
       0,
       {2, 3},
       2,
       1,
       3,
       false},
      {"pending counts: a plain confirmation clears the slot",
       1,
       0,
       0,
       0,
       0,
       3,
       {ConfPending(1, 3), Conf(2)},
       {},
       {},
       0,
       {3},
       1,
       0,
       0,
       false},
      {"pending counts: raised again",
       1,
       0,
       0,
       0,
       0,
       3,
       {ConfPending(1, 3), Conf(2), ConfPending(3, 5)},
       {},
       {},
       0,
       {},
       0,
       1,
       5,
       false},
      {"a confirmation inside the invalid range releases the held message read-only",
       1,
       6,
       20,
       10,
       20,
       1,
       {Msg(7, 70), Conf(15)},
       {"Skipping an invalid message 15 for cid=1"},
       {{"ANSWER", 70, true, 1}},
       7,
       {21},
       1,
       1,
       1,
       false},
      {"the first confirmation above the range clears it, held message or not",
       1,
       6,
       20,
       10,
       20,
       1,
       {Conf(21), Msg(7, 70), Conf(15)},
       {"All invalid for cid=1 processed"},
       {{"ANSWER", 70, false, 0}},
       7,
       {},
       0,
       0,
       0,
       false},
      {"trailing bytes after a confirmation",
       1,
       6,
       0,
       0,
       0,
       1,
       {Msg(7, 70), Conf(1) + "x"},
       {"! msg.IsOk() || ! msg.Exhausted()", SUSPEND},
       {},
       6,
       {1},
       1,
       1,
       1,
       true},
      {"a confirmation cut short of its pending amount",
       1,
       6,
       0,
       0,
       0,
       1,
       {Word(0xC0000001u) + "ab"},
       {"! msg.IsOk() || ! msg.Exhausted()", SUSPEND},
       {},
       6,
       {1},
       1,
       1,
       1,
       true},
      {"an empty token",
       1,
       6,
       0,
       0,
       0,
       1,
       {QByteArray()},
       {"! msg.IsOk()", SUSPEND},
       {},
       6,
       {1},
       1,
       1,
       1,
       true},
      {"a body with trailing bytes: retired, then suspended",
       1,
       6,
       0,
       0,
       0,
       1,
       {Msg(7, "ANSWER", Word(70) + "zz"), Conf(1)},
       {"! msg.Exhausted() potreti", SUSPEND},
       {{"ANSWER", 70, false, 1}},
       7,
       {},
       0,
       0,
       0,
       true},
      {"a failing released reader: retired, then suspended",
       1,
       6,
       0,
       0,
       0,
       1,
       {Msg(7, 0xDEAD), Conf(1)},
       {"! msg.IsOk() poctvrte server ANSWER", SUSPEND},
       {{"ANSWER", 0xDEAD, false, 1}},
       7,
       {},
       0,
       0,
       0,
       true},
      {"an unknown endpoint, its name cut and escaped",
       1,
       6,
       0,
       0,
       0,
       1,
       {Msg(7, "N\x01" + std::string(300, 'O'), Word(1))},
       {"Cannot find communicable object N\\x01" + std::string(198, 'O'), "oid2 == NATURALNULL", SUSPEND},
       {},
       6,
       {1},
       1,
       1,
       1,
       true},
      {"a name longer than the token",
       1,
       6,
       0,
       0,
       0,
       1,
       {Word(7) + Word(1000) + "ANSWER"},
       {"oid2 == NATURALNULL", SUSPEND},
       {},
       6,
       {1},
       1,
       1,
       1,
       true},
      {"an unhandled message is answered through the twin as AUX on backend 0",
       1,
       6,
       0,
       0,
       0,
       1,
       {Msg(7, 0xBEEF), Conf(1)},
       {},
       {{"ANSWER", 0xBEEF, false, 1}},
       7,
       {2},
       0,
       0,
       0,
       false},
      {"a pending invalidation clears the slot and moves lastreceived",
       1,
       6,
       0,
       0,
       0,
       1,
       {Inval(7)},
       {},
       {},
       7,
       {1},
       1,
       0,
       0,
       false},
      {"a pending invalidation of an old id changes nothing",
       1,
       6,
       0,
       0,
       0,
       1,
       {Inval(6)},
       {},
       {},
       6,
       {1},
       1,
       1,
       1,
       false},
      {"a pending invalidation with trailing bytes",
       1,
       6,
       0,
       0,
       0,
       1,
       {Inval(7) + "x"},
       {"! msg.Exhausted() podruhe", SUSPEND},
       {},
       6,
       {1},
       1,
       1,
       1,
       true},
      {"three backends: held and released on backend 2",
       3,
       6,
       0,
       0,
       0,
       0,
       {QByteArray("\x00\x02", 2), Msg(7, 70, 2), Msg(7, 71, 1), Conf(1, 2)},
       {},
       {{"ANSWER", 70, false, 0}},
       7,
       {},
       0,
       3,
       3,
       false},
      {"three backends: a preferred-backend answer of 0",
       3,
       6,
       0,
       0,
       0,
       0,
       {QByteArray("\x00\x00", 2)},
       {"! msg.IsOk() || ! msg.Exhausted() (0)", SUSPEND},
       {},
       6,
       {},
       0,
       3,
       3,
       true},
      {"three backends: a preferred-backend answer above the count",
       3,
       6,
       0,
       0,
       0,
       0,
       {QByteArray("\x00\x04", 2)},
       {"! msg.IsOk() || ! msg.Exhausted() (0)", SUSPEND},
       {},
       6,
       {},
       0,
       3,
       3,
       true},
      {"three backends: a preferred-backend answer with trailing bytes",
       3,
       6,
       0,
       0,
       0,
       0,
       {QByteArray("\x00\x01\x01", 3)},
       {"! msg.IsOk() || ! msg.Exhausted() (0)", SUSPEND},
       {},
       6,
       {},
       0,
       3,
       3,
       true},
      {"three backends: a backend byte above the count",
       3,
       6,
       0,
       0,
       0,
       0,
       {Msg(7, 70, 4)},
       {"! msg.IsOk()", SUSPEND},
       {},
       6,
       {},
       0,
       3,
       3,
       true},
  };
  // The first row uses the fixture's own SetUp; later rows tear down and set up again, so the
  // store, counters and warnings log start empty each time.
  bool first = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    // Set before connecting, and only when a row needs it. Questions then take ids from
    // lastcreated + 1: lastcreated 2 with two questions gives queue {3, 4}.
    if (row.lastcreated || row.invalidstart) {
      Protocol_ConnectionState& state = Engine().Connection(1, true);
      state.lastcreated = row.lastcreated;
      state.invalidstart = row.invalidstart;
      state.invalidend = row.invalidend;
    }
    Connect(row.backendcount);
    // Set after Connect on every backend slot of the state, overriding whatever the connection
    // started with.
    for (Natural& lr : Engine().Connection(1, true).lastreceived) lr = row.lastreceived;
    // READ questions on tier 1 go out at once, since the connection is live. They give
    // confirmations something to retire and count in PendingReads.
    for (int i = 0; i < row.questions; i++) question->Write(new WriteToken("q", 1), Protocol_::READ, 1);
    // Tokens after a suspension are still fed but ignored by the suspended connection, so later
    // tokens in a row change nothing.
    for (const QByteArray& token : row.tokens) Feed(token);
    EXPECT_EQ(LoggedWarnings(), row.warnings);
    EXPECT_EQ(delivered, row.deliveries);
    EXPECT_EQ(Engine().Connection(1, true).lastreceived[row.backendcount == 1 ? 0 : 2],
              row.lastreceivedafter);
    EXPECT_EQ(Queue(), row.queue);
    EXPECT_EQ(Protocol_::PendingReads(), row.pendingreads);
    EXPECT_EQ(Protocol_::PendingServers(), row.pendingservers);
    EXPECT_EQ(Protocol_::PendingServerCounts(), row.pendingcounts);
    EXPECT_EQ(Suspended(), row.suspended);
  }
}

// Conf(1) releases the held Msg(7), whose reader leaves it unhandled. The twin's Retry token then
// goes out as id 2 with no backend byte, and PendingReads drops to 0 because the answer is sent as
// AUX.
TEST_F(ProtReadTest, TheTwinsAnswerLeavesAsAuxOnTheWire) {
  Connect();
  question->Write(new WriteToken("q", 1), Protocol_::READ, 1);
  for (Natural& lr : Engine().Connection(1, true).lastreceived) lr = 6;
  Feed(Msg(7, 0xBEEF));
  Feed(Conf(1));
  ASSERT_EQ(wire.tokens.size(), 2u);
  EXPECT_EQ(wire.tokens[1], Msg(2, "TWIN", "retry"));
  EXPECT_EQ(Protocol_::PendingReads(), 0u);
  EXPECT_FALSE(Suspended());
}

// A commit before every token saves the queue and empties the message
// pool: the read path keeps no queue pointer across it.
TEST_F(ProtReadTest, ACommitBeforeEachTokenLosesNothing) {
  // The hook commits before each token, so a queue pointer kept across it would no longer be
  // valid. It is cleared before the checks so that later tests do not inherit it.
  MethodRunTime_hooks.considerflush = [] { Protocol_::FlushAllMessages(); };
  Connect();
  for (int i = 0; i < 3; i++) question->Write(new WriteToken("q", 1), Protocol_::READ, 1);
  for (Natural& lr : Engine().Connection(1, true).lastreceived) lr = 6;
  Feed(Msg(7, 70));
  Feed(Conf(1));
  Feed(Msg(8, 80));
  Feed(ConfPending(2, 9));
  MethodRunTime_hooks.considerflush = nullptr;
  // 70 is delivered with 3 reads pending and 80 with 2, each before its confirmation retires a
  // question. ConfPending(2, 9) leaves id 3 queued and 9 pending counts.
  EXPECT_EQ(delivered, (std::vector<Delivery>{{"ANSWER", 70, false, 3}, {"ANSWER", 80, false, 2}}));
  EXPECT_EQ(Protocol_::PendingReads(), 1u);
  EXPECT_EQ(Protocol_::PendingServerCounts(), 9u);
  EXPECT_EQ(Queue(), std::vector<Natural>{3});
  EXPECT_FALSE(Suspended());
}

// Works on its own copy of the token and returns it. The same Crypting serves both directions, as
// the tests need matching seeds.
QByteArray Cipher(const Crypting& crypting, QByteArray token, bool encrypt) {
  if (encrypt)
    crypting.Encrypt(size_t(token.size()), token.data());
  else
    crypting.Decrypt(size_t(token.size()), token.data());
  return token;
}

TEST_F(ProtReadTest, AChannelThatIsNotSecureCarriesEveryTokenEnciphered) {
  // Three backends and no secure channel: the engine enciphers with these two seeds, which the
  // local Crypting repeats.
  Connect(3, false, 0xF0E1D2C3, 0xB4A59687);
  Crypting crypting(0xF0E1D2C3, 0xB4A59687);
  question->Write(new WriteToken("question", 8), Protocol_::READ, 1);
  // No backend yet: the proxy is asked, the request is FF on the wire.
  ASSERT_EQ(wire.tokens.size(), 1u);
  // The one-byte backend request is compared in clear, so it is not passed through the cipher.
  EXPECT_EQ(wire.tokens[0], QByteArray(1, char(0xFF)));
  // An enciphered preferred-backend answer of 2 binds the run, and the stored question goes out on
  // backend 2.
  Feed(Cipher(crypting, QByteArray("\x00\x02", 2), true));
  ASSERT_EQ(wire.tokens.size(), 2u);
  // The wire holds ciphertext: different from the clear token, yet equal to it once deciphered.
  EXPECT_NE(wire.tokens[1], Msg(1, "QUESTION", "question", 2));
  EXPECT_EQ(Cipher(crypting, wire.tokens[1], false), Msg(1, "QUESTION", "question", 2));
  Feed(Cipher(crypting, Msg(1, 10, 2), true));
  Feed(Cipher(crypting, Conf(1, 2), true));
  EXPECT_EQ(delivered, (std::vector<Delivery>{{"ANSWER", 10, false, 1}}));
  EXPECT_EQ(Protocol_::PendingReads(), 0u);
  EXPECT_TRUE(LoggedWarnings().empty());
  // A clear token is garbage once deciphered.
  Feed(Msg(2, 20, 2));
  // A clear token deciphered with the connection's seeds is unparseable, so the connection
  // suspends.
  EXPECT_TRUE(Suspended());
}

// Same seeds, but the four-argument Crypting differs from the connection's in its last two values,
// so nothing deciphers to a readable token.
TEST_F(ProtReadTest, AnAnswerEncipheredUnderAnotherFixedValueSuspends) {
  Connect(1, false, 1, 2);
  Crypting other(1, 2, 0x01020304, 0x05060708);
  for (Natural& lr : Engine().Connection(1, true).lastreceived) lr = 6;
  Feed(Cipher(other, Msg(7, 70), true));
  Feed(Cipher(other, Conf(1), true));
  EXPECT_TRUE(delivered.empty());
  EXPECT_TRUE(Suspended());
}

// Seeded mutations of well-formed tokens: each is processed or suspends the
// connection, which is then replaced; counters never go wrong.
TEST_F(ProtReadTest, MutatedTokensAreProcessedOrSuspend) {
  // Fixed seed, so every run replays the same 3000 mutations.
  std::mt19937 rng(33);
  const std::vector<QByteArray> recorded = {Msg(7, 70),
                                            Conf(1),
                                            ConfPending(2, 4),
                                            Inval(8),
                                            Msg(8, "CHANGES-ANSWER", Word(1)),
                                            Msg(5, 0xBEEF),
                                            Msg(8, 0xDEAD),
                                            Conf(3),
                                            QByteArray("\x00\x02", 2)};
  int suspended = 0;
  for (int round = 0; round < 3000; round++) {
    Natural backends = round % 3 == 0 ? 3 : 1;
    // Replaces the connection when none is live, when it is suspended (counting that) or every 50
    // rounds. Round parity alternates secure and enciphered channels.
    if (!Engine().Live(1) || Suspended() || round % 50 == 0) {
      if (Suspended()) suspended++;
      Connect(backends, round % 2 == 0, 5, 6);
      // A few questions for confirmations to retire; the queue stays short.
      while (Protocol_::PendingReads() < 3) question->Write(new WriteToken("q", 1), Protocol_::READ, 1);
    }
    QByteArray token = recorded[rng() % recorded.size()];
    // On multi-backend connections a backend byte 1 to 3 is prepended, except to the two-byte
    // preferred-backend answer, which already starts with its zero byte.
    if (Engine().Live(1)->backendcount != 1 && token.size() != 2) token.prepend(char(1 + rng() % 3));
    // Four mutations: flip one bit, truncate (possibly to empty), append up to 8 random bytes, or
    // replace the token by up to 39 random bytes.
    switch (rng() % 4) {
      case 0:
        if (!token.isEmpty()) token[int(rng() % token.size())] ^= char(1 << (rng() % 8));
        break;
      case 1:
        token.truncate(int(rng() % (token.size() + 1)));
        break;
      case 2:
        for (int n = int(rng() % 9); n > 0; n--) token.append(char(rng()));
        break;
      default:
        token = QByteArray(int(rng() % 40), '\0');
        for (char& c : token) c = char(rng());
    }
    // Mutated tokens are enciphered for enciphered connections, so they reach the parser as
    // mutated rather than as garbage.
    if (Engine().Live(1)->crypting) token = Cipher(Crypting(5, 6), token, true);
    Feed(token);
  }
  // More than 100 suspensions show the mutations reach the error paths. The length bound holds
  // because long names are cut, as the table's 198-character name shows.
  EXPECT_GT(suspended, 100);
  for (const std::string& line : LoggedWarnings()) EXPECT_LT(line.size(), 400u);
}

TEST_F(ProtReadTest, TheFixedValueIsASetting) {
  // Neither the file nor the environment variable is present at first, so the default applies.
  EXPECT_EQ(Protocol_ReadFixedKey(), Crypting_DEFAULTFIXED);
  std::string path = Protocol_FixedKeyFile();
  ASSERT_FALSE(path.empty());
  // rfind(prefix, 0) == 0 checks the path starts with the test's data folder, so writing the file
  // stays inside the test's own data.
  ASSERT_EQ(path.rfind(Dir(), 0), 0u);  // under the test's data folder
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A hex value with a 0x prefix and a trailing newline is accepted.
  file.write("0x0123456789ABCDEF\n");
  file.close();
  // Owner-only permissions: the file's value is used.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(Protocol_ReadFixedKey(), 0x0123456789ABCDEFULL);
  // Once others may read the file it is ignored: the default returns and a warning is logged.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  EXPECT_EQ(Protocol_ReadFixedKey(), Crypting_DEFAULTFIXED);
  // The environment variable takes 16 lowercase hex digits without a prefix.
  qputenv("VYL_CIPHER_FIXED", "fedcba9876543210");
  EXPECT_EQ(Protocol_ReadFixedKey(), 0xFEDCBA9876543210ULL);
  // Fewer than 16 digits is rejected with a warning and the default applies.
  qputenv("VYL_CIPHER_FIXED", "12345");
  EXPECT_EQ(Protocol_ReadFixedKey(), Crypting_DEFAULTFIXED);
  // Unset so later tests see the default again.
  qunsetenv("VYL_CIPHER_FIXED");
  // Exactly two warnings: the file's permissions and the short variable. The accepted values log
  // nothing.
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("can be read by others"), std::string::npos);
  EXPECT_EQ(warnings[1], "VYL_CIPHER_FIXED is not 16 hexadecimal digits: the default cipher value applies");
  // No warning repeats the key's digits, so a rejected value never reaches the log.
  for (const std::string& line : warnings) EXPECT_EQ(line.find("0123456789"), std::string::npos);
}

}  // namespace
