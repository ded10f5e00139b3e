// The virtual bag's evaluators: partitioned bags with one branch per
// descendant rank. VirtualBag_Simple (tag -73) asks the branch of the
// group's descendant for the context record, VirtualBag_RunTime (tag -8)
// for the pair (context, parameter) built by the implementation's own group
// holder, or for the parameter alone when the descendant's context is
// global. The branches are found once every run-time exists; a null group,
// a marker or a descendant without an implementation is an empty group.
#pragma once

#include <utility>
#include <vector>

#include "objects/virtuaba.h"
#include "runtime/holderrt.h"
#include "runtime/partitba.h"
#include "runtime/secbag.h"
#include "runtime/virtuapar.h"
#include "util/startup.h"

// The virtual bag behind an activation, or a fatal report.
VirtualBag& VirtualBag_Of(Object* object);

template <int N>
class VirtualBag_Prototype;

template <>
class VirtualBag_Prototype<-1>
    : public PartitionedBag<HolderRunTime_Base, HolderRunTime_Base>, public Recursive, public Preparable {
 public:
  explicit VirtualBag_Prototype(VirtualBag& o)
      : PartitionedBag<HolderRunTime_Base, HolderRunTime_Base>(
            o.Base2()->DescendantsCount(), *o.Base()->RunTime(), *o.HolderOf()->RunTime()) {
    ActivateLater(&o, Object_Context());
  }

  void Activate(Object* object, const Object_Context&) override {
    VirtualBag& o = VirtualBag_Of(object);
    Re<Holder> variant = o.Base2();
    for (auto& [code, bag] : o.choices) SetBranch(variant->DescendantOrder(code), bag->RunTime().Get());
  }
  void Prepare() override { PartitionedBag_Base::Prepare(); }

  // Each bit reaches the branches once.
  void FlagDependencies(uint32_t flags) {
    if (IsFlagged(flags)) return;
    PartitionedBag_Base::FlagDependencies(flags);
  }
};

template <int N>
class VirtualBag_Simple;

template <>
class VirtualBag_Simple<-1> : public VirtualBag_Prototype<-1> {
 public:
  explicit VirtualBag_Simple(VirtualBag& o) : VirtualBag_Prototype<-1>(o) {}

  // A null group has no branch.
  std::pair<unsigned, Recno_Ref> GetLocal(const Recno_Ref& group) override {
    if (!group) return {unsigned(sources.size()), Recno_Ref()};
    return {group->GetDescendant(), group->GetContext()};
  }
};

template <int N>
class VirtualBag_RunTime;

template <>
class VirtualBag_RunTime<-1> : public VirtualBag_Prototype<-1> {
 public:
  explicit VirtualBag_RunTime(VirtualBag& o)
      : VirtualBag_Prototype<-1>(o), groupholder(*o.HolderOf()->RunTime()) {}

  void Activate(Object* object, const Object_Context& context) override {
    VirtualBag_Prototype<-1>::Activate(object, context);
    VirtualBag& o = VirtualBag_Of(object);
    arguments.Assign(*o.HolderOf()->HeadType(), o.choices);
  }

  // A null group, or one headed by null or a marker, has no branch; the
  // rank is checked before it indexes the private holders.
  std::pair<unsigned, Recno_Ref> GetLocal(const Recno_Ref& group) override {
    unsigned none = unsigned(sources.size());
    if (!group) return {none, Recno_Ref()};
    Recno_Ref head = groupholder.GetHead(group);
    if (!head) return {none, Recno_Ref()};
    Natural rank = head->GetDescendant();
    if (rank >= sources.size()) return {none, Recno_Ref()};
    return {rank, arguments.Argument(rank, head, groupholder.GetTail(group))};
  }

 private:
  HolderRunTime_Base& groupholder;
  VirtualParam_Holders arguments;
};

template <>
struct SecondaryBag_Params<-73> {
  typedef VirtualBag_Simple<-1> Evaluator;
};

template <>
struct SecondaryBag_Params<-8> {
  typedef VirtualBag_RunTime<-1> Evaluator;
};
