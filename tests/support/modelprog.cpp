// The item model over a whole program in the test process.
#include "support/modelprog.h"

#include <gtest/gtest-spi.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <csignal>
#include <cstdio>

#include "launcher.h"
#include "main/run.h"
#include "render/gui.h"
#include "render/menu_state.h"
#include "render/model.h"
#include "render/model_state.h"
#include "runtime/shareabl.h"
#include "support/childrun.h"
#include "support/fakelist.h"
#include "support/guiapp.h"
#include "support/program.h"

namespace {

// The tester's check that this model breaks on purpose: an index past the
// last row and column is valid (the column is lowered to the last one).
const char OFFBYONE[] = "!model->index(rows, columns).isValid()";

// Holds the handler that was in place before the ModelProgram constructor; the destructor puts it
// back.
QtMessageHandler previous = nullptr;

void TesterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Messages in the "qt.modeltest" category become test failures, except the one holding OFFBYONE,
  // which is swallowed; every other category goes on to the earlier handler, if there is one.
  if (context.category && QByteArray(context.category) == "qt.modeltest") {
    if (!message.contains(QLatin1String(OFFBYONE)))
      ADD_FAILURE() << "model tester: " << message.toStdString();
    return;
  }
  if (previous) previous(type, context, message);
}

Holder* Raw(Re<Holder> holder) { return holder.Get(); }

}  // namespace

std::string ModelProgram_Text(const Recno_Ref& record) {
  // These texts are the keys for reads, segments and recorded calls: a null record gives "-", and
  // a build of row 3 and natural 2 gives "(3,2)", recursing into the head and tail.
  if (!record) return "-";
  switch (record->Kind()) {
    case RK_NATURAL:
      return std::to_string(record->GetNatural());
    case RK_BOOL:
      return record->GetBool() ? "true" : "false";
    case RK_BUILD:
      return "(" + ModelProgram_Text(record->GetHead()) + "," + ModelProgram_Text(record->GetTail()) + ")";
    default: {
      String text = record->ToString();
      // The length is passed explicitly, and a null Str is taken as empty text.
      return std::string(text.Str() ? text.Str() : "", text.Length());
    }
  }
}

// ---------------------------------------------------------------- stand-ins

void ReservedColumn_Naturals(ReservedColumn& column, const std::map<Natural, Natural>& values) {
  // The map and the column are both held by reference, so they must outlive every read of the
  // column; a null record is looked up as key 0.
  column.value = [&column, &values](const Recno_Ref& r) {
    auto at = values.find(r ? r->GetNatural() : 0);
    return at == values.end() ? Recno_Ref() : column.values->CreateNatural(at->second);
  };
}

void ReservedColumn_Texts(ReservedColumn& column, const std::map<Natural, std::string>& values) {
  column.value = [&column, &values](const Recno_Ref& r) {
    auto at = values.find(r ? r->GetNatural() : 0);
    if (at == values.end()) return Recno_Ref();
    return column.values->CreateString(String(at->second.data(), uint32_t(at->second.size())));
  };
}

namespace {

class ReservedColumnRT : public ColumnRunTime {
 public:
  explicit ReservedColumnRT(ReservedColumn& o) : ColumnRunTime(o.GetName(), o, Object_Context()), o(o) {}
  ReservedColumn& o;

  // A static read only counts in statics and returns the scripted value; unlike Get2, it records
  // no read text and no dependency.
  Recno_Ref GetStatic2(const Recno_Ref& record, Shareable_Values*) override {
    o.statics++;
    return o.value ? o.value(record) : Recno_Ref();
  }
  // Records the record's text, then registers a read of that text's segment so that a later
  // Changed with the same text marks this reader.
  Recno_Level Get2(const Recno_Ref& record, Shareable_Values*) override {
    std::string text = ModelProgram_Text(record);
    o.reads.push_back(text);
    Depend::SegmentRead(o.Segment(text));
    if (o.sliceoff) Timer_data.isoff = true;
    // Where pending says so, the value comes back at level -1; otherwise it comes back at level 1.
    const Level level(o.pending && o.pending(record) ? -1 : 1);
    return Recno_Level(o.value ? o.value(record) : Recno_Ref(), level);
  }
  // Every change is refused, and Reverse hands the value back unchanged.
  bool Apply(const Recno_Ref&, Natural&, Change&) override { return false; }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) override { return value; }
  Cost GetMaxCost() override { return Cost(1); }
  void FlagDependencies(uint32_t) override {}
  const HolderRunTime_Base& TypeOf() override { return ScriptHolder(); }
  const HolderRunTime_Base& HolderOf() override { return ScriptHolder(); }
};

class ReservedCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  explicit ReservedCursor(std::vector<Recno_Ref> elements) : elements(std::move(elements)) {}
  Recno_Level StepNext(const Recno_Ref&) override {
    // at starts at 0 because Find already returned element 0, so the first step yields element 1.
    // With elements {a, b}: Find gives a, the first step gives b, and the next gives an empty
    // record.
    if (++at >= elements.size()) return Recno_Level(Recno_Ref(), Level(1));
    return Recno_Level(elements[at], Level(1));
  }
  void ParcelRest(BagRunTime_ParcelCallback&) override {}
  std::vector<Recno_Ref> elements;
  size_t at = 0;
};

class ReservedBagRT : public BagRunTime {
 public:
  explicit ReservedBagRT(ReservedBag& o) : BagRunTime(o.GetName(), o), o(o) {}
  ReservedBag& o;

  void Insert(const Recno_Ref&, const Recno_Ref&) override {}
  void Remove(const Recno_Ref&, const Recno_Ref&) override {}
  // Counts each lookup and depends on the key's segment; no elements gives an empty record and no
  // cursor, otherwise the first element comes with a cursor that owns them all.
  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref&) override {
    o.finds++;
    Depend::SegmentRead(o.Segment(ModelProgram_Text(key)));
    std::vector<Recno_Ref> elements = o.elements ? o.elements(key) : std::vector<Recno_Ref>();
    if (elements.empty()) return BagRunTime_Found(Recno_Level(Recno_Ref(), Level(1)), nullptr);
    Recno_Ref first = elements[0];
    return BagRunTime_Found(Recno_Level(first, Level(1)), new ReservedCursor(std::move(elements)));
  }
  Cost GetMaxCost() override { return Cost(1); }
  void FlagDependencies(uint32_t) override {}
  const HolderRunTime_Base& TypeOf() override { return ScriptHolder(); }
  const HolderRunTime_Base& HolderOf() override { return ScriptHolder(); }
};

Depend_PrimarySegment SegmentIn(std::map<std::string, Depend_PrimarySegment>& segments,
                                const std::string& text) {
  // Each text gets one segment, made on its first use and reused after that, so a reader and a
  // Changed call for the same text meet on the same segment.
  auto at = segments.find(text);
  if (at != segments.end()) return at->second;
  Depend_PrimarySegment segment = Depend::PutPrimary(false);
  segments.emplace(text, segment);
  return segment;
}

}  // namespace

ReservedColumn::ReservedColumn(Column& real)
    : ScriptColumn(std::string(real.GetName()), real.Static(), false, nullptr) {
  on = Raw(real.HolderOf());
  type = Raw(real.TypeOf());
  run = [](ScriptColumn& self) {
    auto& column = static_cast<ReservedColumn&>(self);
    column.values = column.type->RunTime().Get();
    // Destroyed with the run's other run-times at its shut-down.
    Object::InstallRunTime(*new ReservedColumnRT(column));
  };
}

Depend_PrimarySegment ReservedColumn::Segment(const std::string& text) { return SegmentIn(segments, text); }
void ReservedColumn::Changed(const std::string& text) { Depend::PrimaryChanged(Segment(text)); }
// Goes through the same text form as Get2, so Changed(p.Row(3)) marks the readers of "3".
void ReservedColumn::Changed(const Recno_Ref& record) { Changed(ModelProgram_Text(record)); }

// Counts the reads whose text equals text exactly, however many times it was read.
int ReservedColumn::ReadsOf(const std::string& text) const {
  int n = 0;
  for (const std::string& r : reads) n += r == text;
  return n;
}

ReservedBag::ReservedBag(Bag& real)
    : Bag(std::string(real.GetName())), on(Raw(real.HolderOf())), base(Raw(real.Base())) {}
void ReservedBag::Run() { Object::InstallRunTime(*new ReservedBagRT(*this)); }
Depend_PrimarySegment ReservedBag::Segment(const std::string& text) { return SegmentIn(segments, text); }
void ReservedBag::Changed(const Recno_Ref& key) { Depend::PrimaryChanged(Segment(ModelProgram_Text(key))); }

