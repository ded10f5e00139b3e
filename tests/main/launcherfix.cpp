// Runs of the smallest launching program inside the test process.
#include "launcherfix.h"

#include "launcher.h"
#include "main/run.h"
#include "runtime/shareabl.h"
#include "support/program.h"

void LauncherTest::SetUp() {
  CommandLineTest::SetUp();
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TIERWRITER_LAUNCHER));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "100", "BLIND"}));
}

void Launcher_SetUp() {
  Shareable::Start();
  Run::InstallHooks();
  // The version is set from Load's result before Setup runs.
  Run::PutVersion(Run::Load() + 36);
  Run::Setup();
}

void Launcher_Start() {
  Launcher_SetUp();
  Run::Start();
}

void Launcher_Idle() {
  // Steps at most ten times, stopping early once FastMode turns false, so a run that never slows
  // down still returns.
  for (int i = 0; i < 10 && Run::FastMode(); i++) Run::MainStep(false);
}
