// Holder values between the client and the test server peer on a real
// channel: askers whose questions carry numbers, strings, free records and
// pairs of them through the holder communicators, the peer decoding them on
// its own lists and answering on its own. Each side decodes with its own
// lists only, so every value that matches shows the lists in step. Around
// that: the oldest of 256 distinct values dropped and sent in full again, a
// position past the values held, a list user made after going live, a new
// connection starting empty, lists per backend, values compressed on a
// connection that sends endpoint names in full, a read-only redelivery
// keeping the lists in step, and a question queued offline that goes out in
// full after a restart. The values' own model is valuemodel.h.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/compress.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "connect/question.h"
#include "main/run.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "runtime/bldholdr.h"
#include "runtime/conholdr.h"
#include "runtime/freeho.h"
#include "runtime/holdcomm.h"
#include "runtime/numberho.h"
#include "runtime/stringho.h"
#include "support/commandline.h"
#include "support/testpeer.h"
#include "support/warnlog.h"
#include "type/strings_.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/guid.h"
#include "util/stable.h"
#include "valuemodel.h"
#include "wire.h"

namespace {

using namespace valuewire;

constexpr quint32 SIGNATURE = 0x0A0B0C0D, SEED = 0x01020304;

bool WaitStepping(const std::function<bool()>& done, int timeoutms = 20000) {
  return WaitFor(done, timeoutms, [] { Alarm::Step(); });
}

// An asker like an imported object's: the queued token holds the question's
// values in their plain forms, the body sends them compressed on the lists
// of the connection it goes out on; an answer is read whole, read-only ones
// too, and a value it lacks leaves the stream not ok.
class Asker : public Questionable_Asking {
 public:
  Asker(const char* name, std::vector<const Shape*> question, std::vector<const Shape*> answer)
      : Questionable_Asking(name), name(name), question(std::move(question)), answer(std::move(answer)) {}

  void Put(const Values& values, uint8_t backend = 0) {
    auto* token = new WriteToken();
    for (size_t i = 0; i < values.size(); i++)
      question[i]->holder->GetCommunicator().SendUncompressedRecno(ToRecno(*question[i], values[i]), *token);
    Ask(Protocol_::READ, token, 1, backend);
  }
  void CompressQuestion(WriteToken& token, Compressable_Context& context, Writable& out) override {
    WriteToken_Reader in(token);
    for (const Shape* shape : question) {
      HolderRunTime_Communicator& c = shape->holder->GetCommunicator();
      Recno_Ref value = c.ReceiveUncompressedRecno(in);
      if (value.IsNull()) AssertFail(ERROR_INTERNAL, "tests/valuewire", 1);  // the test's own token
      c.SendRecno(context, true, value, out);
    }
  }
  void ReadAnswer(Compressable_Context& context, Readable& in, bool readonly) override {
    Recno_CloneContext clone;
    std::vector<std::string> got;
    for (const Shape* shape : answer) {
      Recno_Ref value = shape->holder->GetCommunicator().ReceiveRecno(context, true, in, clone);
      if (value.IsNull()) {
        in.SetNotOk();
        return;
      }
      got.push_back(CanonRecno(*shape, value));
    }
    (readonly ? readonlys : answers).push_back(got);
  }

  QString name;
  std::vector<const Shape*> question, answer;
  std::vector<std::vector<std::string>> answers, readonlys;
};

// An asker of pairs of a natural and a string, a pair without its tail
// among them: the queued token holds the head and the tail's text (or none),
// the body sends the pair; an answer's pair is read back, "none" where it
// reads no pair.
class PairAsker : public Questionable_Asking {
 public:
  PairAsker(BuildHolder_Adaptor& pair, ConstantHolder_Adaptor& head, StringHolder_Adaptor& tail)
      : Questionable_Asking("PAIRS"), pair(pair), head(head), tail(tail) {}

