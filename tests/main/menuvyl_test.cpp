// The menus on the real vyl, windowless: mistyped reserved names end the
// load with their line, and a program without "Menu_Consume" ends set-up
// with a warning naming it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

using testing::HasSubstr;

class MenuVylTest : public TempDirTest {
 protected:
  void Program(const std::string& text) { ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text)); }
  VylRun Blind() { return RunVyl(Dir(), {"-current", "0", "BLIND"}); }
  // The launcher whose binding from is replaced by to.
  static std::string Replaced(const std::string& from, const std::string& to) {
    std::string text = LauncherProgram(13, "", "(NULL_METHOD global)");
    ReplaceOnce(text, from, to);
    return text;
  }
};

TEST_F(MenuVylTest, AMistypedNameEndsTheLoadWithItsLine) {
  struct Row {
    const char* from;
    const char* to;
    const char* error;
  };
  const Row rows[] = {
      {"bind \"Menu_Separator\" (NULL_COLUMN menu bool)",
       "bind \"Menu_Separator\" (FREE_COLUMN (NULL_COLUMN menu bool) \"Stored\")", "Error #6me725"},
      {"bind \"Menu_ItemAt\" (NULL_COLUMN menu_natural menu)",
       "bind \"Menu_ItemAt\" (NULL_COLUMN menu_natural natural)", "Error #6me717"},
      {"bind \"Menu_Consume\" (NULL_METHOD menu)", "bind \"Menu_Consume\" (NULL_METHOD natural)",
       "Error #6me810"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    Program(Replaced(row.from, row.to));
    unlink(PathOf("errors.log").c_str());
    VylRun r = Blind();
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_THAT(r.errorslog, HasSubstr(row.error));
  }
}

TEST_F(MenuVylTest, AProgramWithoutTheConsumeMethodEndsSetUp) {
  Program(Replaced("bind \"Menu_Consume\" (NULL_METHOD menu)\n", ""));
  VylRun r = Blind();
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_THAT(r.warningslog, HasSubstr("Menu::Setup - the program declares no \"Menu_Consume\""));
  EXPECT_THAT(r.errorslog, HasSubstr("Error #6me850"));
}

}  // namespace
