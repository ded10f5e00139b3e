// The protocol engine on channels that record what they are given: message
// ids per tier, queues kept offline and sent on connecting, backend binding
// and proxy requests, re-sent queues, saving across the message pool's
// restart, soft resets, the counters with wake-up class -1, stale channel
// events, the alarm on suspended connections and the endpoint reference.
#include "connect/protocol.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/prottok.h"
#include "main/run.h"
#include "objects/loader.h"
#include "persist/readtok.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "support/commandline.h"
#include "support/fakeclock.h"
#include "support/pools.h"
#include "support/recchannel.h"
#include "support/warnlog.h"
#include "type/strings_.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/stable.h"
#include "wire.h"

namespace {

using Wire = RecordedWire;

QByteArray Name(const std::string& name) {
  return Word(quint32(name.size())) + QByteArray::fromStdString(name);
}

// An ordinary message as the server receives it, uncompressed.
QByteArray Message(quint32 id, const std::string& endpoint, const QByteArray& body, int backend = -1) {
  QByteArray token = backend >= 0 ? QByteArray(1, char(backend)) : QByteArray();
  return token + Word(id) + Name(endpoint) + body;
}

WriteToken* Body(const QByteArray& bytes) { return new WriteToken(bytes.constData(), int(bytes.size())); }

class Reader : public Communicable_Readable {
 public:
  using Communicable_Readable::Communicable_Readable;
  std::pair<bool, WriteToken*> Read(Compressable_Context&, bool, Readable&, bool, Recno_Ref&, Natural&,
                                    Recno_Ref&) override {
    return {true, nullptr};
  }
};

// Counts the forced wakes of class -1.
class ClassOne : public Alarm_Event {
 public:
  int wakes = 0;
  void WakeUp() override { wakes++; }
};

class ProtocolTest : public CommandLineTest {
 protected:
  void SetUp() override { Start("-current"); }
  void Start(const std::string& backendletter) {
    CommandLineTest::SetUp();
    std::vector<std::string> args = {"vyl", "-current"};
    if (backendletter != "-current") args.push_back(backendletter);
    ASSERT_TRUE(ParseCommandLine(args));
    Tiers_Forget();
    Stable::Setup();
    Run::PutVersion(1234);
    Persistent::Setup();
    std::remove(PathOf("warnings.log").c_str());  // the store's own notes
    Protocol_::Setup();
    question = std::make_unique<Communicable_Writable>("QUESTION");
    change = std::make_unique<Communicable_Writable>("CHANGE");
    Alarm::Register(&classone, -1);
    Alarm::Step();  // nothing forced before the test
    classone.wakes = 0;
  }
  void TearDown() override {
    question.reset();
    change.reset();
    Alarm::Stop();
    Protocol_::Shutdown();
    Persistent::Shutdown(true);
    Tiers_Forget();
    CommandLineTest::TearDown();
  }
  // Connects cid on a recording channel.
  void Connect(Wire& wire, Natural cid, Natural backendcount = 1, bool compress = false,
               Natural usecount = 100) {
    Protocol_::Insert(new RecordingChannel(wire), cid, 0, "unknown", backendcount, 0, 0, true, compress,
                      false, usecount);
  }
  bool Forced() {
    int before = classone.wakes;
    Alarm::Step();
    return classone.wakes > before;
  }
  Protocol_Engine& Engine() { return *Protocol_::engine; }
  // A wire that outlives the engine's channels.
  Wire& NewWire() { return wires.emplace_back(); }
  std::deque<Wire> wires;

