// Test support: a forked child process that does some work, tells the parent
// it is done and then waits to be killed, so that tests can end a process
// abruptly at a chosen point (kill -9) and look at what it left behind.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

class ChildProcess {
 public:
  // Forks; the child runs body, reports and pauses until killed. A body that
  // returns false reports failure instead.
  explicit ChildProcess(const std::function<bool()>& body) {
    int p[2];
    if (pipe(p) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(p[0]);
      char status = body() ? 'y' : 'n';
      if (write(p[1], &status, 1) != 1) _exit(3);
      for (;;) pause();
    }
    close(p[1]);
    char status = 0;
    if (pid_ > 0 && read(p[0], &status, 1) == 1) ok_ = status == 'y';
    close(p[0]);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Kill(); }

  // The body ran to its end and reported success.
  bool Ok() const { return ok_; }
  // Ends the child with SIGKILL and reaps it.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};
