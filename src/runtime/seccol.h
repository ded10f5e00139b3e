// The column strategies: the evaluation strategies of computed columns and
// their factories. Per kind tag (a negative number that only separates template
// instances) SecondaryColumn_Params<tag>::Evaluator names the kind's evaluator;
// the strategies hold it by value: - static: the value is a pure function of
// the record, level 1; - simple: the evaluator is asked on every request; -
// complex: as simple while the maximum cost is 31 or less, else through the
// per-record cache (SecondaryColumn_Base); - stored: always through the cache.
// SecondaryColumn<tag> chooses one and builds the run-time around it.
#pragma once

#include <cstdint>

#include "events/depend.h"
#include "runtime/columnrt.h"
#include "runtime/percol.h"
#include "type/recnoval.h"
#include "util/setup.h"
#include "util/startup.h"
#include "util/timer.h"

// Per tag: typedef ... Evaluator.
template <int tag>
struct SecondaryColumn_Params;

// What the cache needs of its column: the column's name, the holders of its
// records and values, and whether the column is static.
struct SecondaryColumn_Description {
  const char* name = "";
  const HolderRunTime_Base* key = nullptr;
  const HolderRunTime_Base* value = nullptr;
  bool isstatic = false;
};

// The description of a column object, with its holders' run-times in the
// empty context.
SecondaryColumn_Description SecondaryColumn_Describe(Column& column);

// Highest maximum cost computed directly by the complex strategy.
constexpr uint32_t SecondaryColumn_CHEAP = 31;

// The per-record cache of one column with its dependency node: values that
// cost more than 32 work units are kept in the "-F" store and recalculated
// by the dependency engine; every answer is also kept in the in-memory
// value slot until the slots are next cleared.
class SecondaryColumn_Base : public PersistentColumn, public Recno_ValueUser, public Depend {
 public:
  // Fixed at construction: a static column is kept only in the value slot.
  bool is_static;

  explicit SecondaryColumn_Base(const SecondaryColumn_Description& column);
  ~SecondaryColumn_Base() override;

  // The column's value for the record, computed afresh.
  virtual Recno_Level Evaluate(const Recno_Ref& record) = 0;

  // The cached evaluation; the shared values are not used.
  Recno_Level Get2(const Recno_Ref& record, Shareable_Values* shared);

  // The stored value, level and segment of the record, when there is one.
  bool ExistsGet(const Recno_Ref& record, Recno_Level& result, Depend_PrimarySegment& segment);
  // Keeps result for the record under a new temporary segment and registers
  // it with the reads made since mark.
  void ExistsPut(Depend::Mark mark, const Recno_Ref& record, const Recno_Level& result,
                 Depend_PrimarySegment& segment);

  bool Recalculate(Instance& instance, Mark& mark, unsigned& level, uint32_t secondary) override;
  void Report(const char* text, const Instance& instance) override;
};

// The static strategy: no cache, no cost, no marking.
template <int tag>
class SecondaryColumn_Static {
 public:
  typedef typename SecondaryColumn_Params<tag>::Evaluator Evaluator;
  Evaluator evaluator;

  template <class X>
  explicit SecondaryColumn_Static(X& o) : evaluator(o) {}
  template <class X>
  SecondaryColumn_Static(X& o, const Object_Context& context) : evaluator(o, context) {}

  Recno_Ref GetStatic2(const Recno_Ref& record, Shareable_Values* shared) {
    return evaluator.GetStatic(record, shared);
  }
  Recno_Level Get2(const Recno_Ref& record, Shareable_Values* shared) {
    return Recno_Level(evaluator.GetStatic(record, shared), Level(1));
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) { return evaluator.Reverse(value, after); }
  Cost GetMaxCost() { return Cost(0); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return evaluator.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return evaluator.HolderOf(); }
};

// The memoised maximum cost of the simple and complex strategies: asked of
// the evaluator while it is unknown and the strategy unprepared, frozen by
// Prepare.
class SecondaryColumn_MaxCost {
 public:
  bool prepared = false;
  Cost maxcost = Cost(Cost::Unknown);

  template <class E>
  Cost Get(E& evaluator) {
    if (!prepared && maxcost.Value() == Cost::Unknown) maxcost = evaluator.GetMaxCost();
    return maxcost;
  }
  template <class E>
  void Prepare(E& evaluator) {
    Get(evaluator);
    prepared = true;
  }
};

// The simple strategy: the evaluator on every request.
template <int tag>
class SecondaryColumn_Simple : public SecondaryColumn_Static<tag>, public Preparable {
 public:
  using SecondaryColumn_Static<tag>::evaluator;
  SecondaryColumn_MaxCost cost;

  template <class X>
  explicit SecondaryColumn_Simple(X& o) : SecondaryColumn_Static<tag>(o) {}
  template <class X>
  SecondaryColumn_Simple(X& o, const Object_Context& context) : SecondaryColumn_Static<tag>(o, context) {}
  ~SecondaryColumn_Simple() = default;

