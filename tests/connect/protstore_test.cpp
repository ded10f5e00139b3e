// The engine's stores: the bytes of "M", "P" and "A" against their layouts,
// queues and ids across a restart of the engine and of the data file, owed
// confirmations that wait for a write of the data file, stored messages of
// endpoints the run lacks, and the id marks beside the data file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protmark.h"
#include "connect/protocol.h"
#include "main/run.h"
#include "persist/readtok.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "support/childprocess.h"
#include "support/commandline.h"
#include "support/recchannel.h"
#include "support/testdir.h"
#include "support/warnlog.h"
#include "util/alarm.h"
#include "util/stable.h"
#include "wire.h"

namespace {

using Wire = RecordedWire;

QByteArray Byte(int value) { return QByteArray(1, char(value)); }

// An ordinary message as the server receives it on a one-backend tier.
QByteArray Message(quint32 id, const std::string& endpoint, const QByteArray& body) {
  return Word(id) + Word(quint32(endpoint.size())) + QByteArray::fromStdString(endpoint) + body;
}

WriteToken* Body(const QByteArray& bytes) { return new WriteToken(bytes.constData(), int(bytes.size())); }

class ProtocolStoreTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
    Tiers_Forget();
    Run::PutVersion(1234);
    Persistent::Setup();
    std::remove(PathOf("warnings.log").c_str());  // the store's own notes
    StartEngine();
  }
  void TearDown() override {
    StopEngine();
    Alarm::Stop();
    Persistent::Shutdown(true);
    Tiers_Forget();
    CommandLineTest::TearDown();
  }
  // The endpoints are made in the same order in every run.
  void StartEngine() {
    Stable::Setup();
    question = std::make_unique<Communicable_Writable>("QUESTION");
    change = std::make_unique<Communicable_Writable>("CHANGE");
    Protocol_::Setup();
  }
  void StopEngine() {
    Protocol_::Shutdown();
    question.reset();
    change.reset();
  }
  // A commit: queues saved, states written, the data file synced.
  void Commit() {
    Protocol_::FlushAllMessages();
    Protocol_::Flush();
    Store_Flushable::SyncAll();
    Protocol_::Written();
  }
  // A new process on the same data file, after a commit.
  void Restart() {
    Commit();
    StopEngine();
    Persistent::Shutdown(false);
    Persistent::Setup();
    std::remove(PathOf("warnings.log").c_str());
    StartEngine();
  }
  void Connect(Wire& wire, Natural cid) {
    Protocol_::Insert(new RecordingChannel(wire), cid, 0, "unknown", 1, 0, 0, true, false, false, 100);
  }
  Protocol_Engine& Engine() { return *Protocol_::engine; }
  Wire& NewWire() { return wires.emplace_back(); }

  // The bytes of a record of "M".
  QByteArray MessageBytes(Natural address) {
    Protocol_Message record = Engine().messagestore.Get(0, address);
    return QByteArray(static_cast<const char*>(Store_primary.At(uint64_t(address) * 8)),
                      int(record.DiskSize()));
  }
  // The bytes of the record of "A" of a connection id, empty when none.
  QByteArray StateBytes(Natural cid) {
    Store_Item item;
    Engine().connectionstates.Lookup(item, Record_Natural(cid));
    QByteArray bytes;
    if (Engine().connectionstates.Exists(item)) {
      MemData_Chunk chunk = item.cursor.ConstData();
      bytes = QByteArray(reinterpret_cast<const char*>(chunk.chunk), int(chunk.length));
    }
    Engine().connectionstates.Release(item);
    return bytes;
  }
  QByteArray CountersBytes() {
    Store_Item item;
    Engine().statestore.base.Lookup(item, Record_Empty());
    QByteArray bytes;
    if (Engine().statestore.base.Exists(item)) {
      MemData_Chunk chunk = item.cursor.ConstData();
      bytes = QByteArray(reinterpret_cast<const char*>(chunk.chunk), int(chunk.length));
    }
    Engine().statestore.base.Release(item);
    return bytes;
  }

  std::deque<Wire> wires;
  std::unique_ptr<Communicable_Writable> question, change;
};

