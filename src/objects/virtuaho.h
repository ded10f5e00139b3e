// VirtualHolder, the variant holder. It records its descendants (a name and
// a context holder each) in declaration order while the program loads and
// numbers them by rank: the position of the name in bytewise order.
#pragma once

#include <vector>

#include "objects/holder.h"

class VirtualHolder : public Holder, public Depletable {
 public:
  explicit VirtualHolder(std::string_view name) : Holder(name) {}

  bool IsRecursive() override;
  bool IsVirtual() override { return true; }
  // The declaration code of the first descendant of that name.
  Natural DescendantCode(std::string_view name) override;
  // The context holder of a declaration.
  Re<Holder> DescendantType(Natural code) override;
  // The rank of a declaration.
  Natural DescendantOrder(Natural code) override;
  Natural DescendantsCount() override;
  // Declares a descendant; refused once the ranks were fixed.
  void Inherit(std::string_view name, Re<Holder> holder) override;
  // Forgets the context holders.
  void Deplete() override;
  void Run() override;

  // The names in bytewise order (made on first use, then fixed).
  const std::vector<StdString>& Ordered();

 private:
  std::vector<StdString> descendants;
  std::vector<Re<Holder>> bases;
  std::vector<StdString> ordered;
  bool sorted = false;
  bool running = false;
};
