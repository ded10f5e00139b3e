// Test fixture of the clock's tests: a fresh working directory for the logs,
// a hand-driven clock, the pools and a string frame, and the process's zone
// set to a named zone of the system's database with the clock initialized.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "support/fakeclock.h"
#include "support/pools.h"
#include "support/testdir.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/setup.h"

class ClockTest : public TempDirTest {
 protected:
  explicit ClockTest(const char* zone) : zone_(zone) {}

  void SetUp() override {
    TempDirTest::SetUp();
    Setup::SetWorkingDirectory(Dir());
    StartPools();
    frame_.emplace();
    setenv("TZ", zone_, 1);
    Alarm::Initialize();
  }
  void TearDown() override {
    frame_.reset();
    TempDirTest::TearDown();
  }

  // The TZ variable as it is now.
  static std::string TZ() {
    const char* tz = getenv("TZ");
    return tz ? tz : "<unset>";
  }
  static String S(const std::string& text) { return String(text.data(), (uint32_t)text.size()); }
  static std::string T(String text) { return Alarm_Text(text); }

  FakeClock clock{1000000, 1750000000};  // up for a while, in June 2025

 private:
  const char* zone_;
  std::optional<AutoUnlocker<String>> frame_;
};
