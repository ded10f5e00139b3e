// The aggregate columns' aggregators: how one member's value goes into and
// comes out of a group's total. Three immutable objects serve every column
// for the whole run (the loader's numbersum, numberproduct and naturalsum).
#pragma once

#include <type_traits>

#include "objects/holder.h"
#include "type/natural.h"
#include "type/numbers.h"
#include "util/distinct.h"

template <class T>
class Agregator : public Distinct {
 public:
  // The new total with value added to, or taken out of, old.
  virtual T Insert(const T& old, const T& value) const = 0;
  virtual T Delete(const T& old, const T& value) const = 0;

  // Whether a holder's values are of the aggregator's type.
  bool ValidType(Re<Holder> holder) const {
    if constexpr (std::is_same_v<T, Number>)
      return holder->IsNumber();
    else
      return holder->IsNatural();
  }
};

// Number arithmetic: invalid beyond +-(10^18 - 1) and on division by zero.
class NumberSum : public Agregator<Number> {
 public:
  Number Insert(const Number& old, const Number& value) const override { return old + value; }
  Number Delete(const Number& old, const Number& value) const override { return old - value; }
};

class NumberProduct : public Agregator<Number> {
 public:
  Number Insert(const Number& old, const Number& value) const override { return old * value; }
  Number Delete(const Number& old, const Number& value) const override { return old / value; }
};

// Natural arithmetic: 0 on overflow and underflow.
class NaturalSum : public Agregator<Natural> {
 public:
  Natural Insert(const Natural& old, const Natural& value) const override { return Natural_Add(old, value); }
  Natural Delete(const Natural& old, const Natural& value) const override { return Natural_Sub(old, value); }
};
