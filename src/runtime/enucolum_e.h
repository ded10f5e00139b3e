// The enumerated column's evaluator (tag -25): the value of the listed
// column that the selector's natural picks (1 for the first). The selector
// is always read statically, so its level, dependencies and cost never
// reach the result; no selector, or one beyond the list, gives null at
// level 1.
#pragma once

#include <vector>

#include "objects/enucolum.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class EnumeratedColumn_RunTime;

template <>
class EnumeratedColumn_RunTime<-1> {
 public:
  using Parameters =
      std::vector<ColumnRunTime_Base*, MakeAllocator<ColumnRunTime_Base*, FastMemory<100>::Check<26>>>;

  EnumeratedColumn_RunTime(EnumeratedColumn& o, const Object_Context& context)
      : type(o.TypeOf()->RunTime().Get()),
        source(o.HolderOf()->RunTime().Get()),
        ref(o.ref->RunTime(context).Get()) {
    parameters.reserve(o.columns.size());
    for (const Re<Column>& c : o.columns) parameters.push_back(c->RunTime(context).Get());
  }

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    ColumnRunTime_Base* chosen = Chosen(record, shared);
    if (!chosen) return Recno_Level(Recno_Ref(), Level(1));
    return chosen->Get2(record, shared);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    ColumnRunTime_Base* chosen = Chosen(record, shared);
    if (!chosen) return Recno_Ref();
    return chosen->GetStatic2(record, shared);
  }
  // Asked only when the column is defined on a global holder: its record.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return source->CreateGlobal(); }
  // The dearest listed column's; the selector's is not counted.
  Cost GetMaxCost() {
    Cost most(0);
    for (ColumnRunTime_Base* p : parameters) {
      if (most.Value() > SecondaryColumn_CHEAP) break;
      most = most.Max(p->GetMaxCost());
    }
    return most;
  }
  void FlagDependencies(uint32_t flags) {
    ref->FlagDependencies(flags);
    for (ColumnRunTime_Base* p : parameters) p->FlagDependencies(flags);
  }
  const HolderRunTime_Base& TypeOf() { return *type; }
  const HolderRunTime_Base& HolderOf() { return ref->HolderOf(); }

 private:
  // The listed run-time the selector picks for the record, or none.
  ColumnRunTime_Base* Chosen(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Ref r = ref->GetStatic2(record, shared);
    if (!r) return nullptr;
    Natural i = r->GetNatural();
    if (i == 0 || i > parameters.size()) return nullptr;
    return parameters[i - 1];
  }

  const HolderRunTime_Base* type;
  HolderRunTime_Base* source;  // of the records the column is defined on
  ColumnRunTime_Base* ref;
  Parameters parameters;
};

template <>
struct SecondaryColumn_Params<-25> {
  typedef EnumeratedColumn_RunTime<-1> Evaluator;
};
