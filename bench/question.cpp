// Question-to-answer latency against the test server peer on the loopback,
// raw TCP (enciphered) and ws:// (enciphered): from an asker's Ask to its
// ReadAnswer through the protocol engine, the peer answering each question
// by its schema at once and confirming it in the same write. The baseline
// sends the same token bytes on a bare channel to a second peer that
// echoes every question (the same bytes back, then the confirmation) and
// waits for both tokens, enciphering and deciphering on the way like the
// engine. The two alternate question by question, so that the machine's
// load weighs on both alike.
// 1,000 samples of each per run after a warm-up. Counters: the medians and
// the 90th percentiles (microseconds) and the ratio of the medians; the
// time reported per iteration is the engine's sample.
#include "connect/question.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/protocol.h"
#include "persist/writetok.h"
#include "platform/mainapp.h"
#include "storeworld.h"
#include "support/testpeer.h"
#include "util/alarm.h"
#include "util/crypting.h"
#include "benchdir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 1000;
constexpr int kWarmup = 50;
constexpr quint32 kSignature = 0x10203040, kSeed = 0x55667788;
constexpr int kDeadlineMs = 10000;

// The application object, the pools and a data file in a fresh folder,
// once per process.
void StartProcess() {
  static bool started = false;
  if (started) return;
  started = true;
  static int argc = 1;
  static char name[] = "vylbench";
  static char* argv[] = {name, nullptr};
  new Main_Blind(argc, argv);
  BenchStore_Start("question", 4);
}

