// The life of the process: command line, start-up, loading, the run and exit.
#include "main/vyl.h"

#include "main/run.h"
#include "platform/locales.h"
#include "runtime/shareabl.h"
#include "util/alarm.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/stable.h"

namespace {

constexpr Natural VERSIONOFFSET = 36;  // program version = bytecode checksum + 36

}  // namespace

int Vyl_Main(char** argv) {
  if (!Setup::Initialize(argv)) return 1;
  // The single-instance hand-over ("-join") is not built yet: every start
  // runs as the first instance.
  Alarm::Initialize();
  FastMemory<400>::Start();
  FastMemory<0>::Start();
  Locales_Initialize();
  Shareable::Start();
  Stable::Setup();
  Run::PutVersion(Run::Load() + VERSIONOFFSET);
  // The set-up and the run are not built yet: the process ends cleanly
  // after a successful load.
  Setup::Halt();
  return 0;
}
