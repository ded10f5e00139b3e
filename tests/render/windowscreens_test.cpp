// The first-show geometry of a main window on a desktop of two screens side
// by side (the offscreen platform's screens from a configuration file): the
// requested place picks the screen, a window that would pass a screen's
// edge is moved back onto it, one wider than the screen gets its width and
// its left edge, a place on no screen falls back to the primary one, and a
// request of 0 x 0 applies nothing. The platform reads its screens when the
// application object is made, so the program runs in a process started
// afresh with the configuration in its environment.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include "support/controlprog.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/scopedenv.h"
#include "support/testdir.h"
#include "support/windowfix.h"

namespace {

// Left: 800 x 600 at the origin, the primary one; right: 1024 x 768 beside
// it. No window frames, so a window's place is its geometry's.
const char SCREENS[] = R"({
  "windowFrameMargins": false,
  "screens": [
    {"name": "Left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "Right", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]
})";

class WindowScreensTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), WindowProgram()));
  }
};

TEST_F(WindowScreensTest, TheFirstShowPlacesTheWindowOnItsScreen) {
  const std::string config = PathOf("screens.json");
  WriteFileText(config, SCREENS);
  GuiApp_Environment();
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
  // A child that starts afresh: no application object made before.
  const std::string style = testing::FLAGS_gtest_death_test_style;
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  ModelProgram_Run([](ModelProgram& p) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the platform did not take the two screens";
    ASSERT_EQ(QGuiApplication::primaryScreen()->name(), "Left");
    WindowScene scene(p);
    struct Case {
      const char* what;
      int x, y, width, height;
      QRect placed;  // null: the window keeps its own place
      const char* screen;
    };
    const Case cases[] = {
        {"on the right screen", 900, 100, 400, 300, QRect(900, 100, 400, 300), "Right"},
        {"past the right screen's right edge", 1700, 50, 400, 300, QRect(1424, 50, 400, 300), "Right"},
        {"wider than the right screen", 850, 40, 2000, 300, QRect(800, 40, 1024, 300), "Right"},
        {"past the left screen's bottom", 100, 500, 300, 200, QRect(100, 400, 300, 200), "Left"},
        {"on no screen", 5000, 5000, 400, 300, QRect(400, 300, 400, 300), "Left"},
        {"taller than the left screen", 20, 20, 300, 900, QRect(20, 0, 300, 600), "Left"},
    };
    Natural n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      n++;
      scene.windowflags[n] = 0x5;
      scene.content[n] = 100 + n;
      scene.types[100 + n] = 2;
    }
    p.Start();
    n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      n++;
      QWidget* window = scene.Open(n, Natural(c.width), Natural(c.height), Natural(c.x), Natural(c.y));
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      EXPECT_EQ(window->geometry(), c.placed);
      QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
      ASSERT_NE(screen, nullptr);
      EXPECT_EQ(screen->name(), c.screen);
      EXPECT_TRUE(window->windowFlags() & Qt::CustomizeWindowHint);
      EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    }

    // 0 x 0 requests nothing: none of the first show's flags, and the
    // window where Qt put it rather than at the place asked for.
    n++;
    scene.windowflags[n] = 0x5;
    QWidget* window = scene.Open(n, 0, 0, 900, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_NE(window->pos(), QPoint(900, 100));
  });
  testing::FLAGS_gtest_death_test_style = style;
}

}  // namespace
