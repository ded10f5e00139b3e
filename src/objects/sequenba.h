// SequenceBag: the elements of several bags with the same key and element
// holders, merged.
#pragma once

#include <vector>

#include "objects/bag.h"

class SequenceBag : public Bag {
 public:
  using Bags = std::vector<Re<Bag>, MakeAllocator<Re<Bag>, FastMemory<100>::Check<24>>>;
  // Checks that there are at least two bags and that they agree.
  SequenceBag(const Bags& bags, std::string_view name);

  Re<Holder> Base() override { return bags[0]->Base(); }
  Re<Holder> HolderOf() override { return bags[0]->HolderOf(); }
  bool Static() override;
  void Run() override;

  // Takes a bag that only this one refers to; it is deleted with it.
  void Own(Bag* bag) { owned.push_back(bag); }
  ~SequenceBag() override {
    for (Bag* bag : owned) delete bag;
  }
  const std::vector<Bag*>& Owned() const { return owned; }

  const Bags bags;

 private:
  std::vector<Bag*> owned;
};
