// Start-up cost: the real vyl started windowless on an empty data file until
// it first sleeps on its idle timer, against a bare Qt core application that
// quits from a zero timer, both as child processes in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher.h"
#include "tierwriter.h"
#include "benchdir.h"

namespace {


std::string Self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

pid_t Spawn(const std::string& dir, std::vector<std::string> args) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The process state letter from /proc/PID/stat ('?' once it is gone).
char State(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// vyl from its start to the beginning of the first sleep that lasts 100 ms:
// once idle it waits 500 ms between steps, while starting it never sleeps
// that long.
void BM_VylStartToIdle(benchmark::State& state) {
  std::string dir = std::filesystem::temp_directory_path() / ("vylstart." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string bytes, error;
  if (!TierWriter_Assemble(TIERWRITER_LAUNCHER, bytes, error) || !TierWriter_WriteFile(dir + "/DEFAULT.tier", bytes)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::string vyl = std::filesystem::path(Self()).parent_path().parent_path() / "vyl";
  for (auto _ : state) {
    for (auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().filename() != "DEFAULT.tier") std::filesystem::remove_all(entry.path());
    auto start = std::chrono::steady_clock::now();
    pid_t pid = Spawn(dir, {vyl, "-current", "0", "BLIND"});
    double idle = -1, sleepstart = 0;
    while (idle < 0 && Seconds(start) < 10) {
      char s = State(pid);
      double now = Seconds(start);
      if (s == 'S') {
        if (sleepstart == 0) sleepstart = now;
        if (now - sleepstart >= 0.1) idle = sleepstart;
      } else {
        sleepstart = 0;
        if (s == 'Z' || s == '?') break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (idle < 0) {
      state.SkipWithError("vyl never went idle");
      break;
    }
    state.SetIterationTime(idle);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_VylStartToIdle)->UseManualTime()->Iterations(BenchIterations(10))->Unit(benchmark::kMillisecond);

// A bare Qt core application in a child process, quit from a zero timer.
void BM_BareQtQuit(benchmark::State& state) {
  std::string self = Self();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = Spawn("/", {self, "--bare-qt-quit"});
    waitpid(pid, nullptr, 0);
    state.SetIterationTime(Seconds(start));
  }
}
BENCHMARK(BM_BareQtQuit)->UseManualTime()->Iterations(BenchIterations(10))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--bare-qt-quit") == 0) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