  void Put(Natural first, const char* second) {
    auto* token = new WriteToken();
    token->Write(unsigned(first));
    token->Write(second != nullptr);
    if (second) token->Write(second, unsigned(strlen(second)));
    Ask(Protocol_::READ, token, 1);
  }
  void CompressQuestion(WriteToken& token, Compressable_Context& context, Writable& out) override {
    WriteToken_Reader in(token);
    Natural first = 0;
    bool hastail = false;
    in.Read(first);
    in.Read(hastail);
    Recno_Ref second;
    if (hastail) {
      String text;
      in.Read(text);
      second = tail.CreateString(text);
    }
    Recno_Ref value = pair.CreateBuild(head.CreateNatural(first), second);
    HolderComm_Sending what("PAIRS-QUESTION", &pair, value);
    pair.GetCommunicator().SendRecno(context, true, value, out);
  }
  void ReadAnswer(Compressable_Context& context, Readable& in, bool) override {
    Recno_CloneContext clone;
    Recno_Ref value = pair.GetCommunicator().ReceiveRecno(context, true, in, clone);
    answers.push_back(value.IsNull() ? "none" : "pair");
  }

  BuildHolder_Adaptor& pair;
  ConstantHolder_Adaptor& head;
  StringHolder_Adaptor& tail;
  std::vector<std::string> answers;
};

// The client program's holder run-times: numbers, strings, two free holders
// (each with its list, sharing the GUID list), a pair of a number and a
// string over those two holders' lists, and a pair of a string and an inner
// (number, free record of the second holder) pair with a list of its own.
struct Holders {
  NumberHolder_Adaptor number;
  StringHolder_Adaptor string;
  FreeHolder_Adaptor free, free2;
  BuildHolder_Adaptor numstr{number, string};
  BuildHolder_Adaptor numfree{number, free2};
  BuildHolder_Adaptor nested{string, numfree};
  Shape n{Value::NUMBER, &number}, s{Value::STRING, &string}, f{Value::FREE, &free}, g{Value::FREE, &free2};
  Shape p{Value::PAIR, &numstr, &n, &s};
  Shape nf{Value::PAIR, &numfree, &n, &g};
  Shape q{Value::PAIR, &nested, &s, &nf};
  // A number holder whose communicator (and so its list user) is made on
  // first use only.
  NumberHolder_Adaptor later;
  Shape l{Value::NUMBER, &later};
};

// An answer to "<name>-ANSWER" with these values, followed by the
// confirmation of client message confirm (none when 0); the next server id
// unless id is given.
QJsonObject Respond(const QString& name, const QJsonArray& values, quint32 confirm, int id = 0) {
  QJsonObject step{{"op", "respond"}, {"name", name}, {"values", values}};
  if (confirm) step["confirm"] = qint64(confirm);
  if (id) step["id"] = id;
  return step;
}
// The same with a body of raw bytes.
QJsonObject RespondBytes(const QString& name, const QByteArray& body, quint32 confirm) {
  return QJsonObject{{"op", "respond"},
                     {"name", name},
                     {"body", QString::fromLatin1(body.toHex())},
                     {"confirm", qint64(confirm)}};
}

class ValueWireTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
    frame = std::make_unique<AutoUnlocker<String>>();
    Tiers_Forget();
    Run::PutVersion(1234);
    Persistent::Setup();
    std::remove(PathOf("warnings.log").c_str());  // the store's own notes
    StartClient();
  }
  void TearDown() override {
    StopClient();
    Persistent::Shutdown(true);
    Tiers_Forget();
    frame.reset();
    CommandLineTest::TearDown();
  }
  // The run-times and endpoints, made in the same order in every run.
  void StartClient() {
    Guid::Setup();
    Guid::Start();
    FreeHolder::Setup();
    Stable::Setup();
    h = std::make_unique<Holders>();
    mix = std::make_unique<Asker>("MIX", std::vector<const Shape*>{&h->n, &h->s, &h->p, &h->f, &h->q},
                                  std::vector<const Shape*>{&h->q, &h->f, &h->p, &h->s, &h->n});
    one = std::make_unique<Asker>("ONE", std::vector<const Shape*>{&h->s}, std::vector<const Shape*>{&h->s});
    late =
        std::make_unique<Asker>("LATE", std::vector<const Shape*>{&h->l}, std::vector<const Shape*>{&h->l});
    Protocol_::Setup();
  }
  // In the shell's order: the alarm stops (it still names the engine)
  // before the engine goes.
  void StopClient() {
    Alarm::Stop();
    Protocol_::Shutdown();
    late.reset();
    one.reset();
    mix.reset();
    h.reset();
    Guid::Stop();
    Guid::Shutdown();
  }
  // A new process on the same data file, after a commit.
  void Restart() {
    Protocol_::FlushAllMessages();
    Protocol_::Flush();
    Store_Flushable::SyncAll();
    Protocol_::Written();
    StopClient();
    Persistent::Shutdown(false);
    Persistent::Setup();
    std::remove(PathOf("warnings.log").c_str());
    StartClient();
  }
  // The peer over raw TCP or ws://, knowing the program's holders and askers.
  void StartPeer(PeerTransport transport = PeerTransport::Tcp) {
    PeerOptions options;
    options.transport = transport;
    ASSERT_TRUE(peer.Start(options)) << peer.Error();
    ASSERT_TRUE(peer.Config(QJsonObject{{"compress", true}}));
    ASSERT_TRUE(peer.Call(QJsonObject{
        {"cmd", "holders"},
        {"holders", QJsonObject{{"n", "number"}, {"s", "string"}, {"f", "free"}, {"g", "free"}}}}));
    ASSERT_TRUE(peer.Call(
        QJsonObject{{"cmd", "holders"},
                    {"holders", QJsonObject{{"p", QJsonArray{"pair", "n", "s"}},
                                            {"q", QJsonArray{"pair", "s", QJsonArray{"pair", "n", "g"}}}}}}));
    ASSERT_TRUE(Schema("MIX", {"n", "s", "p", "f", "q"}, {"q", "f", "p", "s", "n"}));
    ASSERT_TRUE(Schema("ONE", {"s"}, {"s"}));
    ASSERT_TRUE(peer.Call(QJsonObject{{"cmd", "holders"}, {"holders", QJsonObject{{"l", "number"}}}}));
    ASSERT_TRUE(Schema("LATE", {"l"}, {"l"}));
  }
  bool Schema(const QString& name, const QStringList& question, const QStringList& answer) {
    return peer.Call(QJsonObject{{"cmd", "schema"},
                                 {"name", name},
                                 {"question", QJsonArray::fromStringList(question)},
                                 {"answer", QJsonArray::fromStringList(answer)}});
  }
  // Connects tier 1, with endpoint references compressed unless told; the
  // tokens are enciphered with the identity's words.
  int Connect(Natural backends = 1, bool compress = true) {
    Handshake handshake;
    handshake.address = peer.Address();
    handshake.port = Natural(peer.Port());
    Channel* channel = Channel_Connect(handshake.address.c_str(), handshake.port, &handshake);
    int conn = peer.AwaitOpen();
    EXPECT_TRUE(WaitStepping([&] { return handshake.connected; }));
    EXPECT_TRUE(peer.CipherKey(conn, SIGNATURE, SEED));
    Protocol_::Insert(channel, 1, 0, "peer", backends, SIGNATURE, SEED, true, compress, false, 100);
    return conn;
  }
  // Ends the connection from the peer's side and waits for the client to
  // see it; the warnings so far (the socket's error among them) are dropped.
  void Drop(int conn) {
    ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerDrop()}));
    ASSERT_TRUE(WaitStepping([] { return !Protocol_::Alive(1); }));
    std::remove(PathOf("warnings.log").c_str());
  }

  std::vector<QJsonObject> Questions(int conn, const QString& name) {
    std::vector<QJsonObject> found;
    for (const QJsonObject& e : peer.EventsNamed("question", conn))
      if (e["name"].toString() == name) found.push_back(e);
    return found;
  }
  std::vector<QJsonObject> Tokens(int conn, const QString& endpoint) {
    std::vector<QJsonObject> found;
    for (const QJsonObject& e : peer.EventsNamed("token", conn))
      if (e["header"].toObject()["endpoint"].toString() == endpoint) found.push_back(e);
    return found;
  }
  std::vector<QJsonObject> Answers(int conn) { return peer.EventsNamed("answer", conn); }
  // The bodies of the asker's questions as the peer received them, in hexadecimal.
  std::vector<std::string> Bodies(int conn, const QString& name) {
    std::vector<std::string> bodies;
    for (const QJsonObject& e : Tokens(conn, name + "-QUESTION"))
      bodies.push_back(e["header"].toObject()["body"].toString().toStdString());
    return bodies;
  }
  // The body sizes of the peer's answers.
  std::vector<int> AnswerSizes(int conn) {
    std::vector<int> sizes;
    for (const QJsonObject& e : Answers(conn)) sizes.push_back(e["size"].toInt());
    return sizes;
  }
  // Asks one question and waits for the peer's decoding of it: its id.
  quint32 AskOne(int conn, Asker& asker, const Values& values) {
    size_t asked = Questions(conn, asker.name).size();
    asker.Put(values);
    EXPECT_TRUE(WaitStepping([&] { return Questions(conn, asker.name).size() > asked; }));
    std::vector<QJsonObject> events = Questions(conn, asker.name);
    return events.size() > asked ? quint32(events[asked]["id"].toInteger()) : 0;
  }
  bool Suspended() { return !Protocol_::Alive(1) || Protocol_::engine->Live(1)->suspended; }

  // Sends the questions, checks the peer decoded each on its read lists,
  // answers each on the peer's write lists with its confirmation, and checks
  // the client decoded every answer on its read lists.
  void Exchange(int conn, Asker& asker, const std::vector<Values>& questions,
                const std::vector<Values>& answers) {
    size_t asked = Questions(conn, asker.name).size(), answered = asker.answers.size();
    for (const Values& q : questions) asker.Put(q);
    ASSERT_TRUE(WaitStepping([&] { return Questions(conn, asker.name).size() >= asked + questions.size(); }))
        << Questions(conn, asker.name).size() - asked << " of " << questions.size() << " questions arrived";
    std::vector<QJsonObject> events = Questions(conn, asker.name);
    QJsonArray steps;
    for (size_t i = 0; i < questions.size(); i++) {
      const QJsonObject& e = events[asked + i];
      ASSERT_FALSE(e.contains("error")) << "question " << i << ": " << e["error"].toString().toStdString();
      QJsonArray got = e["values"].toArray();
      std::vector<std::string> decoded;
      for (qsizetype k = 0; k < got.size(); k++)
        decoded.push_back(CanonPeer(*asker.question[size_t(k)], got[k]));
      ASSERT_EQ(decoded, Canons(questions[i])) << "question " << i;
      steps.append(Respond(asker.name, JsonList(answers[i]), quint32(e["id"].toInteger())));
    }
    ASSERT_TRUE(peer.Do(conn, steps, 60000));
    ASSERT_TRUE(WaitStepping([&] { return asker.answers.size() >= answered + answers.size(); }))
        << asker.answers.size() - answered << " of " << answers.size() << " answers read";
    for (size_t i = 0; i < answers.size(); i++)
      ASSERT_EQ(asker.answers[answered + i], Canons(answers[i])) << "answer " << i;
  }

  TestPeer peer;
  std::unique_ptr<AutoUnlocker<String>> frame;
  std::unique_ptr<Holders> h;
  std::unique_ptr<Asker> mix, one, late;
};

