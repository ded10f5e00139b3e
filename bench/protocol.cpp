// The protocol engine and the raw-TCP frame reader: queueing and sending
// messages of 100 bytes and 64 KiB on a live connection whose channel only
// counts what it is given (1,000 messages an iteration, dropped afterwards
// by a soft reset), saving and loading queues of 100,000 messages of 16 and
// 1,000 bytes through the stores, and reading bursts of frames.
// Counters: messages or frames per second, bytes per second, store bytes
// per message.
#include "connect/protocol.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QtEndian>
#include <cstring>
#include <string>

#include "connect/channel.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "persist/writetok.h"
#include "storeworld.h"
#include "util/alarm.h"

namespace {

constexpr int kMessages = 1000;

// The pools and a data file in a fresh folder, once per process.
void StartStore() {
  static bool started = false;
  if (started) return;
  started = true;
  BenchStore_Start("protocol", 4);
}

class CountingChannel : public Channel {
 public:
  size_t bytes = 0;
  void Write(const QByteArray& token) override { bytes += size_t(token.size()); }
  bool IsSecure() override { return true; }
};

void BM_QueueAndSend(benchmark::State& state) {
  StartStore();
  Protocol_::Setup();
  Communicable_Writable endpoint("BENCH-ENDPOINT");
  std::string body(size_t(state.range(0)), 'x');
  for (auto _ : state) {
    Protocol_::Insert(new CountingChannel(), 1, 0, "unknown", 1, 0, 0, true, true, false, 100);
    for (int i = 0; i < kMessages; i++)
      endpoint.Write(new WriteToken(body.data(), int(body.size())), Protocol_::READ, 1);
    state.PauseTiming();
    Protocol_::SoftReset(1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(state.iterations() * kMessages * state.range(0));
  Alarm::Stop();
  Protocol_::Shutdown();
}
BENCHMARK(BM_QueueAndSend)->Arg(100)->Arg(65536)->Unit(benchmark::kMillisecond);

// A queue of 100,000 messages on a live connection saved into "M" and
// loaded back (the store bytes per message are counted).
void BM_SaveAndLoadQueue(benchmark::State& state) {
  const int kQueue = BenchSize(100000, 1000);
  StartStore();
  Protocol_::Setup();
  Communicable_Writable endpoint("BENCH-QUEUE");
  std::string body(size_t(state.range(0)), 'q');
  auto* channel = new CountingChannel();
  Protocol_::Insert(channel, 1, 0, "unknown", 1, 0, 0, true, true, false, 100);
  Protocol_Engine& engine = *Protocol_::engine;
  for (int i = 0; i < kQueue; i++)
    endpoint.Write(new WriteToken(body.data(), int(body.size())), Protocol_::READ, 1);
  uint64_t storebytes = 0;
  for (auto _ : state) {
    Protocol_::FlushAllMessages();
    state.PauseTiming();
    storebytes = 0;
    for (const Protocol_Message& m : engine.StoredChain(1)) storebytes += m.DiskSize();
    state.ResumeTiming();
    engine.LoadMessages(1, *engine.Live(1));
  }
  state.counters["store_bytes_per_message"] = double(storebytes) / kQueue;
  state.SetItemsProcessed(state.iterations() * kQueue);
  Protocol_::SoftReset(1);
  Alarm::Stop();
  Protocol_::Shutdown();
}
BENCHMARK(BM_SaveAndLoadQueue)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReadFrames(benchmark::State& state) {
  QByteArray token(int(state.range(0)), 'y');
  unsigned char prefix[4];
  qToBigEndian<quint32>(quint32(token.size() + 4), prefix);
  QByteArray frame = QByteArray(reinterpret_cast<const char*>(prefix), 4) + token;
  QByteArray burst;
  for (int i = 0; i < kMessages; i++) burst += frame;
  for (auto _ : state) {
    QBuffer device(&burst);
    device.open(QIODevice::ReadOnly);
    Channel_KwtDecoder decoder;
    QList<QByteArray> tokens;
    decoder.Read(device, tokens);
    benchmark::DoNotOptimize(tokens.size());
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(state.iterations() * burst.size());
}
BENCHMARK(BM_ReadFrames)->Arg(100)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
