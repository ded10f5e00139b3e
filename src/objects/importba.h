// ImportedBag: a bag whose groups belong to a server tier. Its fields and
// load-time answers; its run-time is in runtime/importba.
#pragma once

#include "objects/bag.h"

class ImportedBag : public Bag {
 public:
  ImportedBag(Re<Holder> holder, Re<Holder> base, bool changable, std::string_view origin, Natural o,
              std::string_view name)
      : Bag(name), holder(holder), base(base), changable(changable), origin(origin), o(o) {}

  // Builds the run-time of its kind (read-only or changeable).
  void Run() override;
  Re<Holder> Base() override { return base; }
  bool Changable() override { return changable; }
  bool IsImported() override { return true; }
  Re<Holder> HolderOf() override { return holder; }

  Re<Holder> holder;
  Re<Holder> base;
  bool changable;
  StdString origin;
  Natural o;
};
