// A test column kind for graphs of columns: a column's value for a record
// is its offset plus the values of its operands and of its stored cell, its
// level absorbs theirs; it counts the work it is told and its evaluations.
// GraphShare is the shareable variant whose first two operands may read
// common sub-columns. Cells are stored test data with one data segment
// each: a read registers the segment, a write announces it changed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "colfix.h"
#include "runtime/shareabl.h"

constexpr int GRAPH = -1003;

// Evaluations left before one switches the time slice off (-1: never).
inline int GraphCut_countdown = -1;

struct GraphCell {
  Depend_PrimarySegment segment = 0;
  std::map<Natural, Natural> values;
  bool pending = false;

  GraphCell() : segment(Depend::PutPrimary(false)) {}
  Natural Get(Natural record) const {
    auto found = values.find(record);
    return found == values.end() ? 0 : found->second;
  }
  void Write(Natural record, Natural value) {
    values[record] = value;
    Depend::PrimaryChanged(segment);
  }
  void SetPending(bool p) {
    pending = p;
    Depend::PrimaryChanged(segment);
  }
};

class GraphColumn : public Column {
 public:
  enum Factory { STATIC, CREATE, STORED };

  GraphColumn(std::string name, Factory factory) : Column(name), factory(factory) {}

  Re<Holder> HolderOf() override { return Re<Holder>::Of(ScriptHolderObject()); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(ScriptHolderObject()); }
  bool Static() override { return factory == STATIC; }
  bool AlmostStatic() override { return almoststatic; }
  void Run() override;
  void RunWithContext2(const Object_Context& context) override;
  void DirectlyAccessible2(Column_Set& set) override {
    for (GraphColumn* c : operands) c->DirectlyAccessible(set);
  }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    for (GraphColumn* c : operands) c->IntersectAccessible(accessible, result);
  }

  // The value a direct computation from the cells gives (no levels).
  Natural Expected(Natural record) const {
    Natural sum = offset;
    for (GraphColumn* c : operands) sum += c->Expected(record);
    if (cell) sum += cell->Get(record);
    return sum;
  }

  Factory factory;
  bool almoststatic = false;
  std::vector<GraphColumn*> operands;
  GraphCell* cell = nullptr;
  Natural offset = 1;
  uint32_t work = 0;
  Cost cost = Cost(0);
  bool sliceoff = false;  // an evaluation switches the time slice off
  int evaluations = 0;
  std::map<Natural, int> evaluated;  // per record
};

class GraphShare : public GraphColumn, public Shareable {
 public:
  using GraphColumn::GraphColumn;
  const Column_Vector& Common() override { return Shareable::common; }
  // What the second operand reaches of what the first reads.
  Shareable_Columns Init() override {
    Shareable_Columns found;
    if (operands.size() < 2) return found;
    Column_Set reached, result;
    operands[0]->DirectlyAccessible(reached);
    operands[1]->IntersectAccessible(reached, result);
    for (Column* c : result) found.insert(c);
    return found;
  }
};

class GraphEvaluator {
 public:
  GraphColumn& column;
  std::vector<ColumnRunTime_Base*> operands;
  std::map<Natural, int> calls;  // Get per record, of this evaluator
  bool sawchain = false;         // Get was given shared values

  explicit GraphEvaluator(GraphColumn& o) : GraphEvaluator(o, Object_Context()) {}
  GraphEvaluator(GraphColumn& o, const Object_Context& context) : column(o) {
    for (GraphColumn* c : o.operands) operands.push_back(c->RunTime(context).Get());
  }

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    column.evaluations++;
    column.evaluated[Nat(record)]++;
    calls[Nat(record)]++;
    if (shared) sawchain = true;
    Counter::Increase(column.work);
    if (GraphCut_countdown >= 0 && GraphCut_countdown-- == 0) Timer_data.isoff = true;
    Natural sum = column.offset;
    Level level(1);
    for (ColumnRunTime_Base* op : operands) {
      Recno_Level r = op->Get2(record, shared);
      if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
      sum += Nat(r.first);
      level.Absorb(r.second);
    }
    if (column.cell) {
      Depend::SegmentRead(column.cell->segment);
      sum += column.cell->Get(Nat(record));
      if (column.cell->pending) level.Absorb(Level(-1));
    }
    if (column.sliceoff) Timer_data.isoff = true;
    return Recno_Level(N(sum), level);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    column.evaluations++;
    Natural sum = column.offset;
    for (ColumnRunTime_Base* op : operands) sum += Nat(op->GetStatic2(record, shared));
    return N(sum);
  }
  Cost GetMaxCost() { return column.cost; }
  void FlagDependencies(uint32_t flags) {
    for (ColumnRunTime_Base* op : operands) op->FlagDependencies(flags);
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  const HolderRunTime_Base& TypeOf() { return ScriptHolder(); }
  const HolderRunTime_Base& HolderOf() { return ScriptHolder(); }
};

template <>
struct SecondaryColumn_Params<GRAPH> {
  typedef GraphEvaluator Evaluator;
};

inline void GraphColumn::Run() {
  switch (factory) {
    case STATIC:
      SecondaryColumn<GRAPH>::CreateStatic(*this);
      break;
    case CREATE:
      SecondaryColumn<GRAPH>::Create(*this);
      break;
    case STORED:
      SecondaryColumn<GRAPH>::CreateStored(*this);
      break;
  }
}

inline void GraphColumn::RunWithContext2(const Object_Context& context) {
  if (context.empty()) {
    Run();
    return;
  }
  SecondaryColumn<GRAPH>::CreateWithContext(*this, context, true);
}

// The shell's part for a test: the objects' run-times in the empty context
// enter the global list, which releases them (and those of other contexts)
// at the end.
class GraphTest : public ColumnTest {
 protected:
  void SetUp() override {
    ColumnTest::SetUp();
    version = Setup::GetByteCodeVersion();
    Object::StopConstruction();
  }
  void TearDown() override {
    ReleaseValues();
    Object::StartDestruction();
    Object::DestroyRunTimes();
    Object::StopDestruction();
    for (auto& c : columns) c.reset();
    columns.clear();
    Setup::SetByteCodeVersion(version);
    ColumnTest::TearDown();
  }
  template <class C = GraphColumn>
  C* Make(GraphColumn::Factory factory) {
    auto c = std::make_unique<C>(std::to_string(++names), factory);
    C* raw = c.get();
    columns.push_back(std::move(c));
    return raw;
  }
  // Set-up in the shell's order: the common lists, every run-time of the
  // empty context (last object first), then the preparation pass.
  void InstallRunTimes() {
    Shareable::InitAll();
    for (size_t i = columns.size(); i-- > 0;) Object::InstallRunTime(*columns[i]->RunTime().Get());
    Preparable::PrepareAll();
  }
  ColumnRunTime_Base& RT(GraphColumn* c) { return *c->RunTime().Get(); }

  std::vector<std::unique_ptr<GraphColumn>> columns;
  int names = 0;
  int32_t version = 0;
};