// Skewed picks from pools of 600 values each: most picks fall on the first
// values, enough on the rest that every list overflows.
class Generator {
 public:
  explicit Generator(unsigned seed) : random(seed) {}

  Value NumberValue() {
    int i = Pick();
    if (i == 0) return Num(999999999999999999LL);
    if (i == 1) return Num(-999999999999999999LL);
    return Num((int64_t(i) - 250) * 1000250 + i % 3);
  }
  Value StringValue() {
    int i = Pick();
    std::string tag = std::to_string(i);
    switch (i % 4) {
      case 0:
        return Str(i == 0 ? "" : "v" + tag);
      case 1:
        return Str("\xc5\xbe\xc3\xa1" + tag);  // UTF-8
      case 2:
        return Str("\xff\xfe" + tag);  // not UTF-8
      default:
        return Str(std::string(size_t(i % 97) * 13, 'x') + tag);
    }
  }
  // 300 GUIDs, so the list they share overflows too.
  Value FreeRecord() {
    int i = Pick();
    return Free((i * 37) % 300, uint32_t(i + 1));
  }
  Values Question() {
    return {NumberValue(), StringValue(), Pair(NumberValue(), StringValue()), FreeRecord(),
            Pair(StringValue(), Pair(NumberValue(), FreeRecord()))};
  }
  Values Answer() {
    return {Pair(StringValue(), Pair(NumberValue(), FreeRecord())), FreeRecord(),
            Pair(NumberValue(), StringValue()), StringValue(), NumberValue()};
  }

