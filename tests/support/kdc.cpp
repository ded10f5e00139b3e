// A throwaway Kerberos realm on loopback for the login-context tests.
#include "support/kdc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Milliseconds from the monotonic clock, so deadlines are not moved by changes to the wall clock;
// for example, tv_sec 2 and tv_nsec 500000000 give 2500.
long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Splits ms into whole seconds and nanoseconds, so 1250 becomes {1, 250000000}; the remaining time
// is not asked for, so a signal only shortens the sleep.
void SleepMs(int ms) {
  timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000};
  nanosleep(&ts, nullptr);
}

// A loopback port that is free for TCP and UDP just now.
int FreePort() {
  // Up to 20 tries. Binding port 0 lets the kernel pick a TCP port, and getsockname reads it back
  // into a. The same port must also bind for UDP because the KDC listens on both; -1 when no try
  // finds such a port.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(tcp, (sockaddr*)&a, sizeof a) != 0 || getsockname(tcp, (sockaddr*)&a, &len) != 0) {
      close(tcp);
      continue;
    }
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    // a still holds the port that getsockname filled in, so this binds UDP to that exact port.
    bool free = bind(udp, (sockaddr*)&a, sizeof a) == 0;
    close(udp);
    // Both sockets are closed before returning, so the port is only known to have been free;
    // nothing holds it.
    close(tcp);
    if (free) return ntohs(a.sin_port);
  }
  return -1;
}

// A successful TCP connect to the loopback port shows that the KDC has begun listening.
bool Accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = connect(s, (sockaddr*)&a, sizeof a) == 0;
  close(s);
  return ok;
}

// Replaces the file's content; binary mode writes the text's newlines unchanged.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// The tool runs in a child with standard input from one pipe and its standard output and error
// merged into another. A single deadline covers both reading and waiting for exit; at the deadline
// the child is killed and ok stays false.
KdcToolRun Kdc_RunTool(const std::vector<std::string>& args, const std::string& input, int timeoutms) {
  KdcToolRun r;
  int outp[2], inp[2];
  // If a pipe cannot be made, r comes back with ok false and out empty.
  if (pipe(outp) != 0) return r;
  if (pipe(inp) != 0) {
    close(outp[0]);
    close(outp[1]);
    return r;
  }
  // execvp takes mutable char pointers, so the arguments are copied and pointers into that copy
  // are kept until exec.
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The child puts the pipe ends on descriptors 0, 1 and 2 and closes the originals, so the
    // parent's read end can see end of file once the tool exits.
    dup2(inp[0], 0);
    dup2(outp[1], 1);
    dup2(outp[1], 2);
    close(inp[0]);
    close(inp[1]);
    close(outp[0]);
    close(outp[1]);
    execvp(argv[0], argv.data());
    // 127 when exec fails, which the parent reports as not ok.
    _exit(127);
  }
  // Without closing outp[1] here, the parent would hold a write end itself and its read would
  // never reach end of file.
  close(inp[0]);
  close(outp[1]);
  if (!input.empty()) {
    ssize_t w = write(inp[1], input.data(), input.size());
    (void)w;
  }
  // Closing the write end gives the tool end of file on its input, with or without text.
  close(inp[1]);
  long long deadline = NowMs() + timeoutms;
  char buffer[4096];
  // Reads until end of file (n 0) or the deadline; a poll that times out or is interrupted loops
  // back and recomputes the time left.
  for (;;) {
    long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p = {outp[0], POLLIN, 0};
    if (poll(&p, 1, (int)left) <= 0) continue;
    ssize_t n = read(outp[0], buffer, sizeof buffer);
    if (n <= 0) break;
    r.out.append(buffer, n);
  }
  close(outp[0]);
  int status = 0;
  // Exit is polled against the same deadline: with timeoutms 20000, a tool that closes its output
  // at 3 s but keeps running is killed at 20 s.
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (NowMs() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.out += "\n(killed at the time limit)";
      return r;
    }
    SleepMs(10);
  }
  // ok only for a normal exit with status 0; death by a signal is not ok.
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// The directory is made once and kept across up to three port tries; error keeps the reason of the
// last failure. On failure the directory stays until Stop.
bool TestKdc::Start(std::string& error) {
  char pattern[] = "/tmp/vylkdcXXXXXX";
  if (!mkdtemp(pattern)) {
    error = "no temporary directory";
    return false;
  }
  dir_ = pattern;
  // Another process may take the port between the look and the KDC's bind.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int port = FreePort();
    if (port < 0) {
      error = "no free port";
      continue;
    }
    if (TryStart(port, error)) return true;
    // Ends a KDC that started but failed a later check, before the next port is tried.
    EndKdc();
  }
  return false;
}