ReservedMethod::ReservedMethod(Method& real)
    : methodtest::FakeMethod(std::string(real.GetName()), Raw(real.HolderOf())) {
  // Each call records its record's text, then copies refuse into pending.
  during = [this](const Recno_Ref& record) {
    calls.push_back(ModelProgram_Text(record));
    pending = refuse;
  };
}

void ReservedMethod::Run() {
  Object::InstallRunTime(*new MethodRunTime_Adaptor<methodtest::FakeEvaluator>(*this, *this));
}

// ---------------------------------------------------------------- the program

std::string ModelProgram_Source(const std::string& nodes) {
  std::string text = LauncherProgram(13, nodes, "(NULL_METHOD global)");
  // The row, variant and menu holders become natural holders, so tests can make their records from
  // numbers through Row, Variant and Menu.
  ReplaceOnce(text, "row: FREE_HOLDER \"Row\"", "row: NATURAL_HOLDER");
  ReplaceOnce(text, "variant: FREE_HOLDER \"Variant\"", "variant: NATURAL_HOLDER");
  ReplaceOnce(text, "menu: FREE_HOLDER \"Menu\"", "menu: NATURAL_HOLDER");
  return text;
}

std::string ModelProgram_Rebound(const std::string& holders, const std::string& name,
                                 const std::string& object) {
  // The new bind is appended to the program's text.
  std::string text = ModelProgram_Source(holders + "bind \"" + name + "\" " + object + "\n");
  size_t at = text.find("bind \"" + name + "\" (");
  size_t again = text.find("bind \"" + name + "\" ", at + 1);
  // If a bind of name that takes a parenthesised object appears before another bind of name, that
  // earlier line is erased through its newline, so only the appended bind is left.
  if (again != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

void ModelProgram_LoadDies(const std::string& error) {
  EXPECT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
  // The block runs in a child process and passes only if it aborts with output that matches error.
  EXPECT_EXIT(
      {
        Shareable::Start();
        Run::PutVersion(Run::Load() + 36);
      },
      testing::KilledBySignal(SIGABRT), error);
}

void ModelProgram_SetupEnds(const std::string& error) {
  EXPECT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
  auto setup = [] {
    Shareable::Start();
    Run::InstallHooks();
    Run::PutVersion(Run::Load() + 36);
    Run::Setup();
    Run::Shutdown();
    // _exit leaves at once, skipping exit handlers and the destructors of statics.
    _exit(0);
  };
  // An empty error means the set-up must run through and exit with code 0.
  if (error.empty())
    EXPECT_EXIT(setup(), testing::ExitedWithCode(0), "");
  else
    EXPECT_EXIT(setup(), testing::KilledBySignal(SIGABRT), error);
}

void ModelProgramTest::SetUp() {
  CommandLineTest::SetUp();
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ModelProgram_Source()));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "100"}));
}

ModelProgram::ModelProgram() {
  // The test's command line made a core application: the display needs
  // the widget application.
  if (QCoreApplication::instance() && !qobject_cast<QApplication*>(QCoreApplication::instance()))
    delete QCoreApplication::instance();
  GuiApp_Start();
  // The tester's messages go through TesterMessages from here on, and the handler that was in
  // place is kept for the destructor.
  previous = qInstallMessageHandler(TesterMessages);
  Shareable::Start();
  Run::InstallHooks();
  Run::PutVersion(Run::Load() + 36);
  // The lists' top-level records go before a commit empties their pool.
  std::vector<void (*)()>& beforeflush = Run_ModuleTable().beforeflush;
  // FakeList_FlushAll is inserted at the front of the beforeflush list.
  beforeflush.insert(beforeflush.begin(), FakeList_FlushAll);
}

ModelProgram::~ModelProgram() {
  // The testers go before the lists, so no tester is left watching a model that is being
  // destroyed; the run is stopped and shut down only if Start ran.
  testers.clear();
  lists.clear();
  if (started) {
    Run::Stop();
    Run::Shutdown();
  }
  qInstallMessageHandler(previous);
}

namespace {

// The stand-ins live to the process's end: the set-up renews the pool that
// keeps their run-times' bookkeeping, so they are never deleted. Kept here,
// in a list never freed, they stay reachable as statics do.
template <class Standin>
Standin& Kept(Standin* standin) {
  static auto* kept = new std::vector<Object*>();
  kept->push_back(standin);
  return *standin;
}

}  // namespace

