// Test support for runs of the smallest launching program inside the test
// process: the program and command line of each test, its set-up and start,
// the first idle moment, and the check of a forked child.
#pragma once

#include "support/childcheck.h"
#include "support/commandline.h"

// The launcher as the test's "DEFAULT.tier", the command line
// "-current 100 BLIND".
class LauncherTest : public CommandLineTest {
 protected:
  void SetUp() override;
};

// The program of the command line loaded and set up, the shell's hooks
// installed and the shared sub-columns started.
void Launcher_SetUp();
// The same, then the run's start.
void Launcher_Start();
// Steps until the loop has slowed down (the first idle moment).
void Launcher_Idle();