  ClassOne classone;
  std::unique_ptr<Communicable_Writable> question, change;
};

TEST_F(ProtocolTest, AMessageForATierNeverConnectedIsStoredAndSentWithIdOneOnConnecting) {
  question->Write(Body("abc"), Protocol_::READ, 1);
  std::vector<Protocol_Message> stored = Engine().StoredChain(1);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].base.messageid, 1u);
  EXPECT_EQ(stored[0].body, "abc");
  EXPECT_EQ(Protocol_::PendingReads(), 1u);

  Wire& wire = NewWire();
  Connect(wire, 1);
  ASSERT_EQ(wire.tokens.size(), 1u);
  EXPECT_EQ(wire.tokens[0], Message(1, "QUESTION", "abc"));
  EXPECT_TRUE(Engine().StoredChain(1).empty());
  EXPECT_EQ(Protocol_::Count(), 1u);

  // Ids go on per tier; another tier starts at 1.
  change->Write(Body(""), Protocol_::WRITE, 1);
  change->Write(Body("z"), Protocol_::WRITE, 2);
  ASSERT_EQ(wire.tokens.size(), 2u);
  EXPECT_EQ(wire.tokens[1], Message(2, "CHANGE", ""));
  EXPECT_EQ(Engine().StoredChain(2).at(0).base.messageid, 1u);
  EXPECT_EQ(Protocol_::PendingWrites(), 2u);
  EXPECT_EQ(Protocol_::MessageCount(), 3u);
}

// The backend bytes of the tokens sent, "R" for a backend request.
std::string Backends(const std::vector<QByteArray>& tokens) {
  std::string out;
  for (const QByteArray& token : tokens) {
    if (!out.empty()) out += ",";
    out += token.size() == 1 ? std::string("R") : std::to_string(uint8_t(token[0]));
  }
  return out;
}

struct BindCase {
  const char* letter;  // backend on the command line, "-current" for none
  Natural backendcount;
  Natural usecount;
  int stored;         // messages queued before connecting
  int live;           // messages queued once connected
  const char* sent;   // backends of the tokens, R a backend request
  int proxy;          // the proxy's answer then (0: none)
  const char* after;  // the tokens that answer sends
};

class BindTest : public ProtocolTest, public ::testing::WithParamInterface<BindCase> {
 protected:
  void SetUp() override { Start(GetParam().letter); }
};

TEST_P(BindTest, MessagesTakeTurnsOnBackendsAndAskTheProxyWhenARunEnds) {
  const BindCase& c = GetParam();
  for (int i = 0; i < c.stored; i++) question->Write(Body("s"), Protocol_::READ, 1);
  Wire& wire = NewWire();
  Connect(wire, 1, c.backendcount, false, c.usecount);
  for (int i = 0; i < c.live; i++) question->Write(Body("l"), Protocol_::READ, 1);
  EXPECT_EQ(Backends(wire.tokens), c.sent);
  if (c.proxy == 0) return;
  size_t before = wire.tokens.size();
  Protocol_::ProxyAnswer(1, uint8_t(c.proxy));
  EXPECT_EQ(Backends(std::vector<QByteArray>(wire.tokens.begin() + long(before), wire.tokens.end())),
            c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, BindTest,
    ::testing::Values(
        // Stored messages on connecting: 2 and 3 (the run ends at usecount), then a request.
        BindCase{"B", 3, 2, 3, 0, "2,3,R", 1, "1"},
        // A message queued alone ends its run at once; the next asks the proxy.
        BindCase{"C", 3, 100, 0, 2, "3,R", 2, "2"},
        // One backend: no backend byte, never a request (the first byte is the id's).
        BindCase{"B", 1, 2, 2, 1, "1,2,3", 0, ""},
        // A backend beyond the server's count is not used: the proxy is asked.
        BindCase{"E", 3, 100, 1, 0, "R", 3, "3"},
        // No backend given: the first message asks; the answer's run takes both, wrapping.
        BindCase{"-current", 2, 100, 2, 0, "R", 2, "2,1"},
        // Backend numbers are one byte: after 255 the turn goes back to 1.
        BindCase{"-current", 300, 100, 2, 0, "R", 255, "255,1"}));

TEST_F(ProtocolTest, ASingleBackendConnectionWritesIdFirst) {
  Wire& wire = NewWire();
  Connect(wire, 1);
  question->Write(Body("q"), Protocol_::READ, 1);
  ASSERT_EQ(wire.tokens.size(), 1u);
  EXPECT_EQ(wire.tokens[0], Message(1, "QUESTION", "q"));
}

TEST_F(ProtocolTest, AReinsertedConnectionResendsTheWholeQueueWithItsIdsAndBindings) {
  Wire& first = NewWire();
  Connect(first, 1, 3, false, 100);
  Protocol_::ProxyAnswer(1, 2);                    // nothing queued: the next message goes to 2
  question->Write(Body("a"), Protocol_::READ, 1);  // ends its run at once
  change->Write(Body("b"), Protocol_::WRITE, 1);
  Protocol_::ProxyAnswer(1, 3);
  ASSERT_EQ(Backends(first.tokens), "2,R,3");

  Wire& second = NewWire();
  Connect(second, 1, 3, false, 100);
  EXPECT_TRUE(first.deleted);
  EXPECT_EQ(Protocol_::Count(), 1u);
  ASSERT_EQ(second.tokens.size(), 2u);
  EXPECT_EQ(second.tokens[0], Message(1, "QUESTION", "a", 2));
  EXPECT_EQ(second.tokens[1], Message(2, "CHANGE", "b", 3));
}

TEST_F(ProtocolTest, SavedQueuesKeepTheSentBoundaryAcrossTheMessagePoolsRestart) {
  Wire& wire = NewWire();
  Connect(wire, 1, 2, false, 1);
  Protocol_::ProxyAnswer(1, 1);
  question->Write(Body("1"), Protocol_::READ, 1);  // sent on 1, ends its run
  question->Write(Body("2"), Protocol_::READ, 1);  // asks the proxy
  question->Write(Body("3"), Protocol_::READ, 1);  // waits
  ASSERT_EQ(Backends(wire.tokens), "1,R");
  // Two commits while the proxy has not answered: the queue lives in the
  // store in between and its unsent part stays unsent.
  Protocol_::FlushAllMessages();
  ASSERT_EQ(Engine().StoredChain(1).size(), 3u);
  Protocol_::FlushAllMessages();
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{});
  wire.tokens.clear();
  Protocol_::ProxyAnswer(1, 2);
  ASSERT_EQ(wire.tokens.size(), 2u);
  EXPECT_EQ(wire.tokens[0], Message(2, "QUESTION", "2", 2));
  EXPECT_EQ(Backends(wire.tokens), "2,R");
}

