// The life of the process: command line, application object, single-instance
// hand-over, start-up, loading, the run and exit.
#include "main/vyl.h"

#include "main/run.h"
#include "platform/locales.h"
#include "platform/main.h"
#include "platform/system.h"
#include "runtime/shareabl.h"
#include "util/alarm.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/stable.h"

namespace {

constexpr Natural VERSIONOFFSET = 36;  // program version = bytecode checksum + 36

}  // namespace

int Vyl_Main(char** argv) {
  // The command line comes first: its usage texts need no display.
  if (!Setup::Initialize(argv)) return 1;
  Main_CreateApplication();
  Main_SetupSharedMessage();
  if (Setup::Join() && Main_ActivateOtherInstance(Setup::AllParameters())) return 0;
  Alarm::Initialize();
  SplashScreen_Start();
  FastMemory<400>::Start();
  FastMemory<0>::Start();
  Locales_Initialize();
  Shareable::Start();
  Stable::Setup();
  Run::InstallHooks();
  Run::PutVersion(Run::Load() + VERSIONOFFSET);
  // The set-up and the run need the method run-times: until they exist the
  // process ends cleanly after a successful load.
  SplashScreen_Stop();
  Setup::Halt();
  return 0;
}
