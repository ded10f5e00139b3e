// The virtual method's evaluators: VirtualMethod_Simple invokes the
// implementation of the record's descendant on the context record,
// VirtualMethod_RunTime on the pair (context, parameter) built by the
// implementation's own holder, or on the parameter alone for a descendant
// of a global context. The implementations' run-times are found by rank once
// every run-time exists; a null record, a marker or a descendant without an
// implementation gives no action and neither flag.
#pragma once

#include <vector>

#include "objects/virtuamt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"
#include "runtime/virtuapar.h"
#include "util/startup.h"

// The virtual method behind an activation, or a fatal report.
VirtualMethod& VirtualMethod_Of(Object* object);

template <int N>
class VirtualMethod_Prototype;

template <>
class VirtualMethod_Prototype<-1> : public Recursive {
 public:
  HolderRunTime_Base& holder;
  // By descendant rank; null where there is no implementation.
  std::vector<MethodRunTime_Base*> choices;

  explicit VirtualMethod_Prototype(VirtualMethod& o) : holder(*o.HolderOf()->RunTime()) {
    ActivateLater(&o, Object_Context());
  }

  void Activate(Object* object, const Object_Context&) override {
    VirtualMethod& o = VirtualMethod_Of(object);
    Re<Holder> variant = o.Base();
    choices.assign(variant->DescendantsCount(), nullptr);
    for (auto& [code, method] : o.choices) {
      Natural rank = variant->DescendantOrder(code);
      if (rank < choices.size()) choices[rank] = method->RunTime().Get();
    }
  }

  // Each bit reaches the implementations once.
  void FlagDependencies(uint32_t flags) {
    if (IsFlagged(flags)) return;
    for (MethodRunTime_Base* m : choices)
      if (m) m->FlagDependencies(flags);
  }
  HolderRunTime_Base* HolderOf() { return &holder; }

 protected:
  // The implementation of a variant record's descendant; null for a null
  // record, a marker or a descendant without one.
  MethodRunTime_Base* Choice(const Recno_Ref& variant, Natural& rank) const {
    if (!variant) return nullptr;
    rank = variant->GetDescendant();
    return rank < choices.size() ? choices[rank] : nullptr;
  }
};

template <int N>
class VirtualMethod_Simple;

template <>
class VirtualMethod_Simple<-1> : public VirtualMethod_Prototype<-1> {
 public:
  explicit VirtualMethod_Simple(VirtualMethod& o) : VirtualMethod_Prototype<-1>(o) {}

  // The implementation's answer, action and flags unchanged.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Natural rank = 0;
    MethodRunTime_Base* method = Choice(record, rank);
    if (!method) return MethodRunTime_Invoked();
    return method->Invoke(record->GetContext());
  }
};

template <int N>
class VirtualMethod_RunTime;

template <>
class VirtualMethod_RunTime<-1> : public VirtualMethod_Prototype<-1> {
 public:
  explicit VirtualMethod_RunTime(VirtualMethod& o) : VirtualMethod_Prototype<-1>(o) {}

  void Activate(Object* object, const Object_Context& context) override {
    VirtualMethod_Prototype<-1>::Activate(object, context);
    VirtualMethod& o = VirtualMethod_Of(object);
    arguments.Assign(*o.HolderOf()->HeadType(), o.choices);
  }

  // The implementation's answer for (context, parameter) or the parameter
  // alone, action and flags unchanged.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    if (!record) return MethodRunTime_Invoked();
    Recno_Ref head = holder.GetHead(record);
    Natural rank = 0;
    MethodRunTime_Base* method = Choice(head, rank);
    if (!method) return MethodRunTime_Invoked();
    return method->Invoke(arguments.Argument(rank, head, holder.GetTail(record)));
  }

 private:
  VirtualParam_Holders arguments;
};
