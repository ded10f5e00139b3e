// Holder values between the client and the test server peer on a real
// channel: askers whose questions carry numbers, strings, free records and
// pairs of them through the holder communicators, the peer decoding them on
// its own lists and answering on its own. Each side decodes with its own
// lists only, so every value that matches shows the lists in step. Around
// that: the oldest of 256 distinct values dropped and sent in full again, a
// position past the values held, a list user made after going live, a new
// connection starting empty, a read-only redelivery keeping the lists in
// step, and a question queued offline that goes out in full after a restart.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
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
#include "runtime/freeho.h"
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
#include "wire.h"

namespace {

constexpr quint32 SIGNATURE = 0x0A0B0C0D, SEED = 0x01020304;

bool WaitStepping(const std::function<bool()>& done, int timeoutms = 20000) {
  return WaitFor(done, timeoutms, [] { Alarm::Step(); });
}

std::string HexOf(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; i++) {
    text += digits[p[i] >> 4];
    text += digits[p[i] & 15];
  }
  return text;
}

class Sink : public Writable {
 public:
  std::string bytes;
  void WriteMem(const void* source, int length) override {
    bytes.append(static_cast<const char*>(source), size_t(length));
  }
};

// GUID number i of the test (never empty), and its 16 bytes as they travel.
Guid TestGuid(int i) {
  Guid_Full full;
  full.bytes[0] = uint8_t(i & 0xFF);
  full.bytes[1] = uint8_t(i >> 8);
  for (int k = 2; k < 16; k++) full.bytes[k] = uint8_t(0xA0 + k);
  return Guid(full);
}
std::string GuidHex(const Guid& g) {
  Sink out;
  g.WriteFull(out);
  return HexOf(out.bytes.data(), out.bytes.size());
}

// A value in the test's own form.
struct Value {
  enum Kind { NUMBER, STRING, FREE, PAIR } kind = NUMBER;
  int64_t raw = 0;     // a number's raw value (the value × 1,000,000)
  std::string bytes;   // a string's bytes
  int guid = 0;        // a free record's TestGuid
  uint32_t lid = 0;    // and its local number
  std::shared_ptr<Value> head, tail;
};

Value Num(int64_t raw) {
  Value v;
  v.kind = Value::NUMBER;
  v.raw = raw;
  return v;
}
Value Str(std::string bytes) {
  Value v;
  v.kind = Value::STRING;
  v.bytes = std::move(bytes);
  return v;
}
Value Free(int guid, uint32_t lid) {
  Value v;
  v.kind = Value::FREE;
  v.guid = guid;
  v.lid = lid;
  return v;
}
Value Pair(Value head, Value tail) {
  Value v;
  v.kind = Value::PAIR;
  v.head = std::make_shared<Value>(std::move(head));
  v.tail = std::make_shared<Value>(std::move(tail));
  return v;
}

// One text per value, the same whichever side it was read on.
std::string Canon(const Value& v) {
  switch (v.kind) {
    case Value::NUMBER:
      return "n" + std::to_string(v.raw);
    case Value::STRING:
      return "s" + HexOf(v.bytes.data(), v.bytes.size());
    case Value::FREE:
      return "f" + GuidHex(TestGuid(v.guid)) + "/" + std::to_string(v.lid);
    case Value::PAIR:
      return "(" + Canon(*v.head) + "," + Canon(*v.tail) + ")";
  }
  return "?";
}

// A holder run-time of the client and its kind.
struct Shape {
  Value::Kind kind;
  HolderRunTime_Base* holder;
  const Shape* head = nullptr;
  const Shape* tail = nullptr;
};

Recno_Ref ToRecno(const Shape& shape, const Value& v) {
  switch (shape.kind) {
    case Value::NUMBER:
      return shape.holder->CreateNumber(Number(v.raw, false));
    case Value::STRING:
      return shape.holder->CreateString(String(v.bytes.data(), uint32_t(v.bytes.size())));
    case Value::FREE:
      return shape.holder->CreateFree(TestGuid(v.guid), v.lid);
    case Value::PAIR:
      return shape.holder->CreateBuild(ToRecno(*shape.head, *v.head), ToRecno(*shape.tail, *v.tail));
  }
  return Recno_Ref();
}

std::string CanonRecno(const Shape& shape, const Recno_Ref& r) {
  if (r.IsNull()) return "<none>";
  switch (shape.kind) {
    case Value::NUMBER:
      return "n" + std::to_string(r->GetNumber().Raw());
    case Value::STRING: {
      String s = r->GetString();
      return "s" + HexOf(s.Str(), s.Length());
    }
    case Value::FREE:
      return "f" + GuidHex(r->GetGuid()) + "/" + std::to_string(r->GetLid());
    case Value::PAIR:
      return "(" + CanonRecno(*shape.head, r->GetHead()) + "," + CanonRecno(*shape.tail, r->GetTail()) + ")";
  }
  return "?";
}

