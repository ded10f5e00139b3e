// Start-up cost: the real vyl started windowless until it first sleeps on its
// idle timer, without a data file and on data files with 1 KB, 10 MB and
// 100 MB in use, against a bare Qt core application that quits from a zero
// timer, all as child processes in the same run. Counters: the child's peak
// resident memory and the data file's length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include "util/fastmem_arena.h"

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

// vyl from its start to the beginning of the first sleep that lasts 100 ms
// (once idle it waits 500 ms between steps, while starting it never sleeps
// that long), then ended by a signal; -1 when it never went idle. The
// child's peak resident memory in KiB goes to maxrss.
double StartToIdle(const std::string& dir, const std::string& vyl, long& maxrss) {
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
  struct rusage usage {};
  wait4(pid, nullptr, 0, &usage);
  maxrss = usage.ru_maxrss;
  return idle;
}

// A directory holding the launcher program; empty on failure (reported).
std::string LauncherDir(benchmark::State& state, const std::string& name) {
  std::string dir = std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string bytes, error;
  if (!TierWriter_Assemble(TIERWRITER_LAUNCHER, bytes, error) ||
      !TierWriter_WriteFile(dir + "/DEFAULT.tier", bytes)) {
    state.SkipWithError(error.c_str());
    return "";
  }
  return dir;
}

std::string Vyl() { return std::filesystem::path(Self()).parent_path().parent_path() / "vyl"; }

// The data file vyl made in a directory, or empty.
std::string DataFile(const std::string& dir) {
  for (auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    if (name.rfind("primary.", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".mem")
      return entry.path();
  }
  return "";
}

void Report(benchmark::State& state, long maxrss, const std::string& datafile) {
  state.counters["peak_rss_MiB"] =
      benchmark::Counter(double(maxrss) / 1024.0, benchmark::Counter::kAvgIterations);
  struct stat st {};
  if (!datafile.empty() && stat(datafile.c_str(), &st) == 0) {
    state.counters["file_MiB"] = double(st.st_size) / 1048576.0;
    state.counters["file_allocated_MiB"] = double(st.st_blocks) * 512.0 / 1048576.0;
  }
}

// Times each iteration's start of vyl in dir up to its first idle moment;
// fresh removes all but the program before each start. The folder goes.
void TimeStarts(benchmark::State& state, const std::string& dir, const std::string& vyl, bool fresh) {
  long rss = 0;
  for (auto _ : state) {
    if (fresh)
      for (auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename() != "DEFAULT.tier") std::filesystem::remove_all(entry.path());
    long maxrss = 0;
    double idle = StartToIdle(dir, vyl, maxrss);
    if (idle < 0) {
      state.SkipWithError("vyl never went idle");
      break;
    }
    rss += maxrss;
    state.SetIterationTime(idle);
  }
  Report(state, rss, fresh ? std::string() : DataFile(dir));
  std::filesystem::remove_all(dir);
}

// A new user's start: no data file.
void BM_VylStartToIdle(benchmark::State& state) {
  std::string dir = LauncherDir(state, "vylstart");
  if (dir.empty()) return;
  TimeStarts(state, dir, Vyl(), true);
}
BENCHMARK(BM_VylStartToIdle)->UseManualTime()->Iterations(BenchIterations(10))->Unit(benchmark::kMillisecond);

// Fills blocks of the data file's arena up to inuse bytes handed out, each
// block's bytes all written, so that the file holds them; the arena keeps
// the file's size as far as it can.
bool FillDataFile(const std::string& path, uint64_t inuse) {
  FastMemory_New::Setup(uint64_t(64) * 1048576);  // vyl's default growth step
  FastMemory_Shared arena;
  if (arena.Init(path.c_str()) != 1) return false;
  constexpr size_t BLOCK = 65536;
  while (arena.data->full + BLOCK <= inuse) {
    void* p = arena.Allocate(BLOCK);
    arena.PrepareForWrite(p, BLOCK);
    std::memset(p, 0x5A, BLOCK);
  }
  arena.Detach(false);
  return true;
}

// A later start on a data file with the argument's KiB in use.
void BM_VylStartOnDataFile(benchmark::State& state) {
  std::string dir = LauncherDir(state, "vyldata");
  if (dir.empty()) return;
  std::string vyl = Vyl();
  long maxrss = 0;
  if (StartToIdle(dir, vyl, maxrss) < 0 || DataFile(dir).empty()) {
    state.SkipWithError("vyl made no data file");
    return;
  }
  uint64_t inuse = uint64_t(state.range(0)) * 1024;
  if (inuse > 65536 && !FillDataFile(DataFile(dir), inuse)) {
    state.SkipWithError("the data file could not be filled");
    return;
  }
  TimeStarts(state, dir, vyl, false);
}
BENCHMARK(BM_VylStartOnDataFile)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int kib : {1, 10 * 1024, 100 * 1024})
        if (kib <= BenchSize(100 * 1024, 10 * 1024)) b->Arg(kib);
    })
    ->UseManualTime()
    ->Iterations(BenchIterations(10))
    ->Unit(benchmark::kMillisecond);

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
