// Bag: the object of a map from a key record to a sorted set of element
// records. Kind tests, flags and the shape answers the loader relies on.
#pragma once

#include <string_view>

#include "objects/holder.h"

class NestBag;
class EqualBag;
class ProjectBag;
class DereferenceBag;
class ConstantBag;
class EnumeratedBag;

class Bag : public Runnable<BagRunTime>, public Valuable {
 public:
  explicit Bag(std::string_view name) : Runnable<BagRunTime>(name) {}

  Bag* ToBag() override { return this; }

  // The holder of the bag's elements.
  virtual Re<Holder> Base() = 0;
  virtual bool Changable() { return false; }
  // True exactly for a bag keyed on the global holder.
  virtual bool Unique();
  virtual bool SingleHead() { return false; }
  virtual bool IsVirtual() { return false; }
  virtual bool IsForward() { return false; }
  virtual bool IsImported() { return false; }
  virtual NestBag* ToNest() { return nullptr; }
  virtual EqualBag* ToEqual() { return nullptr; }
  virtual ProjectBag* ToProject() { return nullptr; }
  virtual DereferenceBag* ToDereference() { return nullptr; }
  virtual ConstantBag* ToConstant() { return nullptr; }
  virtual EnumeratedBag* ToEnumerated() { return nullptr; }
  virtual Re<Holder> Base2() { return Base(); }
  // Completion of forward (Implement2) and variant (Implement) bags.
  virtual void Implement(std::string_view /*name*/, Re<Bag> /*bag*/) {}
  virtual void Implement2(Re<Bag> /*bag*/) {}
};