TEST_F(ProtocolTest, ASoftResetDropsExactlyTheTiersMessagesAndRestartsItsIds) {
  Tiers_Register("ONE");
  Tiers_Register("TWO");
  Wire& wire = NewWire();
  Connect(wire, 1);
  question->Write(Body("q"), Protocol_::READ, 1);
  change->Write(Body("c"), Protocol_::WRITE, 1);
  question->Write(Body("q"), Protocol_::READ, 2);  // tier 2 is offline: stored
  change->Write(Body("c"), Protocol_::WRITE, 2);
  change->Write(Body("c"), Protocol_::WRITE, 2);
  change->Write(Body("x"), Protocol_::AUX, 2);
  ASSERT_EQ(Protocol_::PendingReads(), 2u);
  ASSERT_EQ(Protocol_::PendingWrites(), 3u);
  ASSERT_EQ(Protocol_::PendingServers(), 1u);

  Protocol_::SoftReset(2);
  EXPECT_EQ(Protocol_::PendingReads(), 1u);
  EXPECT_EQ(Protocol_::PendingWrites(), 1u);
  EXPECT_TRUE(Engine().StoredChain(2).empty());
  change->Write(Body("c"), Protocol_::WRITE, 2);
  EXPECT_EQ(Engine().StoredChain(2).at(0).base.messageid, 1u);

  Protocol_::SoftReset(1);  // live: deleted without saving
  EXPECT_TRUE(wire.deleted);
  EXPECT_FALSE(Protocol_::Alive(1));
  EXPECT_EQ(Protocol_::PendingReads(), 0u);
  EXPECT_EQ(Protocol_::PendingWrites(), 1u);
  EXPECT_EQ(Protocol_::PendingServers(), 0u);
  EXPECT_TRUE(Engine().StoredChain(1).empty());
  question->Write(Body("q"), Protocol_::READ, 1);
  EXPECT_EQ(Engine().StoredChain(1).at(0).base.messageid, 1u);

  // An id never used: an all-zero state and nothing queued.
  Protocol_::SoftReset(7);
  EXPECT_EQ(Engine().Connection(7, false).lastcreated, 0u);
  EXPECT_TRUE(Engine().StoredChain(7).empty());
}

