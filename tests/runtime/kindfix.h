// Test support for column kinds over real holders: the holder objects of
// every basic kind, pairs and a free holder, records made through their
// run-times, and column run-times kept and freed with the test.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "colfix.h"
#include "objects/bldholdr.h"
#include "objects/boolho.h"
#include "objects/conholdr.h"
#include "objects/freeho.h"
#include "objects/gloholdr.h"
#include "objects/numberho.h"
#include "objects/stringho.h"
#include "runtime/holderrt.h"
#include "util/guid.h"

class KindTest : public ColumnTest {
 public:
  void SetUp() override {
    ColumnTest::SetUp();
    Guid::Setup();
    Guid::Start();
  }
  // A new run on the same data file; the GUID table is set up again after
  // the dependency engine, as at the start, so every table keeps its id.
  void Restart() {
    Guid::Stop();
    Guid::Shutdown();
    ColumnTest::Restart();
    Guid::Setup();
    Guid::Start();
  }
  void TearDown() override {
    ReleaseValues();
    // The run-times the test asked for first, then those their objects made
    // for the columns they use, the latest object's first.
    for (auto c = columns.rbegin(); c != columns.rend(); ++c)
      (*c)->ForEachRunTime([this](ColumnRunTime* r) {
        if (std::find(runtimes.begin(), runtimes.end(), r) == runtimes.end() &&
            std::find(freed.begin(), freed.end(), r) == freed.end())
          runtimes.push_back(r);
      });
    for (ColumnRunTime* r : runtimes) delete r;
    runtimes.clear();
    freed.clear();
    for (Column* c : columns) delete c;
    columns.clear();
    for (Holder* h : holders) h->ForEachRunTime([](HolderRunTime* r) { delete r; });
    for (Holder* h : holders) delete h;
    holders.clear();
    Guid::Stop();
    Guid::Shutdown();
    ColumnTest::TearDown();
  }

 public:
  // A holder object owned by the test.
  template <class H, class... A>
  H& Make(A&&... args) {
    H* h = new H(static_cast<A&&>(args)...);
    holders.push_back(h);
    return *h;
  }
  Holder& Pair(Holder& head, Holder& tail) { return Make<BuildHolder>(Re<Holder>(head), Re<Holder>(tail)); }
  // A column object owned by the test.
  template <class C>
  C& Own(C* column) {
    columns.push_back(column);
    return *column;
  }
  // The column's run-time for a context, freed with the test.
  ColumnRunTime& Rt(Column& column, const Object_Context& context = Object_Context()) {
    ColumnRunTime* r = column.RunTime(context).Get();
    if (std::find(runtimes.begin(), runtimes.end(), r) == runtimes.end()) runtimes.push_back(r);
    return *r;
  }
  HolderRunTime_Base& H(Holder& h) { return *h.RunTime(); }
  // Frees a run-time before the test's end (its column keeps a stale handle,
  // which the end then passes over).
  void Free(ColumnRunTime* r) {
    auto it = std::find(runtimes.begin(), runtimes.end(), r);
    if (it != runtimes.end()) runtimes.erase(it);
    freed.push_back(r);
    delete r;
  }

  Recno_Ref Num(Holder& h, double d) { return H(h).CreateNumber(Number::FromDouble(d * 1000000)); }
  Recno_Ref Str(Holder& h, const std::string& s) {
    return H(h).CreateString(String(s.data(), uint32_t(s.size())));
  }
  Recno_Ref Nat(Holder& h, Natural n) { return H(h).CreateNatural(n); }
  Recno_Ref Bool(Holder& h, bool b) { return H(h).CreateBool(b); }
  Recno_Ref Build(Holder& pair, const Recno_Ref& a, const Recno_Ref& b) { return H(pair).CreateBuild(a, b); }

  static std::string Text(const Recno_Ref& r) {
    if (!r) return "<null>";
    String s = r->ToString();
    return std::string(s.Str() ? s.Str() : "", s.Length());
  }
  static std::string Bytes(const Recno_Ref& r) {
    String s = r->GetString();
    return std::string(s.Str() ? s.Str() : "", s.Length());
  }

  std::vector<Holder*> holders;
  std::vector<Column*> columns;
  std::vector<ColumnRunTime*> runtimes;
  std::vector<ColumnRunTime*> freed;
};

// A column kind over real holders whose evaluator follows a Script: the
// value of the natural n is the natural n + offset of its type holder, at
// the script's level and cost; it reaches the columns in uses. A value or
// reverse function, when set, answers in place of the offset rule.
class PlanColumn : public Column {
 public:
  PlanColumn(std::string name, Holder& holder, Holder& type, Script* script)
      : Column(name), holder(&holder), type(&type), script(script) {}

  Re<Holder> HolderOf() override { return Re<Holder>::Of(holder); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(type); }
  bool Static() override { return isstatic; }
  bool NotNull() override { return notnull; }
  bool Unique() override { return unique; }
  bool Sorted() override { return sorted; }
  bool Reversible() override { return reversible; }
  void DirectlyAccessible2(Column_Set& set) override {
    for (Column* c : uses) c->DirectlyAccessible(set);
  }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    for (Column* c : uses) c->IntersectAccessible(accessible, result);
  }
  void RunWithContext2(const Object_Context& context) override;

  Holder* holder;
  Holder* type;
  Script* script;
  bool isstatic = false, notnull = false, unique = false, sorted = false, reversible = false;
  std::vector<Column*> uses;
  std::function<Recno_Ref(const Recno_Ref&)> value;
  std::function<Recno_Ref(const Recno_Ref&, bool&)> reverse;
};

class PlanEvaluator {
 public:
  Script& s;
  HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;

  std::function<Recno_Ref(const Recno_Ref&)> value;
  std::function<Recno_Ref(const Recno_Ref&, bool&)> reverse;

  PlanEvaluator(PlanColumn& o, const Object_Context&)
      : s(*o.script),
        type(*o.TypeOf()->RunTime()),
        holder(*o.HolderOf()->RunTime()),
        value(o.value),
        reverse(o.reverse) {}

  Recno_Ref Value(const Recno_Ref& record) {
    if (s.nulls) return Recno_Ref();
    if (value) return value(record);
    if (!record) return Recno_Ref();
    return type.CreateNatural(record->GetNatural() + s.offset);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    s.statics++;
    s.lastshared = shared;
    return Value(record);
  }
  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    s.gets++;
    s.lastshared = shared;
    return Recno_Level(Value(record), s.level);
  }
  Cost GetMaxCost() {
    s.costs++;
    return s.cost;
  }
  void FlagDependencies(uint32_t flags) { s.flagged.push_back(flags); }
  // The record whose value is the given one; the flag is left alone.
  Recno_Ref Reverse(const Recno_Ref& v, bool& after) {
    s.reverses++;
    if (reverse) return reverse(v, after);
    return type.CreateNatural(v->GetNatural() - s.offset);
  }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

template <>
struct SecondaryColumn_Params<-1101> {
  typedef PlanEvaluator Evaluator;
};

inline void PlanColumn::RunWithContext2(const Object_Context& context) {
  SecondaryColumn<-1101>::CreateWithContext(*this, context, true);
}
