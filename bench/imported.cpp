// Imported columns in-process, on a live connection whose channel keeps
// what it is given: 100,000 first reads of a read-only column (each asks
// its question once: time, wire bytes per question, questions left queued),
// and the answers to them merged through the engine's read path, each
// released by the confirmation of its question. As the baseline of the
// reads, the same records read from a constant column.
// Change notices among 1,000,000 cached values, each filed by the real
// change-notice consumer under its record: one notice delivered through the
// read path to its one reader recalculated, against a soft reset of the
// origin and every record read again. Sets on a changeable column, each
// with its answer merged.
// Answers that travel to the test peer and back over raw TCP before they
// are merged, against the same bytes over its echo alone.
// Counters: reads, answers or sets per second, bytes per question.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/forget.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "connect/resetable.h"
#include "echopeer.h"
#include "events/depend.h"
#include "objects/concolum.h"
#include "objects/conholdr.h"
#include "objects/importco.h"
#include "objects/stringho.h"
#include "protoworld.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/importco.h"
#include "benchdir.h"

namespace {

const Natural kRecords = BenchSize<Natural>(100000, 1000);
const Natural kCached = BenchSize<Natural>(1000000, 10000);
const Natural kFew = BenchSize<Natural>(10000, 100);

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

QByteArray Word(quint32 value) { return BenchWire_Word(value); }

// Steps the engine until nothing is left to do.
void Settle() {
  while (Depend::Step(0)) {
  }
}

class World {
 public:
  World() {
    nat = naturalholder.RunTime().Get();
    str = stringholder.RunTime().Get();
    deflt = new ConstantColumn<String>(Re<Holder>(naturalholder), Re<Holder>(stringholder), StdString("dflt"),
                                       "Dflt");
  }
  ~World() {
    DropColumn();
    delete deflt->RunTime().Get();
    delete deflt;
    delete nat;
    delete str;
  }

  // A fresh connection and a fresh column (under a new name).
  void Fresh(bool changable = false) {
    cached = false;
    DropColumn();
    Connect();
    column =
        new ImportedColumn(Re<Column>(*deflt), changable, "SERVER", 1, "Col" + std::to_string(++generation));
    column->Run();
  }
  // The connection and the column, if any, with the column's filed answers.
  void DropColumn() {
    if (!column) return;
    Protocol_::Delete(1);
    Forgetable_Readable::ResetDependencies(1);
    delete column->RunTime().Get();
    delete column;
    column = nullptr;
    channel = nullptr;  // the connection deleted it
  }
  // A new connection of origin 1 on a fresh channel.
  void Connect() {
    channel = new KeepingChannel();
    Protocol_::Insert(channel, 1, 0, "server", 1, 0, 0, false, false, false, 100);
    taken = 0;  // server message ids go on across connections
  }
  // Forgets the messages written so far (all answered).
  void Drop() {
    channel->tokens.clear();
    channel->tokens.shrink_to_fit();
    taken = 0;
  }

  ImportedColumn_Base& Base() {
    ColumnRunTime& rt = *column->RunTime();
    if (column->changable)
      return static_cast<ColumnRunTime_ChangableAdaptor<ImportedColumn_Changable<-1>>&>(rt).evaluator;
    return static_cast<ColumnRunTime_Adaptor<ImportedColumn_RunTime<-1>>&>(rt).evaluator;
  }
  ImportedColumn_State::State StateOf(Natural record) {
    bool found = false;
    ImportedColumn_State state = Base().StateOf(nat->CreateNatural(record), found);
    return found ? state.state : ImportedColumn_State::State(0);
  }
  Recno_Level Read(Natural record) { return column->RunTime()->Get(nat->CreateNatural(record)); }

