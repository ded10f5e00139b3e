// Imported bag answers: 1,000 part answers of 16,384 naturals each (one new
// group each, every part asked first) fed through the protocol engine's read
// path and merged into the local copy, against the same answer bytes sent
// to the test peer's echo over raw TCP on the loopback and read back with
// its confirmation (the transport's own cost, nothing merged).
// Counters: records per second, answers per second.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <cstring>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "echopeer.h"
#include "objects/conholdr.h"
#include "objects/importba.h"
#include "protoworld.h"
#include "runtime/holderrt.h"
#include "runtime/importba.h"
#include "runtime/secbag.h"
#include "benchdir.h"

namespace {

const int kAnswers = BenchSize(1000, 20);
const uint32_t kRecords = BenchSize<uint32_t>(16384, 1024);
constexpr Natural kTier = 1;
const char ANSWER[] = "Stock-CONNECT-NEXT-PART-ANSWER";

QByteArray W(uint32_t value) { return BenchWire_Word(value); }

// A part answer for the group: its dependency number, no start, the whole
// group in one answer.
QByteArray AnswerBody(Natural group) {
  QByteArray body = W(group) + W(0) + W(0) + W(group) + W(kRecords);
  body.reserve(body.size() + int(kRecords) * 4);
  for (uint32_t r = 1; r <= kRecords; ++r) body += W(r * 3);
  return body;
}

QByteArray Message(Natural id, const char* endpoint, const QByteArray& body) {
  return W(id) + W(uint32_t(std::strlen(endpoint))) + QByteArray(endpoint) + body;
}

class SinkChannel : public Channel {
 public:
  std::vector<Natural> ids;  // the ids of the client's messages
  void Write(const QByteArray& token) override {
    Natural id = 0;
    std::memcpy(&id, token.data(), 4);
    if (!(id & 0x80000000u)) ids.push_back(id);
  }
  bool IsSecure() override { return true; }
};

void BM_MergeInProcess(benchmark::State& state) {
  BenchProtocol engine("importbag", 4321, true);
  auto* holder = new ConstantHolder();
  auto* object = new ImportedBag(Re<Holder>(*holder), Re<Holder>(*holder), false, "tier", kTier, "Stock");
  auto* rt = new BagRunTime_Adaptor<ImportedBag_RunTime<-1>>(*object);
  HolderRunTime_Base& naturals = *holder->RunTime();
  auto* channel = new SinkChannel();
  Protocol_::Insert(channel, kTier, 0, "server", 1, 0, 0, true, false, false, 100);

  Natural group = 0, serverid = 0;
  size_t asked = 0;
  std::vector<QByteArray> answers(kAnswers);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kAnswers; ++i) {
      ++group;
      BagRunTime_Found found = rt->Find(naturals.CreateNatural(group), Recno_Ref());
      delete found.second;
      answers[size_t(i)] = Message(++serverid, ANSWER, AnswerBody(group));
    }
    state.ResumeTiming();
    for (int i = 0; i < kAnswers; ++i) {
      Protocol_Connection* connection = Protocol_::engine->Live(kTier);
      if (!connection || connection->suspended) {
        state.SkipWithError("the connection was suspended");
        break;
      }
      Protocol_::engine->LoadMessages(kTier, *connection);
      QByteArray& answer = answers[size_t(i)];
      Protocol_::ProcessRead(kTier, connection->magic, answer.data(), size_t(answer.size()));
      QByteArray confirm = W(0x80000000u + channel->ids.at(asked++));
      Protocol_::ProcessRead(kTier, connection->magic, confirm.data(), size_t(confirm.size()));
    }
    state.PauseTiming();
    engine.Commit();
    state.ResumeTiming();
  }
  state.counters["records_per_second"] =
      benchmark::Counter(double(state.iterations()) * kAnswers * kRecords, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * kAnswers);
  delete rt;
  delete object;
  delete holder->RunTime().Get();
  delete holder;
}
BENCHMARK(BM_MergeInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(2));

void BM_SameBytesOverThePeersEcho(benchmark::State& state) {
  const QByteArray body = AnswerBody(7);
  if (!EchoPeer_Time(state, "TEST-QUESTION", kAnswers, [&](int64_t) { return body; })) return;
  state.counters["records_per_second"] =
      benchmark::Counter(double(state.iterations()) * kAnswers * kRecords, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * kAnswers);
}
BENCHMARK(BM_SameBytesOverThePeersEcho)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(2));

}  // namespace

BENCHMARK_MAIN();
