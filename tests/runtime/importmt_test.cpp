// The imported method: invoking sends nothing, executing queues one WRITE
// naming the record (compressed on the connection it goes out on), a clash
// or a missing record sends nothing, and a soft reset leaves it alone while
// it keeps its origin writable.
#include <gtest/gtest.h>

#include "connect/resetable.h"
#include "importcofix.h"

namespace importtest {
namespace {

class ImportMethodTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    method = new ImportedMethod(Re<Holder>(*s), "SERVER", 1, "Send");
    rt = method->RunTime().Get();
  }
  void TearDown() override {
    delete rt;
    delete method;
    ImportTest::TearDown();
  }
  // Invokes and executes as an executor does.
  MethodRunTime_Invoked Run(const Recno_Ref& record) {
    MethodRunTime_Invoked invoked = rt->Invoke(record);
    if (invoked.action) invoked.action->Execute();
    delete invoked.action;
    return invoked;
  }

  ImportedMethod* method = nullptr;
  MethodRunTime* rt = nullptr;
};

TEST_F(ImportMethodTest, InvokingSendsNothingAndExecutingSendsTheRecordOnce) {
  Connect();
  MethodRunTime_Invoked invoked = rt->Invoke(S("order 7"));
  ASSERT_NE(invoked.action, nullptr);
  EXPECT_FALSE(invoked.pending);
  EXPECT_TRUE(invoked.remote);
  EXPECT_FALSE(invoked.action->IsCallback());
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Protocol_::PendingWrites(), 0u);
  invoked.action->Execute();
  delete invoked.action;
  EXPECT_EQ(Protocol_::PendingWrites(), 1u);
  std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].endpoint, "Send-CONNECT-INVOKE");
  // A miss: 255, then the string's plain form.
  EXPECT_EQ(sent[0].body.Hex(), "FF 07 00 00 00 6F 72 64 65 72 20 37");
  // The same record again is a hit in the connection's list.
  Run(S("order 7"));
  sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body.Hex(), "00");
  // Sent again on a new connection, both go in full: fresh lists.
  Disconnect();
  Connect();
  sent = Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body.Hex(), "FF 07 00 00 00 6F 72 64 65 72 20 37");
  EXPECT_EQ(sent[1].body.Hex(), "00");
  EXPECT_EQ(rt->HolderOf(), &H(*s));
}

TEST_F(ImportMethodTest, AClashOrNoRecordSendsNothing) {
  Connect();
  MethodRunTime_hooks.clashcount = [] { return 2u; };
  Run(S("x"));
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(LoggedWarnings().size() <= 1u);  // the pool's note only
  MethodRunTime_hooks.clashcount = [] { return 0u; };
  size_t warnings = LoggedWarnings().size();
  MethodRunTime_Invoked invoked = Run(Recno_Ref());
  EXPECT_TRUE(invoked.remote);
  EXPECT_TRUE(Take().empty());
  std::vector<std::string> logged = LoggedWarnings();
  ASSERT_EQ(logged.size(), warnings + 1);
  EXPECT_EQ(logged.back(), "ImportedMethod::Execute - Send invoked on no record, nothing sent");
}

TEST_F(ImportMethodTest, ASoftResetLeavesItAndItKeepsItsOriginWritable) {
  EXPECT_TRUE(Resetable::WritableOrigin(1));
  EXPECT_FALSE(Resetable::WritableOrigin(2));
  Disconnect();
  Run(S("queued"));
  Resetable::ResetOrigin(1);
  Connect();
  std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].endpoint, "Send-CONNECT-INVOKE");
}

}  // namespace
}  // namespace importtest