// An endpoint whose sending makes a string, as the imported objects' do
// when they read the queued body back.
class Texted : public Communicable_Writable {
 public:
  using Communicable_Writable::Communicable_Writable;
  void Compress(WriteToken& token, Compressable_Context& context, bool compress, Writable& out) override {
    String made("t", 1);
    Communicable_Writable::Compress(token, context, compress, out);
  }
};

// The data file written, as the shell does it: the queues and the states
// into the store, then the write.
void Written() {
  Protocol_::FlushAllMessages();
  Protocol_::Flush();
  Protocol_::Written();
}

TEST_F(ProtocolTest, ChangesWaitForTheDataFileAndWhatFollowsThemWaitsWithThem) {
  Texted texted("TEXTED");
  Protocol_::HoldWrites();
  // Stored while offline and written: it goes out on connecting.
  {
    AutoUnlocker<String> frame;
    texted.Write(Body("s"), Protocol_::WRITE, 1);
  }
  Written();
  Wire& wire = NewWire();
  {
    AutoUnlocker<String> frame;  // as the client's handshake has one
    Connect(wire, 1);
  }
  ASSERT_EQ(wire.tokens.size(), 1u);
  EXPECT_FALSE(Protocol_::WritesHeld());

  // A question goes at once, a change waits, and so does what comes after.
  {
    AutoUnlocker<String> frame;
    question->Write(Body("q"), Protocol_::READ, 1);
    texted.Write(Body("c"), Protocol_::WRITE, 1);
    question->Write(Body("r"), Protocol_::READ, 1);
    change->Write(Body("x"), Protocol_::AUX, 1);
  }
  ASSERT_EQ(wire.tokens.size(), 2u);
  EXPECT_EQ(wire.tokens[1], Message(2, "QUESTION", "q"));
  EXPECT_TRUE(Protocol_::WritesHeld());
  // Written outside any string frame: sending opens its own.
  Written();
  EXPECT_FALSE(Protocol_::WritesHeld());
  ASSERT_EQ(wire.tokens.size(), 5u);
  EXPECT_EQ(wire.tokens[2], Message(3, "TEXTED", "c"));
  EXPECT_EQ(wire.tokens[3], Message(4, "QUESTION", "r"));
  EXPECT_EQ(wire.tokens[4], Message(5, "CHANGE", "x"));

  // After a soft reset the ids start again at 1, which the data file does
  // not hold yet: a change waits for the next write.
  Protocol_::SoftReset(1);
  Wire& again = NewWire();
  {
    AutoUnlocker<String> frame;
    Connect(again, 1);
    texted.Write(Body("n"), Protocol_::WRITE, 1);
  }
  EXPECT_TRUE(again.tokens.empty());
  Written();
  ASSERT_EQ(again.tokens.size(), 1u);
  EXPECT_EQ(again.tokens[0], Message(1, "TEXTED", "n"));
}

// The program's "Protocol::PendingReads" counts the same as the engine's
// reads without the filer, through the hook the engine's set-up installs.
TEST_F(ProtocolTest, QuestionsForTheFilerTierAreNotPendingReadsWithoutFiler) {
  Tiers_Register("DATA");
  Natural filer = Tiers_Register("FILER");
  question->Write(Body("q"), Protocol_::READ, filer);
  question->Write(Body("q"), Protocol_::READ, 1);
  EXPECT_EQ(Protocol_::PendingReads(), 2u);
  EXPECT_EQ(Protocol_::PendingReadsWithoutFiler(), 1u);
  EXPECT_EQ(Loader::GetSystemFunction("Protocol::PendingReads")(), 1u);
  EXPECT_EQ(Loader::GetSystemFunction("Protocol::Count")(), Protocol_::Count());
  EXPECT_EQ(Loader::GetSystemFunction("Protocol::MessageCount")(), Protocol_::MessageCount());
}

TEST_F(ProtocolTest, EveryBackendIsPendingUntilTheServerSaysOtherwise) {
  Wire& one = NewWire();
  Wire& three = NewWire();
  Wire& folded = NewWire();
  Connect(one, 1);
  EXPECT_EQ(Protocol_::PendingServers(), 1u);
  Connect(three, 2, 3);
  EXPECT_EQ(Protocol_::PendingServers(), 4u);
  EXPECT_EQ(Protocol_::PendingServerCounts(), 4u);
  Protocol_::Insert(new RecordingChannel(folded), 3, 0, "unknown", 3, 0, 0, true, false, true, 100);
  EXPECT_EQ(Protocol_::PendingServers(), 5u);
  Connect(one, 1);  // again: its slot is marked already
  EXPECT_EQ(Protocol_::PendingServers(), 5u);
  EXPECT_EQ(Protocol_::PendingServerCounts(), 5u);
}

