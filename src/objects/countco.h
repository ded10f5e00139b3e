// CountColumn: the number of elements of a bag's group. Its fields and
// load-time answers.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"

class CountColumn : public Column {
 public:
  CountColumn(Re<Bag> source, Re<Holder> naturalholder, std::string_view name)
      : Column(name), source(source), naturalholder(naturalholder) {}

  void Run() override;
  Re<Holder> TypeOf() override { return naturalholder; }
  bool Static() override { return source->Static(); }
  Re<Holder> HolderOf() override { return source->HolderOf(); }

  Re<Bag> source;
  Re<Holder> naturalholder;
};
