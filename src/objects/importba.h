// ImportedBag: a bag whose groups belong to a server tier. Its fields and
// load-time answers; its run-time comes with the imported data.
#pragma once

#include "objects/bag.h"

class ImportedBag : public Bag {
 public:
  ImportedBag(Re<Holder> holder, Re<Holder> base, bool changable, std::string_view origin, Natural o,
              std::string_view name)
      : Bag(name), holder(holder), base(base), changable(changable), origin(origin), o(o) {}

  void Run() override { Runnable_NotBuilt("ImportedBag", *this); }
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
