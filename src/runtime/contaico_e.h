// The contains column's strategies: whether the bag's group holds the
// column's value for the record. The group is the record itself (tag -18)
// or a group column's static value at it (tag -19). One Find, its cursor
// dropped unread.
#pragma once

#include "objects/contaico.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class ContainsColumn_Prototype;

template <>
class ContainsColumn_Prototype<-1> {
 public:
  ContainsColumn_Prototype(ContainsColumn& o, const Object_Context& context)
      : type(*o.boolholder->RunTime()),
        bag(*o.bag->RunTime()),
        field(*o.column->RunTime(context)),
        key(*o.column->HolderOf()->RunTime()) {}
  virtual ~ContainsColumn_Prototype() = default;

  // The group searched for the record; null answers false.
  virtual Recno_Ref GetGroup(const Recno_Ref& record) = 0;

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    Level level(1);
    const Recno_Ref group = GetGroup(record);
    if (!group) return Recno_Level(type.CreateBool(false), level);
    const Recno_Level value = field.Get2(record, shared);
    level.Absorb(value.second);
    if (!value.first) return Recno_Level(type.CreateBool(false), level);
    const Recno_Level found = Holds(group, value.first);
    level.Absorb(found.second);
    return Recno_Level(found.first, level);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    const Recno_Ref group = GetGroup(record);
    if (!group) return type.CreateBool(false);
    const Recno_Ref value = field.GetStatic2(record, shared);
    if (!value) return type.CreateBool(false);
    const Recno_Level found = Holds(group, value);
    if (found.second.Pending()) WriteWarning("ISOFF - ContainsColumn::GetStatic with pending");
    return found.first;
  }
  // The group column is neither costed nor marked.
  Cost GetMaxCost() {
    const Cost own = field.GetMaxCost();
    if (own.IsTooBig()) return own;
    return own.Add(bag.GetMaxCost());
  }
  void FlagDependencies(uint32_t flags) {
    bag.FlagDependencies(flags);
    field.FlagDependencies(flags);
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return key.CreateGlobal(); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return field.HolderOf(); }

 protected:
  HolderRunTime_Base& type;
  BagRunTime_Base& bag;
  ColumnRunTime_Base& field;
  HolderRunTime_Base& key;

 private:
  // Whether the group's first element at or after value is value, at the
  // level of the Find.
  Recno_Level Holds(const Recno_Ref& group, const Recno_Ref& value) {
    BagRunTime_Found found = bag.Find(group, value);
    delete found.second;
    const Recno_Ref& e = found.first.first;
    const bool holds = e && (e.ref == value.ref || value.Equal(e));
    return Recno_Level(type.CreateBool(holds), found.first.second);
  }
};

template <int N>
class ContainsColumn_Simple;

template <>
class ContainsColumn_Simple<-1> : public ContainsColumn_Prototype<-1> {
 public:
  ContainsColumn_Simple(ContainsColumn& o, const Object_Context& context)
      : ContainsColumn_Prototype<-1>(o, context) {}
  Recno_Ref GetGroup(const Recno_Ref& record) override { return record; }
};

template <int N>
class ContainsColumn_RunTime;

template <>
class ContainsColumn_RunTime<-1> : public ContainsColumn_Prototype<-1> {
 public:
  ContainsColumn_RunTime(ContainsColumn& o, const Object_Context& context)
      : ContainsColumn_Prototype<-1>(o, context), ref(*o.ref->RunTime()) {}
  // A static read: the group column's level is not used.
  Recno_Ref GetGroup(const Recno_Ref& record) override { return ref.GetStatic2(record, nullptr); }

 private:
  ColumnRunTime_Base& ref;
};

template <>
struct SecondaryColumn_Params<-18> {
  typedef ContainsColumn_Simple<-1> Evaluator;
};

template <>
struct SecondaryColumn_Params<-19> {
  typedef ContainsColumn_RunTime<-1> Evaluator;
};