ReservedColumn& ModelProgram::Fake(Re2<Column>& handle) {
  auto& fake = Kept(new ReservedColumn(*handle));
  handle = Re<Column>(fake);
  return fake;
}

ReservedBag& ModelProgram::Fake(Re2<Bag>& handle) {
  auto& fake = Kept(new ReservedBag(*handle));
  handle = Re<Bag>(fake);
  return fake;
}

ReservedMethod& ModelProgram::Fake(Re2<Method>& handle) {
  auto& fake = Kept(new ReservedMethod(*handle));
  handle = Re<Method>(fake);
  return fake;
}

void ModelProgram::Start() {
  Run::Setup();
  Run::Start();
  // started is set so that the destructor knows to stop and shut down the run.
  started = true;
  Settle();
}

void ModelProgram::Settle(int n) {
  // Takes up to n steps, stopping early as soon as the run leaves fast mode.
  for (int i = 0; i < n && Run::FastMode(); i++) Run::MainStep(false);
}

bool ModelProgram::HandOver() {
  QElapsedTimer clock;
  clock.start();
  while (Gui::FailedEvents() > 0) {
    // Gives up with false after 30 seconds of failed GUI events; each pass speeds the run up
    // again, because Settle steps only in fast mode.
    if (clock.elapsed() > 30000) return false;
    // Settle steps only in the fast mode.
    Run::SpeedUp();
    Settle(1);
  }
  return true;
}

bool ModelProgram::DisplayStep() {
  // The step time is reset before every model step.
  Run::ResetStepTime();
  return Model::Step();
}

void ModelProgram::Commit() { Run::Flush(); }

void ModelProgram::Wait(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool ModelProgram::WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // done is checked once more after the loop, so a condition met right at the deadline still
  // counts.
  return done();
}

static bool ModelProgram_Pending(const Model_Node& node) {
  // A node is pending if its own change is set or if, recursively, the node of any of its
  // instanced rows is pending.
  if (!node.changed.isNull()) return true;
  for (const Model_Node::Row& row : node.rows)
    if (row.instance && ModelProgram_Pending(*row.instance)) return true;
  return false;
}

bool ModelProgram::WaitAnnounced(Model_Node& node) {
  return WaitFor([&node] { return !ModelProgram_Pending(node); });
}

Recno_Ref ModelProgram::Row(Natural n) { return Model_state.row->CreateNatural(n); }
Recno_Ref ModelProgram::Menu(Natural n) { return Menu_state.menu->CreateNatural(n); }
Recno_Ref ModelProgram::Variant(Natural n) { return Model_state.row->CreateNatural(n); }
Recno_Ref ModelProgram::Natural_(Natural n) { return Model_state.natural->CreateNatural(n); }
Recno_Ref ModelProgram::Bool(bool b) { return Model_state.boolean->CreateBool(b); }
// A cell is the build of a row record and a column natural, which reads as "(row,column)".
Recno_Ref ModelProgram::Cell(Natural row, Natural column) {
  return Model_state.rownatural->CreateBuild(Row(row), Natural_(column));
}

void ModelProgram::Watch(QAbstractItemModel* model) {
  // In Warning mode the tester reports through the message handler, where TesterMessages turns its
  // messages into failures.
  testers.push_back(std::make_unique<QAbstractItemModelTester>(
      model, QAbstractItemModelTester::FailureReportingMode::Warning));
}

void ModelProgram_Run(const std::function<void(ModelProgram&)>& body) {
  // For a debugger: the body in the test's own process (one test a run).
  if (getenv("VYL_MODEL_INPROCESS")) {
    ModelProgram program;
    body(program);
    return;
  }
  // Unless VYL_MODEL_INPROCESS is set, the body runs in a child process through ChildRun, with a
  // fresh ModelProgram each time.
  ChildRun([&body] {
    ModelProgram program;
    body(program);
  });
}

void ModelProgram_Die(const std::function<void(ModelProgram&)>& body, const std::string& error) {
  // The body must abort with error; a body that runs through exits with code 0, and that fails the
  // expectation.
  EXPECT_EXIT(
      {
        ModelProgram program;
        body(program);
        _exit(0);
      },
      testing::KilledBySignal(SIGABRT), error);
}
