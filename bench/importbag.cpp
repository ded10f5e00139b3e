// Imported bag answers: 1,000 part answers of 16,384 naturals each (one new
// group each, every part asked first) fed through the protocol engine's read
// path and merged into the local copy, against the same answer bytes sent
// to the test peer's echo over raw TCP on the loopback and read back with
// its confirmation (the transport's own cost, nothing merged).
// Counters: records per second, answers per second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "engineworld.h"
#include "objects/conholdr.h"
#include "objects/importba.h"
#include "runtime/holderrt.h"
#include "runtime/importba.h"
#include "runtime/secbag.h"
#include "runtime/shareabl.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/stable.h"

namespace {

constexpr int kAnswers = 1000;
constexpr uint32_t kRecords = 16384;
constexpr Natural kTier = 1;
const char ANSWER[] = "Stock-CONNECT-NEXT-PART-ANSWER";

QByteArray W(uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  return QByteArray(bytes, 4);
}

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
  std::string dir = BenchEngine_Start("importbag", 4321);
  Shareable::Start();
  auto frame = std::make_unique<AutoUnlocker<String>>();
  Stable::Setup();
  Client::ForgetTiers();
  Protocol_::Setup();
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
    frame.reset();
    BenchEngine_Commit();
    frame = std::make_unique<AutoUnlocker<String>>();
    state.ResumeTiming();
  }
  state.counters["records_per_second"] =
      benchmark::Counter(double(state.iterations()) * kAnswers * kRecords, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * kAnswers);
  delete rt;
  delete object;
  Alarm::Stop();
  Protocol_::Shutdown();
  Client::ForgetTiers();
  delete holder->RunTime().Get();
  delete holder;
  frame.reset();
  Shareable::Stop();
  BenchEngine_Stop(dir);
}
BENCHMARK(BM_MergeInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The test peer as a child process answering every question with its own
// body ("echo"), its events going to a file (a pipe nobody drains would
// stop it), and a plain blocking raw-TCP connection to it.
class EchoPeer {
 public:
  bool Start() {
    char pattern[] = "/tmp/vyl-bench-echo-XXXXXX";
    int out = mkstemp(pattern);
    if (out < 0) return false;
    events = pattern;
    int input[2];
    if (pipe(input) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(input[0], 0);
      dup2(out, 1);
      close(input[1]);
      execl("/usr/bin/python3", "python3", VYL_PEER_SCRIPT, "--listen", "127.0.0.1:0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(out);
    commands = input[1];
    std::string line = AwaitLine("PORT ");
    if (line.empty()) return false;
    int port = std::atoi(line.c_str() + 5);
    const char config[] = "{\"cmd\":\"config\",\"echo\":true,\"tag\":\"c\"}\n";
    if (write(commands, config, sizeof config - 1) != ssize_t(sizeof config - 1)) return false;
    if (AwaitLine("{\"ev\":\"done\"").empty()) return false;
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~EchoPeer() {
    if (fd >= 0) close(fd);
    if (commands >= 0) close(commands);  // the peer ends when its input closes
    if (pid > 0) {
      for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    if (!events.empty()) unlink(events.c_str());
  }
  bool Send(const QByteArray& token) {
    uint32_t prefix = htonl(uint32_t(token.size() + 4));
    QByteArray frame = QByteArray(reinterpret_cast<const char*>(&prefix), 4) + token;
    for (qsizetype at = 0; at < frame.size();) {
      ssize_t n = ::send(fd, frame.data() + at, size_t(frame.size() - at), 0);
      if (n <= 0) return false;
      at += n;
    }
    return true;
  }
  // The next frame's token; empty on failure.
  QByteArray Receive() {
    uint32_t prefix = 0;
    if (!ReadAll(&prefix, 4)) return {};
    QByteArray token(int(ntohl(prefix)) - 4, 0);
    if (!ReadAll(token.data(), size_t(token.size()))) return {};
    return token;
  }

 private:
  bool ReadAll(void* to, size_t size) {
    char* p = static_cast<char*>(to);
    while (size > 0) {
      ssize_t n = ::recv(fd, p, size, 0);
      if (n <= 0) return false;
      p += n;
      size -= size_t(n);
    }
    return true;
  }
  // The first line of the events file that starts with prefix, waiting at
  // most 15 s; empty at the deadline.
  std::string AwaitLine(const std::string& prefix) {
    for (int i = 0; i < 1500; ++i) {
      std::ifstream in(events);
      std::string line;
      while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return line;
      usleep(10000);
    }
    return {};
  }
  std::string events;
  pid_t pid = -1;
  int commands = -1;
  int fd = -1;
};

void BM_SameBytesOverThePeersEcho(benchmark::State& state) {
  EchoPeer peer;
  if (!peer.Start()) {
    state.SkipWithError("the peer did not start");
    return;
  }
  const QByteArray body = AnswerBody(7);
  Natural id = 0;
  for (auto _ : state) {
    for (int i = 0; i < kAnswers; ++i) {
      if (!peer.Send(Message(++id, "TEST-QUESTION", body))) {
        state.SkipWithError("send failed");
        return;
      }
      QByteArray answer = peer.Receive(), confirmation = peer.Receive();
      if (answer.size() < body.size() || confirmation.size() != 4) {
        state.SkipWithError("no echo");
        return;
      }
    }
  }
  state.counters["records_per_second"] =
      benchmark::Counter(double(state.iterations()) * kAnswers * kRecords, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * kAnswers);
}
BENCHMARK(BM_SameBytesOverThePeersEcho)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