// Each step of one scripted sequence, with the counters after it and
// whether class -1 was forced.
TEST_F(ProtocolTest, CountersAndClassOneOverAScriptedSequence) {
  FakeClock clock(100000);
  Alarm::Step();
  Tiers_Register("DATA");
  Natural filer = Tiers_Register("FILER");
  Wire& wire = NewWire();
  struct Step {
    const char* what;
    std::function<void()> run;
    Natural count, reads, readswithoutfiler, writes, servers;
    bool forced;
  };
  const std::vector<Step> steps = {
      {"an AUX message", [&] { change->Write(Body(""), Protocol_::AUX, 1); }, 0, 0, 0, 0, 0, false},
      {"a question", [&] { question->Write(Body(""), Protocol_::READ, 1); }, 0, 1, 1, 0, 0, true},
      {"a second question", [&] { question->Write(Body(""), Protocol_::READ, 1); }, 0, 2, 2, 0, 0, true},
      {"a filer question", [&] { question->Write(Body(""), Protocol_::READ, filer); }, 0, 3, 2, 0, 0, false},
      {"a write", [&] { change->Write(Body(""), Protocol_::WRITE, 1); }, 0, 3, 2, 1, 0, true},
      {"connecting", [&] { Connect(wire, 1); }, 1, 3, 2, 1, 1, true},
      {"a stale break", [&] { Protocol_::ProcessBroken(1, 999); }, 1, 3, 2, 1, 1, false},
      {"suspending", [&] { Engine().Suspend(1); }, 1, 3, 2, 1, 1, true},
      {"the alarm",
       [&] {
         clock.Advance(6000);
         Alarm::Step();
       },
       0, 3, 2, 1, 1, true},
      {"reconnecting", [&] { Connect(wire, 1); }, 1, 3, 2, 1, 1, true},
      {"the break", [&] { Protocol_::ProcessBroken(1, wire.deleted ? 0 : Engine().Live(1)->magic); }, 0, 3, 2,
       1, 1, true},
      {"a soft reset", [&] { Protocol_::SoftReset(1); }, 0, 1, 0, 0, 0, true},
      {"a soft reset of a tier without messages", [&] { Protocol_::SoftReset(5); }, 0, 1, 0, 0, 0, true},
  };
  for (const Step& step : steps) {
    wire.deleted = false;
    step.run();
    EXPECT_EQ(Protocol_::Count(), step.count) << step.what;
    EXPECT_EQ(Protocol_::PendingReads(), step.reads) << step.what;
    EXPECT_EQ(Protocol_::PendingReadsWithoutFiler(), step.readswithoutfiler) << step.what;
    EXPECT_EQ(Protocol_::PendingWrites(), step.writes) << step.what;
    EXPECT_EQ(Protocol_::PendingServers(), step.servers) << step.what;
    EXPECT_EQ(Forced(), step.forced) << step.what;
  }
}

TEST_F(ProtocolTest, ChannelEventsOfAnotherChannelOrASuspendedConnectionAreIgnored) {
  static std::vector<std::string> read;
  read.clear();
  Protocol_::tokenreader = [](Natural cid, char* data, size_t size) {
    read.push_back(std::to_string(cid) + ":" + std::string(data, size));
  };
  Wire& old = NewWire();
  Wire& wire = NewWire();
  Connect(old, 1);
  size_t stale = Engine().Live(1)->magic;
  Connect(wire, 1);
  size_t magic = Engine().Live(1)->magic;
  ASSERT_NE(stale, magic);

  char bytes[] = "tok";
  Protocol_::ProcessRead(1, stale, bytes, 3);
  Protocol_::ProcessRead(2, magic, bytes, 3);
  Protocol_::ProcessBroken(1, stale);
  Protocol_::ProcessBroken(2, magic);
  EXPECT_TRUE(read.empty());
  EXPECT_TRUE(Protocol_::Alive(1));

  Protocol_::ProcessReads(1, magic, QList<QByteArray>{"a", "", "b"});
  EXPECT_EQ(read, (std::vector<std::string>{"1:a", "1:", "1:b"}));
  Engine().Suspend(1);
  Protocol_::ProcessRead(1, magic, bytes, 3);
  EXPECT_EQ(read.size(), 3u);
  EXPECT_TRUE(Protocol_::IfSuspendedDisconnect(1));
  EXPECT_FALSE(Protocol_::Alive(1));
  EXPECT_FALSE(Protocol_::IfSuspendedDisconnect(1));
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Deleting suspended connection"});
  Protocol_::tokenreader = nullptr;
}

