// Test support: the real vyl running in the background in a directory, its
// standard error going to a file, for tests that signal or kill it, and the
// checks of its clean end on SIGTERM.
#pragma once

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/runvyl.h"
#include "support/testdir.h"

// A vyl running in the background, its standard error going to a file.
class Background {
 public:
  Background(const std::string& dir, const std::vector<std::string>& args, const std::string& errfile)
      : Background(dir, args, errfile, VylBinary(), {}) {}
  // The same with another executable and extra "NAME=value" environment
  // entries.
  Background(const std::string& dir, const std::vector<std::string>& args, const std::string& errfile,
             const std::string& binary, const std::vector<std::string>& env) {
    std::vector<std::string> store = {binary};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<std::string> entries = RunVyl_LeakCheckEnv();
    entries.insert(entries.end(), env.begin(), env.end());
    pid = fork();
    if (pid == 0) {
      for (std::string& e : entries) putenv(e.data());
      if (chdir(dir.c_str()) != 0) _exit(127);
      int fd = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      std::vector<char*> argv;
      for (std::string& s : store) argv.push_back(s.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Background() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      Wait();
    }
  }
  // Waits at most ms for the end; the status, or -1 while it still runs.
  int Wait(int ms = 120000) {
    for (int waited = 0; waited <= ms; waited += 10) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  // utime + stime in clock ticks.
  long CpuTicks() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::stol(f);
      if (i == 15) stime = std::stol(f);
    }
    return utime + stime;
  }

  pid_t pid = -1;
  bool ended = false;
};

// SIGTERM to process, started in dir with its standard error going to
// dir + "/stderr": it ends (within 120 s) with exit code 0, "Closing ..." last
// on standard error and nothing in errors.log. `who` names it when it does
// not end.
inline void ExpectCleanTerm(Background* process, const std::string& dir, const std::string& who = "vyl") {
  ASSERT_TRUE(process);
  kill(process->pid, SIGTERM);
  int status = process->Wait(120000);
  ASSERT_NE(status, -1) << who << " did not end";
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_THAT(ReadFileText(dir + "/stderr"), ::testing::EndsWith("Closing ...\n"));
  EXPECT_EQ(ReadFileText(dir + "/errors.log"), "");
}
