// The protocol engine and the raw-TCP frame reader: queueing and sending
// messages of 100 bytes and 64 KiB on a live connection whose channel only
// counts what it is given (1,000 messages an iteration, dropped afterwards
// by a soft reset), and reading bursts of frames of the same sizes.
// Counters: messages or frames per second, bytes per second.
#include "connect/protocol.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QtEndian>
#include <cstring>

#include "connect/channel.h"
#include "connect/endpoint.h"
#include "persist/writetok.h"
#include "util/alarm.h"
#include "util/fastmem.h"

namespace {

constexpr int kMessages = 1000;

class CountingChannel : public Channel {
 public:
  size_t bytes = 0;
  void Write(const QByteArray& token) override { bytes += size_t(token.size()); }
  bool IsSecure() override { return true; }
};

void BM_QueueAndSend(benchmark::State& state) {
  if (!FastMemory<100>::Started()) FastMemory<100>::Start();
  if (!FastMemory<0>::Started()) FastMemory<0>::Start();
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