  // Answers every read (or set) question written so far that is not
  // answered yet, each followed by the confirmation of its question; how
  // many. Every answer is filed under its record as the dependency number.
  // With a peer, every read answer goes through its echo first.
  size_t AnswerWritten(bool sets = false, EchoPeer* peer = nullptr) {
    size_t answered = 0;
    const std::string road = sets ? "-CONNECT-SET" : "-CONNECT-GET";
    const std::string endpoint = column->GetName() + road + "-ANSWER";
    const QByteArray question = QByteArray::fromStdString(column->GetName() + road + "-QUESTION");
    for (; taken < channel->tokens.size(); taken++) {
      const QByteArray& t = channel->tokens[taken];
      quint32 id = qFromLittleEndian<quint32>(t.constData());
      quint32 length = qFromLittleEndian<quint32>(t.constData() + 4);
      if (t.mid(8, int(length)) != question) {
        // Anything else (the consumer's ask for missed notices) is only
        // confirmed.
        Feed(Word(0x80000000u + id));
        continue;
      }
      QByteArray record = t.mid(8 + int(length), 4);
      QByteArray body = Word(qFromLittleEndian<quint32>(record.constData())) + Word(0) + record;
      if (sets) {
        // The version after the one the set was made on; no change of the
        // server's own (COPY).
        quint32 version = qFromLittleEndian<quint32>(t.constData() + 12 + int(length));
        body += Word(version + 1) + Word(1);
      } else {
        body = ReadAnswerBody(qFromLittleEndian<quint32>(record.constData()));
      }
      QByteArray token;
      if (peer) {
        // To the server and back: the peer echoes the body under the
        // answer's endpoint, numbered and confirmed on its own connection.
        EchoPeer::Failure failure = peer->RoundTrip(Word(++peersent) + Word(length) + question + body, token);
        if (failure == EchoPeer::SEND) return Failed("send");
        if (failure != EchoPeer::NONE || token.size() != int(8 + endpoint.size()) + body.size())
          return Failed("echo");
        token.replace(0, 4, Word(++serverid));
      } else {
        token =
            Word(++serverid) + Word(quint32(endpoint.size())) + QByteArray::fromStdString(endpoint) + body;
      }
      Feed(token);
      Feed(Word(0x80000000u + id));
      answered++;
    }
    return answered;
  }
  // Answers every question written (and any the answers bring), steps the
  // engine until idle and forgets the messages.
  void AnswerAll() {
    while (AnswerWritten() != 0) {
    }
    Settle();
    Drop();
  }
  // Ends the run unless every one of the records is answered: "record %u
  // was not <what>".
  void ExpectAnswered(std::initializer_list<Natural> records, const char* what) {
    for (Natural r : records)
      if (StateOf(r) != ImportedColumn_State::VALID) {
        fprintf(stderr, "record %u was not %s\n", r, what);
        abort();
      }
  }
  // Ends the run unless a read of the record gives its merged answer.
  void ExpectMerged(Natural record) {
    Recno_Level last = Read(record);
    if (last.second.Pending() || !last.first || last.first->GetString().Length() < 2) {
      fprintf(stderr, "an answer was not merged\n");
      abort();
    }
  }
  // A read answer's body: the dependency numbers (the record, then 0), the
  // record, valuetype 0 and the value: "v" and the record, new to the
  // compression list (255, then in full).
  static QByteArray ReadAnswerBody(quint32 record) {
    QByteArray text = "v" + QByteArray::number(record);
    return Word(record) + Word(0) + Word(record) + Word(0) + QByteArray(1, char(255)) +
           Word(quint32(text.size())) + text;
  }
  static size_t Failed(const char* what) {
    fprintf(stderr, "the peer's %s failed\n", what);
    abort();
  }
  // A server message through the read path.
  void Deliver(const std::string& endpoint, const QByteArray& body) {
    Feed(Word(++serverid) + Word(quint32(endpoint.size())) + QByteArray::fromStdString(endpoint) + body);
  }
  void Feed(QByteArray token) {
    Protocol_Connection* c = Protocol_::engine->Live(1);
    if (!c) {
      fprintf(stderr, "the connection was dropped\n");
      abort();
    }
    Protocol_::ProcessRead(1, c->magic, token.data(), size_t(token.size()));
  }

  ConstantHolder naturalholder;
  StringHolder stringholder;
  // After the holders: stopped before they go, as they were made before it.
  BenchProtocol engine{"imported", 79, false};
  HolderRunTime_Base* nat = nullptr;
  HolderRunTime_Base* str = nullptr;
  ConstantColumn<String>* deflt = nullptr;
  ImportedColumn* column = nullptr;
  KeepingChannel* channel = nullptr;
  size_t taken = 0;
  quint32 serverid = 0;
  quint32 peersent = 0;  // the ids of the messages sent to the peer
  int generation = 0;
  bool cached = false;  // kCached records answered on the read-only column
};

// Made at first use; deleted after the runs, which stops the engine.
World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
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
BENCHMARK(BM_FirstReads)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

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
    Settle();
    w.ExpectMerged(records);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(answers));
}
BENCHMARK(BM_AnswersMerged)->Arg(kFew)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// kCached records read and answered on a fresh read-only column, each
// answer filed under its record; made again after a reset took them.
void Cache(World& w) {
  if (w.cached) return;
  w.Fresh();
  for (Natural r = 1; r <= kCached; r++) w.Read(r);
  w.AnswerAll();
  w.ExpectAnswered({1, kCached / 2, kCached}, "answered");
  w.cached = true;
}

// A reader of one record: told when the record's segment changes, it reads
// the record again.
class Reader : public Depend {
 public:
  World* world = nullptr;
  Natural record = 0;
  bool recalculated = false;
  bool pending = false;

  void Watch(World& w, Natural r) {
    world = &w;
    record = r;
    recalculated = pending = false;
    w.Read(r);
    Mark mark = ActiveStep();
    SegmentRead(Depend::LastSegmentRead());
    PutSecondary(Instance{Depend::LastSegmentRead(), this}, mark, 1, 0);
  }
  bool Recalculate(Instance& instance, Mark&, unsigned&, uint32_t) override {
    recalculated = true;
    pending = world->Read(record).second.Pending();
    instance.pointer = nullptr;
    return false;
  }
};