 private:
  int Pick() {
    double u = std::uniform_real_distribution<double>(0, 1)(random);
    return int(600 * u * u * u);
  }
  std::mt19937 random;
};

class ValueWireLongTest : public ValueWireTest, public ::testing::WithParamInterface<PeerTransport> {};

TEST_P(ValueWireLongTest, ASeededLongExchangeDecodesOnEachSidesOwnLists) {
  StartPeer(GetParam());
  int conn = Connect();
  Generator generator(20261214);
  std::map<std::string, std::set<std::string>> sent, received;
  size_t plain = 0;
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Values> questions, answers;
    for (int i = 0; i < 50; i++) {
      questions.push_back(generator.Question());
      answers.push_back(generator.Answer());
      for (const Value& v : questions.back()) {
        CollectDistinct(v, sent);
        plain += PlainSize(v);
      }
      for (const Value& v : answers.back()) CollectDistinct(v, received);
    }
    Exchange(conn, *mix, questions, answers);
    if (HasFatalFailure()) return;
  }
  // Every list overflowed in both directions, and the lists stayed in step:
  // no warning, no suspension.
  EXPECT_EQ(mix->answers.size(), 12u * 50);
  // Recurring values went as positions.
  size_t compressed = 0;
  for (const std::string& body : Bodies(conn, "MIX")) compressed += body.size() / 2;
  EXPECT_LT(compressed, plain * 3 / 4);
  for (const char* holder : {"number", "string", "free", "guid"}) {
    EXPECT_GT(sent[holder].size(), 255u) << holder;
    EXPECT_GT(received[holder].size(), 255u) << holder;
  }
  EXPECT_TRUE(Protocol_::Alive(1));
  EXPECT_FALSE(Protocol_::engine->Live(1)->suspended);
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(ValueWireTest, TheTwoHundredFiftySixthDistinctValueDropsTheOldest) {
  StartPeer();
  int conn = Connect();
  // 255 distinct values fill the list; the oldest is still a position (254).
  // A 256th drops the least recently used, which then goes in full.
  std::vector<std::string> sequence;
  for (int i = 0; i < 255; i++) sequence.push_back("d" + std::to_string(i));
  for (const char* again : {"d0", "d255", "d1", "d0"}) sequence.push_back(again);
  std::vector<Values> values;
  for (const std::string& s : sequence) values.push_back({Str(s)});
  // The peer answers each question with its own value, on its own lists.
  Exchange(conn, *one, values, values);
  if (HasFatalFailure()) return;

  std::vector<std::string> bodies = Bodies(conn, "ONE");
  std::vector<int> sizes = AnswerSizes(conn);
  ASSERT_EQ(bodies.size(), sequence.size());
  ASSERT_EQ(sizes.size(), sequence.size());
  for (size_t i = 0; i < 255; i++) {
    ASSERT_EQ(bodies[i], (FULL + StringBytes(sequence[i])).toHex().toStdString()) << i;
    ASSERT_EQ(sizes[i], 5 + int(sequence[i].size())) << i;
  }
  struct Row {
    const char* value;
    std::string body;  // what the client wrote
    int size;          // what the peer wrote
  } rows[] = {
      {"d0", "fe", 1},
      {"d255", (FULL + StringBytes("d255")).toHex().toStdString(), 9},
      {"d1", (FULL + StringBytes("d1")).toHex().toStdString(), 7},
      {"d0", "02", 1},
  };
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(rows[i].value);
    EXPECT_EQ(bodies[255 + i], rows[i].body);
    EXPECT_EQ(sizes[255 + i], rows[i].size);
  }
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(ValueWireTest, APositionPastTheValuesHeldWarnsAndSuspends) {
  struct Row {
    int position;
    std::string numbers;  // of the warning
  } rows[] = {{5, "5 >= 3"}, {3, "3 >= 3"}};
  StartPeer();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.numbers);
    std::remove(PathOf("warnings.log").c_str());
    int conn = Connect();
    size_t answered = one->answers.size();
    // Three answers: the client's list holds three values.
    Exchange(conn, *one, {{Str("q1")}, {Str("q2")}, {Str("q3")}}, {{Str("a1")}, {Str("a2")}, {Str("a3")}});
    if (HasFatalFailure()) return;
    quint32 id = AskOne(conn, *one, {Str("q4")});
    ASSERT_TRUE(peer.Do(conn, QJsonArray{RespondBytes("ONE", QByteArray(1, char(row.position)), id)}));
    ASSERT_TRUE(WaitStepping([&] { return Suspended(); }));
    EXPECT_EQ(one->answers.size(), answered + 3);
    std::vector<std::string> warnings = LoggedWarnings();
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_TRUE(std::regex_match(
        warnings[0],
        std::regex("Compressable_Readable - recno not identified \\(3\\) 0x[0-9a-f]+: " + row.numbers)))
        << warnings[0];
    EXPECT_EQ(warnings[1], "CommunicableHolder: cannot ReadUncompress recno");
    EXPECT_EQ(warnings[2], "! msg.IsOk() poctvrte peer ONE-ANSWER");
    EXPECT_EQ(warnings[3], "CommunicationError: Suspending ip=peer");
    ASSERT_TRUE(Protocol_::IfSuspendedDisconnect(1));
    EXPECT_FALSE(peer.AwaitEvent("closed", conn).isEmpty());
  }
}

