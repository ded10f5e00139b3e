// The visual framework over the real engine: read steps registered as the
// foundry's derived results, a write re-reading exactly its readers, the
// re-read of a record's instances (those an update makes or deletes
// included), event routing, cut slices, commits and the fatal checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "main/run.h"
#include "main/runstate.h"
#include "render/gui.h"
#include "render/key.h"
#include "objects/bldholdr.h"
#include "objects/freeco.h"
#include "objects/nulcolum.h"
#include "runtime/holderrt.h"
#include "runtime/permanco.h"
#include "support/warnlog.h"
#include "type/change.h"
#include "util/timer.h"
#include "visualfix.h"

namespace {

// A foundry that counts the engine's call-backs and the events no
// instance took.
class CountingFoundry : public Visual_Foundry {
 public:
  CountingFoundry(HolderRunTime_Base& holder, bool usetimer) : Visual_Foundry(holder, "COUNT", usetimer) {}
  // Counts every engine call-back before handing it to the base class, so tests can compare
  // call-backs with postponed records. In the first test below, two readers of record 3 give two
  // call-backs but one postponed record.
  bool Recalculate(Instance& instance, Mark& mark, unsigned& level, uint32_t secondary) override {
    callbacks++;
    return Visual_Foundry::Recalculate(instance, mark, level, secondary);
  }
  // Notes "<key name>@<record natural>", with 0 for no record, and answers false, so the event
  // counts as not consumed. A focus key on record 7 is noted as "@7" in the routing test.
  bool BlindConsume(const Recno_Ref& record, const Key& key) override {
    blind.push_back(key.Name() + "@" + std::to_string(record ? record->GetNatural() : 0));
    return false;
  }
  // Call-backs received since the foundry was made; never reset.
  int callbacks = 0;
  std::vector<std::string> blind;
};

class FrameworkTest : public VisualTest {
 protected:
  // Kept in the fixture's foundries list so later steps and commits reach it.
  CountingFoundry& Counting(bool usetimer) {
    auto* f = new CountingFoundry(Naturals(), usetimer);
    foundries.push_back(f);
    return *f;
  }
  // The instance registers with the foundry when it is constructed: tests find it in All() without
  // any other call.
  ReaderInstance* Reader(Visual_Foundry& f, Natural record) {
    return new ReaderInstance(f, N(record), Shade());
  }
  // Cuts the running time slice as a long evaluation does: the clock moves
  // past the slice and the work counted since is worth keeping.
  void CutSlice() {
    clock.Advance(600);
    Counter counter;
    Counter::Increase(1000000);
    counter.IsTooBigReset(false);
  }
};

// Five readers over records 1 to 4, with record 3 read twice, and records 5 and 6 shown by nobody.
TEST_F(FrameworkTest, AWriteRereadsExactlyTheInstancesThatReadIt) {
  for (Natural r = 1; r <= 6; r++) Write(r, 100 + r);
  RecalculateAll();
  CountingFoundry& f = Counting(false);
  std::vector<ReaderInstance*> shown = {Reader(f, 1), Reader(f, 2), Reader(f, 3), Reader(f, 3), Reader(f, 4)};
  f.UpdateAll();
  // Postponement is per record: five instances over four distinct records give 4.
  EXPECT_EQ(f.Postponed(), 4u);
  EXPECT_TRUE(StepDisplay());
  EXPECT_TRUE(f.Empty());
  for (ReaderInstance* i : shown) {
    EXPECT_EQ(i->updates, 1);
    EXPECT_EQ(i->value, 100 + i->GetRecno()->GetNatural());
    EXPECT_EQ(i->level, Level(1));
  }
  // Every postponed record was read, so a further step finds nothing to do.
  EXPECT_FALSE(StepDisplay());

  Write(3, 77);
  Write(6, 66);  // read by nobody
  RecalculateAll();
  // Record 3 has two readers, hence two call-backs. Record 6 has none and gives no call-back.
  EXPECT_EQ(f.callbacks, 2);
  // Both call-backs postpone the same record, which is counted once.
  EXPECT_EQ(f.Postponed(), 1u);
  EXPECT_TRUE(StepDisplay());
  std::vector<int> updates;
  for (ReaderInstance* i : shown) updates.push_back(i->updates);
  // Only entries 2 and 3, both on record 3, were read again.
  EXPECT_EQ(updates, (std::vector<int>{1, 1, 2, 2, 1}));
  EXPECT_EQ(shown[2]->value, 77u);
  EXPECT_EQ(shown[3]->value, 77u);

  // The re-read registered again: the next write finds them once more.
  Write(3, 78);
  RecalculateAll();
  // Cumulative count 2 + 2 = 4: each re-read registered its reads afresh.
  EXPECT_EQ(f.callbacks, 4);
  StepDisplay();
  EXPECT_EQ(shown[3]->value, 78u);
}

// A read step started inside the foundry's update runs while both InUpdate and InReadStep hold.
// Both are cleared once StartUpdateStop returns.
TEST_F(FrameworkTest, ReadStepsNestAndCountTheFoundrysUpdates) {
  Write(1, 5);
  Visual_Foundry& f = MakeFoundry("ROW", false);
  ReaderInstance* outer = Reader(f, 1);
  bool inside = false;
  outer->then = [&](ReaderInstance& self) {
    self.Start();
    self.GetFor(Shade(), N(1));
    self.Stop();
    inside = f.InUpdate() && self.InReadStep();
  };
  outer->StartUpdateStop();
  EXPECT_TRUE(inside);
  EXPECT_FALSE(f.InUpdate());
  EXPECT_FALSE(outer->InReadStep());
  // A read step that read nothing registers nothing.
  Visual_Foundry& g = MakeFoundry("ITEM", true);
  // Its read step reads nothing, so the write to record 1 below postpones nothing in g.
  ReaderInstance* idle = Reader(g, 2);
  idle->Start();
  idle->Stop();
  Write(1, 6);
  RecalculateAll();
  EXPECT_EQ(f.Postponed(), 1u);
  EXPECT_TRUE(g.Empty());
}

TEST_F(FrameworkTest, OneUpdateReadsEveryInstanceOfItsRecordOnce) {
  Visual_Foundry& f = MakeFoundry("ROW", false);
  ReaderInstance* first = Reader(f, 5);
  ReaderInstance* second = Reader(f, 5);
  ReaderInstance* other = Reader(f, 6);
  // The newest instance of a record comes first.
  EXPECT_EQ(f.Get(N(5)), second);
  ReaderInstance* made = nullptr;
  first->then = [&](ReaderInstance& self) {
    if (!made) made = new ReaderInstance(f, self.GetRecno(), Shade());
  };
  // Update visits every instance of the record exactly once, including the one created during the
  // visit. Record 6's instance is left alone.
  f.Update(N(5));
  EXPECT_EQ(first->updates, 1);
  EXPECT_EQ(second->updates, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->updates, 1);
  EXPECT_EQ(other->updates, 0);

  // An instance deleted by the update of another is skipped.
  ReaderInstance* doomed = first;
  // The first instance is deleted while the record is being updated. Update must step over it
  // rather than read it.
  made->then = [&](ReaderInstance&) {
    delete doomed;
    doomed = nullptr;
  };
  f.Update(N(5));
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(made->updates, 2);
  EXPECT_EQ(second->updates, 2);
  // Left are second, made and other.
  EXPECT_EQ(f.All().size(), 3u);
}

// A free column keyed by a (record, parameter) pair, with a null column as its default. Get1 reads
// it at (2, 5) → 25. At (2, 6) nothing was set, so the result is empty.
TEST_F(FrameworkTest, Get1ReadsTheColumnAtTheRecordAndTheParameter) {
  Holder* pairs = new BuildHolder(Re<Holder>(NaturalsObject()), Re<Holder>(NaturalsObject()));
  Column* none = new NullColumn(Re<Holder>(*pairs), Re<Holder>(NaturalsObject()), "Tint_Default");
  Column* tint = new FreeColumn(Re<Column>(*none), "Tint");
  ColumnRunTime* rt = tint->RunTime().Get();
  HolderRunTime_Base& pair = *pairs->RunTime();
  auto set = [&](Natural a, Natural b, Natural value) {
    Natural version = PermanentColumn::NOVERSION;
    Change change(Change::REPLACE, N(value));
    rt->Apply(pair.CreateBuild(N(a), N(b)), version, change);
  };
  set(2, 5, 25);
  set(3, 5, 35);
  RecalculateAll();
  Visual_Foundry& f = MakeFoundry("ITEM", true);
  ReaderInstance* item = Reader(f, 2);
  item->Start();
  Recno_Ref found = item->Get1(*rt, pair, N(5));
  EXPECT_EQ(found ? found->GetNatural() : 0, 25u);
  EXPECT_FALSE(item->Get1(*rt, pair, N(6)));
  item->Stop();
  set(2, 5, 26);
  RecalculateAll();
  // The write to (2, 5) reaches the instance through the pair it read.
  EXPECT_EQ(f.Postponed(), 1u);
  delete rt;
  if (none->RunTimeCount()) delete none->RunTime().Get();
  delete pairs->RunTime().Get();
  delete tint;
  delete none;
  delete pairs;
}

// Instances are sorted by record natural with the empty record first.
TEST_F(FrameworkTest, NoRecordComesFirstAndFindBisects) {
  Visual_Foundry& f = MakeFoundry("ROW", false);
  for (Natural r : {9u, 3u, 7u, 1u}) Reader(f, r);
  ReaderInstance* none = new ReaderInstance(f, Recno_Ref(), Shade());
  std::vector<Natural> order;
  for (Visual_Instance* i : f.All()) order.push_back(i->GetRecno() ? i->GetRecno()->GetNatural() : 0);
  EXPECT_EQ(order, (std::vector<Natural>{0, 1, 3, 7, 9}));
  EXPECT_EQ(f.Get(Recno_Ref()), none);
  // Find answers the first instance not below the key: 4 lands on 7, and 10 lands on end(). Get
  // wants an exact match, so 4 gives nullptr.
  EXPECT_EQ((*f.Find(N(4)))->GetRecno()->GetNatural(), 7u);
  EXPECT_EQ(f.Find(N(10)), f.All().end());
  EXPECT_EQ(f.Get(N(4)), nullptr);
}

// An instance that notes the consumer the framework names while it consumes.
class SpyInstance : public ReaderInstance {
 public:
  using ReaderInstance::ReaderInstance;
  // Captures Visual_consumer during the call so the test can check it names this instance.
  bool Consume(const Key&, bool) override {
    seen = Visual_consumer;
    return true;
  }
  Visual_Instance* seen = nullptr;
};

// The click with these arguments is named "RIGHTSINGLE". The last argument of Consume reaches the
// instance as its wontretry flag.
TEST_F(FrameworkTest, EventsGoToThePreferredInstanceElseTheLastThatTakesThem) {
  CountingFoundry& f = Counting(false);
  ReaderInstance* a = Reader(f, 7);
  ReaderInstance* b = Reader(f, 7);
  ReaderInstance* c = Reader(f, 7);
  const Key click(Key::CLICK, 1, 2, false, false, false, 2);
  // No preference: the newest.
  EXPECT_TRUE(f.Consume(nullptr, N(7), click, true));
  EXPECT_EQ(c->consumed, std::vector<std::string>{"RIGHTSINGLE"});
  EXPECT_EQ(c->wontretries, std::vector<bool>{true});
  // The preferred one, though newer ones exist.
  EXPECT_TRUE(f.Consume(a, N(7), click, false));
  EXPECT_EQ(a->consumed.size(), 1u);
  EXPECT_EQ(a->wontretries, std::vector<bool>{false});
  // A preferred instance that is gone: the last one that takes events.
  delete b;
  EXPECT_TRUE(f.Consume(b, N(7), click, false));
  EXPECT_EQ(a->consumed.size(), 2u);
  EXPECT_EQ(c->consumed.size(), 1u);
  // One that refuses is passed over, even when preferred.
  a->canconsume = false;
  EXPECT_TRUE(f.Consume(a, N(7), click, false));
  EXPECT_EQ(c->consumed.size(), 2u);
  // The consume's answer is the foundry's.
  c->accept = false;
  EXPECT_FALSE(f.Consume(nullptr, N(7), click, false));
  // Nobody takes it: the foundry's own handling.
  c->canconsume = false;
  // With a and c both refusing, the foundry's BlindConsume handles the event. A record with no
  // instances, such as 99, goes there too.
  EXPECT_FALSE(f.Consume(c, N(7), Key(Key::FOCUS, false, false, false), false));
  EXPECT_FALSE(f.Consume(nullptr, N(99), Key(static_cast<unsigned char>('Y')), false));
  EXPECT_EQ(f.blind, (std::vector<std::string>{"@7", "Y@99"}));
  // c's three events are the unpreferred click, the one a refused, and the one it answered false.
  EXPECT_EQ(c->consumed.size(), 3u);
}

TEST_F(FrameworkTest, TheConsumerIsKnownWhileItConsumesOnly) {
  Visual_Foundry& f = MakeFoundry("ROW", false);
  auto* spy = new SpyInstance(f, N(8), Shade());
  // Visual_consumer names the spy only inside its Consume and is back to nullptr afterwards.
  EXPECT_TRUE(f.Consume(nullptr, N(8), Key(), false));
  EXPECT_EQ(spy->seen, spy);
  EXPECT_EQ(Visual_consumer, nullptr);
  // Without a window or a control.
  EXPECT_EQ(Visual_Instance::ActiveWindow(), nullptr);
  EXPECT_EQ(Visual_Instance::ActiveControl(), nullptr);
  EXPECT_EQ(spy->ToControl(), nullptr);
  EXPECT_EQ(spy->ParentWindow(), nullptr);
}

// The base BlindConsume logs "Throwing out key <name> for <record>" and reports the event
// consumed. With no record, nothing follows "for ".
TEST_F(FrameworkTest, TheDefaultBlindConsumeWarnsAndReportsTheEventConsumed) {
  Visual_Foundry& f = MakeFoundry("ROW", false);
  ReaderInstance* refusing = Reader(f, 4);
  refusing->canconsume = false;
  EXPECT_TRUE(f.Consume(nullptr, N(4), Key(Key::CLOSE, false, true, false), false));
  EXPECT_TRUE(f.Consume(nullptr, Recno_Ref(), Key(static_cast<unsigned char>('?')), false));
  EXPECT_TRUE(refusing->consumed.empty());
  std::vector<std::string> thrown;
  for (const std::string& w : LoggedWarnings())
    if (w.rfind("Throwing", 0) == 0) thrown.push_back(w);
  EXPECT_EQ(thrown,
            (std::vector<std::string>{"Throwing out key Ctrl+CLOSE for 4", "Throwing out key ? for "}));
}

// The cut happens during record 1's read. The step still reports work, but record 2 is not read.
TEST_F(FrameworkTest, ASliceCutShortRegistersNothingAndTheNextStepRereads) {
  for (Natural r = 1; r <= 3; r++) Write(r, 10 + r);
  RecalculateAll();
  CountingFoundry& f = Counting(true);
  ReaderInstance* cut = Reader(f, 1);
  ReaderInstance* later = Reader(f, 2);
  cut->then = [&](ReaderInstance&) { CutSlice(); };
  f.UpdateAll();
  EXPECT_TRUE(StepDisplay());
  EXPECT_EQ(cut->updates, 1);
  // The slice went off: the step ended and the cut record waits again.
  EXPECT_EQ(later->updates, 0);
  // Both records stay postponed: 1 because its read was cut, 2 because the step ended first.
  EXPECT_EQ(f.Postponed(), 2u);
  EXPECT_FALSE(Timer::IsOff());
  EXPECT_FALSE(f.InUpdate());
  Write(1, 21);
  RecalculateAll();
  // The cut read registered nothing, so a write to record 1 brings no call-back.
  EXPECT_EQ(f.callbacks, 0);

  cut->then = nullptr;
  EXPECT_TRUE(StepDisplay());
  EXPECT_EQ(cut->updates, 2);
  EXPECT_EQ(cut->value, 21u);
  EXPECT_EQ(later->updates, 1);
  Write(1, 22);
  RecalculateAll();
  // The uncut re-read registered again, so the next write calls back once.
  EXPECT_EQ(f.callbacks, 1);
  EXPECT_EQ(f.Postponed(), 1u);
}

// The cut happens in the untimed foundry's read, nested in the timed foundry's update. Both read
// steps end without registering, and each foundry keeps its record postponed.
TEST_F(FrameworkTest, AnUntimedFoundryReadingInsideATimedUpdateSeesTheCut) {
  Write(1, 1);
  Write(2, 2);
  RecalculateAll();
  CountingFoundry& timed = Counting(true);
  CountingFoundry& plain = Counting(false);
  ReaderInstance* inner = Reader(plain, 2);
  ReaderInstance* outer = Reader(timed, 1);
  outer->then = [&](ReaderInstance&) { inner->StartUpdateStop(); };
  inner->then = [&](ReaderInstance&) { CutSlice(); };
  timed.Postpone(N(1));
  // Starts a fresh slice so only CutSlice ends it.
  Run::ResetStepTime();
  EXPECT_TRUE(timed.Step());
  EXPECT_EQ(inner->updates, 1);
  EXPECT_EQ(plain.Postponed(), 1u);
  EXPECT_EQ(timed.Postponed(), 1u);
  Write(2, 3);
  Write(1, 3);
  RecalculateAll();
  EXPECT_EQ(plain.callbacks + timed.callbacks, 0);
}

// The engine still calls back for the deleted reader of record 3. The foundry counts the call-back
// but postpones nothing.
TEST_F(FrameworkTest, ACallbackForADestroyedInstanceIsIgnored) {
  Write(3, 30);
  RecalculateAll();
  CountingFoundry& f = Counting(false);
  ReaderInstance* gone = Reader(f, 3);
  ReaderInstance* stays = Reader(f, 4);
  gone->StartUpdateStop();
  stays->StartUpdateStop();
  delete gone;
  Write(3, 31);
  RecalculateAll();
  EXPECT_EQ(f.callbacks, 1);
  EXPECT_TRUE(f.Empty());
}

// Only a postponement into an empty set switches the loop to fast mode. After SlowDown, adding
// record 2 to a non-empty set leaves it slow. The duplicate 1 is not counted again.
TEST_F(FrameworkTest, OnlyTheFirstPostponementOfABatchSpeedsTheLoopUp) {
  Visual_Foundry& f = MakeFoundry("ROW", false);
  Run::SlowDown();
  ASSERT_FALSE(Run::FastMode());
  f.Postpone(N(1));
  EXPECT_TRUE(Run::FastMode());
  Run::SlowDown();
  f.Postpone(N(2));
  f.Postpone(N(1));
  EXPECT_FALSE(Run::FastMode());
  EXPECT_EQ(f.Postponed(), 2u);
  // UpdateAll fills the set without speeding anything up.
  Reader(f, 9);
  StepDisplay();
  // UpdateAll postpones record 9, the only instance, while fast mode stays off.
  f.UpdateAll();
  EXPECT_FALSE(Run::FastMode());
  EXPECT_EQ(f.Postponed(), 1u);
}

// 20 row instances over records 20 to 1 and 20 menu instances over r % 5 + 1, that is records 1 to
// 5. A row instance with no record is added.
TEST_F(FrameworkTest, CommitsKeepInstancesAndRereadEachOnce) {
  for (Natural r = 1; r <= 20; r++) Write(r, 1000 + r);
  RecalculateAll();
  Visual_Foundry& rows = MakeFoundry("ROW", false);
  Visual_Foundry& menus = MakeFoundry("MENU", true);
  std::vector<ReaderInstance*> shown;
  for (Natural r = 20; r >= 1; r--) {
    shown.push_back(Reader(rows, r));
    shown.push_back(Reader(menus, r % 5 + 1));
  }
  ReaderInstance* none = new ReaderInstance(rows, Recno_Ref(), Shade());
  rows.UpdateAll();
  menus.UpdateAll();
  while (StepDisplay()) {
  }
  // Events wait for their records' instances across the commits.
  Gui::PostponeVisual(rows, nullptr, N(3), Key('x'), false);
  Gui::PostponeVisual(rows, nullptr, N(7), Key('y'), false);
  for (int commit = 1; commit <= 2; commit++) {
    rows.Postpone(N(3));
    Commit();
    EXPECT_FALSE(rows.Flushing());
    // A commit postpones every record that has instances: 20 rows plus the empty record gives 21,
    // and menus give 5. The extra postponement of 3 does not add to the count.
    EXPECT_EQ(rows.Postponed(), 21u);
    EXPECT_EQ(menus.Postponed(), 5u);
    uint32_t address = 0;
    // After a commit, addresses run 0, 1, 2… in All() order.
    for (Visual_Instance* i : rows.All()) EXPECT_EQ(i->Address(), address++);
    while (StepDisplay()) {
    }
    for (ReaderInstance* i : shown) {
      EXPECT_EQ(i->updates, 1 + commit);
      EXPECT_EQ(i->value, 1000 + i->GetRecno()->GetNatural());
    }
    EXPECT_EQ(none->GetRecno().IsNull(), true);
    EXPECT_EQ(none->updates, 1 + commit);
  }
  // Both queued events are still counted until a Gui step runs with picturing set. That step
  // delivers them to the row instances of 3 and 7.
  EXPECT_EQ(Gui::FailedEvents(), 2u);
  Run_state.picturing = true;
  EXPECT_TRUE(Gui::Step(false));
  Run_state.picturing = false;
  EXPECT_EQ(Gui::FailedEvents(), 0u);
  for (ReaderInstance* i : shown) {
    Natural r = i->GetRecno()->GetNatural();
    bool row = &i->Foundry() == &rows;
    // One "x" for row 3, one "y" for row 7, nothing for other instances or menus.
    EXPECT_EQ(i->consumed, std::vector<std::string>(row && (r == 3 || r == 7) ? 1 : 0, r == 3 ? "x" : "y")) << r;
  }
  // Reads after the commits are registered again.
  Write(4, 4);
  RecalculateAll();
  // Record 4 is read by one row instance and one menu instance (3 % 5 + 1 = 4), so each foundry
  // postpones it once.
  EXPECT_EQ(rows.Postponed(), 1u);
  EXPECT_EQ(menus.Postponed(), 1u);
}

TEST_F(FrameworkTest, BrokenInvariantsAreFatal) {
  struct Case {
    const char* what;
    std::function<void(VisualTest&)> run;
    const char* error;
  };
  Visual_Foundry& f = MakeFoundry("ROW", false);
  ReaderInstance* i = Reader(f, 1);
  Visual_Foundry& other = MakeFoundry("MENU", false);
  const std::vector<Case> cases = {
      {"read outside a read step", [&](VisualTest&) { i->GetFor(Shade(), N(1)); }, "Error #7vi1001"},
      {"Get1 without a parameter",
       [&](VisualTest&) {
         i->Start();
         i->Get1(Shade(), Naturals(), Recno_Ref());
       },
       "Error #7vi1002"},
      {"BeforeFlush twice",
       [&](VisualTest&) {
         f.BeforeFlush();
         f.BeforeFlush();
       },
       "Error #7vi1003"},
      {"AfterFlush without BeforeFlush", [&](VisualTest&) { f.AfterFlush(); }, "Error #7vi1004"},
      {"ToRow", [&](VisualTest&) { i->ToRow(); }, "Error #7vi1005"},
      {"ToWindow", [&](VisualTest&) { i->ToWindow(); }, "Error #7vi1006"},
      {"registering while flushing",
       [&](VisualTest&) {
         f.BeforeFlush();
         Reader(f, 2);
       },
       "Error #7vi1007"},
      {"unregistering while flushing",
       [&](VisualTest&) {
         f.BeforeFlush();
         delete i;
       },
       "Error #7vi1008"},
      {"unregistering an instance not registered", [&](VisualTest&) { other.UnregisterInstance(i); },
       "Error #7vi1009"},
      {"destroying an instance inside its read step",
       [&](VisualTest&) {
         i->Start();
         delete i;
       },
       "Error #7vi1010"},
      {"destroying a foundry not flushing", [&](VisualTest&) { delete &other; }, "Error #7vi1011"},
      {"a call-back beyond the address table",
       [&](VisualTest&) {
         // Only i is registered, so pointer value 1 is the address table's last entry and 2 lies
         // beyond it.
         Depend::Instance key{0, reinterpret_cast<const void*>(uintptr_t(2))};
         Depend::Mark mark = 0;
         unsigned level = 0;
         f.Recalculate(key, mark, level, 1);
       },
       "Error #7vi1012"},
  };
  // Each case runs in its own child process, so BeforeFlush or a deletion in one case never
  // affects the next.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (const Case& c : cases) EXPECT_EXIT(c.run(*this), testing::KilledBySignal(SIGABRT), c.error) << c.what;
  // The address table's last entry is fine.
  Depend::Instance key{0, reinterpret_cast<const void*>(uintptr_t(1))};
  Depend::Mark mark = 0;
  unsigned level = 0;
  // A call-back at the table's last entry is accepted. It answers false, clears the key's pointer
  // and postpones record 1.
  EXPECT_FALSE(f.Recalculate(key, mark, level, 1));
  EXPECT_EQ(key.pointer, nullptr);
  EXPECT_EQ(f.Postponed(), 1u);
}

}  // namespace
