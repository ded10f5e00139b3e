// Benchmark support: the process's temporary working directory, made and
// entered at the first call and removed when the process exits.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline const std::string& BenchDirectory() {
  // Never destroyed: the removal registered below runs after the static's
  // destructor would, and still reads the path.
  static const std::string& dir = *new std::string([] {
    std::string templ = (std::filesystem::temp_directory_path() / "vylbench.XXXXXX").string();
    std::string made = mkdtemp(templ.data());
    if (chdir(made.c_str()) != 0) abort();
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(BenchDirectory(), ec);
    });
    return made;
  }());
  return dir;
}
