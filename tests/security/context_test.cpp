// Login-context steps in one process against the tests' own KDC: the
// exchange between our initiator and acceptor, python3-gssapi as the peer
// of each, the failures the library reports, the outcomes of a substituted
// library call, the oversized input, and a step blocked in the library
// while the polling goes on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/security.h"
#include "security/gsspeer.h"
#include "support/kdc.h"
#include "support/pools.h"
#include "support/warnlog.h"
#include "util/alarm.h"

namespace {

void SleepMs(int ms) {
  // Splits ms into whole seconds and nanoseconds for nanosleep.
  timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000};
  nanosleep(&ts, nullptr);
}

// A String with no buffer gives an empty string, so empty answers compare as "".
std::string Bytes(const String& s) { return std::string(s.Str() ? s.Str() : "", s.Length()); }
String Arg(const std::string& bytes) { return String(bytes.data(), (uint32_t)bytes.size()); }

// Init and Accept ask for step k of a context. An empty answer means the step is not ready or not
// allowed.
std::string Init(const std::string& argument, Natural k) {
  return Bytes(Security_InitContext(Arg(argument), k));
}
std::string Accept(const std::string& argument, Natural k) {
  return Bytes(Security_AcceptContext(Arg(argument), k));
}
// The argument is the id, a NUL, then the input. An argument without a NUL is tested further down.
std::string Id(const char* id, const std::string& input) { return std::string(id) + '\0' + input; }

// Polls as the main loop does until a step is collected, at most ms.
bool Collect(int ms = 30000) {
  // Polls every 5 ms, as the main loop would. Gives up after ms milliseconds, 30 seconds by
  // default.
  for (int waited = 0; waited < ms; waited += 5) {
    if (Security_Step()) return true;
    SleepMs(5);
  }
  return false;
}

// Asks for step k until its answer is there.
std::string InitStep(const std::string& argument, Natural k) {
  // The first ask starts the step and answers empty while it runs. Once it is collected, asking
  // again gives the answer. An answer already present is returned at once.
  std::string first = Init(argument, k);
  if (!first.empty()) return first;
  EXPECT_TRUE(Collect());
  return Init(argument, k);
}
std::string AcceptStep(const std::string& argument, Natural k) {
  std::string first = Accept(argument, k);
  if (!first.empty()) return first;
  EXPECT_TRUE(Collect());
  return Accept(argument, k);
}

bool Logged(const std::string& message) {
  for (const std::string& line : LoggedWarnings())
    if (line == message) return true;
  return false;
}
// rfind at position 0 matches only lines that start with the prefix.
bool LoggedPrefix(const std::string& prefix) {
  for (const std::string& line : LoggedWarnings())
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

class SecurityTest : public FrameTest {
 protected:
  void TearDown() override {
    // Restores the library call and checks that no step was left running for the next test.
    Security_SetCall(nullptr);
    EXPECT_FALSE(Security_Running());
    FrameTest::TearDown();
  }
};

TEST_F(SecurityTest, InitiatorAndAcceptorCompleteAnExchange) {
  const std::string c1 = Id("c1", "host@localhost");
  EXPECT_EQ(Init(c1, 1), "");
  EXPECT_TRUE(Security_Running());
  // While the step runs: the same step, the next one and another id answer
  // empty and start nothing.
  EXPECT_EQ(Init(c1, 1), "");
  EXPECT_EQ(Init(c1, 2), "");
  EXPECT_EQ(Accept(Id("other", "x"), 1), "");
  ASSERT_TRUE(Collect());
  EXPECT_FALSE(Security_Running());
  // A continuing answer is "C" followed by the token. Step 0 and any step past the next one answer
  // empty.
  const std::string r1 = Init(c1, 1);
  ASSERT_GT(r1.size(), 20u);
  EXPECT_EQ(r1[0], 'C');
  const std::string t1 = r1.substr(1);
  EXPECT_EQ(Init(c1, 0), "");
  EXPECT_EQ(Init(c1, 3), "");  // beyond the next step
  EXPECT_FALSE(Security_Running());

  // The acceptor a1 takes t1, answers "S" with its token, and records the initiator's name.
  const std::string r2 = AcceptStep(Id("a1", t1), 1);
  ASSERT_GT(r2.size(), 1u);
  EXPECT_EQ(r2[0], 'S');
  EXPECT_EQ(Bytes(Security_SourceName(Arg("a1"))), "alice@VYL.TEST");
  EXPECT_EQ(InitStep(Id("c1", r2.substr(1)), 2), "S");

  // Finished steps keep answering; a finished context starts nothing more.
  EXPECT_EQ(Init(c1, 1), r1);
  EXPECT_EQ(Init(Id("c1", "anything"), 2), "S");
  EXPECT_EQ(Init(c1, 3), "");
  // a1 finished at step 1, so step 2 starts nothing.
  EXPECT_EQ(Accept(Id("a1", t1), 2), "");
  EXPECT_FALSE(Security_Running());
  // Only the accepting context has a source name, so the initiator c1 and unknown ids give "".
  EXPECT_EQ(Bytes(Security_SourceName(Arg("c1"))), "");
  EXPECT_EQ(Bytes(Security_SourceName(Arg("unknown"))), "");

  // The id first met during the other step starts once nothing runs.
  const std::string other = AcceptStep(Id("other", "x"), 1);
  EXPECT_EQ(other[0], 'E');
  EXPECT_EQ(Bytes(Security_SourceName(Arg("other"))), "");

  EXPECT_TRUE(Logged("GSS targetname=host@localhost"));
  EXPECT_TRUE(Logged("GSS continue"));
  EXPECT_TRUE(Logged("GSS success"));
  EXPECT_TRUE(Logged("GSS Accept source name = alice@VYL.TEST"));
}

TEST_F(SecurityTest, AnArgumentWithoutNulIsIdAndService) {
  // With no NUL, the whole argument serves as both id and service.
  const std::string r = InitStep("host@localhost", 1);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], 'C');
  EXPECT_TRUE(Logged("GSS targetname=host@localhost"));
}