// A pair of a natural and a string without its tail: the receiver refuses a
// string's null, so the pair goes as the pair holder's null, which it reads
// as no pair, with a warning naming the endpoint and the record. The peer
// sends each body back as it came; the client reads no pair, then the pair
// after it on the same lists, and the connection stays up.
TEST_F(ValueWireTest, APairWithoutItsStringTailGoesAsNoPairAndTheConnectionStaysUp) {
  StartPeer();
  ASSERT_TRUE(peer.Config(QJsonObject{{"echo", true}}));
  ConstantHolder_Adaptor natural;
  BuildHolder_Adaptor natstr{natural, h->string};
  PairAsker pairs(natstr, natural, h->string);
  int conn = Connect();
  pairs.Put(2, nullptr);
  pairs.Put(3, "three");
  pairs.Put(2, nullptr);
  ASSERT_TRUE(WaitStepping([&] { return pairs.answers.size() == 3 || Suspended(); }));
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(pairs.answers, (std::vector<std::string>{"none", "pair", "none"}));
  // A miss, then the natural 0 the receiver reads as no pair.
  std::vector<std::string> bodies = Bodies(conn, "PAIRS");
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], "ff00000000");
  EXPECT_EQ(bodies[2], "ff00000000");
  int warned = 0;
  for (const std::string& w : LoggedWarnings())
    warned += w == "BuildHolder - pair without tail sent as no value - PAIRS-QUESTION, record 2";
  EXPECT_EQ(warned, 2);
  // The connection's lists hold values of this test's own holders.
  Protocol_::Delete(1);
}

