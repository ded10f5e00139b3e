// Notices and answers with dependency lists as the engine's read path
// delivers them from a connection: a malformed one suspends the connection
// with its warning, applies nothing, and what comes after it is ignored; a
// well-formed one is applied and the connection stays; a notice from a
// backend nothing was filed for only warns. Registering on a live
// connection puts the question on the wire.
#include <gtest/gtest.h>

#include <algorithm>

#include "connect/channel.h"
#include "forgetfix.h"
#include "persist/writetok.h"
#include "support/recchannel.h"
#include "support/warnlog.h"

namespace {

using Wire = RecordedWire;

// An imported object's answer: its dependency list, then the instance as a
// natural; a refused list or a short instance marks the stream not ok.
class AnswerReader : public Communicable_Readable {
 public:
  explicit AnswerReader(Forgetable_Readable& filer) : Communicable_Readable("TEST-ANSWER"), filer(filer) {}
  std::pair<bool, WriteToken*> Read(Compressable_Context& context, bool, Readable& in, bool readonly,
                                    Recno_Ref&, Natural&, Recno_Ref&) override {
    if (!Forgetable_Readable::ReadDependencies(in)) {
      in.SetNotOk();
      return {true, nullptr};
    }
    Natural instance = 0;
    in.Read(instance);
    if (in.IsOk() && !readonly)
      filer.Save(NaturalRecord(instance), context.ConnectionId(), context.Backend());
    return {true, nullptr};
  }

 private:
  Forgetable_Readable& filer;
};

QByteArray Msg(quint32 id, const std::string& endpoint, const QByteArray& body) {
  return Word(id) + Word(quint32(endpoint.size())) + QByteArray::fromStdString(endpoint) + body;
}
QByteArray Conf(quint32 id) { return Word(0x80000000u + id); }

class ForgetReadTest : public ForgetStoreTest {
 protected:
  void Connect() {
    Protocol_::Insert(new RecordingChannel(wire), 1, 0, "server", 1, 0, 0, false, false, false, 100);
  }
  void Feed(QByteArray token) {
    Protocol_Connection* connection = Protocol_::engine->Live(1);
    if (!connection) return;
    Protocol_::ProcessRead(1, connection->magic, token.data(), size_t(token.size()));
  }
  bool Suspended() { return Protocol_::engine->Live(1) && Protocol_::engine->Live(1)->suspended; }