TEST_F(ProtocolTest, ABrokenChannelSavesTheQueueForTheNextConnection) {
  Wire& wire = NewWire();
  Connect(wire, 1);
  question->Write(Body("q"), Protocol_::READ, 1);
  Protocol_::ProcessBroken(1, Engine().Live(1)->magic);
  EXPECT_TRUE(wire.deleted);
  EXPECT_FALSE(Protocol_::Alive(1));
  ASSERT_EQ(Engine().StoredChain(1).size(), 1u);
  Wire& again = NewWire();
  Connect(again, 1);
  ASSERT_EQ(again.tokens.size(), 1u);
  EXPECT_EQ(again.tokens[0], Message(1, "QUESTION", "q"));
}

TEST_F(ProtocolTest, TheAlarmDeletesASuspendedConnection) {
  FakeClock clock(50000);
  Alarm::Step();
  Wire& wire = NewWire();
  Connect(wire, 1);
  Alarm::Step();  // the forced class only
  Engine().Suspend(1);
  Alarm::Step();
  // The clock wakes a 5-second event once more than 5 whole seconds passed.
  for (int second = 0; second < 6 && Protocol_::Alive(1); second++) {
    clock.Advance(1000);
    Alarm::Step();
  }
  EXPECT_FALSE(Protocol_::Alive(1));
  EXPECT_TRUE(wire.deleted);
}

TEST_F(ProtocolTest, StartUpSkipsTenThousandIdsOfEveryUsedState) {
  question->Write(Body(""), Protocol_::AUX, 1);
  for (int i = 0; i < 40; i++) question->Write(Body(""), Protocol_::AUX, 1);
  Protocol_::SoftReset(3);  // a state without messages is not skipped
  Engine().Setup();
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Skipping messages 42 to 10041 for cid=1"});
  question->Write(Body(""), Protocol_::AUX, 1);
  EXPECT_EQ(Engine().StoredChain(1).back().base.messageid, 10042u);
}

TEST_F(ProtocolTest, EndpointReferencesAreCompressedPerBackend) {
  Communicable_Writable a{"A"}, b{"B"};
  Wire& wire = NewWire();
  Connect(wire, 1, 2, true, 100);
  Protocol_::ProxyAnswer(1, 1);
  for (Communicable_Writable* endpoint : {&a, &b, &a}) {
    endpoint->Write(Body("!"), Protocol_::AUX, 1, 1);
  }
  a.Write(Body("!"), Protocol_::AUX, 1, 2);
  ASSERT_EQ(wire.tokens.size(), 4u);
  EXPECT_EQ(wire.tokens[0], QByteArray(1, 1) + Word(1) + QByteArray(1, char(255)) + Name("A") + "!");
  EXPECT_EQ(wire.tokens[1], QByteArray(1, 1) + Word(2) + QByteArray(1, char(255)) + Name("B") + "!");
  EXPECT_EQ(wire.tokens[2], QByteArray(1, 1) + Word(3) + QByteArray(1, char(1)) + "!");
  // Another backend has its own lists: in full again.
  EXPECT_EQ(wire.tokens[3], QByteArray(1, 2) + Word(4) + QByteArray(1, char(255)) + Name("A") + "!");
}

