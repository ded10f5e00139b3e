// The test peer (tools/peer) as a child process echoing every question,
// reached over a plain blocking raw-TCP connection: the transport's own cost
// as a baseline for answers that travel to a server and back, and the
// benchmark of that cost alone. Needs VYL_PEER_SCRIPT, the peer's path, from
// the benchmark's target.
#pragma once

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "wireword.h"
#include "benchdir.h"

// The test peer as a child process answering every question with its own
// body ("echo"), its events going to a file (a pipe nobody drains would
// stop it), and a plain blocking raw-TCP connection to it.
class EchoPeer {
 public:
  bool Start() {
    std::string pattern = BenchTempPattern("vyl-bench-echo-");
    int out = mkstemp(pattern.data());
    if (out < 0) return false;
    events = pattern;
    int input[2];
    if (pipe(input) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(input[0], 0);
      dup2(out, 1);
      close(input[1]);
      execl("/usr/bin/python3", "python3", VYL_PEER_SCRIPT, "--listen", "127.0.0.1:0",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(out);
    commands = input[1];
    std::string line = AwaitLine("PORT ");
    if (line.empty()) return false;
    port = std::atoi(line.c_str() + 5);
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
  // The peer's port on 127.0.0.1 (for further connections of a benchmark's own).
  int Port() const { return port; }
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
  // What a round trip failed at: nothing, the send, or the echo (or the
  // 4-byte confirmation that follows it).
  enum Failure { NONE, SEND, ECHO };
  // Sends a token and reads back its echo, then the confirmation.
  Failure RoundTrip(const QByteArray& token, QByteArray& echo) {
    if (!Send(token)) return SEND;
    echo = Receive();
    QByteArray confirmation = Receive();
    return echo.isEmpty() || confirmation.size() != 4 ? ECHO : NONE;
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
  int port = 0;
};

// The transport alone: every iteration sends `count` messages to the peer
// under `endpoint`, numbered on from 1, the i-th (from 1) with body(i), and
// reads back each one's echo, at least as long as its body, and its
// confirmation. False, with the benchmark skipped, when the peer did not
// start or a round trip failed.
template <class Body>
bool EchoPeer_Time(benchmark::State& state, const QByteArray& endpoint, int64_t count, Body body) {
  EchoPeer peer;
  if (!peer.Start()) {
    state.SkipWithError("the peer did not start");
    return false;
  }
  quint32 id = 0;
  QByteArray echo;
  for (auto _ : state) {
    for (int64_t i = 1; i <= count; ++i) {
      const QByteArray b = body(i);
      const QByteArray token = BenchWire_Word(++id) + BenchWire_Word(quint32(endpoint.size())) + endpoint + b;
      EchoPeer::Failure failure = peer.RoundTrip(token, echo);
      if (failure == EchoPeer::SEND) {
        state.SkipWithError("send failed");
        return false;
      }
      if (failure != EchoPeer::NONE || echo.size() < b.size()) {
        state.SkipWithError("no echo");
        return false;
      }
    }
  }
  return true;
}