TEST_F(ValueWireTest, AListUserMadeAfterGoingLiveGetsItsLists) {
  StartPeer();
  int conn = Connect();
  Exchange(conn, *one, {{Str("before")}}, {{Str("live")}});
  if (HasFatalFailure()) return;
  // The connection's context exists; the late holder's communicator does not yet.
  uint32_t users = Compressable_Context::Count();
  // Numbers 2.5, 7, 2.5, 2.5 both ways.
  std::vector<Values> values = {{Num(2500000)}, {Num(7000000)}, {Num(2500000)}, {Num(2500000)}};
  Exchange(conn, *late, values, values);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Compressable_Context::Count(), users + 1);
  EXPECT_EQ(Bodies(conn, "LATE"),
            (std::vector<std::string>{"ffa025260000000000", "ffc0cf6a0000000000", "01", "00"}));
  std::vector<int> sizes = AnswerSizes(conn);
  EXPECT_EQ(std::vector<int>(sizes.begin() + 1, sizes.end()), (std::vector<int>{9, 9, 1, 1}));
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(ValueWireTest, ANewConnectionStartsWithEmptyListsOnBothSides) {
  StartPeer();
  int first = Connect();
  Exchange(first, *one, {{Str("x")}}, {{Str("y")}});
  if (HasFatalFailure()) return;
  Drop(first);

  // The client's lists are new: x goes in full, and position 0 names nothing.
  int second = Connect();
  quint32 id = AskOne(second, *one, {Str("x")});
  EXPECT_EQ(Bodies(second, "ONE"), std::vector<std::string>{(FULL + StringBytes("x")).toHex().toStdString()});
  ASSERT_TRUE(peer.Do(second, QJsonArray{RespondBytes("ONE", QByteArray(1, '\0'), id)}));
  ASSERT_TRUE(WaitStepping([&] { return Suspended(); }));
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_FALSE(warnings.empty());
  EXPECT_TRUE(std::regex_match(
      warnings[0], std::regex("Compressable_Readable - recno not identified \\(3\\) 0x[0-9a-f]+: 0 >= 0")))
      << warnings[0];
  ASSERT_TRUE(Protocol_::IfSuspendedDisconnect(1));

  // And the peer's: the same values go in full both ways.
  std::remove(PathOf("warnings.log").c_str());
  int third = Connect();
  Exchange(third, *one, {{Str("x")}}, {{Str("y")}});
  if (HasFatalFailure()) return;
  EXPECT_EQ(Bodies(third, "ONE"), std::vector<std::string>{(FULL + StringBytes("x")).toHex().toStdString()});
  EXPECT_EQ(AnswerSizes(third), std::vector<int>{6});
  EXPECT_EQ(one->answers, (std::vector<std::vector<std::string>>{Canons({Str("y")}), Canons({Str("y")})}));
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(ValueWireTest, AReadOnlyRedeliveryAfterAReconnectKeepsTheListsInStep) {
  StartPeer();
  int first = Connect();
  Exchange(first, *one, {{Str("a")}, {Str("b")}}, {{Str("x")}, {Str("y")}});  // server messages 1 and 2
  if (HasFatalFailure()) return;
  Drop(first);

  int second = Connect();
  quint32 id = AskOne(second, *one, {Str("c")});
  // The server repeats message 2 on its new lists (y in full), then sends
  // message 3 with y as position 0: the client must have read the repeat.
  QJsonArray y{ToJson(Str("y"))};
  ASSERT_TRUE(peer.Do(second, QJsonArray{Respond("ONE", y, 0, 2), Respond("ONE", y, id)}));
  ASSERT_TRUE(WaitStepping([&] { return one->answers.size() == 3; }));
  EXPECT_EQ(AnswerSizes(second), (std::vector<int>{6, 1}));
  EXPECT_EQ(one->readonlys, std::vector<std::vector<std::string>>{Canons({Str("y")})});
  EXPECT_EQ(one->answers[2], Canons({Str("y")}));
  EXPECT_FALSE(Suspended());
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(ValueWireTest, AQuestionQueuedOfflineGoesOutInFullAfterARestart) {
  // Every value distinct but one GUID: the first question is all misses
  // but that GUID the second time; the second question, the same values,
  // all positions on the lists the first one filled.
  Values question = {Num(2500000), Str("ab"), Pair(Num(7000000), Str("cd")), Free(1, 5),
                     Pair(Str("ef"), Pair(Num(-1250000), Free(1, 6)))};
  mix->Put(question);
  mix->Put(question);
  Restart();
  ASSERT_EQ(Protocol_::PendingReads(), 2u);

  StartPeer();
  int conn = Connect();
  ASSERT_TRUE(WaitStepping([&] { return Questions(conn, "MIX").size() == 2; }));
  std::vector<QJsonObject> tokens = Tokens(conn, "MIX-QUESTION");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0]["header"].toObject()["ref"].toInt(), 255);
  EXPECT_EQ(PeerTokenBytes(tokens[0]).mid(4, 17), FULL + Word(12) + "MIX-QUESTION");
  EXPECT_EQ(tokens[1]["header"].toObject()["ref"].toInt(), 0);
  QByteArray full = FULL + NumberBytes(2500000)                                      // n
                    + FULL + StringBytes("ab")                                       // s
                    + FULL + FULL + NumberBytes(7000000) + FULL + StringBytes("cd")  // p
                    + FULL + FULL + GuidBytes(1) + Word(5)                           // f
                    + FULL + FULL + StringBytes("ef")                                // q
                    + FULL + FULL + NumberBytes(-1250000) + FULL + QByteArray(1, '\0') +
                    Word(6);  // GUID 1 is held
  EXPECT_EQ(Bodies(conn, "MIX"), (std::vector<std::string>{full.toHex().toStdString(), "0202000000"}));
  for (const QJsonObject& e : Questions(conn, "MIX")) {
    ASSERT_FALSE(e.contains("error")) << e["error"].toString().toStdString();
    QJsonArray got = e["values"].toArray();
    std::vector<std::string> decoded;
    for (qsizetype k = 0; k < got.size(); k++)
      decoded.push_back(CanonPeer(*mix->question[size_t(k)], got[k]));
    EXPECT_EQ(decoded, Canons(question));
  }
}