TEST_F(ProtocolTest, EndpointsAreNumberedInConstructionOrderAndTheFirstKeepsItsName) {
  Communicable_Writable first{"SAME"};
  Communicable_Writable second{"SAME"};
  Reader reader{"SAME"};
  // The fixture made two endpoints after the numbering restarted.
  EXPECT_EQ(first.GetId(), 3u);
  EXPECT_EQ(second.GetId(), 4u);
  EXPECT_EQ(reader.GetId(), 5u);
  EXPECT_EQ(Communicable_Writable::ConvertName2("SAME"), &first);
  EXPECT_EQ(&Communicable_Writable::ConvertId(4), &second);
  EXPECT_EQ(Communicable_Readable::ConvertName2("SAME"), &reader);

  // A name no readable endpoint has.
  ReadToken in(Name("NOBODY").constData(), int(Name("NOBODY").size()));
  Protocol_ReadCompress reference(static_cast<Readable&>(in));
  EXPECT_EQ(reference.object, nullptr);
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{"Cannot find communicable object NOBODY"});
}

struct HeadCase {
  const char* what;
  QByteArray bytes;
  Natural backendcount;
  Protocol_TokenKind kind;
  Natural id;
  Natural pending;
  int backend;
};

TEST(ProtocolHead, TheFirstWordsClasses) {
  StartPools();
  const std::vector<HeadCase> cases = {
      {"plain confirmation", QByteArray("\x05\x00\x00\x80", 4), 1, TOKEN_CONFIRMATION, 5, 0, 0},
      {"confirmation with pending", QByteArray("\x05\x00\x00\xC0\x03\x00\x00\x00", 8), 1,
       TOKEN_CONFIRMATIONPENDING, 5, 3, 0},
      {"preferred backend", QByteArray("\x00\x02", 2), 3, TOKEN_PREFERREDBACKEND, 0, 0, 2},
      {"ordinary", QByteArray("\x07\x00\x00\x00", 4), 1, TOKEN_ORDINARY, 7, 0, 0},
      {"ordinary on backend 2", QByteArray("\x02\xFF\xFF\xFF\x3F", 5), 2, TOKEN_ORDINARY, 0x3FFFFFFF, 0, 2},
      {"invalidation", QByteArray("\x09\x00\x00\x40", 4), 1, TOKEN_INVALIDATION, 9, 0, 0},
      {"short word", QByteArray("\x05\x00\x00", 3), 1, TOKEN_UNREADABLE, 0, 0, 0},
      {"pending count missing", QByteArray("\x05\x00\x00\xC0", 4), 1, TOKEN_UNREADABLE, 5, 0, 0},
      {"empty", QByteArray(), 2, TOKEN_UNREADABLE, 0, 0, 0},
      {"lone zero backend byte", QByteArray(1, '\0'), 2, TOKEN_UNREADABLE, 0, 0, 0},
  };
  for (const HeadCase& c : cases) {
    ReadToken in(c.bytes.constData(), int(c.bytes.size()));
    Protocol_TokenHead head = Protocol_ReadTokenHead(in, c.backendcount);
    EXPECT_EQ(head.kind, c.kind) << c.what;
    EXPECT_EQ(head.id, c.id) << c.what;
    EXPECT_EQ(head.pending, c.pending) << c.what;
    EXPECT_EQ(head.backend, c.backend) << c.what;
    in.SetOk();
  }
}

TEST_F(ProtocolTest, TheInternalConsistencyChecksThatCanBeReachedAreFatal) {
  EXPECT_DEATH(Engine().Connection(42, false), "Error #7pr19");
  // A reader that never leaves a message unhandled is never asked again.
  Reader reader{"READER"};
  Recno_Ref none, none2;
  EXPECT_DEATH(reader.Retry("unknown", none, 0, none2, true, false), "Error #7en38");
}

}  // namespace

namespace {

class ProtocolSetupTest : public CommandLineTest {};

// A program with server tiers needs the three reserved objects; one without
// needs none.
TEST_F(ProtocolSetupTest, TiersWithoutConnectivityEndTheSetUp) {
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
  Tiers_Forget();
  Run::PutVersion(1234);
  Persistent::Setup();
  Protocol_::Setup();
  EXPECT_NE(Protocol_::engine, nullptr);
  Alarm::Stop();
  Protocol_::Shutdown();
  EXPECT_EQ(Protocol_::engine, nullptr);
  Tiers_Register("DATA");
  EXPECT_DEATH(Protocol_::Setup(), "Error #6pr36");
  Tiers_Forget();
  Persistent::Shutdown(true);
}

}  // namespace