  Recno_Level Get2(const Recno_Ref& record, Shareable_Values* shared) {
    return evaluator.Get(record, shared);
  }
  Cost GetMaxCost() { return cost.Get(evaluator); }
  void FlagDependencies(uint32_t flags) { evaluator.FlagDependencies(flags); }
  void Prepare() override { cost.Prepare(evaluator); }
  bool Prepared() const { return cost.prepared; }
};

// The stored strategy: always through the cache.
template <int tag>
class SecondaryColumn_Stored : public SecondaryColumn_Base {
 public:
  typedef typename SecondaryColumn_Params<tag>::Evaluator Evaluator;
  Evaluator evaluator;

  template <class X>
  explicit SecondaryColumn_Stored(X& o) : SecondaryColumn_Base(SecondaryColumn_Describe(o)), evaluator(o) {}
  template <class X>
  SecondaryColumn_Stored(X& o, const Object_Context& context)
      : SecondaryColumn_Base(SecondaryColumn_Describe(o)), evaluator(o, context) {}

  Recno_Level Evaluate(const Recno_Ref& record) override { return evaluator.Get(record, nullptr); }

  Recno_Ref GetStatic2(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Level result = SecondaryColumn_Base::Get2(record, shared);
    if (result.second.Pending()) WriteWarning("ISOFF - SecondaryColumn::GetStatic with pending");
    return result.first;
  }
  Recno_Level Get2(const Recno_Ref& record, Shareable_Values* shared) {
    return SecondaryColumn_Base::Get2(record, shared);
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) { return evaluator.Reverse(value, after); }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t flags) {
    if (SetFlag(flags)) evaluator.FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return evaluator.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return evaluator.HolderOf(); }
};

// The complex strategy: direct below the cost gate, cached above it. Its
// own evaluation never sees the caller's shared values.
template <int tag>
class SecondaryColumn_Complex : public SecondaryColumn_Stored<tag>, public Preparable {
 public:
  using SecondaryColumn_Stored<tag>::evaluator;
  SecondaryColumn_MaxCost cost;

  template <class X>
  explicit SecondaryColumn_Complex(X& o) : SecondaryColumn_Stored<tag>(o) {}
  template <class X>
  SecondaryColumn_Complex(X& o, const Object_Context& context) : SecondaryColumn_Stored<tag>(o, context) {}

  Recno_Ref GetStatic2(const Recno_Ref& record, Shareable_Values* shared) {
    return evaluator.GetStatic(record, shared);
  }
  Recno_Level Get2(const Recno_Ref& record, Shareable_Values*) {
    if (GetMaxCost().Value() <= SecondaryColumn_CHEAP) return evaluator.Get(record, nullptr);
    return SecondaryColumn_Base::Get2(record, nullptr);
  }
  Cost GetMaxCost() { return cost.Get(evaluator); }
  void Prepare() override { cost.Prepare(evaluator); }
  bool Prepared() const { return cost.prepared; }
};

// CreateStatic on a column that is not static.
[[noreturn]] void SecondaryColumn_NotStatic();

// The factories of one kind tag. Each builds one adaptor on the heap around
// the strategy it chooses and returns its registered run-time.
template <int tag>
class SecondaryColumn {
 public:
  // The static strategy; o must be static.
  template <class X>
  static ColumnRunTime& CreateStatic(X& o) {
    if (!o.Static()) SecondaryColumn_NotStatic();
    return *new ColumnRunTime_Adaptor<SecondaryColumn_Static<tag>>(o, Object_Context());
  }

  // Static, simple or complex, in the empty context.
  template <class X>
  static ColumnRunTime& Create(X& o) {
    const Object_Context empty;
    if (o.Static()) return *new ColumnRunTime_Adaptor<SecondaryColumn_Static<tag>>(o, empty);
    if (Setup::GetByteCodeVersion() > 12 || o.AlmostStatic())
      return *new ColumnRunTime_Adaptor<SecondaryColumn_Simple<tag>>(o, empty);
    return *new ColumnRunTime_Adaptor<SecondaryColumn_Complex<tag>>(o, empty);
  }

  // Static, simple or complex for a column evaluated in context; usesimple
  // lets the bytecode version and AlmostStatic choose the simple strategy.
  // A non-empty context never gets the complex one.
  template <class X>
  static ColumnRunTime& CreateWithContext(X& o, const Object_Context& context, bool usesimple) {
    if (o.Static()) return *new ColumnRunTime_Adaptor<SecondaryColumn_Static<tag>>(o, context, context);
    if ((usesimple && (Setup::GetByteCodeVersion() > 12 || o.AlmostStatic())) || !context.empty())
      return *new ColumnRunTime_Adaptor<SecondaryColumn_Simple<tag>>(o, context, context);
    const Object_Context empty;
    return *new ColumnRunTime_Adaptor<SecondaryColumn_Complex<tag>>(o, empty, empty);
  }

  // The stored strategy, in the empty context, whatever the column's flags.
  template <class X>
  static ColumnRunTime& CreateStored(X& o) {
    return *new ColumnRunTime_Adaptor<SecondaryColumn_Stored<tag>>(o, Object_Context());
  }
};
