// VirtualColumn: a column of a variant holder (or of a pair headed by one)
// whose value each descendant implements. Its fields, load-time answers and
// the implementations the loader binds; Run is in runtime/virtuaco.
#pragma once

#include <map>

#include "objects/column.h"

class VirtualColumn : public Column, public Depletable {
 public:
  VirtualColumn(Re<Holder> holder, Re<Holder> type, bool constant, std::string_view name)
      : Column(name), holder(holder), type(type), constant(constant) {}

  void Run() override;
  Re<Holder> TypeOf() override { return type; }
  bool Static() override { return constant; }
  bool IsVirtual() override { return true; }
  // The variant holder: holder itself or the head of the pair.
  Re<Holder> Base() override { return holder->IsVirtual() ? holder : holder->HeadType(); }
  // The first implementation of a descendant stays.
  void Implement(std::string_view descendant, Re<Column> column) override {
    choices.emplace(Base()->DescendantCode(descendant), column);
  }
  bool AlmostStatic() override { return true; }
  Re<Holder> HolderOf() override { return holder; }
  void Deplete() override { choices.clear(); }

  Re<Holder> holder;
  Re<Holder> type;
  bool constant;
  std::map<Natural, Re<Column>> choices;
};
