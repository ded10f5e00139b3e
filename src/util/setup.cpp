// Settings of the run taken from the command line.
#include "util/setup.h"

#include <fstream>

#include "persist/lowfile.h"

namespace {
std::string& WorkDir() {
  static std::string workdir;
  return workdir;
}
}  // namespace

std::string Setup::WorkingDirectory() { return WorkDir(); }

const char* Setup::ProgramName() { return "Tenvale"; }

void Setup::SetWorkingDirectory(const std::string& directory) { WorkDir() = directory; }

uint32_t Setup::MemoryChunk() { return 0; }

std::string Setup::GetMessage(const char* language, int n) {
  std::string name = std::string("messages_") + language + ".txt";
  std::ifstream in(Files_Extend(WorkingDirectory(), name.c_str()));
  std::string line;
  for (int i = 0; i < n; i++) {
    if (!std::getline(in, line)) return std::string();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
