// What every fuzz harness shares, whatever it links: the failed property,
// the process's working directory of files and the seed corpora.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "fuzz_support.h"

namespace {

std::string directory;
std::string seeddirectory;

void RemoveDirectory() {
  std::error_code ignored;
  if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
}

}  // namespace

void Fuzz_Fail(const char* what) {
  fprintf(stderr, "fuzz property failed: %s\n", what);
  abort();
}

std::set<int> Fuzz_OpenFiles() {
  std::set<int> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = atoi(entry.path().filename().c_str());
    if (fcntl(fd, F_GETFD) != -1) open.insert(fd);
  }
  return open;
}

void Fuzz_CloseAndRemove(const std::set<int>& before, const std::string& path) {
  for (int fd : Fuzz_OpenFiles())
    if (!before.count(fd)) close(fd);
  for (const char* suffix : {"", ".lock"}) unlink((path + suffix).c_str());
}

void Fuzz_MakeDir() {
  if (!directory.empty()) return;
  // In memory when the system has a memory file system: the data file's
  // commits sync their writes.
  std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/vylfuzz.XXXXXX" : "/tmp/vylfuzz.XXXXXX";
  if (!mkdtemp(pattern.data())) Fuzz_Fail("cannot make a working directory");
  directory = pattern.c_str();
  atexit(RemoveDirectory);
}

const std::string& Fuzz_Dir() { return directory; }

void Fuzz_Seed(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = seeddirectory + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
    Fuzz_Fail("cannot write a seed");
}

void Fuzz_Seed(const std::string& name, const std::string& bytes) {
  Fuzz_Seed(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* seeds = getenv("VYL_FUZZ_SEEDS");
  if (!seeds) {
    if (!Fuzz_Prepare) return 0;
    Fuzz_Prepare();
    // A prepared run keeps what it made in its pools, which the leak checker
    // does not read: between inputs that looks like a leak. The check at
    // exit, after the run's shut-down, stays.
    static std::vector<char*> args(*argv, *argv + *argc);
    static char noleaks[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, noleaks);
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();
    return 0;
  }
  seeddirectory = seeds;
  std::filesystem::create_directories(seeddirectory);
  Fuzz_Start();
  Fuzz_MakeSeeds();
  exit(0);
}
