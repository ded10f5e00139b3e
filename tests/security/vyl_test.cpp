// Login contexts on the real vyl: a windowless program writes the non-empty
// answers of an initiating step to a file; Python's
// acceptor takes the token and names alice. A run ended with SIGTERM while
// its step is blocked at a stopped KDC closes inside that step. No token byte
// reaches the logs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "security/gsspeer.h"
#include "support/background.h"
#include "support/kdc.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// The idle method appends the answer of step 1 of ARGUMENT to "out.bin"
// (an empty answer appends nothing). The run goes on until it is signalled.
std::string Program(const std::string& argument) {
  return WindowlessHead("",
                        "string_string: BUILD_HOLDER string string\n"
                        "string_natural: BUILD_HOLDER string natural\n") +
         R"(create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
bind "main" (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string "out.bin") create)
token: SYSTEM_COLUMN string_natural string "Security::InitContext"
step: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string_natural string "out.bin") token) write
bind "Application_Idle" (DEREFERENCE_METHOD (SELECT_COLUMN string_natural (CONSTANT_COLUMN_STRING app_natural string ")" +
         argument + R"(") (CONSTANT_COLUMN_NATURAL app_natural natural 1)) step)
)";
}

// The length of the GSSAPI token at the start of bytes (its DER header).
size_t TokenLength(const std::string& bytes) {
  if (bytes.size() < 2 || (unsigned char)bytes[0] != 0x60) return 0;
  unsigned char first = bytes[1];
  if (first < 0x80) return 2 + first;
  size_t n = first & 0x7f, length = 0;
  if (bytes.size() < 2 + n) return 0;
  for (size_t i = 0; i < n; ++i) length = length << 8 | (unsigned char)bytes[2 + i];
  return 2 + n + length;
}

class SecurityVylTest : public TempDirTest {
 protected:
  void WriteProgram(const std::string& argument) {
    ASSERT_TRUE(::WriteProgram(PathOf("DEFAULT.tier"), Program(argument)));
  }
};

TEST_F(SecurityVylTest, TheTokenOfAWindowlessRunIsAcceptedByPython) {
  // A constant string of the program ends at its first NUL byte: the argument
  // without NUL is both the id and the service.
  WriteProgram("host@localhost");
  // The child inherits the realm's environment from this process.
  Background vyl(Dir(), {"-current", "0", "BLIND"}, PathOf("stderr.txt"));
  std::string out;
  for (int waited = 0; waited < 30000 && out.empty(); waited += 20) {
    out = ReadFileText(PathOf("out.bin"));
    if (out.empty()) usleep(20000);
  }
  kill(vyl.pid, SIGTERM);
  int status = vyl.Wait(20000);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string err = ReadFileText(PathOf("stderr.txt"));
  const std::string warnings = ReadFileText(PathOf("warnings.log"));
  const std::string errors = ReadFileText(PathOf("errors.log"));
  EXPECT_EQ(errors, "");
  out = ReadFileText(PathOf("out.bin"));  // every write complete
  ASSERT_GT(out.size(), 1u);
  EXPECT_EQ(out[0], 'C') << warnings;
  const std::string t1 = out.substr(1, TokenLength(out.substr(1)));
  ASSERT_GT(t1.size(), 32u);

  GssPeer peer({"accept"});
  peer.Send(t1);
  EXPECT_FALSE(GssPeer::Token(peer.Line()).empty());
  EXPECT_EQ(peer.Line(), "NAME alice@VYL.TEST");

  // Only names and status texts are logged.
  EXPECT_NE(warnings.find("GSS targetname=host@localhost"), std::string::npos);
  EXPECT_NE(warnings.find("GSS continue"), std::string::npos);
  for (const std::string& log : {warnings, errors, err}) {
    for (size_t at = 0; at + 12 <= t1.size(); at += 12) {
      const std::string slice = t1.substr(at, 12);
      EXPECT_EQ(log.find(slice), std::string::npos);
      EXPECT_EQ(log.find(GssPeer::Hex(slice)), std::string::npos);
    }
  }
}

TEST_F(SecurityVylTest, SigtermDuringABlockedStepClosesAtOnce) {
  WriteProgram("http@localhost");
  Kdc_Instance().Pause();
  Background vyl(Dir(), {"-current", "0", "BLIND"}, PathOf("stderr.txt"));
  // The step has started once its target is logged.
  bool started = false;
  for (int waited = 0; waited < 20000 && !started; waited += 20) {
    started = ReadFileText(PathOf("warnings.log")).find("GSS targetname=http@localhost") != std::string::npos;
    if (!started) usleep(20000);
  }
  ASSERT_TRUE(started);
  usleep(300000);
  kill(vyl.pid, SIGTERM);
  int status = vyl.Wait();
  Kdc_Instance().Resume();
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The run ended inside the blocked step: the step never came to an end
  // of its own (an answer or the library giving up on the paused server).
  const std::string log = ReadFileText(PathOf("warnings.log"));
  for (const char* end : {"GSS error", "GSS success", "GSS continue"})
    EXPECT_EQ(log.find(end), std::string::npos) << end << "\n" << log;
  EXPECT_NE(ReadFileText(PathOf("stderr.txt")).find("Closing ..."), std::string::npos);
  EXPECT_EQ(ReadFileText(PathOf("out.bin")), "");
}

}  // namespace