TEST_F(ProtocolStoreTest, RecordsHoldTheirFieldsAtTheirOffsets) {
  Tiers_Register("FILER");  // origin 1
  Tiers_Register("DATA");   // origin 2
  question->Write(Body("abc"), Protocol_::READ, 2, 3);
  change->Write(Body(""), Protocol_::AUX, 2);
  change->Write(Body("z"), Protocol_::WRITE, 2);
  question->Write(Body("q"), Protocol_::READ, 1);
  question->Write(Body("q"), Protocol_::READ, 2);
  std::vector<Protocol_Message> chain = Engine().StoredChain(2);
  ASSERT_EQ(chain.size(), 4u);
  Protocol_ConnectionState& state = Engine().Connection(2, false);
  Natural first = state.firstmessage, second = chain[0].next, third = chain[1].next;

  EXPECT_EQ(MessageBytes(first).toHex(), (Word(question->GetId()) + Word(1) + Word(2) + Byte(3) + Byte(0) +
                                          Byte(0) + Word(3) + Word(3) + "abc" + Word(second))
                                             .toHex());
  // A message without body is 19 bytes.
  EXPECT_EQ(MessageBytes(second).toHex(),
            (Word(change->GetId()) + Word(2) + Word(1) + Byte(0) + Byte(0) + Byte(1) + Word(third)).toHex());
  EXPECT_EQ(MessageBytes(third).mid(8, 4), Word(3));  // WRITE

  Commit();
  QByteArray a = StateBytes(2);
  ASSERT_EQ(a.size(), 3349);
  EXPECT_EQ(a.mid(0, 4), Word(first));
  EXPECT_EQ(a.mid(4, 4), Word(Engine().Connection(2, false).lastmessage));
  EXPECT_EQ(a.mid(3336, 4), Word(4));  // lastcreated
  EXPECT_EQ(a.mid(3340, 9), QByteArray(9, '\0'));
  // Three reads, two not on the filer tier, no pending events.
  EXPECT_EQ(CountersBytes().toHex(),
            (Word(3) + Word(1) + Word(0) + Word(2) + Word(5) + QByteArray(8, '\0')).toHex());
}

TEST_F(ProtocolStoreTest, StoredFormsReadBackToTheirFields) {
  QByteArray counters =
      Word(3) + Word(1) + Word(2) + Word(0x80000002u) + Word(9) + Word(0xFFFFFFFEu) + Word(0xFFFFFFFFu);
  ReadToken p(counters.constData(), int(counters.size()));
  Protocol_State s(p, nullptr);
  EXPECT_TRUE(p.IsOk() && p.Exhausted());
  EXPECT_EQ(s.pendingreads_without_filer, 2u);
  EXPECT_TRUE(s.pendingevents);
  EXPECT_EQ(s.silentimportpos, -2);

  QByteArray connection(3349, '\0');
  auto put = [&](int offset, quint32 v) { connection.replace(offset, 4, Word(v)); };
  put(8 + 13 * 5, 77);   // lastreceived[5]
  put(12 + 13 * 5, 70);  // lastconfirmed[5]
  connection[16 + 13 * 255] = 1;
  put(17 + 13 * 255, 4);
  put(3341, 42);
  ReadToken a(connection.constData(), int(connection.size()));
  Protocol_ConnectionState c(a, nullptr);
  EXPECT_TRUE(a.IsOk() && a.Exhausted());
  EXPECT_EQ(c.lastreceived[5], 77u);
  EXPECT_EQ(c.lastconfirmed[5], 70u);
  EXPECT_TRUE(c.pendingreceived[255]);
  EXPECT_EQ(c.pendingreceivedcount[255], 4u);
  EXPECT_EQ(c.invalidstart, 42u);

  // Type codes other than 1 and 3 read as READ; a body longer than the
  // record is damage.
  for (quint32 code : {0u, 2u, 7u}) {
    QByteArray m = Word(0) + Word(1) + Word(code) + Byte(0) + Byte(0) + Byte(1) + Word(0);
    ReadToken in(m.constData(), int(m.size()));
    EXPECT_EQ(Protocol_Message(in, nullptr).base.type, Protocol_::READ);
  }
  QByteArray cut = Word(0) + Word(1) + Word(1) + Byte(0) + Byte(0) + Byte(0) + Word(50) + Word(40) + "ab";
  ReadToken in(cut.constData(), int(cut.size()));
  Protocol_Message damaged(in, nullptr);
  EXPECT_FALSE(in.IsOk());
  in.SetOk();
}