// Order matters: config files, then this process's environment (which the tools inherit), the
// database, principals and keytabs, then the KDC, the wait for its port, and a ticket.
bool TestKdc::TryStart(int port, std::string& error) {
  std::error_code ignored;
  // Removes the database, keytab and cache files a failed earlier try left in the same directory,
  // so each try starts from an empty realm.
  for (const char* name : {"principal", "principal.ok", "principal.kadm5", "principal.kadm5.lock", "stash",
                           "keytab", "alice.keytab", "cc"})
    std::filesystem::remove(dir_ + "/" + name, ignored);
  const std::string p = std::to_string(port);
  Write(dir_ + "/krb5.conf",
        "[libdefaults]\n default_realm = VYL.TEST\n dns_lookup_kdc = false\n dns_lookup_realm = false\n"
        " rdns = false\n dns_canonicalize_hostname = false\n\n[realms]\n VYL.TEST = {\n  kdc = 127.0.0.1:" +
            p + "\n }\n\n[domain_realm]\n localhost = VYL.TEST\n");
  Write(dir_ + "/kdc.conf", "[kdcdefaults]\n kdc_ports = " + p + "\n kdc_tcp_ports = " + p +
                                "\n\n[realms]\n VYL.TEST = {\n  database_name = " + dir_ +
                                "/principal\n  key_stash_file = " + dir_ + "/stash\n  acl_file = " + dir_ +
                                "/kadm5.acl\n  kdc_ports = " + p + "\n  kdc_tcp_ports = " + p +
                                "\n }\n\n[logging]\n kdc = FILE:" + dir_ +
                                "/kdc.log\n default = FILE:" + dir_ + "/kdc.log\n");
  Write(dir_ + "/kadm5.acl", "");
  // Kept in env_ for Env(), and also set in this process so that every tool run below reads these
  // files.
  env_ = {"KRB5_CONFIG=" + dir_ + "/krb5.conf", "KRB5_KDC_PROFILE=" + dir_ + "/kdc.conf",
          "KRB5CCNAME=FILE:" + dir_ + "/cc", "KRB5_KTNAME=FILE:" + dir_ + "/keytab", "KRB5RCACHEDIR=" + dir_};
  for (const std::string& e : env_) {
    // The name is everything before the first '=', the value everything after it.
    size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
  }

  // A throwaway master password: the database lives as long as the test.
  KdcToolRun run = Kdc_RunTool({"kdb5_util", "create", "-s", "-r", "VYL.TEST", "-P", "vyl-test-master"});
  if (!run.ok) {
    error = "kdb5_util: " + run.out;
    return false;
  }
  // kadmin.local works on the database directly, so principals and keytabs are made before any KDC
  // runs.
  const std::vector<std::string> queries = {
      "addprinc -randkey alice",
      "addprinc -randkey host/localhost",
      "addprinc -randkey http/localhost",
      "ktadd -k " + dir_ + "/keytab host/localhost http/localhost",
      "ktadd -k " + dir_ + "/alice.keytab alice",
  };
  for (const std::string& q : queries) {
    run = Kdc_RunTool({"kadmin.local", "-r", "VYL.TEST", "-q", q});
    if (!run.ok) {
      error = "kadmin.local " + q + ": " + run.out;
      return false;
    }
  }

  // -n keeps krb5kdc in the foreground, so pid_ is the KDC itself and can be signalled and waited
  // for.
  pid_ = fork();
  if (pid_ == 0) {
    // Its output goes to /dev/null; kdc.conf sends its log to kdc.log in the directory.
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("krb5kdc", "krb5kdc", "-n", (char*)nullptr);
    _exit(127);
  }
  if (pid_ < 0) {
    error = "fork";
    return false;
  }
  // Checks every 20 ms for up to 5 s. A child that exits first is reaped and pid_ is set to -1, so
  // EndKdc has nothing to end.
  long long deadline = NowMs() + 5000;
  while (!Accepts(port)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = "krb5kdc ended at start";
      return false;
    }
    // pid_ is still set here, so Start's EndKdc terminates this KDC before the next try.
    if (NowMs() > deadline) {
      error = "krb5kdc does not accept on port " + p;
      return false;
    }
    SleepMs(20);
  }
  // The port may answer for someone else's KDC: ours must still run, and
  // the ticket must come from our realm.
  SleepMs(50);
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    error = "krb5kdc ended at start";
    return false;
  }
  if (!Kinit()) {
    error = "kinit failed";
    return false;
  }
  return true;
}

// SIGCONT comes first because a process stopped by Pause does not act on SIGTERM until continued.
// After 5 s without an exit, SIGKILL follows and a blocking wait reaps it.
void TestKdc::EndKdc() {
  if (pid_ <= 0) return;
  kill(pid_, SIGCONT);
  kill(pid_, SIGTERM);
  long long deadline = NowMs() + 5000;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (NowMs() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    SleepMs(10);
  }
  pid_ = -1;
}

// A second call does nothing, since pid_ is -1 and dir_ is empty after the first.
void TestKdc::Stop() {
  EndKdc();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

// Does nothing when no KDC runs (pid_ -1); Resume does the same.
void TestKdc::Pause() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void TestKdc::Resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

// Uses the keytab that TryStart exported, so no password is needed; the ticket goes to the cache
// that KRB5CCNAME names.
bool TestKdc::Kinit() { return Kdc_RunTool({"kinit", "-k", "-t", dir_ + "/alice.keytab", "alice"}).ok; }

bool TestKdc::Kdestroy() { return Kdc_RunTool({"kdestroy"}).ok; }

// Made on first use and never deleted, so no destructor runs at exit; the KDC ends only through
// Stop.
TestKdc& Kdc_Instance() {
  static TestKdc* kdc = new TestKdc();
  return *kdc;
}
