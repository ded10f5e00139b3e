// Support of the fuzz harnesses: the fatal path turned into a C++ exception
// that a harness catches and checks against the fatal reports it expects,
// warnings kept in memory, and the pools started once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <set>
#include <string>

// A fatal report (AssertFail or WriteError) that ended a reader's work.
struct Fuzz_Fatal {
  int reason = 0;         // 0 for a WriteError
  const char* file = "";  // the fixed source tag ("" for a WriteError)
  int line = 0;
  std::string text;       // the WriteError message
};

// One fatal report a harness accepts as a refusal of its input.
struct Fuzz_Expected {
  const char* file;
  int line;
};

// Aborts (a finding) unless the report is one of the expected ones; a
// WriteError is accepted when its text starts with one of the prefixes.
void Fuzz_Check(const Fuzz_Fatal& fatal, std::initializer_list<Fuzz_Expected> expected,
                std::initializer_list<const char*> messages = {});

// Stops the run with a message when a property of a harness does not hold.
[[noreturn]] void Fuzz_Fail(const char* what);
#define FUZZ_ASSERT(condition) \
  do {                         \
    if (!(condition)) Fuzz_Fail(#condition); \
  } while (0)

// The warnings written since the last call; clears them.
std::string Fuzz_TakeWarnings();

// Starts the long-lived, object-vector and general pools once and makes a
// fresh directory of this process (in /dev/shm, else /tmp) for the files a harness writes,
// removed at exit. The working directory stays (crash inputs are saved there).
// A harness over the whole core also starts what its readers stand on there
// (fuzz_core.cpp).
void Fuzz_Start();
void Fuzz_MakeDir();
const std::string& Fuzz_Dir();

// The descriptors open now. A fatal report ends the process, so a reader
// leaves what it opened; a harness of files, which goes on, takes the set
// before each input and after it closes what was opened since and removes
// the input's file under its own and its lock name.
std::set<int> Fuzz_OpenFiles();
void Fuzz_CloseAndRemove(const std::set<int>& before, const std::string& path);

// Harnesses over the whole core only: the launcher of the test bytecode
// writer with nodes before "main" and main bound to the method given; that
// program assembled into the directory and run windowless up to its first
// idle moment (the data file written), its restore journal closed.
std::string Fuzz_LauncherProgram(const std::string& nodes, const std::string& main);
void Fuzz_StartRun(const std::string& program);

#include <vector>

#include "persist/rw.h"

// A byte buffer that is both streams: read from the front, a read past the
// end copies nothing and leaves it not ok. With knowsremaining false it hides
// how many bytes are left, as a socket does.
class Fuzz_Stream : public Readable, public Writable {
 public:
  std::vector<uint8_t> bytes;
  size_t offset = 0;
  bool ok = true;
  bool knowsremaining = true;

  Fuzz_Stream() = default;
  Fuzz_Stream(const uint8_t* data, size_t size) : bytes(data, data + size) {}

  void ReadMem(void* destination, int length) override {
    if (!ok || length < 0 || offset + size_t(length) > bytes.size()) {
      ok = false;
      return;
    }
    if (length) memcpy(destination, bytes.data() + offset, size_t(length));
    offset += size_t(length);
  }
  bool IsOk() override { return ok; }
  void SetOk() override { ok = true; }
  void SetNotOk() override { ok = false; }
  bool Exhausted() override { return offset == bytes.size(); }
  int64_t Remaining() override { return knowsremaining ? int64_t(bytes.size() - offset) : -1; }
  void WriteMem(const void* source, int length) override {
    const uint8_t* p = static_cast<const uint8_t*>(source);
    bytes.insert(bytes.end(), p, p + length);
  }
};

// A harness may define Fuzz_Prepare: it runs once before the first input,
// so that what it sets up is not taken for a leak of that input.
void Fuzz_Prepare() __attribute__((weak));

// Seed corpora come from the project's own writers: run a harness with
// VYL_FUZZ_SEEDS=<directory> and it writes its seeds there and exits.
// Every harness defines Fuzz_MakeSeeds, which calls Fuzz_Seed per input.
void Fuzz_MakeSeeds();
void Fuzz_Seed(const std::string& name, const std::vector<uint8_t>& bytes);
void Fuzz_Seed(const std::string& name, const std::string& bytes);
