// Temporary working directories for tests.
#include "support/testdir.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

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
  // VYL_KEEP_TEST_DIRS=FOLDER copies every test's directory into FOLDER,
  // named after the test, for a person to look at what it made (pictures,
  // logs, files). The directory itself goes as always.
  const char* keep = getenv("VYL_KEEP_TEST_DIRS");
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (keep && *keep && test && !dir_.empty()) {
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
      if (c == '/') c = '_';
    // Data files are large and mostly holes: copied keeping them.
    namespace fs = std::filesystem;
    const fs::path to = fs::path(keep) / name;
    std::error_code walked;
    fs::create_directories(to, walked);
    for (fs::recursive_directory_iterator it(dir_, walked), end; !walked && it != end; it.increment(walked)) {
      const fs::path target = to / fs::relative(it->path(), dir_);
      std::error_code ec;
      if (it->is_directory(ec))
        fs::create_directories(target, ec);
      else if (it->is_regular_file(ec))
        CopyFileKeepingHoles(it->path().string(), target.string());
    }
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

bool CopyFileKeepingHoles(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  struct stat st;
  bool ok = out >= 0 && fstat(in, &st) == 0;
  std::vector<char> buffer(1 << 20);
  // Data extents one after another; a file system without SEEK_DATA
  // reports the whole file as one.
  for (off_t at = 0; ok && at < st.st_size;) {
    off_t data = lseek(in, at, SEEK_DATA);
    if (data < 0) break;  // no data after at: the rest is a hole
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) hole = st.st_size;
    for (off_t p = data; ok && p < hole;) {
      ssize_t n = pread(in, buffer.data(), size_t(std::min<off_t>(hole - p, off_t(buffer.size()))), p);
      ok = n > 0 && pwrite(out, buffer.data(), size_t(n), p) == n;
      p += n > 0 ? n : 0;
    }
    at = hole;
  }
  ok = ok && ftruncate(out, st.st_size) == 0;
  if (out >= 0) ok = close(out) == 0 && ok;
  close(in);
  return ok;
}
