// RandomColumn: a column kind the native layer does not run; asking for its
// run-time stops the program.
#pragma once

#include "objects/column.h"

class RandomColumn : public Column {
 public:
  RandomColumn(Re<Holder> holder, Re<Holder> numberholder, std::string_view name)
      : Column(name), holder(holder), numberholder(numberholder) {}

  Re<Holder> HolderOf() override { return holder; }
  Re<Holder> TypeOf() override { return numberholder; }
  bool Static() override { return true; }
  void Run() override;

  Re<Holder> holder;
  Re<Holder> numberholder;
};