// Turns the event loop, waiting for events, until done holds; false at the
// deadline. A heartbeat keeps the wait from blocking past it.
bool Until(const std::function<bool()>& done) {
  QTimer heartbeat;
  heartbeat.start(100);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The samples as counters named after what they measured, in
// microseconds; the median.
double Report(benchmark::State& state, const std::string& what, std::vector<double>& samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  auto at = [&samples](double q) { return samples[size_t(q * double(samples.size() - 1))] * 1e6; };
  state.counters[what + "_median_us"] = at(0.5);
  state.counters[what + "_p90_us"] = at(0.9);
  return at(0.5);
}

// Asks one natural and reads one natural back.
class BenchAsker : public Questionable_Asking {
 public:
  BenchAsker() : Questionable_Asking("BENCH") {}
  void CompressQuestion(WriteToken& token, Compressable_Context&, Writable& out) override {
    WriteToken_Reader in(token);
    Natural value = 0;
    in.Read(value);
    out.Write(value);
  }
  void ReadAnswer(Compressable_Context&, Readable& in, bool readonly) override {
    Natural value = 0;
    in.Read(value);
    if (in.IsOk() && !readonly) answers++;
  }
  int answers = 0;
};

// A channel's creator that counts what comes in and deciphers it.
class Receiver : public Client_Callback {
 public:
  std::string address;
  Natural port = 0;
  bool connected = false;
  bool broken = false;
  int tokens = 0;
  const Crypting* crypting = nullptr;
  const char* Address() override { return address.c_str(); }
  Natural PortNum() override { return port; }
  void Connected() override { connected = true; }
  void Broken() override { broken = true; }
  void Read(const QList<QByteArray>& list) override {
    for (QByteArray token : list) {
      if (crypting) crypting->Decrypt(size_t(token.size()), token.data());
      benchmark::DoNotOptimize(token.data());
      tokens++;
    }
  }
};

// A peer on the transport that knows the asker's schema: answering each
// question itself (auto) or echoing it.
bool StartPeer(TestPeer& peer, PeerTransport transport, bool echo) {
  PeerOptions options;
  options.transport = transport;
  if (!peer.Start(options)) return false;
  QJsonObject schema{
      {"cmd", "schema"}, {"name", "BENCH"}, {"question", QJsonArray{"n"}}, {"answer", QJsonArray{"n"}}};
  if (!echo) schema["auto"] = QJsonObject{{"values", QJsonArray{7}}};
  return peer.Call(QJsonObject{{"cmd", "holders"}, {"holders", QJsonObject{{"n", "natural"}}}}) &&
         peer.Call(schema) && peer.Config(QJsonObject{{"compress", true}, {"echo", echo}});
}

// A channel to the peer, enciphered from the start with the benchmark's key
// words; false on failure.
bool Open(TestPeer& peer, Receiver& receiver, Channel*& channel) {
  receiver.address = peer.Address();
  receiver.port = Natural(peer.Port());
  channel = Channel_Connect(receiver.address.c_str(), receiver.port, &receiver);
  int conn = peer.AwaitOpen();
  if (conn == 0 || !Until([&] { return receiver.connected; })) return false;
  return peer.CipherKey(conn, kSignature, kSeed);
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Questions through the engine, compressed and enciphered.
class EngineSide {
 public:
  bool Start(PeerTransport transport) {
    if (!StartPeer(peer, transport, false)) return false;
    Receiver handshake;
    Channel* channel = nullptr;
    if (!Open(peer, handshake, channel)) {
      delete channel;
      return false;
    }
    Protocol_::Insert(channel, 1, 0, "peer", 1, kSignature, kSeed, true, true, false, 100);
    return true;
  }
  // One question and its answer; false when none came.
  bool Sample(double& seconds) {
    Clock::time_point start = Clock::now();
    int before = asker.answers;
    WriteToken* token = new WriteToken();
    token->Write(next++);
    asker.Ask(Protocol_::READ, token, 1);
    bool ok = Until([&] { return asker.answers > before; });
    seconds = Since(start);
    return ok;
  }
  ~EngineSide() { peer.Stop(); }

 private:
  TestPeer peer;
  BenchAsker asker;
  Natural next = 1;
};

// The engine's token on a bare channel: the id, the endpoint reference (the
// name in full the first time, then the front of the list), the natural.
class EchoSide {
 public:
  bool Start(PeerTransport transport) {
    receiver.crypting = &crypting;
    return StartPeer(peer, transport, true) && Open(peer, receiver, channel);
  }
  bool Sample(double& seconds) {
    Clock::time_point start = Clock::now();
    WriteToken token;
    token.Write(Natural(++id));
    uint8_t reference = id == 1 ? 255 : 0;
    token.WriteMem(&reference, 1);
    if (id == 1) token.Write(kName, unsigned(sizeof kName - 1));
    token.Write(Natural(id));
    const Token::Data& data = token.GetData();
    QByteArray bytes(data.dptr, data.dsize);
    crypting.Encrypt(size_t(bytes.size()), bytes.data());
    int before = receiver.tokens;
    channel->Write(bytes);
    bool ok = Until([&] { return receiver.tokens >= before + 2 || receiver.broken; }) && !receiver.broken;
    seconds = Since(start);
    return ok;
  }
  ~EchoSide() {
    delete channel;
    peer.Stop();
  }

 private:
  static constexpr char kName[] = "BENCH-QUESTION";
  TestPeer peer;
  Crypting crypting{kSignature, kSeed};
  Receiver receiver;
  Channel* channel = nullptr;
  quint32 id = 0;
};

void BM_QuestionLatency(benchmark::State& state) {
  StartProcess();
  PeerTransport transport = state.range(0) == 0 ? PeerTransport::Tcp : PeerTransport::Ws;
  Protocol_::Setup();
  {
    EngineSide engine;
    EchoSide echo;
    bool ok = engine.Start(transport) && echo.Start(transport);
    double seconds = 0;
    for (int i = 0; i < kWarmup && ok; i++) ok = engine.Sample(seconds) && echo.Sample(seconds);
    std::vector<double> asked, echoed;
    asked.reserve(kSamples);
    echoed.reserve(kSamples);
    for (auto _ : state) {
      if (!ok) break;
      double a = 0, e = 0;
      // Each goes first every other time.
      ok = asked.size() % 2 == 0 ? engine.Sample(a) && echo.Sample(e) : echo.Sample(e) && engine.Sample(a);
      state.SetIterationTime(a);
      asked.push_back(a);
      echoed.push_back(e);
    }
    if (!ok) {
      state.SkipWithError("the peer did not answer");
    } else {
      double ask = Report(state, "ask", asked), round = Report(state, "echo", echoed);
      state.counters["ratio"] = ask / round;
    }
  }
  Alarm::Stop();
  Protocol_::Shutdown();
}
BENCHMARK(BM_QuestionLatency)
    ->ArgName("ws")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(BenchIterations(kSamples))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