  Wire wire;
};

const char SUSPEND[] = "CommunicationError: Suspending ip=server";
const char NOTOK_NOTICE[] = "! msg.IsOk() poctvrte server CHANGES-ANSWER";
const char NOTOK_ANSWER[] = "! msg.IsOk() poctvrte server TEST-ANSWER";

TEST_F(ForgetReadTest, MalformedNoticesAndAnswersSuspendAndApplyNothing) {
  struct Case {
    const char* what;
    bool filed;  // instance 1 of reader A filed under 8 beforehand
    std::vector<QByteArray> tokens;
    std::vector<std::string> warnings;
    bool suspended;
    // Afterwards: the forget calls (the test's closing notice on 8 to 9
    // included), the stamp of (1, 0) (-1: not registered) and the keys.
    std::vector<Forgotten> forgotten;
    int stamp;
    size_t keys;
    bool asked;  // "CHANGES-QUESTION" with stamp 0 went out
  };
  const QByteArray good = NoticeBody({{8, 8}}, 5);
  const std::vector<Case> cases = {
      {"a well-formed notice", true, {Msg(1, "CHANGES-ANSWER", good)}, {}, false, {{"A", 1}}, 6, 0, true},
      {"a notice whose count of ranges runs past the token",
       true,
       {Msg(1, "CHANGES-ANSWER", Word(3) + Word(8) + Word(8) + Word(5))},
       {"CHANGES-ANSWER - notice of 3 ranges cut short", NOTOK_NOTICE, SUSPEND},
       true,
       {},
       0,
       1,
       true},
      {"a notice claiming 2^32 - 1 ranges",
       true,
       {Msg(1, "CHANGES-ANSWER", Word(0xFFFFFFFF) + Word(5))},
       {"CHANGES-ANSWER - notice of 4294967295 ranges cut short", NOTOK_NOTICE, SUSPEND},
       true,
       {},
       0,
       1,
       true},
      {"a notice with its stamp cut short",
       true,
       {Msg(1, "CHANGES-ANSWER", good.left(good.size() - 2))},
       {"CHANGES-ANSWER - notice of 1 ranges cut short", NOTOK_NOTICE, SUSPEND},
       true,
       {},
       0,
       1,
       true},
      {"a notice without even its count",
       true,
       {Msg(1, "CHANGES-ANSWER", QByteArray(3, 0))},
       {"CHANGES-ANSWER - notice cut short", NOTOK_NOTICE, SUSPEND},
       true,
       {},
       0,
       1,
       true},
      {"a notice with bytes after its stamp",
       true,
       {Msg(1, "CHANGES-ANSWER", good + QByteArray(1, 0))},
       {"CHANGES-ANSWER - bytes after the notice", NOTOK_NOTICE, SUSPEND},
       true,
       {},
       0,
       1,
       true},
      {"a notice from a backend nothing was filed for warns and the connection stays",
       false,
       {Msg(1, "CHANGES-ANSWER", good)},
       {"changes from unregistered backend", "changes from unregistered backend"},
       false,
       {},
       -1,
       0,
       false},
      {"a well-formed answer files its instance",
       false,
       {Msg(1, "TEST-ANSWER", DependencyList({8, 9}) + Word(4)), Conf(1)},
       {"Registering backend 1 0 0"},
       false,
       {{"A", 4}},
       6,
       0,
       true},
      {"an answer whose dependency list is not ascending",
       false,
       {Msg(1, "TEST-ANSWER", DependencyList({8, 8}) + Word(4)), Conf(1)},
       {NOTOK_ANSWER, SUSPEND},
       true,
       {},
       -1,
       0,
       false},
      {"an answer whose dependency list ends without its 0",
       false,
       {Msg(1, "TEST-ANSWER", Word(8) + Word(9)), Conf(1)},
       {NOTOK_ANSWER, SUSPEND},
       true,
       {},
       -1,
       0,
       false},
      {"an answer whose body is cut short after its list",
       false,
       {Msg(1, "TEST-ANSWER", DependencyList({8}) + QByteArray(2, 1)), Conf(1)},
       {NOTOK_ANSWER, SUSPEND},
       true,
       {},
       -1,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(1);
    AnswerReader answers(Reader(0));
    ForgetLog().clear();
    if (c.filed) {
      ASSERT_TRUE(File(0, 1, {8}));
    }
    Connect();
    std::remove(PathOf("warnings.log").c_str());
    for (const QByteArray& token : c.tokens) Feed(token);
    // What comes after a malformed token is ignored.
    Feed(Msg(2, "CHANGES-ANSWER", NoticeBody({{8, 9}}, 6)));
    std::vector<std::string> warnings = LoggedWarnings();
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(Suspended(), c.suspended);
    std::vector<Forgotten> forgotten = ForgetLog();
    std::sort(forgotten.begin(), forgotten.end());
    EXPECT_EQ(forgotten, c.forgotten);
    std::vector<Forgetable_Registration> registered = Registrations();
    EXPECT_EQ(registered.empty() ? -1 : int(registered[0].stamp), c.stamp);
    EXPECT_EQ(Keys().size(), c.keys);
    const QByteArray question = Msg(1, "CHANGES-QUESTION", Word(0));
    EXPECT_EQ(std::count(wire.tokens.begin(), wire.tokens.end(), question), c.asked ? 1 : 0);
    wire.tokens.clear();
    End(true);
  }
}

// A notice the engine delivers again (its id was received before) is read
// in full and changes nothing: neither the stamp nor what is filed.
TEST_F(ForgetReadTest, ANoticeDeliveredAgainChangesNothing) {
  Begin(1);
  ASSERT_TRUE(File(0, 1, {8}));
  Connect();
  std::remove(PathOf("warnings.log").c_str());
  Feed(Msg(1, "CHANGES-ANSWER", NoticeBody({{1, 2}}, 4)));
  Feed(Msg(1, "CHANGES-ANSWER", NoticeBody({{8, 8}}, 5)));
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(LoggedWarnings(), std::vector<std::string>{});
  EXPECT_EQ(ForgetLog(), std::vector<Forgotten>{});
  ASSERT_EQ(Registrations().size(), 1u);
  EXPECT_EQ(Registrations()[0].stamp, 4u);
  EXPECT_EQ(Keys().size(), 1u);
  // The next notice is applied.
  Feed(Msg(2, "CHANGES-ANSWER", NoticeBody({{8, 8}}, 6)));
  EXPECT_EQ(ForgetLog(), (std::vector<Forgotten>{{"A", 1}}));
  EXPECT_EQ(Registrations()[0].stamp, 6u);
}

}  // namespace