TEST_F(ProtocolStoreTest, AfterARestartTheWholeQueueGoesOutWithItsIdsAndCounters) {
  Wire& wire = NewWire();
  Connect(wire, 1);
  question->Write(Body("1"), Protocol_::READ, 1);
  Protocol_::Delete(1);  // saved with one sent
  question->Write(Body("2"), Protocol_::READ, 1);
  change->Write(Body("3"), Protocol_::WRITE, 1);
  ASSERT_EQ(Engine().StoredChain(1).size(), 3u);
  Restart();
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Skipping messages 4 to 10003 for cid=1"});
  EXPECT_EQ(Protocol_::PendingReads(), 2u);
  EXPECT_EQ(Protocol_::PendingWrites(), 1u);
  Wire& again = NewWire();
  Connect(again, 1);
  ASSERT_EQ(again.tokens.size(), 3u);
  EXPECT_EQ(again.tokens[0], Message(1, "QUESTION", "1"));
  EXPECT_EQ(again.tokens[1], Message(2, "QUESTION", "2"));
  EXPECT_EQ(again.tokens[2], Message(3, "CHANGE", "3"));
  question->Write(Body("4"), Protocol_::READ, 1);
  EXPECT_EQ(again.tokens.back(), Message(10004, "QUESTION", "4"));
}

TEST_F(ProtocolStoreTest, OwedConfirmationsWaitForAWriteThatHoldsTheReceivedIds) {
  Wire& wire = NewWire();
  Connect(wire, 1);
  Protocol_ConnectionState& state = Engine().Connection(1, true);
  state.lastconfirmed[0] = 4;
  state.lastreceived[0] = 7;
  Engine().MarkChanged(1);
  Protocol_::FlushAllMessages();
  EXPECT_TRUE(wire.tokens.empty());
  Protocol_::Flush();  // a commit without a write of the data file
  Protocol_::FlushAllMessages();
  EXPECT_TRUE(wire.tokens.empty());
  Protocol_::Flush();
  Store_Flushable::SyncAll();
  Protocol_::Written();  // the data file now holds 7 received
  Protocol_::FlushAllMessages();
  ASSERT_EQ(wire.tokens.size(), 3u);
  for (int i = 0; i < 3; i++) EXPECT_EQ(wire.tokens[size_t(i)], Word(0x80000000u + 5 + quint32(i)));
  std::vector<Protocol_Message> chain = Engine().StoredChain(1);
  ASSERT_EQ(chain.size(), 3u);
  for (const Protocol_Message& m : chain) {
    EXPECT_EQ(m.endpointid, 0u);
    EXPECT_EQ(m.DiskSize(), 19u);
  }
  EXPECT_EQ(Engine().Connection(1, false).lastconfirmed[0], 7u);
  Protocol_::FlushAllMessages();
  EXPECT_EQ(wire.tokens.size(), 3u);  // nothing owed any more
}

TEST_F(ProtocolStoreTest, StoredMessagesOfAnEndpointTheRunLacksAreDropped) {
  auto extra = std::make_unique<Communicable_Writable>("GONE");
  Natural gone = extra->GetId();
  question->Write(Body("a"), Protocol_::READ, 1);
  extra->Write(Body("b"), Protocol_::READ, 1);
  extra->Write(Body("c"), Protocol_::WRITE, 1);
  question->Write(Body("d"), Protocol_::READ, 1);
  extra.reset();
  Restart();  // this run makes no "GONE"
  Wire& wire = NewWire();
  Connect(wire, 1);
  char id[16];
  snprintf(id, sizeof id, "%u", gone);
  EXPECT_EQ(
      LoggedWarnings(),
      (std::vector<std::string>{"Skipping messages 5 to 10004 for cid=1",
                                std::string("Dropping stored message 2 of endpoint ") + id + " for cid=1",
                                std::string("Dropping stored message 3 of endpoint ") + id + " for cid=1"}));
  ASSERT_EQ(wire.tokens.size(), 2u);
  EXPECT_EQ(wire.tokens[0], Message(1, "QUESTION", "a"));
  EXPECT_EQ(wire.tokens[1], Message(4, "QUESTION", "d"));
  EXPECT_EQ(Protocol_::PendingReads(), 2u);
  EXPECT_EQ(Protocol_::PendingWrites(), 0u);
}

