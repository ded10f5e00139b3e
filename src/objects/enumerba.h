// EnumeratedBag: the group of the listed bag a selector column picks. Its
// fields, load-time answers and the key check the loader makes.
#pragma once

#include <vector>

#include "objects/bag.h"
#include "objects/column.h"

class EnumeratedBag : public Bag {
 public:
  using Bags = std::vector<Re<Bag>, MakeAllocator<Re<Bag>, FastMemory<100>::Check<27>>>;

  EnumeratedBag(Re<Column> ref, const Bags& bags, std::string_view name) : Bag(name), ref(ref), bags(bags) {}

  EnumeratedBag* ToEnumerated() override { return this; }
  // The first listed bag's; a list without bags has no element holder.
  Re<Holder> Base() override;
  Re<Holder> HolderOf() override { return ref->HolderOf(); }
  bool Static() override {
    for (const Re<Bag>& b : bags)
      if (!b->Static()) return false;
    return true;
  }
  bool AlmostStatic() override { return true; }
  void Run() override;
  // Every listed bag must be keyed like the selector; the first that is
  // not ends the load.
  void CheckKeys();

  Re<Column> ref;
  Bags bags;
};
