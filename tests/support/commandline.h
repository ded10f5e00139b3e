// Test support: running the command-line parser in the test process, with a
// Qt application object and the application data folders under the test's
// directory.
#pragma once

#include <string>
#include <vector>

#include "support/testdir.h"

// Creates the process's Qt application object once.
void EnsureCoreApplication();

// Points the application data location at directory (XDG_DATA_HOME); an
// empty directory gives the variable up again, so that child processes do
// not inherit it.
void UseDataHome(const std::string& directory);

// Setup::Initialize on the arguments (argument 0 is the executable).
bool ParseCommandLine(const std::vector<std::string>& args);

// A fresh directory, the pools started, and application data folders kept
// under the test's directory ("data").
class CommandLineTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
