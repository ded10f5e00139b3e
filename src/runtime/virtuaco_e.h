// The virtual column's evaluators: VirtualColumn_Simple (tag -72) keys the
// implementation of the record's descendant with the context record,
// VirtualColumn_RunTime (tag -13) with the pair (context, parameter) built
// by the implementation's own key holder, or the parameter alone for a
// descendant of a global context. The implementations' run-times are found
// by rank once every run-time exists; a null record, a marker or a
// descendant without an implementation has no value.
#pragma once

#include <vector>

#include "objects/virtuaco.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"
#include "runtime/virtuapar.h"
#include "util/startup.h"

// Reverse on a virtual column: fatal.
[[noreturn]] void VirtualColumn_NotReversible();

// The virtual column behind an activation, or a fatal report.
VirtualColumn& VirtualColumn_Of(Object* object);

template <int N>
class VirtualColumn_Prototype;

template <>
class VirtualColumn_Prototype<-1> : public Recursive, public Preparable {
 public:
  const HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
  // By descendant rank; null where there is no implementation.
  std::vector<ColumnRunTime_Base*> choices;
  bool prepared = false;
  bool shortcut = false;

  explicit VirtualColumn_Prototype(VirtualColumn& o)
      : type(*o.TypeOf()->RunTime()), holder(*o.HolderOf()->RunTime()) {
    ActivateLater(&o, Object_Context());
  }

  void Activate(Object* object, const Object_Context&) override {
    VirtualColumn& o = VirtualColumn_Of(object);
    Re<Holder> variant = o.Base();
    choices.assign(variant->DescendantsCount(), nullptr);
    for (auto& [code, column] : o.choices) {
      Natural rank = variant->DescendantOrder(code);
      if (rank < choices.size()) choices[rank] = column->RunTime(Object_Context()).Get();
    }
  }

  void Prepare() override {
    if (!shortcut) {
      shortcut = true;
      shortcut = Walk().Value() > 31;
    }
    prepared = true;
  }

  // The dearest branch; a walk that reaches this column again counts 32.
  Cost GetMaxCost() {
    if (shortcut) return Cost(32);
    if (prepared) return Walk();
    shortcut = true;
    Cost result = Walk();
    shortcut = false;
    return result;
  }

  // Each bit reaches the implementations once.
  void FlagDependencies(uint32_t flags) {
    if (IsFlagged(flags)) return;
    for (ColumnRunTime_Base* c : choices)
      if (c) c->FlagDependencies(flags);
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { VirtualColumn_NotReversible(); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }

 protected:
  // The implementation of a variant record's descendant; null for a null
  // record, a marker or a descendant without one.
  ColumnRunTime_Base* Choice(const Recno_Ref& variant, Natural& rank) const {
    if (!variant) return nullptr;
    rank = variant->GetDescendant();
    return rank < choices.size() ? choices[rank] : nullptr;
  }

 private:
  Cost Walk() {
    Cost result(0);
    for (ColumnRunTime_Base* c : choices) {
      if (!c) continue;
      Cost cost = c->GetMaxCost();
      if (cost.Value() > result.Value()) result = cost;
      if (result.Value() > 31) break;
    }
    return result;
  }
};

template <int N>
class VirtualColumn_Simple;

template <>
class VirtualColumn_Simple<-1> : public VirtualColumn_Prototype<-1> {
 public:
  explicit VirtualColumn_Simple(VirtualColumn& o) : VirtualColumn_Prototype<-1>(o) {}
  VirtualColumn_Simple(VirtualColumn& o, const Object_Context&) : VirtualColumn_Prototype<-1>(o) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    Natural rank = 0;
    ColumnRunTime_Base* column = Choice(record, rank);
    if (!column) return Recno_Level(Recno_Ref(), Level(1));
    return column->Get2(record->GetContext(), nullptr);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    Natural rank = 0;
    ColumnRunTime_Base* column = Choice(record, rank);
    return column ? column->GetStatic2(record->GetContext(), nullptr) : Recno_Ref();
  }
};

template <int N>
class VirtualColumn_RunTime;

template <>
class VirtualColumn_RunTime<-1> : public VirtualColumn_Prototype<-1> {
 public:
  explicit VirtualColumn_RunTime(VirtualColumn& o)
      : VirtualColumn_Prototype<-1>(o), keyholder(*o.HolderOf()->RunTime()) {}
  VirtualColumn_RunTime(VirtualColumn& o, const Object_Context&) : VirtualColumn_RunTime(o) {}

  void Activate(Object* object, const Object_Context& context) override {
    VirtualColumn_Prototype<-1>::Activate(object, context);
    VirtualColumn& o = VirtualColumn_Of(object);
    arguments.Assign(*o.HolderOf()->HeadType(), o.choices);
  }

  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    Recno_Ref key;
    ColumnRunTime_Base* column = Key(record, key);
    if (!column) return Recno_Level(Recno_Ref(), Level(1));
    return column->Get2(key, nullptr);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    Recno_Ref key;
    ColumnRunTime_Base* column = Key(record, key);
    return column ? column->GetStatic2(key, nullptr) : Recno_Ref();
  }

 private:
  HolderRunTime_Base& keyholder;
  VirtualParam_Holders arguments;

  ColumnRunTime_Base* Key(const Recno_Ref& record, Recno_Ref& key) {
    if (!record) return nullptr;
    Recno_Ref head = keyholder.GetHead(record);
    Natural rank = 0;
    ColumnRunTime_Base* column = Choice(head, rank);
    if (!column) return nullptr;
    key = arguments.Argument(rank, head, keyholder.GetTail(record));
    return column;
  }
};

template <>
struct SecondaryColumn_Params<-72> {
  typedef VirtualColumn_Simple<-1> Evaluator;
};

template <>
struct SecondaryColumn_Params<-13> {
  typedef VirtualColumn_RunTime<-1> Evaluator;
};
