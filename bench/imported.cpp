// Imported columns in-process, on a live connection whose channel keeps
// what it is given: 100,000 first reads of a read-only column (each asks
// its question once: time, wire bytes per question, questions left queued),
// and the answers to them merged through the engine's read path, each
// released by the confirmation of its question. As the baseline of the
// reads, the same records read from a constant column.
// Counters: reads or answers per second, bytes per question.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "engineworld.h"
#include "objects/concolum.h"
#include "objects/conholdr.h"
#include "objects/importco.h"
#include "objects/stringho.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/stable.h"

namespace {

constexpr Natural kRecords = 100000;

class KeepingChannel : public Channel {
 public:
  std::vector<QByteArray> tokens;
  size_t bytes = 0;
  void Write(const QByteArray& token) override {
    tokens.push_back(token);
    bytes += size_t(token.size());
  }
  bool IsSecure() override { return true; }
};

QByteArray Word(quint32 value) {
  char b[4];
  qToLittleEndian<quint32>(value, b);
  return QByteArray(b, 4);
}

class World {
 public:
  World() {
    dir = BenchEngine_Start("imported", 79);
    frame = new AutoUnlocker<String>();
    Client::ForgetTiers();
    Stable::Setup();
    Protocol_::Setup();
    nat = naturalholder.RunTime().Get();
    str = stringholder.RunTime().Get();
    deflt = new ConstantColumn<String>(Re<Holder>(naturalholder), Re<Holder>(stringholder), StdString("dflt"),
                                       "Dflt");
  }
  ~World() {
    delete deflt->RunTime().Get();
    delete deflt;
    Alarm::Stop();
    Protocol_::Shutdown();
    Client::ForgetTiers();
    delete frame;
    BenchEngine_Stop(dir);
  }

  // A fresh connection and a fresh column (under a new name).
  void Fresh() {
    if (column) {
      Protocol_::Delete(1);
      delete column->RunTime().Get();
      delete column;
    }
    channel = new KeepingChannel();
    Protocol_::Insert(channel, 1, 0, "server", 1, 0, 0, false, false, false, 100);
    column = new ImportedColumn(Re<Column>(*deflt), false, "SERVER", 1, "Col" + std::to_string(++generation));
    column->Run();
    taken = 0;  // server message ids go on across connections
  }

  Recno_Level Read(Natural record) { return column->RunTime()->Get(nat->CreateNatural(record)); }

  // Answers every question written so far that is not answered yet, each
  // followed by the confirmation of its question; how many.
  size_t AnswerWritten() {
    size_t answered = 0;
    const std::string endpoint = column->GetName() + std::string("-CONNECT-GET-ANSWER");
    for (; taken < channel->tokens.size(); taken++) {
      const QByteArray& t = channel->tokens[taken];
      quint32 id = qFromLittleEndian<quint32>(t.constData());
      quint32 length = qFromLittleEndian<quint32>(t.constData() + 4);
      if (t.mid(8, int(length)) !=
          QByteArray::fromStdString(column->GetName() + std::string("-CONNECT-GET-QUESTION")))
        continue;
      QByteArray record = t.mid(8 + int(length), 4);
      // Dependencies (one, then 0), the record, a value: "v" and the record,
      // new to the compression list (255, then in full).
      QByteArray body = Word(qFromLittleEndian<quint32>(record.constData())) + Word(0) + record + Word(0);
      QByteArray text = "v" + QByteArray::number(qFromLittleEndian<quint32>(record.constData()));
      body += QByteArray(1, char(255)) + Word(quint32(text.size())) + text;
      QByteArray token =
          Word(++serverid) + Word(quint32(endpoint.size())) + QByteArray::fromStdString(endpoint) + body;
      Feed(token);
      Feed(Word(0x80000000u + id));
      answered++;
    }
    return answered;
  }
  void Feed(QByteArray token) {
    Protocol_Connection* c = Protocol_::engine->Live(1);
    if (!c) {
      fprintf(stderr, "the connection was dropped\n");
      abort();
    }
    Protocol_::ProcessRead(1, c->magic, token.data(), size_t(token.size()));
  }

  std::string dir;
  AutoUnlocker<String>* frame = nullptr;
  ConstantHolder naturalholder;
  StringHolder stringholder;
  HolderRunTime_Base* nat = nullptr;
  HolderRunTime_Base* str = nullptr;
  ConstantColumn<String>* deflt = nullptr;
  ImportedColumn* column = nullptr;
  KeepingChannel* channel = nullptr;
  size_t taken = 0;
  quint32 serverid = 0;
  int generation = 0;
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

// 100,000 records read for the first time: each asks once.
void BM_FirstReads(benchmark::State& state) {
  World& w = TheWorld();
  size_t bytes = 0, questions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.Fresh();
    state.ResumeTiming();
    for (Natural r = 1; r <= kRecords; r++) benchmark::DoNotOptimize(w.Read(r));
    state.PauseTiming();
    bytes += w.channel->bytes;
    questions += w.channel->tokens.size();
    state.counters["queued"] = double(Protocol_::PendingReads());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kRecords));
  state.counters["bytes_per_question"] = questions ? double(bytes) / double(questions) : 0;
  state.counters["written_per_read"] = double(questions) / double(state.iterations() * kRecords);
}
BENCHMARK(BM_FirstReads)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 100,000 records read from the default (a constant column).
void BM_ConstantReads(benchmark::State& state) {
  World& w = TheWorld();
  ColumnRunTime& rt = *w.deflt->RunTime();
  for (auto _ : state)
    for (Natural r = 1; r <= kRecords; r++) benchmark::DoNotOptimize(rt.Get(w.nat->CreateNatural(r)));
  state.SetItemsProcessed(int64_t(state.iterations() * kRecords));
}
BENCHMARK(BM_ConstantReads)->Unit(benchmark::kMillisecond);

// Answers to 10,000 and 100,000 questions merged in-process (the
// questions all queued first); a read afterwards gives the answer's value.
void BM_AnswersMerged(benchmark::State& state) {
  World& w = TheWorld();
  size_t answers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.Fresh();
    const Natural records = Natural(state.range(0));
    for (Natural r = 1; r <= records; r++) w.Read(r);
    state.ResumeTiming();
    for (size_t round; (round = w.AnswerWritten()) != 0;) answers += round;
    state.PauseTiming();
    while (Depend::Step(0)) {
    }
    Recno_Level last = w.Read(records);
    if (last.second.Pending() || !last.first || last.first->GetString().Length() < 2) {
      fprintf(stderr, "an answer was not merged\n");
      abort();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(answers));
}
BENCHMARK(BM_AnswersMerged)->Arg(10000)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
