// The load test's baseline: a bare QTcpSocket client streaming messages of
// the size of the load test's invocations (a number in full behind its
// list byte) to the test peer's echo, back to back as the client sends its
// queue, then reading every echo and confirmation. Messages per second
// here against the load test's invocations per second shows what the
// client adds to the peer's own cost. Needs VYL_PEER_SCRIPT, like the
// other benchmarks that talk to the peer.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QTcpSocket>
#include <QtEndian>

#include "echopeer.h"
#include "wireword.h"

namespace {

// Reads whole frames until count of them came; false at a 30-second stall.
bool ReadFrames(QTcpSocket& socket, int64_t count) {
  QByteArray buffer;
  while (count > 0) {
    if (!socket.waitForReadyRead(30000)) return false;
    buffer += socket.readAll();
    qsizetype at = 0;
    while (count > 0 && buffer.size() - at >= 4) {
      const quint32 prefix = qFromBigEndian<quint32>(buffer.constData() + at);
      if (buffer.size() - at < qsizetype(prefix)) break;
      at += qsizetype(prefix);
      count--;
    }
    buffer.remove(0, at);
  }
  return true;
}

void BM_BareSocketStream(benchmark::State& state) {
  const int64_t count = state.range(0);
  EchoPeer peer;
  if (!peer.Start()) {
    state.SkipWithError("the peer did not start");
    return;
  }
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", quint16(peer.Port()));
  if (!socket.waitForConnected(10000)) {
    state.SkipWithError("no connection");
    return;
  }
  const QByteArray endpoint = "TEST-QUESTION";
  QByteArray body(1, char(0xFF));
  body += QByteArray(8, '\x01');
  quint32 id = 0;
  for (auto _ : state) {
    QByteArray frames;
    for (int64_t i = 0; i < count; i++) {
      const QByteArray token =
          BenchWire_Word(++id) + BenchWire_Word(quint32(endpoint.size())) + endpoint + body;
      char prefix[4];
      qToBigEndian<quint32>(quint32(token.size() + 4), prefix);
      frames += QByteArray(prefix, 4) + token;
    }
    socket.write(frames);
    if (!socket.waitForBytesWritten(30000) || !ReadFrames(socket, 2 * count)) {
      state.SkipWithError("the echo stalled");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BareSocketStream)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