TEST_F(ValueWireTest, EachBackendKeepsItsOwnLists) {
  StartPeer();
  ASSERT_TRUE(peer.Config(QJsonObject{{"backends", 3}}));
  int conn = Connect(3);
  std::string x = (FULL + StringBytes("x")).toHex().toStdString();
  struct Row {
    int backend;
    std::string body;  // what the client wrote
    int size;          // what the peer wrote
  } rows[] = {{1, x, 6}, {2, x, 6}, {1, "00", 1}, {3, x, 6}, {2, "00", 1}};
  for (const Row& row : rows) one->Put({Str("x")}, uint8_t(row.backend));
  ASSERT_TRUE(WaitStepping([&] { return Questions(conn, "ONE").size() == 5; }));
  std::vector<QJsonObject> questions = Questions(conn, "ONE");
  std::vector<std::string> bodies = Bodies(conn, "ONE");
  QJsonArray steps;
  for (size_t i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(questions[i]["backend"].toInt(), rows[i].backend);
    EXPECT_FALSE(questions[i].contains("error"));
    EXPECT_EQ(bodies[i], rows[i].body);
    QJsonObject step = Respond("ONE", QJsonArray{ToJson(Str("x"))}, quint32(questions[i]["id"].toInteger()));
    step["backend"] = rows[i].backend;
    steps.append(step);
  }
  ASSERT_TRUE(peer.Do(conn, steps));
  ASSERT_TRUE(WaitStepping([&] { return one->answers.size() == 5; }));
  EXPECT_EQ(AnswerSizes(conn), (std::vector<int>{6, 6, 1, 6, 1}));
  for (const std::vector<std::string>& answer : one->answers) EXPECT_EQ(answer, Canons({Str("x")}));
  EXPECT_FALSE(Suspended());
  EXPECT_TRUE(LoggedWarnings().empty());
}

