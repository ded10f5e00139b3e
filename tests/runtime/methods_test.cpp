// The method kinds: what each invocation yields and marks, what its action
// changes, the numbers a new-dereference method uses up, bag and sequence
// composition, the remove method as the insert method's inverse, and
// forward methods.
#include <gtest/gtest.h>

#include "methfix.h"
#include "objects/assmeth.h"
#include "objects/bagmeth.h"
#include "objects/bldholdr.h"
#include "objects/cndmeth.h"
#include "objects/conholdr.h"
#include "objects/dermeth.h"
#include "objects/forwmeth.h"
#include "objects/freeho.h"
#include "objects/insmeth.h"
#include "objects/newdmeth.h"
#include "objects/nopmeth.h"
#include "objects/remmeth.h"
#include "objects/seqmeth.h"
#include "runtime/boolho.h"
#include "runtime/freeho.h"
#include "util/startup.h"

namespace {

using namespace methodtest;

class MethodsTest : public MethodTest {
 protected:
  ConstantHolder naturals;
  BoolHolder_Adaptor booleans;
  void SetUp() override {
    MethodTest::SetUp();
    Keep(naturals);
  }
  // Invokes, returns the flags, and executes and deletes the action.
  struct Result {
    bool action, pending, remote;
  };
  Result InvokeExecute(Method& m, Natural receiver, bool execute = true) {
    MethodRunTime_Invoked i = RT(m).Invoke(N(receiver));
    if (i.action && execute) i.action->Execute();
    delete i.action;
    return Result{i.action != nullptr, i.pending, i.remote};
  }
  static std::vector<Natural> Nats(const std::vector<Recno_Ref>& records) {
    std::vector<Natural> n;
    for (const Recno_Ref& r : records) n.push_back(Nat(r));
    return n;
  }
};

TEST_F(MethodsTest, NopAndUnimplementedForward) {
  NopMethod nop(Re<Holder>(naturals), "nop");
  ForwardMethod forward(Re<Holder>(naturals), "fw");
  Keep(nop);
  Keep(forward);
  for (Method* m : {static_cast<Method*>(&nop), static_cast<Method*>(&forward)}) {
    Result r = InvokeExecute(*m, 3);
    EXPECT_FALSE(r.action || r.pending || r.remote);
    EXPECT_EQ(RT(*m).HolderOf(), naturals.RunTime().Get());
    MethodRunTime_Executor executor(RT(*m), METHOD_MAIN);
    EXPECT_TRUE(executor.PrepareInvokeExecute(N(3), false, false));
  }
}

// (reference value, its level, inner action, inner pending, inner remote) ->
// (action, pending, remote, receiver of the inner method).
TEST_F(MethodsTest, Dereference) {
  struct Row {
    bool refnull;
    int reflevel;
    bool inneraction, innerpending, innerremote;
    Result expect;
    std::vector<Natural> receivers;
  };
  const std::vector<Row> rows = {
      {true, 1, true, false, false, {false, false, false}, {}},
      {true, -1, true, false, false, {false, true, false}, {}},
      {false, 1, true, false, true, {true, false, true}, {1007}},
      {false, -2, true, false, false, {true, true, false}, {1007}},
      {false, 1, false, true, true, {false, true, true}, {1007}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.refnull << row.reflevel << row.inneraction << row.innerpending);
    TestColumn reference("ref");
    FakeMethod inner("inner");
    reference.nulls = row.refnull;
    reference.level = Level(row.reflevel);
    inner.action = row.inneraction;
    inner.pending = row.innerpending;
    inner.remote = row.innerremote;
    DereferenceMethod m(Re<Column>(reference), Re<Method>(inner), "deref");
    Keep(reference);
    Keep(inner);
    Keep(m);
    Result r = InvokeExecute(m, 7);
    EXPECT_EQ(r.action, row.expect.action);
    EXPECT_EQ(r.pending, row.expect.pending);
    EXPECT_EQ(r.remote, row.expect.remote);
    EXPECT_EQ(Nats(inner.receivers), row.receivers);
    EXPECT_EQ(RT(m).HolderOf(), &ScriptHolder());
  }
}

TEST_F(MethodsTest, Conditional) {
  struct Row {
    int condition;  // 0 none, 1 true, 2 false
    int level;
    Result expect;
    std::vector<Natural> yes, no;
  };
  const std::vector<Row> rows = {
      {0, -1, {false, true, false}, {}, {}},
      {0, 1, {false, false, false}, {}, {}},
      {1, 1, {true, false, false}, {4}, {}},
      {2, 1, {true, false, false}, {}, {4}},
      {2, -3, {true, true, false}, {}, {4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.condition << " " << row.level);
    TestColumn condition("c");
    condition.get = [&](const Recno_Ref&) {
      return Recno_Level(row.condition ? booleans.CreateBool(row.condition == 1) : Recno_Ref(), Level(row.level));
    };
    FakeMethod yes("yes"), no("no");
    ConditionalMethod m(Re<Column>(condition), Re<Method>(yes), Re<Method>(no), "cond");
    Keep(condition);
    Keep(yes);
    Keep(no);
    Keep(m);
    Result r = InvokeExecute(m, 4);
    EXPECT_EQ(r.action, row.expect.action);
    EXPECT_EQ(r.pending, row.expect.pending);
    EXPECT_EQ(Nats(yes.receivers), row.yes);
    EXPECT_EQ(Nats(no.receivers), row.no);
  }
}

// The value comes from the right column on the receiver, not on the
// referenced record; a null value is assigned too; the version word has
// every bit set; an imported column is left alone while the handshake
// clashes, though invoked as usual.
TEST_F(MethodsTest, Assign) {
  struct Row {
    bool rightnull, refnull, imported, clash;
    int rightlevel;
    Result expect;
    std::vector<Natural> applied;  // record then value
  };
  const std::vector<Row> rows = {
      {false, false, false, false, 1, {true, false, false}, {1009, 2009}},
      {true, false, false, false, 1, {true, false, false}, {1009, 0}},
      {false, false, false, false, -1, {true, true, false}, {1009, 2009}},
      {false, true, false, false, 1, {false, false, false}, {}},
      {false, false, true, false, 1, {true, false, true}, {1009, 2009}},
      {false, false, true, true, 1, {true, false, true}, {}},
      {false, false, false, true, 1, {true, false, false}, {1009, 2009}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.rightnull << row.refnull << row.imported << row.clash);
    TestColumn reference("ref"), left("left", row.imported), right("right");
    reference.nulls = row.refnull;
    right.nulls = row.rightnull;
    right.offset = 2000;
    right.level = Level(row.rightlevel);
    AssignMethod m(Re<Column>(reference), Re<Column>(left), Re<Column>(right), "assign");
    Keep(reference);
    Keep(left);
    Keep(right);
    Keep(m);
    MethodRunTime_hooks.clashcount = row.clash ? [] { return 1u; } : [] { return 0u; };
    Result r = InvokeExecute(m, 9);
    EXPECT_EQ(r.action, row.expect.action);
    EXPECT_EQ(r.pending, row.expect.pending);
    EXPECT_EQ(r.remote, row.expect.remote);
    std::vector<Natural> applied;
    for (const auto& a : left.applied) {
      applied.push_back(a.record);
      applied.push_back(a.value);
      EXPECT_EQ(a.version, 4294967295u);
    }
    EXPECT_EQ(applied, row.applied);
    EXPECT_TRUE(left.asked.empty());
    if (!row.refnull) EXPECT_EQ(right.asked, std::vector<Natural>{9});
  }
  MethodRunTime_hooks.clashcount = [] { return 0u; };
  TestColumn reference("ref"), left("left"), right("right");
  AssignMethod m(Re<Column>(reference), Re<Column>(left), Re<Column>(right), "assign");
  Keep(reference);
  Keep(left);
  Keep(right);
  Keep(m);
  MethodRunTime_Executor executor(RT(m), METHOD_CHANGEVALUE);
  EXPECT_EQ(reference.flagged, std::vector<uint32_t>{METHOD_CHANGEVALUE});
  EXPECT_EQ(right.flagged, std::vector<uint32_t>{METHOD_CHANGEVALUE});
  EXPECT_TRUE(left.flagged.empty());
  EXPECT_EQ(m.HolderOf(), right.HolderOf());
}

// An insert and a remove on the same bag and columns undo each other; no
// element or no group gives no action; an imported bag is left alone while
// the handshake clashes.
TEST_F(MethodsTest, InsertAndRemove) {
  FakeBag bag("bag");
  TestColumn group("group"), item("item");
  group.offset = 100;
  item.offset = 200;
  InsertMethod insert(Re<Bag>(bag), Re<Column>(group), Re<Column>(item), "ins");
  RemoveMethod remove(Re<Bag>(bag), Re<Column>(group), Re<Column>(item), "rem");
  Keep(bag);
  Keep(group);
  Keep(item);
  Keep(insert);
  Keep(remove);
  bag.sets[101] = {50};
  Result r = InvokeExecute(insert, 1);
  EXPECT_TRUE(r.action);
  EXPECT_FALSE(r.pending || r.remote);
  EXPECT_EQ(bag.sets[101], (std::vector<Natural>{50, 201}));
  r = InvokeExecute(remove, 1);
  EXPECT_TRUE(r.action);
  EXPECT_EQ(bag.sets[101], (std::vector<Natural>{50}));
  EXPECT_EQ(bag.changes, (std::vector<std::string>{"insert 201 101", "remove 201 101"}));

  item.nulls = true;
  item.level = Level(-1);
  r = InvokeExecute(remove, 1);
  EXPECT_FALSE(r.action);
  EXPECT_TRUE(r.pending);
  EXPECT_FALSE(r.remote);
  item.nulls = false;
  item.level = Level(1);
  group.nulls = true;
  r = InvokeExecute(insert, 1);
  EXPECT_FALSE(r.action || r.pending);
  EXPECT_EQ(bag.changes.size(), 2u);

  FakeBag imported("imported", true);
  group.nulls = false;
  InsertMethod importedinsert(Re<Bag>(imported), Re<Column>(group), Re<Column>(item), "ins2");
  Keep(imported);
  Keep(importedinsert);
  MethodRunTime_hooks.clashcount = [] { return 2u; };
  r = InvokeExecute(importedinsert, 1);
  EXPECT_TRUE(r.action && r.remote);
  EXPECT_TRUE(imported.changes.empty());
  MethodRunTime_hooks.clashcount = [] { return 0u; };
  InvokeExecute(importedinsert, 1);
  EXPECT_EQ(imported.changes, std::vector<std::string>{"insert 201 101"});

  MethodRunTime_Executor executor(RT(remove), METHOD_CONTROLSELECT);
  EXPECT_EQ(bag.flagged, std::vector<uint32_t>{METHOD_CONTROLSELECT});
  EXPECT_EQ(group.flagged, std::vector<uint32_t>{METHOD_CONTROLSELECT});
  EXPECT_EQ(item.flagged, std::vector<uint32_t>{METHOD_CONTROLSELECT});
  EXPECT_EQ(RT(insert).HolderOf(), &ScriptHolder());
}

// Three elements of which the second yields no action: the bag action holds
// two and executes them in bag order; pending comes from the bag's levels and
// the invocations; an empty bag gives no action with the bag's level.
TEST_F(MethodsTest, Bag) {
  FakeBag bag("bag");
  FakeMethod each("each");
  BagMethod m(Re<Bag>(bag), Re<Method>(each), "bagm");
  Keep(bag);
  Keep(each);
  Keep(m);
  bag.sets[3] = {10, 20, 30};
  each.remote = true;
  each.during = [&](const Recno_Ref& r) { each.action = Nat(r) != 20; };
  MethodRunTime_Invoked i = RT(m).Invoke(N(3));
  ASSERT_TRUE(i.action);
  EXPECT_FALSE(i.pending);
  EXPECT_TRUE(i.remote);
  EXPECT_EQ(Nats(each.receivers), (std::vector<Natural>{10, 20, 30}));
  i.action->Execute();
  delete i.action;
  EXPECT_EQ(log, (std::vector<std::string>{"execute each", "execute each", "delete each", "delete each"}));

  bag.steplevel = Level(-1);
  i = RT(m).Invoke(N(3));
  EXPECT_TRUE(i.pending);
  delete i.action;

  bag.level = Level(-1);
  Result r = InvokeExecute(m, 4);
  EXPECT_FALSE(r.action || r.remote);
  EXPECT_TRUE(r.pending);

  log.clear();
  each.callback = true;
  bag.steplevel = Level(1);
  i = RT(m).Invoke(N(3));
  EXPECT_TRUE(i.action->IsCallback());
  delete i.action;
}

// Every method is invoked, also after a pending one; remote comes only from
// methods that gave an action; the action runs the collected ones in order,
// nested sequences in place.
TEST_F(MethodsTest, Sequence) {
  FakeMethod a("a", &naturals), b("b"), c("c");
  b.action = false;
  b.pending = true;
  b.remote = true;
  SequenceMethod::Methods list = {Re<Method>(a), Re<Method>(b), Re<Method>(c)};
  SequenceMethod seq(list, "seq");
  Keep(a);
  Keep(b);
  Keep(c);
  Keep(seq);
  MethodRunTime_Invoked i = RT(seq).Invoke(N(2));
  ASSERT_TRUE(i.action);
  EXPECT_TRUE(i.pending);
  EXPECT_FALSE(i.remote);
  i.action->Execute();
  delete i.action;
  EXPECT_EQ(log, (std::vector<std::string>{"execute a", "execute c", "delete a", "delete c"}));
  EXPECT_EQ(RT(seq).HolderOf(), naturals.RunTime().Get());

  a.action = c.action = false;
  i = RT(seq).Invoke(N(2));
  EXPECT_FALSE(i.action);
  EXPECT_FALSE(i.remote);
  EXPECT_TRUE(i.pending);
  EXPECT_EQ(Nats(c.receivers), (std::vector<Natural>{2, 2}));

  a.action = c.action = true;
  c.callback = true;
  SequenceMethod::Methods outerlist = {Re<Method>(seq), Re<Method>(a)};
  SequenceMethod outer(outerlist, "outer");
  Keep(outer);
  log.clear();
  i = RT(outer).Invoke(N(2));
  EXPECT_TRUE(i.action->IsCallback());
  i.action->Execute();
  delete i.action;
  EXPECT_EQ(log, (std::vector<std::string>{"execute a", "execute c", "execute a", "delete a", "delete c",
                                           "delete a"}));

  MethodRunTime_Executor first(RT(outer), METHOD_IDLE);
  MethodRunTime_Executor again(RT(seq), METHOD_IDLE);
  MethodRunTime_Executor other(RT(seq), METHOD_MAIN);
  EXPECT_EQ(a.flagged, (std::vector<uint32_t>{METHOD_IDLE, METHOD_MAIN}));
  EXPECT_EQ(c.flagged, (std::vector<uint32_t>{METHOD_IDLE, METHOD_MAIN}));
}

// Two assignments to one column: the later one in the list wins.
TEST_F(MethodsTest, SequenceWritesInOrder) {
  TestColumn reference("ref"), left("left"), one("one"), two("two");
  one.offset = 1;
  two.offset = 2;
  AssignMethod first(Re<Column>(reference), Re<Column>(left), Re<Column>(one), "1");
  AssignMethod second(Re<Column>(reference), Re<Column>(left), Re<Column>(two), "2");
  SequenceMethod::Methods list = {Re<Method>(first), Re<Method>(second)};
  SequenceMethod seq(list, "seq");
  for (Column* c : {&reference, &left, &one, &two}) Keep(*c);
  Keep(first);
  Keep(second);
  Keep(seq);
  InvokeExecute(seq, 5);
  ASSERT_EQ(left.applied.size(), 2u);
  EXPECT_EQ(left.applied[1].value, 7u);
}

TEST_F(MethodsTest, EmptySequence) {
  SequenceMethod empty(SequenceMethod::Methods(), "empty");
  Keep(empty);
  MethodRunTime_Invoked i = RT(empty).Invoke(N(1));
  EXPECT_FALSE(i.action || i.pending || i.remote);
  EXPECT_EQ(RT(empty).HolderOf(), nullptr);
  MethodRunTime_Executor executor(RT(empty), METHOD_MAIN);
  EXPECT_TRUE(executor.PrepareInvokeExecute(N(1), false, false));
}

// New record numbers of a real free holder: given back at once without an
// action, given back when the action is dropped, kept when it executes.
TEST_F(MethodsTest, NewDereferenceNumbers) {
  FreeHolder free("F");
  Keep(free);
  FakeMethod inner("inner", &free);
  NewDereferenceMethod m(Re<Holder>(naturals), Re<Holder>(free), Re<Method>(inner), false, "new");
  Keep(inner);
  Keep(m);
  auto lid = [&] { return inner.receivers.back()->GetLid(); };

  inner.action = false;
  InvokeExecute(m, 1);
  EXPECT_EQ(lid(), 1u);
  InvokeExecute(m, 1);
  EXPECT_EQ(lid(), 1u);  // given back at once

  inner.action = true;
  InvokeExecute(m, 1, false);
  EXPECT_EQ(lid(), 1u);
  InvokeExecute(m, 1, false);
  EXPECT_EQ(lid(), 1u);  // given back with the dropped action

  InvokeExecute(m, 1, true);
  EXPECT_EQ(lid(), 1u);
  InvokeExecute(m, 1, true);
  EXPECT_EQ(lid(), 2u);  // kept

  // Dropped by the executor while pending online.
  inner.pending = true;
  MethodRunTime_Executor executor(RT(m), METHOD_MAIN);
  EXPECT_FALSE(executor.PrepareInvokeExecute(N(1), false, false));
  EXPECT_EQ(lid(), 3u);
  inner.pending = false;
  EXPECT_TRUE(executor.PrepareInvokeExecute(N(1), false, false));
  EXPECT_EQ(lid(), 3u);
  EXPECT_EQ(RT(m).HolderOf(), naturals.RunTime().Get());
  EXPECT_EQ(inner.flagged, std::vector<uint32_t>{METHOD_MAIN});

  inner.callback = true;
  MethodRunTime_Invoked i = RT(m).Invoke(N(1));
  EXPECT_TRUE(i.action->IsCallback());
  delete i.action;
}

// The indexed form numbers a record of the addable holder and invokes the
// method on the pair (receiver, new record).
TEST_F(MethodsTest, NewDereferenceIndexed) {
  FreeHolder free("F");
  BuildHolder pair{Re<Holder>(naturals), Re<Holder>(free)};
  Keep(free);
  Keep(pair);
  FakeMethod inner("inner", &pair);
  NewDereferenceMethod m(Re<Holder>(naturals), Re<Holder>(free), Re<Method>(inner), true, "new");
  Keep(inner);
  Keep(m);
  Recno_Ref receiver = naturals.RunTime()->CreateNatural(6);
  MethodRunTime_Invoked i = RT(m).Invoke(receiver);
  ASSERT_EQ(inner.receivers.size(), 1u);
  EXPECT_EQ(inner.receivers[0]->GetHead()->GetNatural(), 6u);
  EXPECT_EQ(inner.receivers[0]->GetTail()->GetLid(), 1u);
  delete i.action;
  inner.action = false;
  RT(m).Invoke(receiver);
  EXPECT_EQ(inner.receivers[1]->GetTail()->GetLid(), 1u);
  inner.action = true;
  i = RT(m).Invoke(receiver);
  i.action->Execute();
  delete i.action;
  RT(m).Invoke(receiver);
  EXPECT_EQ(inner.receivers[3]->GetTail()->GetLid(), 2u);
}

// A forward method passes everything to its implementation once set-up
// activated it; marking a cycle through it ends.
TEST_F(MethodsTest, Forward) {
  ForwardMethod forward(Re<Holder>(naturals), "fw");
  FakeMethod inner("inner", &naturals);
  SequenceMethod::Methods list = {Re<Method>(inner), Re<Method>(forward)};
  SequenceMethod loop(list, "loop");
  forward.Implement2(Re<Method>(loop));
  Keep(forward);
  Keep(inner);
  Keep(loop);
  Recursive::ActivateAll();
  MethodRunTime_Executor executor(RT(forward), METHOD_MAIN);
  MethodRunTime_Executor idle(RT(loop), METHOD_IDLE);
  EXPECT_EQ(inner.flagged, (std::vector<uint32_t>{METHOD_MAIN, METHOD_IDLE}));

  ForwardMethod plain(Re<Holder>(naturals), "fw2");
  plain.Implement2(Re<Method>(inner));
  Keep(plain);
  Recursive::ActivateAll();
  inner.pending = true;
  Result r = InvokeExecute(plain, 8);
  EXPECT_TRUE(r.action && r.pending);
  EXPECT_EQ(inner.receivers.back()->GetNatural(), 8u);
}

}  // namespace
