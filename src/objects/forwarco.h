// ForwardColumn: a column named before its definition, bound to it by a
// later node. Its fields and load-time answers.
#pragma once

#include "objects/column.h"

class ForwardColumn : public Column, public Depletable {
 public:
  ForwardColumn(Re<Holder> holder, Re<Holder> type, bool isconst, std::string_view name)
      : Column(name), holder(holder), type(type), isconst(isconst) {}

  Re<Holder> TypeOf() override { return type; }
  bool Static() override { return isconst || implementation.Empty(); }
  bool IsForward() override { return true; }
  // A later binding replaces an earlier one.
  void Implement2(Re<Column> column) override { implementation.Install(column.Get()); }
  void DirectlyAccessible2(Column_Set& set) override {
    if (!implementation.Empty()) implementation->DirectlyAccessible(set);
  }
  void IntersectAccessible2(const Column_Set& accessible, Column_Set& result) override {
    if (!implementation.Empty()) implementation->IntersectAccessible(accessible, result);
  }
  void RunWithContext2(const Object_Context& context) override;
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return holder; }
  void Deplete() override { implementation.Erase(); }
  void Run() override;

  Re<Holder> holder;
  Re<Holder> type;
  bool isconst;
  Re2<Column> implementation;
};
