// Linked into every benchmark: before main, a temporary folder of the
// process's own becomes TMPDIR and the user's data folder (XDG_DATA_HOME)
// for the benchmarks, the programs they start and the libraries they call,
// and at exit it is removed with everything in it, so no run leaves
// anything behind.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

std::string& Folder() {
  static std::string& folder = *new std::string;
  return folder;
}

const bool made = [] {
  std::string templ = (std::filesystem::temp_directory_path() / "vylbench-run.XXXXXX").string();
  if (!mkdtemp(templ.data())) abort();
  Folder() = templ;
  setenv("TMPDIR", templ.c_str(), 1);
  setenv("XDG_DATA_HOME", templ.c_str(), 1);
  atexit([] {
    // Leave it first: a benchmark may still stand in a folder inside.
    if (chdir("/") != 0) return;
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  return true;
}();

}  // namespace
