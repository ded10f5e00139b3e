// Support of the fuzz harnesses over a few readers: the fatal path and the
// warning log of the process replaced by exceptions and an in-memory log,
// the shell hooks the readers call, and the pools.
#include "fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "error/errors.h"
#include "main/run.h"
#include "platform/main.h"
#include "util/fastmem.h"
#include "util/guid.h"
#include "util/setup.h"

namespace {

std::string warnings;

std::string Format(const char* format, va_list args) {
  char buffer[4096];
  vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

}  // namespace

void AssertFail(int reason, const char* file, int line) { throw Fuzz_Fatal{reason, file, line, ""}; }

void WriteError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  throw Fuzz_Fatal{0, "", 0, text};
}

void DoWriteError(bool, const char*, ...) {}

void VWriteWarning(const char* format, va_list args) {
  // Bounded: a long run must not grow without limit.
  if (warnings.size() < 65536) warnings += Format(format, args) + "\n";
}

void WriteWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWriteWarning(format, args);
  va_end(args);
}

void UnprotectedWriteWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWriteWarning(format, args);
  va_end(args);
}

void doExit() { Fuzz_Fail("doExit called"); }

bool Errors_Reported() { return false; }

void Run::RefreshIsCritical() {}
void Run::SpeedUp() {}
const char* Run::Language() { return "en"; }

bool Main_IsSlave() { return false; }

// No message catalogue: the built-in texts.
std::string Setup::GetMessage(const std::string&, Natural) { return std::string(); }

// Pooled records are not read by the harnesses; the GUID table (and the
// store under it) stays out of the build.
Guid Guid::FromHandle(uint32_t) { Fuzz_Fail("Guid::FromHandle called"); }

void Fuzz_Check(const Fuzz_Fatal& fatal, std::initializer_list<Fuzz_Expected> expected,
                std::initializer_list<const char*> messages) {
  if (fatal.reason == 0) {
    for (const char* m : messages)
      if (fatal.text.compare(0, strlen(m), m) == 0) return;
    fprintf(stderr, "unexpected fatal error: %s\n", fatal.text.c_str());
    abort();
  }
  for (const Fuzz_Expected& e : expected)
    if (strcmp(e.file, fatal.file) == 0 && e.line == fatal.line) return;
  fprintf(stderr, "unexpected fatal report: reason %d at %s %d\n", fatal.reason, fatal.file, fatal.line);
  abort();
}

std::string Fuzz_TakeWarnings() {
  std::string taken;
  taken.swap(warnings);
  return taken;
}

void Fuzz_Start() {
  static bool started = false;
  if (started) return;
  started = true;
  Fuzz_MakeDir();
  if (!FastMemory<100>::Started()) FastMemory<100>::Start();
  if (!FastMemory<400>::Started()) FastMemory<400>::Start();
  if (!FastMemory<0>::Started()) FastMemory<0>::Start();
}
