// Method nodes of a written program load and build their run-times: every
// kind whose inputs have run-times, an empty sequence among them, with the
// forward method activated (closing a cycle), executors marking the graph and
// calls on no record finishing without an action.
#include <gtest/gtest.h>

#include "main/configra.h"
#include "main/run.h"
#include "methfix.h"
#include "objects/loader.h"
#include "objects/seqmeth.h"
#include "support/commandline.h"
#include "support/program.h"
#include "util/startup.h"

namespace {

using namespace methodtest;

class MethodLoadTest : public MethodTest {
 protected:
  void TearDown() override {
    // Run-times first (last made first), then the objects.
    for (size_t i = Run::Objects().size(); i-- > 0;) {
      Object& o = *Run::Objects()[i];
      if (Method* m = o.ToMethod(); m && m->RunTimeCount()) delete m->RunTime().Get();
    }
    for (size_t i = Run::Objects().size(); i-- > 0;) {
      Object& o = *Run::Objects()[i];
      if (Column* c = o.ToColumn(); c && c->RunTimeCount()) delete c->RunTime().Get();
      if (Holder* h = o.ToHolder(); h && h->RunTimeCount()) delete h->RunTime().Get();
    }
    Configuration::ClearAll();
    Run::ReleaseObjects();
    MethodTest::TearDown();
  }
};

TEST_F(MethodLoadTest, WrittenProgramBuildsRunTimes) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), R"(version 13
g: GLOBAL_HOLDER
b: BOOL_HOLDER
n: NATURAL_HOLDER
f: FREE_HOLDER "Customer"
fn: BUILD_HOLDER f n
c: NULL_COLUMN f n
r: NULL_COLUMN n f
cb: NULL_COLUMN f b
m: NULL_METHOD f
fm: FORWARD_METHOD f
d: DEREFERENCE_METHOD r m
k: CONDITIONAL_METHOD cb m fm
s: SEQUENCE_METHOD [m fm k]
e: SEQUENCE_METHOD []
a: ASSIGN_METHOD c c c
NEW_DEREFERENCE_METHOD fn f m
NEW_DEREFERENCE_METHOD f n m
FORWARD_IMPLEMENT_METHOD k fm
)"));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
  Run::Load();

  std::vector<Method*> methods;
  for (const Re2<Object>& o : Run::Objects())
    if (Method* m = o->ToMethod()) methods.push_back(m);
  ASSERT_EQ(methods.size(), 9u);
  for (Method* m : methods) m->RunTime();
  Recursive::ActivateAll();

  std::vector<std::string> kinds;
  for (Method* m : methods) {
    SCOPED_TRACE(m->GetName());
    MethodRunTime_Base& rt = *m->RunTime().Get();
    // The loaded empty sequence refuses to name a holder; its run-time has none.
    auto* sequence = dynamic_cast<SequenceMethod*>(m);
    if (sequence && sequence->methods.empty())
      EXPECT_EQ(rt.HolderOf(), nullptr);
    else
      EXPECT_EQ(rt.HolderOf(), m->HolderOf()->RunTime().Get());
    MethodRunTime_Executor executor(rt, METHOD_MAIN);
  }
  EXPECT_TRUE(dynamic_cast<SequenceMethod*>(methods[5]));
  // Calls on no record: the nop, the sequences and those whose columns give
  // nothing finish without an action.
  for (size_t i = 0; i < 7; i++) {
    MethodRunTime_Executor executor(*methods[i]->RunTime().Get(), METHOD_IDLE);
    EXPECT_TRUE(executor.PrepareInvokeExecute(Recno_Ref(), false, false)) << methods[i]->GetName();
  }
}

}  // namespace
