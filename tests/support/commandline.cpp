// Test support: the command-line parser in the test process.
#include "support/commandline.h"

#include <QCoreApplication>
#include <cstdlib>

#include "support/pools.h"
#include "util/setup.h"

void EnsureCoreApplication() {
  static int argc = 1;
  static char name[] = "vyltest";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

void UseDataHome(const std::string& directory) {
  if (directory.empty()) unsetenv("XDG_DATA_HOME");
  else setenv("XDG_DATA_HOME", directory.c_str(), 1);
}

bool ParseCommandLine(const std::vector<std::string>& args) {
  EnsureCoreApplication();
  // The parser keeps no pointer into the array, but the run may: keep the
  // texts of the last call alive.
  static std::vector<std::string> texts;
  texts = args;
  std::vector<char*> argv;
  for (std::string& a : texts) argv.push_back(a.data());
  argv.push_back(nullptr);
  return Setup::Initialize(argv.data());
}

void CommandLineTest::SetUp() {
  TempDirTest::SetUp();
  StartPools();
  UseDataHome(PathOf("data"));
}

void CommandLineTest::TearDown() {
  UseDataHome("");
  TempDirTest::TearDown();
}