TEST_F(ValueWireTest, WithoutCompressionOnlyTheEndpointReferenceIsPlain) {
  StartPeer();
  ASSERT_TRUE(peer.Config(QJsonObject{{"compress", false}}));
  int conn = Connect(1, false);
  std::vector<Values> values = {{Str("x")}, {Str("x")}};
  Exchange(conn, *one, values, values);
  if (HasFatalFailure()) return;
  std::vector<QJsonObject> tokens = Tokens(conn, "ONE-QUESTION");
  ASSERT_EQ(tokens.size(), 2u);
  for (const QJsonObject& token : tokens) {
    EXPECT_FALSE(token["header"].toObject().contains("ref"));
    EXPECT_EQ(PeerTokenBytes(token).mid(4, 16), Word(12) + "ONE-QUESTION");
  }
  EXPECT_EQ(Bodies(conn, "ONE"),
            (std::vector<std::string>{(FULL + StringBytes("x")).toHex().toStdString(), "00"}));
  EXPECT_EQ(AnswerSizes(conn), (std::vector<int>{6, 1}));
  EXPECT_TRUE(LoggedWarnings().empty());
}

std::string TransportName(const ::testing::TestParamInfo<PeerTransport>& info) {
  return info.param == PeerTransport::Tcp ? "tcp" : "ws";
}

INSTANTIATE_TEST_SUITE_P(Transports, ValueWireLongTest,
                         ::testing::Values(PeerTransport::Tcp, PeerTransport::Ws), TransportName);

}  // namespace
