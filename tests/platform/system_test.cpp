// System services: memory figures read from process files, opening addresses
// with the desktop's handler and the last error code.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <csignal>

#include "support/commandline.h"
#include "support/pools.h"
#include "support/warnlog.h"

namespace {

class SystemTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    EnsureCoreApplication();
  }
};

TEST_F(SystemTest, MemoryFiguresAreReadInKilobytesAndCappedAtTwoGiB) {
  struct Case {
    const char* text;
    uint64_t bytes;
  } cases[] = {
      {"MemTotal:       16384000 kB\nMemFree: 1 kB\n", 2147483648ull},
      {"MemFree:  77 kB\nMemTotal:    1024 kB\n", 1048576},
      {"MemTotal: 2097152 kB\n", 2147483648ull},
      {"MemTotal: 2097153 kB\n", 2147483648ull},
      {"MemAvailable: 5 kB\nMemTotal: 3 kB", 3072},
  };
  for (const Case& c : cases) {
    WriteFileText(PathOf("meminfo"), c.text);
    EXPECT_EQ(System_ExtractMem(PathOf("meminfo").c_str(), " MemTotal: %lld"), c.bytes) << c.text;
  }
  // The machine's own figure is positive and never above the cap.
  uint64_t total = System_TotalMemory();
  EXPECT_GT(total, 0u);
  EXPECT_LE(total, 2147483648ull);
}

TEST_F(SystemTest, AMissingOrUnusableFigureIsFatal) {
  for (const char* text : {"MemFree: 5 kB\n", "MemTotal: 0 kB\n", "MemTotal: -4 kB\n", ""}) {
    WriteFileText(PathOf("meminfo"), text);
    EXPECT_EXIT(System_ExtractMem(PathOf("meminfo").c_str(), " MemTotal: %lld"),
                testing::KilledBySignal(SIGABRT), "Error #3sy52")
        << text;
  }
  EXPECT_EXIT(System_ExtractMem(PathOf("none").c_str(), " MemTotal: %lld"), testing::KilledBySignal(SIGABRT),
              "Error #3sy40");
}

class Opener : public QObject {
  Q_OBJECT
 public:
  QUrl opened;
 public Q_SLOTS:
  void Open(const QUrl& url) { opened = url; }
};

TEST_F(SystemTest, ExecuteSetsTheLastErrorCode) {
  System_Execute("https://user:s3cret@nosuch.invalid/x");
  EXPECT_EQ(System_LastErrorCode(), 997u);
  std::vector<std::string> warnings = LoggedWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "System_Execute https://nosuch.invalid/x");
  EXPECT_EQ(warnings[1], "System_Execute failed");

  Opener opener;
  QDesktopServices::setUrlHandler("vyltest", &opener, "Open");
  System_Execute("vyltest:doc");
  QDesktopServices::unsetUrlHandler("vyltest");
  EXPECT_EQ(System_LastErrorCode(), 0u);
  EXPECT_EQ(opener.opened, QUrl("vyltest:doc"));
  System_SetLastErrorCode(5);
  EXPECT_EQ(System_LastErrorCode(), 5u);
  System_SetLastErrorCode(0);
}

TEST_F(SystemTest, StoppingASplashThatIsNotShownDoesNothing) { SplashScreen_Stop(); }

}  // namespace

#include "system_test.moc"
