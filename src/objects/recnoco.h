// RecnoColumn: the text that names a free record: its 16 UUID bytes and its
// local number in 4 bytes, least significant first.
#pragma once

#include "objects/column.h"

class RecnoColumn : public StaticColumn {
 public:
  RecnoColumn(Re<Holder> naturalholder, Re<Holder> holder, std::string_view name)
      : StaticColumn(name), naturalholder(naturalholder), holder(holder) {}

  Re<Holder> HolderOf() override { return holder; }
  Re<Holder> TypeOf() override { return naturalholder; }
  bool NotNull() override { return true; }
  bool Unique() override { return true; }
  bool Sorted() override { return true; }
  void Run() override;

  Re<Holder> naturalholder;  // the holder of the values (texts, despite the name)
  Re<Holder> holder;         // the free holder the column is defined on
};