QByteArray NoticeBody(Natural first, Natural last, Natural stamp) {
  return Word(1) + Word(first) + Word(last) + Word(stamp);
}

// One notice among kCached filed answers, naming one record: the consumer
// finds it, the column forgets it and its reader reads it again (which asks
// again).
void BM_NoticeToReader(benchmark::State& state) {
  World& w = TheWorld();
  Cache(w);
  static Natural stamp = 0;
  Natural step = 0;
  Reader reader;
  for (auto _ : state) {
    state.PauseTiming();
    Natural record = 1 + (step++ * 7919u) % kCached;
    reader.Watch(w, record);
    Settle();
    state.ResumeTiming();
    w.Deliver("CHANGES-ANSWER", NoticeBody(record, record, ++stamp));
    Settle();
    state.PauseTiming();
    if (!reader.recalculated || !reader.pending) {
      fprintf(stderr, "the notice for %u did not reach its reader (%d %d, state %u)\n", record,
              int(reader.recalculated), int(reader.pending), unsigned(w.StateOf(record)));
      abort();
    }
    w.AnswerAll();
    w.ExpectAnswered({record}, "answered again");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_NoticeToReader)->Unit(benchmark::kMicrosecond)->Iterations(BenchIterations(200));

// The same kCached filed answers dropped by a soft reset of the origin (the
// connection goes, its queue with it, and a new one comes), then every
// record read again (each asks again).
void BM_SoftResetAndRereadAll(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    state.PauseTiming();
    Cache(w);
    state.ResumeTiming();
    Protocol_::Delete(1);
    Protocol_::SoftReset(1);
    w.serverid = 0;  // the server numbers its messages afresh
    w.Connect();
    Resetable::ResetOrigin(1);
    Settle();
    for (Natural r = 1; r <= kCached; r++) benchmark::DoNotOptimize(w.Read(r));
    state.PauseTiming();
    // Answered again, the records are cached as before.
    w.AnswerAll();
    w.ExpectAnswered({1, kCached}, "asked again");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SoftResetAndRereadAll)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2));

// 10,000 and 100,000 records set on a fresh changeable column (each record
// new, so each sends its whole value), every set answered by the server
// with the next version and merged: sets with their answers per second.
void BM_SetsAnswered(benchmark::State& state) {
  World& w = TheWorld();
  const Natural records = Natural(state.range(0));
  size_t sets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.Fresh(true);
    Recno_Ref value = w.str->CreateString(String("set", 3));
    state.ResumeTiming();
    for (Natural r = 1; r <= records; r++) {
      Change change(Change::REPLACE, value);
      Natural version = PermanentColumn::NOVERSION;
      w.column->RunTime()->Apply(w.nat->CreateNatural(r), version, change);
    }
    for (size_t round; (round = w.AnswerWritten(true)) != 0;) sets += round;
    Settle();
    state.PauseTiming();
    for (Natural r : {Natural(1), records})
      if (w.StateOf(r) != ImportedColumn_State::VALID) {
        fprintf(stderr, "the set of %u was not answered\n", r);
        abort();
      }
    w.Drop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(sets));
}
BENCHMARK(BM_SetsAnswered)->Arg(kFew)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// Answers to 10,000 questions sent to the test peer over raw TCP on the
// loopback, echoed back, and merged through the engine's read path.
void BM_AnswersMergedThroughThePeer(benchmark::State& state) {
  World& w = TheWorld();
  EchoPeer peer;
  if (!peer.Start()) {
    state.SkipWithError("the peer did not start");
    return;
  }
  const Natural records = Natural(state.range(0));
  size_t answers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.Fresh();
    for (Natural r = 1; r <= records; r++) w.Read(r);
    state.ResumeTiming();
    for (size_t round; (round = w.AnswerWritten(false, &peer)) != 0;) answers += round;
    state.PauseTiming();
    Settle();
    w.ExpectMerged(records);
    w.Drop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(answers));
}
BENCHMARK(BM_AnswersMergedThroughThePeer)
    ->Arg(kFew)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(BenchIterations(3));

// The same answer bytes through the peer's echo alone: nothing merged.
void BM_SameAnswerBytesOverThePeersEcho(benchmark::State& state) {
  const Natural records = Natural(state.range(0));
  if (!EchoPeer_Time(state, "Col1-CONNECT-GET-QUESTION", records,
                     [](int64_t r) { return World::ReadAnswerBody(quint32(r)); }))
    return;
  state.SetItemsProcessed(int64_t(state.iterations() * records));
}
BENCHMARK(BM_SameAnswerBytesOverThePeersEcho)
    ->Arg(kFew)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(BenchIterations(3));

}  // namespace

int main(int argc, char** argv) { return BenchEngine_Main(argc, argv, world); }