// A number as the peer writes it: a JSON number when that is exact, else
// the decimal text.
int64_t PeerNumber(const QJsonValue& v) {
  if (v.isString()) {
    std::string text = v.toString().toStdString();
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    fraction.resize(6, '0');
    int64_t raw = std::stoll(whole) * 1000000 + std::stoll(fraction);
    return negative ? -raw : raw;
  }
  double d = v.toDouble();
  return std::llround(d * 1e6);
}

std::string CanonPeer(const Shape& shape, const QJsonValue& v) {
  switch (shape.kind) {
    case Value::NUMBER:
      return "n" + std::to_string(PeerNumber(v));
    case Value::STRING: {
      if (v.isObject()) return "s" + v.toObject()["hex"].toString().toLower().toStdString();
      QByteArray utf8 = v.toString().toUtf8();
      return "s" + HexOf(utf8.constData(), size_t(utf8.size()));
    }
    case Value::FREE: {
      QJsonObject o = v.toObject();
      return "f" + o["guid"].toString().toLower().toStdString() + "/" +
             std::to_string(quint32(o["lid"].toInteger()));
    }
    case Value::PAIR: {
      QJsonArray a = v.toArray();
      return "(" + CanonPeer(*shape.head, a.at(0)) + "," + CanonPeer(*shape.tail, a.at(1)) + ")";
    }
  }
  return "?";
}

QJsonValue ToJson(const Value& v) {
  switch (v.kind) {
    case Value::NUMBER:
      return QJsonObject{{"raw", qint64(v.raw)}};
    case Value::STRING:
      return QJsonObject{{"hex", QString::fromStdString(HexOf(v.bytes.data(), v.bytes.size()))}};
    case Value::FREE:
      return QJsonObject{{"guid", QString::fromStdString(GuidHex(TestGuid(v.guid)))}, {"lid", qint64(v.lid)}};
    case Value::PAIR:
      return QJsonArray{ToJson(*v.head), ToJson(*v.tail)};
  }
  return QJsonValue();
}

using Values = std::vector<Value>;

std::vector<std::string> Canons(const Values& values) {
  std::vector<std::string> texts;
  for (const Value& v : values) texts.push_back(Canon(v));
  return texts;
}

// An asker as an imported object has one: the queued token holds the
// question's values in their plain forms, the body sends them compressed on
// the connection's lists; an answer is read whole, read-only ones too.
class Asker : public Questionable_Asking {
 public:
  Asker(const char* name, std::vector<const Shape*> question, std::vector<const Shape*> answer)
      : Questionable_Asking(name), name(name), question(std::move(question)), answer(std::move(answer)) {}

