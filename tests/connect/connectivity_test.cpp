// The real vyl with programs that lack the "Connectivity" objects: a program
// that talks to no server runs without them; one with an imported object
// (a server tier) ends its set-up with a report.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/runvyl.h"
#include "support/testdir.h"
#include "tierwriter.h"

namespace {

class ConnectivityTest : public TempDirTest {
 protected:
  void Program(const std::string& text) {
    std::string bytes, error;
    ASSERT_TRUE(TierWriter_Assemble(text, bytes, error)) << error;
    WriteFileText(PathOf("DEFAULT.tier"), bytes);
  }
};

const char WITHOUT[] =
    "version 13\n"
    "prelude without \"Connectivity\" \"Connectivity_Address\" \"Connectivity_Port\"\n";

TEST_F(ConnectivityTest, OnlyAProgramWithServerTiersNeedsTheConnectivityObjects) {
  Program(WITHOUT);
  VylRun quiet = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_TRUE(quiet.exited);
  EXPECT_EQ(quiet.exitcode, 0);
  EXPECT_NE(quiet.warningslog.find("Run::RunIt - starting main runtime activations"), std::string::npos)
      << quiet.warningslog;

  Program(std::string(WITHOUT) + "imported: IMPORT_METHOD global \"DATA\" \"Server-Method\"\n");
  VylRun tiers = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_EQ(tiers.signal, SIGABRT);
  EXPECT_NE(tiers.errorslog.find("Error #6pr36"), std::string::npos) << tiers.errorslog;
  EXPECT_NE(tiers.warningslog.find("the program declares no \"Connectivity\""), std::string::npos)
      << tiers.warningslog;
}

}  // namespace
