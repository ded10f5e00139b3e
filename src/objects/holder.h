// Holder: the object of a value type. The kind tests and typing answers the
// loader and the binders ask, with their defaults; the variant holder alone
// answers the descendant questions.
#pragma once

#include "objects/runnable.h"

class Holder : public Runnable<HolderRunTime> {
 public:
  explicit Holder(std::string_view name) : Runnable<HolderRunTime>(name) {}

  Holder* ToHolder() override { return this; }

  virtual bool Global() { return false; }
  virtual bool Changable() { return false; }
  virtual bool IsNatural() { return false; }
  virtual bool IsBool() { return false; }
  virtual bool IsNumber() { return false; }
  virtual bool IsString() { return false; }
  // True for pairs, whose head and tail are other holders.
  virtual bool IsIndexed() { return false; }
  virtual bool IsRecursive() { return false; }
  virtual Re<Holder> HeadType() { return Re<Holder>(*this); }
  virtual Re<Holder> TailType() { return Re<Holder>(*this); }
  virtual bool IsVirtual() { return false; }
  // Only variant holders have descendants; the others refuse.
  virtual Natural DescendantCode(std::string_view name);
  virtual Re<Holder> DescendantType(Natural code);
  virtual Natural DescendantOrder(Natural code);
  virtual Natural DescendantsCount();
  // Records a descendant (variant holders only; a no-op here).
  virtual void Inherit(std::string_view name, Re<Holder> holder);
};

// The holder a mix-in is defined on.
class InHolder : public Distinct {
 public:
  virtual Re<Holder> HolderOf() = 0;
};

// Columns and bags: defined on a holder, possibly static.
class Valuable : public InHolder {
 public:
  virtual bool Static() { return false; }
  virtual bool AlmostStatic() { return false; }
};