TEST_F(ProtocolStoreTest, IdsMadeAfterTheLastWriteAreSkippedThroughTheirMark) {
  for (int i = 0; i < 15000; i++) question->Write(Body(""), Protocol_::AUX, 1);
  EXPECT_EQ(Protocol_IdMarks::Mark(1), 15000u);
  struct stat st;
  ASSERT_EQ(stat(Protocol_IdMarks::Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A crash: the states and queues never reached the data file.
  StopEngine();
  StartEngine();
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Skipping messages 1 to 15000 for cid=1"});
  question->Write(Body(""), Protocol_::AUX, 1);
  EXPECT_EQ(Engine().StoredChain(1).back().base.messageid, 15001u);
  // A soft reset starts the tier's ids again.
  Protocol_::SoftReset(1);
  EXPECT_EQ(Protocol_IdMarks::Mark(1), 0u);
  Commit();
  StopEngine();
  std::remove(PathOf("warnings.log").c_str());
  StartEngine();
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{});
}

// The identities the servers assign live in the same side file as the
// marks, synced as they change: a restart reads them back, a reset keeps
// the signature it dropped, and a file of the first form (marks only) still
// gives its marks and no identity.
TEST_F(ProtocolStoreTest, TheSideFileKeepsTheIdentitiesBesideTheMarks) {
  Protocol_IdMarks::SetIdentity(2, Protocol_Identity{77, 88, 0x80000003});
  question->Write(Body(""), Protocol_::AUX, 1);
  Protocol_IdMarks::SetReset(3, 55);
  StopEngine();
  StartEngine();
  Protocol_Identity got;
  ASSERT_TRUE(Protocol_IdMarks::Identity(2, got));
  EXPECT_EQ(got, (Protocol_Identity{77, 88, 0x80000003}));
  ASSERT_TRUE(Protocol_IdMarks::Identity(3, got));
  EXPECT_EQ(got.signature, 0u);
  Natural from = 0;
  EXPECT_TRUE(Protocol_IdMarks::ResetFrom(3, from));
  EXPECT_EQ(from, 55u);
  EXPECT_FALSE(Protocol_IdMarks::ResetFrom(2, from));
  EXPECT_FALSE(Protocol_IdMarks::Identity(1, got));
  EXPECT_EQ(Protocol_IdMarks::Mark(1), 1000u);

  StopEngine();
  WriteFileText(Protocol_IdMarks::Path(), std::string("VYLIDS01") + std::string("\x04\0\0\0\xd0\x07\0\0", 8));
  StartEngine();
  EXPECT_EQ(Protocol_IdMarks::Mark(4), 2000u);
  EXPECT_FALSE(Protocol_IdMarks::Identity(4, got));
  EXPECT_FALSE(Protocol_IdMarks::Identity(2, got));
}

// A process killed at a swept number of messages made after its last
// commit: the next run loads exactly what the commit held and makes no id
// below one the killed run may have sent.
TEST_F(ProtocolStoreTest, AKilledRunLeavesTheCommittedQueueAndNoIdIsMadeTwice) {
  const Natural committed = 5;
  for (Natural after : {0u, 1u, 999u, 1000u, 1001u, 15000u}) {
    SCOPED_TRACE(after);
    StopEngine();
    Persistent::Shutdown(true);
    std::remove(Protocol_IdMarks::Path().c_str());
    ChildProcess child([this, after, committed] {
      Persistent::Setup();
      StartEngine();
      for (Natural i = 1; i <= committed; i++)
        question->Write(Body(QByteArray::number(i)), Protocol_::READ, 1);
      Protocol_::FlushAllMessages();
      Protocol_::Flush();
      Store_Item::Unlock();
      Store_Flushable::SyncAll();
      for (Natural i = 1; i <= after; i++) change->Write(Body("lost"), Protocol_::WRITE, 1);
      return true;
    });
    ASSERT_TRUE(child.Ok());
    child.Kill();
    Persistent::Setup();
    std::remove(PathOf("warnings.log").c_str());
    StartEngine();
    std::vector<Protocol_Message> chain = Engine().StoredChain(1);
    ASSERT_EQ(chain.size(), committed);
    for (Natural i = 0; i < committed; i++) {
      EXPECT_EQ(chain[i].base.messageid, i + 1);
      EXPECT_EQ(chain[i].body, std::to_string(i + 1));
    }
    EXPECT_EQ(Protocol_::PendingReads(), committed);
    EXPECT_EQ(Protocol_::PendingWrites(), 0u);
    question->Write(Body("next"), Protocol_::READ, 1);
    Natural next = Engine().StoredChain(1).back().base.messageid;
    EXPECT_GT(next, committed + after);
    EXPECT_GT(next, committed + 10000);
  }
}

// Appends every token to a file as the server received it: a length word
// and the bytes. A killed process leaves what it wrote.
class FileChannel : public Channel {
 public:
  explicit FileChannel(std::string path) : path(std::move(path)) {}
  void Write(const QByteArray& token) override {
    FILE* f = fopen(path.c_str(), "ab");
    if (!f) std::abort();
    QByteArray frame = Word(quint32(token.size())) + token;
    fwrite(frame.constData(), 1, size_t(frame.size()), f);
    fclose(f);
  }
  bool IsSecure() override { return true; }

 private:
  std::string path;
};

std::vector<QByteArray> ReadWire(const std::string& path) {
  std::vector<QByteArray> tokens;
  QByteArray all = QByteArray::fromStdString(ReadFileText(path));
  for (qsizetype at = 0; at + 4 <= all.size();) {
    quint32 size = qFromLittleEndian<quint32>(all.constData() + at);
    tokens.push_back(all.mid(at + 4, qsizetype(size)));
    at += 4 + qsizetype(size);
  }
  return tokens;
}

// Runs killed after a swept number of messages, one after the other in the
// same directory, on a live connection: every 250 messages the server is
// taken to have sent 10 messages and the run commits. What any run sent and
// what the next run sends again never gives an id two bodies or a body two
// ids, the queue loaded at the end is what the completed writes held, and
// no confirmation passes the received ids a completed write held.
TEST_F(ProtocolStoreTest, KilledRunsNeverReuseAnIdNorConfirmWhatTheyMayForget) {
  constexpr Natural EVERY = 250;
  const std::vector<Natural> sweep = {0, 1, 249, 250, 251, 1000, 1777};
  StopEngine();
  Persistent::Shutdown(true);
  std::remove(Protocol_IdMarks::Path().c_str());
  Natural committed = 0;
  for (size_t run = 0; run < sweep.size(); run++) {
    Natural count = sweep[run];
    std::string wire = PathOf("wire" + std::to_string(run));
    ChildProcess child([this, run, count, wire] {
      Persistent::Setup();
      StartEngine();
      Protocol_::Insert(new FileChannel(wire), 1, 0, "unknown", 1, 0, 0, true, false, false, 100);
      bool unlocked = false;
      for (Natural i = 1; i <= count; i++) {
        std::string body = "run" + std::to_string(run) + "-" + std::to_string(i);
        question->Write(Body(QByteArray::fromStdString(body)), Protocol_::READ, 1);
        if (i % EVERY != 0) continue;
        Protocol_ConnectionState& state = Engine().Connection(1, true);
        state.lastreceived[0] += 10;
        Engine().MarkChanged(1);
        Protocol_::FlushAllMessages();
        Protocol_::Flush();
        if (!unlocked) Store_Item::Unlock();
        unlocked = true;
        Store_Flushable::SyncAll();
        Protocol_::Written();
      }
      // Killed inside a commit, before its write: what it received since
      // the last write is not confirmed.
      Engine().Connection(1, true).lastreceived[0] += 10;
      Engine().MarkChanged(1);
      Protocol_::FlushAllMessages();
      return true;
    });
    ASSERT_TRUE(child.Ok());
    child.Kill();
    committed += count / EVERY * EVERY;
  }
  Persistent::Setup();
  StartEngine();
  Natural durable = Engine().Connection(1, true).lastreceived[0];
  std::string last = PathOf("wire-last");
  Protocol_::Insert(new FileChannel(last), 1, 0, "unknown", 1, 0, 0, true, false, false, 100);

  std::map<quint32, QByteArray> bodies;  // id -> body
  std::map<QByteArray, quint32> ids;     // body -> id
  quint32 confirmed = 0;
  size_t resent = 0;
  for (size_t run = 0; run <= sweep.size(); run++) {
    std::string path = run < sweep.size() ? PathOf("wire" + std::to_string(run)) : last;
    for (const QByteArray& token : ReadWire(path)) {
      quint32 word = qFromLittleEndian<quint32>(token.constData());
      if (word >= 0x80000000u) {
        confirmed = std::max(confirmed, word - 0x80000000u);
        continue;
      }
      QByteArray body = token.mid(4 + 4 + 8);  // id, name length, "QUESTION"
      auto [byid, newid] = bodies.emplace(word, body);
      EXPECT_EQ(byid->second, body) << "id " << word << " carried two bodies";
      auto [bybody, newbody] = ids.emplace(body, word);
      EXPECT_EQ(bybody->second, word) << body.toStdString() << " went under two ids";
      if (run == sweep.size()) resent++;
    }
  }
  EXPECT_EQ(resent, committed);
  EXPECT_LE(confirmed, durable);
  EXPECT_GT(confirmed, 0u);
}

}  // namespace
