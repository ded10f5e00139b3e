// Test support for runs of the smallest launching program inside the test
// process: the program and command line of each test, its set-up and start,
// the first idle moment, and the check of a forked child.
#pragma once

#include <unistd.h>

#include <cstdio>

#include "support/commandline.h"

// In a forked child: a failed condition prints its line and ends the child
// with exit code 1.
#define CHECK(condition)                                      \
  do {                                                        \
    if (!(condition)) {                                       \
      fprintf(stderr, "line %d: %s\n", __LINE__, #condition); \
      _exit(1);                                               \
    }                                                         \
  } while (0)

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
