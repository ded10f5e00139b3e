// Settings of the run taken from the command line.
#include "util/setup.h"

namespace {
std::string& WorkDir() {
  static std::string workdir;
  return workdir;
}
}  // namespace

std::string Setup::WorkingDirectory() { return WorkDir(); }

const char* Setup::ProgramName() { return "Tenvale"; }

void Setup::SetWorkingDirectory(const std::string& directory) { WorkDir() = directory; }
