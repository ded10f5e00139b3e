// Child-process runner for end-to-end tests of the vyl executable.
#include "support/runvyl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/testdir.h"
#include "support/testpaths.h"

// The test process's own environment is copied into the child's before the extra entries are
// applied.
extern char** environ;

std::string VylBinary() { return TestPaths_VylBinary(); }

namespace {

// A monotonic clock is used, so changes of the wall clock do not move the deadline.
long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

VylRun RunVyl(const VylOptions& o) {
  VylRun r;
  int outp[2], errp[2], inp[2];
  // If a pipe cannot be made, the default VylRun is returned: not exited, exit code -1, not timed
  // out, no output.
  if (pipe(outp) != 0 || pipe(errp) != 0 || pipe(inp) != 0) return r;
  std::string binary = o.binary.empty() ? VylBinary() : o.binary;
  std::vector<std::string> argstore;
  argstore.push_back(o.argv0.empty() ? binary : o.argv0);
  for (const auto& a : o.args) argstore.push_back(a);
  std::vector<char*> argv;
  // argv and envp point into argstore and envstore, so those vectors must stay unchanged until
  // execve.
  for (auto& a : argstore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envstore;
  for (char** e = environ; *e; ++e) envstore.emplace_back(*e);
  // The leak checker entries come first, so a test's own entry of the same name, applied later,
  // replaces them.
  std::vector<std::string> extra = RunVyl_LeakCheckEnv();
  extra.insert(extra.end(), o.env.begin(), o.env.end());
  // An extra entry replaces an inherited one of the same name.
  for (const auto& e : extra) {
    // The name keeps its '=', so "FOO=" does not match "FOOBAR=...". Only the first inherited
    // match is replaced.
    std::string name = e.substr(0, e.find('=') + 1);
    bool replaced = false;
    for (auto& inherited : envstore)
      if (!replaced && inherited.compare(0, name.size(), name) == 0) {
        inherited = e;
        replaced = true;
      }
    if (!replaced) envstore.push_back(e);
  }
  std::vector<char*> envp;
  for (auto& e : envstore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  // In the child, the three pipe ends become stdin, stdout and stderr, and every original
  // descriptor is closed. A failed chdir or execve exits with 127, so the parent sees an ordinary
  // exit with that code.
  if (pid == 0) {
    dup2(inp[0], 0);
    dup2(outp[1], 1);
    dup2(errp[1], 2);
    close(inp[0]); close(inp[1]);
    close(outp[0]); close(outp[1]);
    close(errp[0]); close(errp[1]);
    if (!o.directory.empty() && chdir(o.directory.c_str()) != 0) _exit(127);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent closes the ends it does not use; otherwise the reads below would never see end of
  // file.
  close(inp[0]);
  close(outp[1]);
  close(errp[1]);
  // The whole input is written in one call before any output is read. Closing the write end then
  // gives the child end of input.
  if (!o.input.empty()) {
    ssize_t w = write(inp[1], o.input.data(), o.input.size());
    (void)w;
  }
  close(inp[1]);

  // Both pipes are read until each reports end of file. Each poll waits at most 200 ms, so the
  // deadline is checked at least that often; once it passes, the child is killed and reading
  // stops.
  long long deadline = NowMs() + o.timeoutms;
  bool outopen = true, erropen = true;
  char buf[65536];
  while (outopen || erropen) {
    long long left = deadline - NowMs();
    if (left <= 0) {
      kill(pid, SIGKILL);
      r.timedout = true;
      break;
    }
    pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
    int n = poll(fds, 2, (int)(left > 200 ? 200 : left));
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      bool& open = i == 0 ? outopen : erropen;
      // POLLHUP and POLLERR also lead to a read, which then returns 0 or an error and marks that
      // side closed.
      if (!open || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) open = false;
      else (i == 0 ? r.out : r.err).append(buf, (size_t)got);
    }
  }
  close(outp[0]);
  close(errp[0]);
  int status = 0;
  // Before a kill, the wait does not block and is retried every 5 ms until the deadline. After a
  // kill it blocks until the child is reaped.
  while (true) {
    pid_t w = waitpid(pid, &status, r.timedout ? 0 : WNOHANG);
    if (w == pid) break;
    if (w < 0) break;
    if (NowMs() > deadline) {
      kill(pid, SIGKILL);
      r.timedout = true;
    }
    usleep(5000);
  }
  // A child killed after a timeout is reported through signal, with exited left false.
  if (WIFEXITED(status)) {
    r.exited = true;
    r.exitcode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
  // The logs are read from the child's directory, or the current one when none was given. A
  // missing log reads as empty.
  std::string dir = o.directory.empty() ? "." : o.directory;
  r.errorslog = ReadFileText(dir + "/errors.log");
  r.warningslog = ReadFileText(dir + "/warnings.log");
  return r;
}

VylRun RunVyl(const std::string& directory, const std::vector<std::string>& args, int timeoutms) {
  VylOptions o;
  o.directory = directory;
  o.args = args;
  o.timeoutms = timeoutms;
  return RunVyl(o);
}

VylRun RunVylOffscreen(const std::string& directory) {
  VylOptions o;
  o.directory = directory;
  o.args = {"-current", "0"};
  const std::string runtime = directory + "/runtime";
  // A failing mkdir, for example because the folder already exists, is ignored.
  mkdir(runtime.c_str(), 0700);
  o.env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime};
  return RunVyl(o);
}

std::string RunBlind(const std::string& directory, const std::string& file) {
  const std::string path = directory + "/" + file;
  // The old file is removed first, so one left by an earlier run cannot pass for this run's
  // output.
  std::remove(path.c_str());
  VylRun r = RunVyl(directory, {"-current", "0", "BLIND"});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitcode, 0) << r.err;
  EXPECT_EQ(r.errorslog, "");
  return FileExists(path) ? ReadFileText(path) : "<no file>";
}

// Any options already set in the test process are kept and joined to the new ones with ':'. An
// unset or empty variable gets only the new options.
std::vector<std::string> RunVyl_LeakCheckEnv() {
  const char* asan = getenv("ASAN_OPTIONS");
  const char* lsan = getenv("LSAN_OPTIONS");
  // A later option overrides an earlier one of the same name.
  return {std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=1",
          std::string("LSAN_OPTIONS=") + (lsan && *lsan ? std::string(lsan) + ":" : "") +
              "suppressions=" + TestPaths_SourceDir() + "/tests/lsan.supp:print_suppressions=0"};
}
