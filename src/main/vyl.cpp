// The life of the process: command line, application object, single-instance
// hand-over, start-up, loading, the run, and the exit or restart.
#include "main/vyl.h"

#include <unistd.h>

#include <cstdlib>

#include "error/errors.h"
#include "main/run.h"
#include "persist/lowfile.h"
#include "platform/locales.h"
#include "platform/system.h"
#include "runtime/shareabl.h"
#include "util/alarm.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/stable.h"

namespace {

constexpr Natural VERSIONOFFSET = 36;  // program version = bytecode checksum + 36

}  // namespace

int Vyl_Main(char** argv, const Vyl_Process& process, const Vyl_Module* module) {
  // The command line comes first: its usage texts need no display.
  if (!Setup::Initialize(argv)) return 1;
  process.createapplication();
  process.setupsharedmessage();
  if (Setup::Join() && process.activateotherinstance(Setup::AllParameters())) return 0;
  Alarm::Initialize();
  SplashScreen_Start();
  FastMemory<400>::Start();
  FastMemory<0>::Start();
  Locales_Initialize();
  Shareable::Start();
  Stable::Setup();
  Run::InstallHooks();
  Run::PutVersion(Run::Load() + VERSIONOFFSET);
  if (module) {
    if (module->loaded) module->loaded();
    Run::modulesetup = module->setup;
    Run::moduleshutdown = module->shutdown;
  }
  Run::RunIt();
  if (Run::ShouldResetAndRestartOnExit()) {
    // A fresh start of the same executable with the same arguments.
    SplashScreen_Stop();
    unlink(Files_Extend(Setup::WorkingDirectory(), ".position").c_str());
    std::string binary = Setup::BinaryPath();
    execv(binary.c_str(), process.originalarguments());
    AssertFail(ERROR_SYSTEMCALL, "main/vyl", 50);
  }
  Run::Close();
  if (Run::ShouldReportErrorOnExit()) exit(1);
  return 0;
}
