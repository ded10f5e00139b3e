// The parametrised virtual kinds' arguments: by descendant rank, the holder
// an implementation builds its pair (context, parameter) with, or none where
// the descendant's context is global and the parameter goes alone.
#pragma once

#include <vector>

#include "runtime/holderrt.h"

class VirtualParam_Holders {
 public:
  // From the implementations by descendant code of the variant holder; a
  // code past its ranks is left out.
  template <class Choices>
  void Assign(Holder& variant, const Choices& choices) {
    holders.assign(variant.DescendantsCount(), nullptr);
    for (auto& [code, choice] : choices) {
      if (variant.DescendantType(code)->Global()) continue;
      Natural rank = variant.DescendantOrder(code);
      if (rank < holders.size()) holders[rank] = &*choice->HolderOf()->RunTime();
    }
  }

  // What the rank's implementation is asked with for a variant record (not
  // null) and a parameter.
  Recno_Ref Argument(Natural rank, const Recno_Ref& variant, const Recno_Ref& parameter) const {
    HolderRunTime_Base* holder = rank < holders.size() ? holders[rank] : nullptr;
    return holder ? holder->CreateBuild(variant->GetContext(), parameter) : parameter;
  }

 private:
  std::vector<HolderRunTime_Base*> holders;
};
