// The aggregate columns' run-times (tags -16 over numbers, -15 over
// naturals): the splitting engine over the bag with AggregateColumn_Value,
// whose parts and group totals follow the aggregator, always behind the
// stored strategy.
#pragma once

#include <cstdint>
#include <type_traits>

#include "error/errors.h"
#include "objects/agrcolum.h"
#include "objects/loader.h"
#include "runtime/agregats.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"
#include "runtime/splittco.h"

// What the aggregate values need: the aggregator, the aggregated column and
// the holder of the results.
template <class T>
struct AggregateColumn_Instance {
  const Agregator<T>* agregator = nullptr;
  ColumnRunTime_Base* column = nullptr;
  HolderRunTime_Base* type = nullptr;
};

// The aggregate of a part or a group. status 0: nothing contributed; 1:
// invalid until recomputed; k + 1: value holds a valid aggregate of k
// contributions (a part is one).
template <class T>
struct AggregateColumn_Value {
  typedef AggregateColumn_Instance<T> Instance;
  uint32_t status = 0;
  T value = T();

  static bool Valid(const T& v) {
    if constexpr (std::is_same_v<T, Number>)
      return v.IsValid();
    else
      return v != 0;
  }
  // The element's value; false for no value.
  static bool Read(const Recno_Ref& record, T& v) {
    if (!record) return false;
    if constexpr (std::is_same_v<T, Number>) {
      v = record->GetNumber();
      return true;
    } else {
      v = record.GetNaturalOrZero();
      return v != 0;
    }
  }

  bool Equal(const AggregateColumn_Value& o) const {
    return status == o.status && (status < 2 || value == o.value);
  }
  // Folds one element into a part; an invalid part reads nothing more.
  Level Process(Instance& i, const Recno_Ref& element) {
    if (status == 1) return Level(1);
    Recno_Level read = i.column->Get2(element, nullptr);
    T v;
    if (!Read(read.first, v)) return read.second;
    if (status == 0) {
      value = v;
      status = 2;
      return read.second;
    }
    T r = i.agregator->Insert(value, v);
    if (Valid(r))
      value = r;
    else
      status = 1;
    return read.second;
  }
  // Adds a part to a group total.
  void Combine(Instance& i, const AggregateColumn_Value& p) {
    if (status == 1 || p.status == 0) return;
    if (p.status == 1) {
      status = 1;
      return;
    }
    if (status == 0) {
      value = p.value;
      status = 2;
      return;
    }
    T r = i.agregator->Insert(value, p.value);
    if (!Valid(r)) {
      status = 1;
      return;
    }
    value = r;
    status += p.status - 1;
  }
  // Takes a part out of a group total; an invalid total stays invalid.
  void Reduce(Instance& i, const AggregateColumn_Value& p) {
    if (status == 1 || p.status == 0) return;
    if (p.status == 1) {
      status = 1;
      return;
    }
    if (status < p.status) AssertFail(ERROR_INTERNAL, "runtime/agrcolum_e", 104);
    if (status == p.status) {
      status = 0;
      value = T();
      return;
    }
    T r = i.agregator->Delete(value, p.value);
    if (!Valid(r)) {
      status = 1;
      return;
    }
    value = r;
    status -= p.status - 1;
  }
  Recno_Ref GetResult(Instance& i) const {
    if (status < 2) return Recno_Ref();
    if constexpr (std::is_same_v<T, Number>)
      return i.type->CreateNumber(value);
    else
      return i.type->CreateNatural(value);
  }
};

// The evaluator of one aggregate column.
template <class T>
class AggregateColumn_RunTime : public SplittingColumn<AggregateColumn_Value<T>, BagRunTime_Base> {
 public:
  typedef SplittingColumn<AggregateColumn_Value<T>, BagRunTime_Base> Base;
  using Base::SetFlag;

  explicit AggregateColumn_RunTime(AgregateColumn<T>& o)
      : AggregateColumn_RunTime(FindAgregator(o.agregator), o.column->RunTime().Get(), o.bag->RunTime().Get(),
                                o.column->TypeOf()->RunTime().Get(), o.bag->HolderOf()->RunTime().Get(),
                                o.bag->Base()->RunTime().Get(), o.GetName()) {}
  AggregateColumn_RunTime(AgregateColumn<T>& o, const Object_Context&) : AggregateColumn_RunTime(o) {}
  // agregator: how values add up; column: read for each element of bag;
  // type: holder of the answers; key, element: of bag's groups and elements.
  AggregateColumn_RunTime(const Agregator<T>& agregator, ColumnRunTime_Base* column, BagRunTime_Base* bag,
                          HolderRunTime_Base* type, HolderRunTime_Base* key, HolderRunTime_Base* element,
                          const char* name)
      : Base(MakeInstance(agregator, column, type), bag, true, key, element, name),
        column(*column),
        bag(*bag),
        key(*key) {}

  Recno_Level Get(const Recno_Ref& group, Shareable_Values*) { return Base::Get(group); }
  Recno_Ref GetStatic(const Recno_Ref& group, Shareable_Values* shared) { return Get(group, shared).first; }
  Cost GetMaxCost() { return Cost(1); }
  // The bag and the column are marked only when the engine takes the bits new.
  void FlagDependencies(uint32_t flags) {
    if (!SetFlag(flags)) return;
    bag.FlagDependencies(flags);
    column.FlagDependencies(flags);
  }
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return key.CreateGlobal(); }
  const HolderRunTime_Base& TypeOf() { return column.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return bag.HolderOf(); }

 private:
  static const Agregator<T>& FindAgregator(const StdString& name) {
    if constexpr (std::is_same_v<T, Number>)
      return Loader::GetAgregatorN(name);
    else
      return Loader::GetAgregatorU(name);
  }
  static AggregateColumn_Instance<T> MakeInstance(const Agregator<T>& a, ColumnRunTime_Base* column,
                                                  HolderRunTime_Base* type) {
    AggregateColumn_Instance<T> i;
    i.agregator = &a;
    i.column = column;
    i.type = type;
    return i;
  }

  ColumnRunTime_Base& column;
  BagRunTime_Base& bag;
  HolderRunTime_Base& key;
};

template <int N>
class AggregateColumn_Number;
template <int N>
class AggregateColumn_Natural;

template <>
class AggregateColumn_Number<-1> : public AggregateColumn_RunTime<Number> {
 public:
  using AggregateColumn_RunTime<Number>::AggregateColumn_RunTime;
};
template <>
class AggregateColumn_Natural<-1> : public AggregateColumn_RunTime<Natural> {
 public:
  using AggregateColumn_RunTime<Natural>::AggregateColumn_RunTime;
};

template <>
struct SecondaryColumn_Params<-16> {
  typedef AggregateColumn_Number<-1> Evaluator;
};
template <>
struct SecondaryColumn_Params<-15> {
  typedef AggregateColumn_Natural<-1> Evaluator;
};