  void Put(const Values& values) {
    auto* token = new WriteToken();
    for (size_t i = 0; i < values.size(); i++)
      question[i]->holder->GetCommunicator().SendUncompressedRecno(ToRecno(*question[i], values[i]), *token);
    Ask(Protocol_::READ, token, 1);
  }
  void CompressQuestion(WriteToken& token, Compressable_Context& context, Writable& out) override {
    WriteToken_Reader in(token);
    for (const Shape* shape : question) {
      HolderRunTime_Communicator& c = shape->holder->GetCommunicator();
      Recno_Ref value = c.ReceiveUncompressedRecno(in);
      if (value.IsNull()) AssertFail(ERROR_INTERNAL, "tests/valuewire", 1);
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

// The client program's holder run-times: numbers, strings, free records, a
// pair of a number and a string over those two holders' lists, and a pair
// of a string and an inner (number, free record) pair with a list of its own.
struct Holders {
  NumberHolder_Adaptor number;
  StringHolder_Adaptor string;
  FreeHolder_Adaptor free;
  BuildHolder_Adaptor numstr{number, string};
  BuildHolder_Adaptor numfree{number, free};
  BuildHolder_Adaptor nested{string, numfree};
  Shape n{Value::NUMBER, &number}, s{Value::STRING, &string}, f{Value::FREE, &free};
  Shape p{Value::PAIR, &numstr, &n, &s};
  Shape nf{Value::PAIR, &numfree, &n, &f};
  Shape q{Value::PAIR, &nested, &s, &nf};
};

class Handshake : public Client_Callback {
 public:
  std::string address;
  Natural port = 0;
  bool connected = false;
  const char* Address() override { return address.c_str(); }
  Natural PortNum() override { return port; }
  void Connected() override { connected = true; }
};

QJsonObject Respond(const QString& name, const QJsonArray& values, quint32 confirm, int id = 0) {
  QJsonObject step{{"op", "respond"}, {"name", name}, {"values", values}, {"confirm", qint64(confirm)}};
  if (id) step["id"] = id;
  return step;
}

QJsonArray JsonList(const Values& values) {
  QJsonArray list;
  for (const Value& v : values) list.append(ToJson(v));
  return list;
}

class ValueWireTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
    frame = std::make_unique<AutoUnlocker<String>>();
    Client::ForgetTiers();
    Run::PutVersion(1234);
    Persistent::Setup();
    std::remove(PathOf("warnings.log").c_str());  // the store's own notes
    StartClient();
  }
  void TearDown() override {
    StopClient();
    Alarm::Stop();
    Persistent::Shutdown(true);
    Client::ForgetTiers();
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
    Protocol_::Setup();
  }
  void StopClient() {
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
        {"cmd", "holders"}, {"holders", QJsonObject{{"n", "number"}, {"s", "string"}, {"f", "free"}}}}));
    ASSERT_TRUE(peer.Call(QJsonObject{
        {"cmd", "holders"},
        {"holders", QJsonObject{{"p", QJsonArray{"pair", "n", "s"}},
                                {"q", QJsonArray{"pair", "s", QJsonArray{"pair", "n", "f"}}}}}}));
    ASSERT_TRUE(Schema("MIX", {"n", "s", "p", "f", "q"}, {"q", "f", "p", "s", "n"}));
    ASSERT_TRUE(Schema("ONE", {"s"}, {"s"}));
  }
  bool Schema(const QString& name, const QStringList& question, const QStringList& answer) {
    return peer.Call(QJsonObject{{"cmd", "schema"},
                                 {"name", name},
                                 {"question", QJsonArray::fromStringList(question)},
                                 {"answer", QJsonArray::fromStringList(answer)}});
  }
  // Connects tier 1 with endpoint references compressed; the tokens are
  // enciphered with the identity's words.
  int Connect() {
    Handshake handshake;
    handshake.address = peer.Address();
    handshake.port = Natural(peer.Port());
    Channel* channel = Channel_Connect(handshake.address.c_str(), handshake.port, &handshake);
    int conn = peer.AwaitOpen();
    EXPECT_TRUE(WaitStepping([&] { return handshake.connected; }));
    EXPECT_TRUE(peer.CipherKey(conn, SIGNATURE, SEED));
    Protocol_::Insert(channel, 1, 0, "peer", 1, SIGNATURE, SEED, true, true, false, 100);
    return conn;
  }
  // Ends the connection from the peer's side and waits for the client to see it.
  void Drop(int conn) {
    ASSERT_TRUE(peer.Do(conn, QJsonArray{PeerDrop()}));
    ASSERT_TRUE(WaitStepping([] { return !Protocol_::Alive(1); }));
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

  // Sends the questions, checks the peer decoded each on its read lists,
  // answers each on the peer's write lists with its confirmation, and checks
  // the client decoded every answer on its read lists.
  void Exchange(int conn, Asker& asker, const std::vector<Values>& questions, const std::vector<Values>& answers) {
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
      for (qsizetype k = 0; k < got.size(); k++) decoded.push_back(CanonPeer(*asker.question[size_t(k)], got[k]));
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
        return Str("v" + tag);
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

// Collects the distinct values of every list a value passes through: its
// kind's holder, and a free record's GUID.
void Distinct(const Value& v, std::map<std::string, std::set<std::string>>& seen) {
  switch (v.kind) {
    case Value::NUMBER:
      seen["number"].insert(Canon(v));
      break;
    case Value::STRING:
      seen["string"].insert(Canon(v));
      break;
    case Value::FREE:
      seen["free"].insert(Canon(v));
      seen["guid"].insert(GuidHex(TestGuid(v.guid)));
      break;
    case Value::PAIR:
      Distinct(*v.head, seen);
      Distinct(*v.tail, seen);
      break;
  }
}

class ValueWireLongTest : public ValueWireTest, public ::testing::WithParamInterface<PeerTransport> {};

TEST_P(ValueWireLongTest, ASeededLongExchangeDecodesOnEachSidesOwnLists) {
  StartPeer(GetParam());
  int conn = Connect();
  Generator generator(20261214);
  std::map<std::string, std::set<std::string>> sent, received;
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Values> questions, answers;
    for (int i = 0; i < 50; i++) {
      questions.push_back(generator.Question());
      answers.push_back(generator.Answer());
      for (const Value& v : questions.back()) Distinct(v, sent);
      for (const Value& v : answers.back()) Distinct(v, received);
    }
    Exchange(conn, *mix, questions, answers);
    if (HasFatalFailure()) return;
  }
  // Every list overflowed in both directions, and the lists stayed in step:
  // no warning, no suspension.
  EXPECT_EQ(mix->answers.size(), 12u * 50);
  for (const char* holder : {"number", "string", "free", "guid"}) {
    EXPECT_GT(sent[holder].size(), 255u) << holder;
    EXPECT_GT(received[holder].size(), 255u) << holder;
  }
  EXPECT_TRUE(Protocol_::Alive(1));
  EXPECT_FALSE(Protocol_::engine->Live(1)->suspended);
  EXPECT_TRUE(LoggedWarnings().empty());
}

std::string TransportName(const ::testing::TestParamInfo<PeerTransport>& info) {
  return info.param == PeerTransport::Tcp ? "tcp" : "ws";
}

INSTANTIATE_TEST_SUITE_P(Transports, ValueWireLongTest, ::testing::Values(PeerTransport::Tcp, PeerTransport::Ws),
                         TransportName);

}  // namespace
