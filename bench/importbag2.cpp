// Imported bag after the answers: one change notice among 1,000 cached
// groups of 1,000 elements (every part answered and filed with the change-
// notice consumer) taken through the engine's read path to its reader read
// again, asked again and answered, against a soft reset and reading all
// 1,000,000 elements again the same way; and walks of new groups of 1,000,
// 10,000 and 100,000 elements against a server that answers each question
// with no more records than it asks for. The server is played in-process
// through the engine's read path, as the answer benchmark does.
// Counters: elements read again, questions per walk and the time of one.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "connect/channel.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "connect/resetable.h"
#include "events/depend.h"
#include "objects/conholdr.h"
#include "objects/importba.h"
#include "protoworld.h"
#include "runtime/holderrt.h"
#include "runtime/importba.h"
#include "runtime/secbag.h"
#include "benchdir.h"

namespace {

constexpr Natural kTier = 1;
constexpr Natural kGroups = 1000;
constexpr Natural kElements = 1000;
constexpr Natural kWalk = 100000;
const char QUESTION[] = "Stock-CONNECT-NEXT-PART-QUESTION";
const char ANSWER[] = "Stock-CONNECT-NEXT-PART-ANSWER";

QByteArray W(uint32_t value) { return BenchWire_Word(value); }

class NullChannel : public Channel {
 public:
  void Write(const QByteArray&) override {}
  bool IsSecure() override { return true; }
};

// What a read of a group gave.
struct GroupRead {
  size_t count = 0;
  Natural last = 0;
  bool pending = false;
};

// The engine, a connection to the server and the bag "Stock" over
// naturals, made at first use and kept for every benchmark.
class World {
 public:
  World() : engine("importbag2", 4322, true) {
    holder = new ConstantHolder();
    object = new ImportedBag(Re<Holder>(*holder), Re<Holder>(*holder), false, "tier", kTier, "Stock");
    rt = new BagRunTime_Adaptor<ImportedBag_RunTime<-1>>(*object);
    Connect();
  }
  ~World() {
    delete rt;
    delete object;
    delete holder->RunTime().Get();
    delete holder;
  }

  void Connect() {
    Protocol_::Insert(new NullChannel(), kTier, 0, "server", 1, 0, 0, true, false, false, 100);
  }
  Recno_Ref N(Natural n) { return holder->RunTime()->CreateNatural(n); }

  Protocol_Connection* Live() {
    Protocol_Connection* connection = Protocol_::engine->Live(kTier);
    if (connection) Protocol_::engine->LoadMessages(kTier, *connection);
    return connection;
  }
  bool Suspended() {
    Protocol_Connection* connection = Live();
    return !connection || connection->suspended;
  }
  void Feed(QByteArray token) {
    Protocol_Connection* connection = Live();
    if (!connection) return;
    Protocol_::ProcessRead(kTier, connection->magic, token.data(), size_t(token.size()));
  }
  void Message(const char* endpoint, const QByteArray& body) {
    Natural id = Protocol_::engine->Connection(kTier, true).lastreceived[0] + 1;
    Feed(W(id) + W(uint32_t(std::strlen(endpoint))) + QByteArray(endpoint) + body);
  }
  void Confirm(Natural id) { Feed(W(0x80000000u + id)); }
  void Steps() {
    for (int i = 0; i < 100000 && !Depend::Empty(); i++) Depend::Step(0);
  }
  // A commit, outside the timing: frees the queue and the value slots.
  void Commit() { engine.Commit(); }

  // Walks the group from its first element, or from after `after`.
  GroupRead Read(Natural group, Natural after = 0) {
    GroupRead out;
    out.last = after;
    BagRunTime_Found found = rt->Find(N(group), after ? N(after) : Recno_Ref());
    out.pending = found.first.second.Pending();
    Recno_Ref r = found.first.first;
    while (r) {
      Natural value = r->GetNatural();
      if (value > after) {
        out.count++;
        out.last = value;
      }
      Recno_Level next = found.second->StepNext(Recno_Ref());
      if (next.second.Pending()) out.pending = true;
      r = next.first;
    }
    delete found.second;
    return out;
  }