TEST_F(SecurityTest, PythonAcceptsOurTokensAndNamesAlice) {
  const std::string r1 = InitStep(Id("p1", "host@localhost"), 1);
  ASSERT_EQ(r1[0], 'C');
  // The peer answers with a token line and then a NAME line.
  GssPeer peer({"accept"});
  peer.Send(r1.substr(1));
  const std::string line = peer.Line();
  const std::string t2 = GssPeer::Token(line);
  ASSERT_FALSE(t2.empty()) << line;
  EXPECT_EQ(peer.Line(), "NAME alice@VYL.TEST");
  EXPECT_EQ(InitStep(Id("p1", t2), 2), "S");
}

TEST_F(SecurityTest, OurAcceptorTakesPythonTokens) {
  GssPeer peer({"init", "host@localhost"});
  const std::string line = peer.Line();
  const std::string t1 = GssPeer::Token(line);
  ASSERT_FALSE(t1.empty()) << line;
  const std::string r = AcceptStep(Id("p2", t1), 1);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], 'S');
  EXPECT_EQ(Bytes(Security_SourceName(Arg("p2"))), "alice@VYL.TEST");
  peer.Send(r.substr(1));
  EXPECT_EQ(peer.Line(), "COMPLETE");
}

TEST_F(SecurityTest, LibraryFailuresAnswerE) {
  struct Case {
    const char* name;
    std::function<std::string()> run;
  };
  // A good initiator token for the damaged-token case.
  const std::string t1 = InitStep(Id("f0", "host@localhost"), 1).substr(1);
  ASSERT_GT(t1.size(), 16u);
  const Case cases[] = {
      {"unknown service", [] { return InitStep(Id("f1", "nosuch@localhost"), 1); }},
      // The library refuses to import an empty name: no step runs.
      {"empty service",
       [] {
         std::string r = Init(Id("f4", ""), 1);
         EXPECT_FALSE(Security_Running());
         return r;
       }},
      {"no ticket",
       [] {
         // The tickets are restored right after the step so later cases and tests still have
         // credentials.
         EXPECT_TRUE(Kdc_Instance().Kdestroy());
         std::string r = InitStep(Id("f2", "host@localhost"), 1);
         EXPECT_TRUE(Kdc_Instance().Kinit());
         return r;
       }},
      {"damaged token",
       [&t1] {
         std::string damaged = t1;
         // Flips one bit near the end of a good token.
         damaged[damaged.size() - 5] ^= 0x40;
         return AcceptStep(Id("f3", damaged), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every failure answers "E" and logs lines starting "GSS error ", "major: " and "minor: ".
    const std::string r = c.run();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], 'E');
    EXPECT_TRUE(LoggedPrefix("GSS error "));
    EXPECT_TRUE(LoggedPrefix("major: "));
    EXPECT_TRUE(LoggedPrefix("minor: "));
    std::remove("warnings.log");
  }
  // An ended context starts nothing more.
  EXPECT_EQ(Init(Id("f1", "x"), 2), "");
  EXPECT_FALSE(Security_Running());
}

// Substituted library calls.
gss_buffer_desc Token(const char* text) {
  // Copies the text without a terminator, so length is strlen(text).
  gss_buffer_desc b;
  b.length = strlen(text);
  b.value = malloc(b.length);
  memcpy(b.value, text, b.length);
  return b;
}
// Each substitute sets the outputs through call's pointers and returns a status instead of calling
// the library.
OM_uint32 SupplementaryOnly(Security_Call& call) {
  *call.minor = 0;
  return GSS_S_DUPLICATE_TOKEN;
}
OM_uint32 ContinueWithToken(Security_Call& call) {
  *call.output = Token("next");
  *call.minor = 0;
  return GSS_S_CONTINUE_NEEDED;
}
OM_uint32 CompleteWithoutMutual(Security_Call& call) {
  *call.output = Token("last");
  *call.flags = GSS_C_REPLAY_FLAG | GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG;
  return GSS_S_COMPLETE;
}
OM_uint32 CompleteWithMutual(Security_Call& call) {
  *call.flags = GSS_C_MUTUAL_FLAG;
  return GSS_S_COMPLETE;
}
OM_uint32 CompleteWithoutName(Security_Call& call) {
  *call.source = GSS_C_NO_NAME;
  return GSS_S_COMPLETE;
}

TEST_F(SecurityTest, StatusOutcomesOfTheCall) {
  struct Case {
    const char* name;
    Security_CallFunction call;
    bool accept;
    std::string answer;
    const char* warning;
  };
  // The answer is the letter plus any output token, so "Cnext" is "C" followed by "next".
  const Case cases[] = {
      {"supplementary bits alone", SupplementaryOnly, true, "E", "GSS error 2 : 0"},
      {"continue", ContinueWithToken, true, "Cnext", "GSS continue"},
      {"no mutual authentication", CompleteWithoutMutual, false, "Elast",
       "GSS context complete without mutual authentication"},
      {"mutual authentication", CompleteWithMutual, false, "S", "GSS success"},
      {"no initiator name", CompleteWithoutName, true, "E", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Security_SetCall(c.call);
    // Distinct ids make each case a new context.
    const std::string id = "s" + std::to_string(n++);
    const std::string r =
        c.accept ? AcceptStep(Id(id.c_str(), "in"), 1) : InitStep(Id(id.c_str(), "host@localhost"), 1);
    EXPECT_EQ(r, c.answer);
    if (c.warning) {
      EXPECT_TRUE(Logged(c.warning));
    }
    if (c.accept) {
      EXPECT_EQ(Bytes(Security_SourceName(Arg(id))), "");
    }
  }
  EXPECT_TRUE(LoggedPrefix("GSS error "));  // the failed display of the name
  // A context that continues takes its next step.
  Security_SetCall(CompleteWithMutual);
  EXPECT_EQ(AcceptStep(Id("s1", "again"), 2), "E");  // complete, but no initiator name
}

TEST_F(SecurityTest, OversizedInputFailsTheContextWithoutAStep) {
  // 30001 bytes is one over the limit. The context fails with "E" and no step starts. Step 1 keeps
  // answering "E", and step 2 answers empty.
  const std::string big(30001, 'x');
  EXPECT_EQ(Accept(Id("big", big), 1), "E");
  EXPECT_FALSE(Security_Running());
  EXPECT_EQ(Accept(Id("big", "small"), 1), "E");
  EXPECT_EQ(Accept(Id("big", "small"), 2), "");
  EXPECT_FALSE(Security_Running());
  EXPECT_TRUE(Logged("GSS input of 30001 bytes is over the limit of 30000 bytes"));
  // 30,000 bytes fit: the step runs, and the library refuses the token.
  const std::string r = AcceptStep(Id("fits", std::string(30000, 'x')), 1);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], 'E');
}

