// The application shell: load, set-up, main loop, commits, stop and shut-down.
#include "main/run.h"

#include <string>

#include "error/errors.h"
#include "main/bytecode.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/setup.h"

namespace {

Natural version = 0;
bool workingbytecodefailed = false;

}  // namespace

Natural Run::Load() {
  AutoUnlocker<String> frame;
  ByteCode bytecode;
  std::string working = Setup::UpdatedByteCodeFileName();
  bool loaded = false;
  if (!working.empty()) {
    bytecode.Load(working);
    loaded = bytecode.ReadSuccess();
    if (!loaded) {
      WriteWarning("Working directory bytecode compromised - using the one the install directory");
      workingbytecodefailed = true;
    }
  }
  if (!loaded) {
    bytecode.Load(Setup::ByteCodeFileName());
    if (!bytecode.ReadSuccess()) AssertFail(ERROR_MISMATCH, "main/run", 57);
  }
  Setup::SetByteCodeVersion(bytecode.GetVersion());
  return bytecode.GetCheckSum();
}

void Run::PutVersion(Natural v) { version = v; }
Natural Run::GetVersion() { return version; }
bool Run::WorkingBytecodeFailed() { return workingbytecodefailed; }

void Run::RefreshIsCritical() {
  // The critical-memory test is not kept yet, so there is nothing to recompute.
}

void Run::SpeedUp() {
  // There is no main-loop timer yet; the loop starts in fast mode anyway.
}

const char* Run::Language() { return "en"; }
