// Test support for value code: the memory pools started once per test process
// and, per test, a fresh working directory (for the logs) with a string frame
// open for the test's duration.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/testdir.h"
#include "type/strings_.h"
#include "util/autounlo.h"

// Starts the long-lived, object-vector and general pools (when not started yet).
void StartPools();

class FrameTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Warnings() const { return ReadFileText(PathOf("warnings.log")); }

 private:
  std::unique_ptr<AutoUnlocker<String>> frame;
};
