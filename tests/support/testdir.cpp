// Temporary working directories for tests.
#include "support/testdir.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Every test process works in a directory of its own from its start, so that
// what a test writes outside a TempDirTest (the logs of a fatal report in a
// death test, say) never lands in the build tree nor meets the files of a
// test running at the same time.
class ProcessDirectory {
 public:
  ProcessDirectory() {
    std::error_code ec;
    std::string templ = (std::filesystem::temp_directory_path(ec) / "vyltestproc.XXXXXX").string();
    if (ec || !mkdtemp(templ.data())) return;
    dir_ = templ;
    owner_ = getpid();
    if (chdir(dir_.c_str()) != 0) dir_.clear();
  }
  // Forked children (death tests, crash tests) share the directory: only the
  // process that made it removes it.
  ~ProcessDirectory() {
    std::error_code ec;
    if (!dir_.empty() && getpid() == owner_) std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
  pid_t owner_ = 0;
};

ProcessDirectory processdirectory;

}  // namespace

void TempDirTest::SetUp() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) previous_ = cwd;
  std::string templ = (std::filesystem::temp_directory_path() / "vyltest.XXXXXX").string();
  char* made = mkdtemp(templ.data());
  ASSERT_NE(made, nullptr);
  dir_ = made;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void TempDirTest::TearDown() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
  }
  // VYL_KEEP_TEST_DIRS=1 keeps every test's directory, for a person to look
  // at what a test made (its pictures, logs and files); the path is printed.
  if (getenv("VYL_KEEP_TEST_DIRS") && !dir_.empty()) {
    printf("kept %s\n", dir_.c_str());
    return;
  }
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
