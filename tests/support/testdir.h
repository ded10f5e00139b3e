// Test fixture that gives every test a fresh temporary working directory and
// makes it the current directory for the test's duration. Outside the
// fixture a test process works in a temporary directory of its own, removed
// when the process ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Absolute path of the test's directory, without a trailing "/".
  const std::string& Dir() const { return dir_; }
  // Dir() + "/" + name.
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  std::string previous_;
};

// Reads a whole file; empty when it does not exist.
std::string ReadFileText(const std::string& path);
// Writes a whole file (replacing it).
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// Copies a file keeping its holes (a data file is large and mostly holes):
// only the extents that hold data are read and written. False on an error.
bool CopyFileKeepingHoles(const std::string& from, const std::string& to);