  // The server's bag: group g holds 1 … size(g); the groups up to kGroups
  // have kElements each and group g's dependency number is g.
  Natural SizeOf(Natural group) const { return group <= kGroups ? kElements : walksize; }
  // Answers the queued messages in order, each part question with no more
  // records than it asks and each question for missed notices with none;
  // the number of part questions answered.
  size_t Serve() {
    size_t served = 0;
    for (;;) {
      Protocol_Connection* connection = Live();
      if (!connection) return served;
      Protocol_TempMessage* node = connection->messages;
      while (node && !node->object) node = node->next;
      if (!node) return served;
      Natural id = node->messageid;
      const auto& name = node->object->GetName();
      std::string_view endpoint(name.data(), name.size());
      if (endpoint == "CHANGES-QUESTION") {
        Message("CHANGES-ANSWER", W(0) + W(++stamp));
      } else if (endpoint == QUESTION) {
        uint32_t words[3] = {0, 0, 0};
        std::memcpy(words, node->body, std::min<size_t>(node->length, sizeof words));
        Natural group = words[0];
        Natural size = words[1] & 0x7FFFFFFFu;
        Natural start = (words[1] & 0x80000000u) ? words[2] : 0;
        Natural last = std::min<Natural>(SizeOf(group), start + size);
        bool continued = last < SizeOf(group);
        QByteArray body = W(group) + W(0) + W(start ? 1 : 0);
        if (start) body += W(start);
        body += W(group) + W(uint32_t(last - start) | (continued ? 0x80000000u : 0));
        body.reserve(body.size() + int(last - start) * 4);
        for (Natural e = start + 1; e <= last; e++) body += W(e);
        Message(ANSWER, body);
        served++;
      } else {
        return served;
      }
      Confirm(id);
      if (Suspended()) return served;
    }
  }
  // Reads every cached group; the elements read, pending when any read was.
  GroupRead ReadAll() {
    GroupRead all;
    for (Natural g = 1; g <= kGroups; g++) {
      GroupRead one = Read(g);
      all.count += one.count;
      all.pending = all.pending || one.pending;
    }
    return all;
  }
  // Reads all, answers what was asked and reads all again; the elements
  // read the second time (all of them when nothing is missing).
  size_t Fill() {
    ReadAll();
    Serve();
    Steps();
    GroupRead all = ReadAll();
    return all.pending ? 0 : all.count;
  }

  BenchProtocol engine;
  ConstantHolder* holder = nullptr;
  ImportedBag* object = nullptr;
  BagRunTime* rt = nullptr;
  Natural stamp = 0;
  Natural walkgroup = kGroups;
  Natural walksize = kWalk;
};

World* world = nullptr;

World& TheWorld() {
  if (!world) {
    world = new World();
    world->Fill();
    world->Commit();
  }
  return *world;
}

// A notice naming one group's dependency number, through the engine's read
// path; the group's reader reads it again (pending: the part is asked), the
// server answers, and the reader reads all of it.
void BM_NoticeToItsReader(benchmark::State& state) {
  World& w = TheWorld();
  Natural group = 0;
  size_t reread = 0;
  for (auto _ : state) {
    group = group % kGroups + 1;
    w.Message("CHANGES-ANSWER", W(1) + W(group) + W(group) + W(++w.stamp));
    w.Steps();
    GroupRead first = w.Read(group);
    w.Serve();
    w.Steps();
    GroupRead again = w.Read(group);
    if (!first.pending || again.pending || again.count != kElements || w.Suspended()) {
      state.SkipWithError("the notice did not reach its reader");
      break;
    }
    reread += again.count;
    state.PauseTiming();
    w.Commit();
    state.ResumeTiming();
  }
  state.counters["elements_read_again"] = benchmark::Counter(double(reread) / double(state.iterations()));
}
BENCHMARK(BM_NoticeToItsReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(200));

// The same news by a soft reset: every part table and filing dropped, every
// group read, asked, answered and read again.
void BM_SoftResetAndReadAllAgain(benchmark::State& state) {
  World& w = TheWorld();
  size_t reread = 0;
  for (auto _ : state) {
    Protocol_::SoftReset(kTier);
    Resetable::ResetOrigin(kTier);
    w.Connect();
    size_t count = w.Fill();
    if (count != kGroups * kElements || w.Suspended()) {
      state.SkipWithError("the groups were not read again");
      break;
    }
    reread += count;
    state.PauseTiming();
    w.Commit();
    state.ResumeTiming();
  }
  state.counters["elements_read_again"] = benchmark::Counter(double(reread) / double(state.iterations()));
}
BENCHMARK(BM_SoftResetAndReadAllAgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(3));

// A walk of a new group of the argument's elements: read from the last
// element read, the server answering the part asked with at most the size
// asked, until the walk reaches the end with nothing pending.
void BM_WalkHonouringSizes(benchmark::State& state) {
  World& w = TheWorld();
  Natural size = Natural(state.range(0));
  w.walksize = size;
  size_t questions = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Natural group = ++w.walkgroup;
    Natural last = 0, count = 0;
    for (int round = 0; round < 1000000; round++) {
      GroupRead step = w.Read(group, last);
      count += Natural(step.count);
      last = step.last;
      if (!step.pending) break;
      size_t served = w.Serve();
      questions += served;
      w.Steps();
      if (served == 0 || w.Suspended()) break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (count != size || last != size) {
      state.SkipWithError("the walk did not reach the end");
      break;
    }
    state.PauseTiming();
    w.Commit();
    state.ResumeTiming();
  }
  state.counters["questions"] = benchmark::Counter(double(questions) / double(state.iterations()));
  state.counters["us_per_question"] = questions ? seconds * 1e6 / double(questions) : 0.0;
  state.SetItemsProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_WalkHonouringSizes)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(kWalk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(BenchIterations(3));

}  // namespace

int main(int argc, char** argv) { return BenchEngine_Main(argc, argv, world); }