class CountingEvent : public Alarm_Event {
 public:
  void WakeUp() override { ++wakes; }
  int wakes = 0;
};

TEST_F(SecurityTest, ABlockedStepLeavesThePollingFree) {
  CountingEvent clock, login;
  // clock must wake while the step is blocked. login must stay quiet until the step is collected
  // and Alarm::Step runs.
  Alarm::Register(&clock, 1);
  Alarm::Register(&login, -32);
  // Pausing the KDC keeps the step blocked inside the library.
  Kdc_Instance().Pause();
  EXPECT_EQ(Init(Id("blocked", "http@localhost"), 1), "");
  // The main loop's steps go on: the clock wakes its events, the poll finds
  // nothing to collect.
  for (int polls = 0; polls < 250; ++polls) {
    Alarm::Step();
    ASSERT_FALSE(Security_Step());
    SleepMs(10);
  }
  EXPECT_GE(clock.wakes, 1);
  EXPECT_EQ(login.wakes, 0);
  // Asking again while blocked still answers empty.
  EXPECT_EQ(Init(Id("blocked", "http@localhost"), 1), "");
  Kdc_Instance().Resume();
  ASSERT_TRUE(Collect(20000));
  Alarm::Step();
  EXPECT_EQ(login.wakes, 1);
  Alarm::Unregister(&clock);
  Alarm::Unregister(&login);
  // After collection, the context's first step answers with "C".
  const std::string r = Init(Id("blocked", "http@localhost"), 1);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], 'C');
}

}  // namespace
