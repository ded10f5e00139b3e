// Test support for value code: the memory pools started once per test process
// and a string frame open for the duration of each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "type/strings_.h"
#include "util/autounlo.h"

// Starts the general and the long-lived pools (only the first call does).
void StartPools();

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartPools();
    frame = std::make_unique<AutoUnlocker<String>>();
  }
  void TearDown() override { frame.reset(); }

 private:
  std::unique_ptr<AutoUnlocker<String>> frame;
};
