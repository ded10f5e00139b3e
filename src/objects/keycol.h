// KeyColumn: the head or the tail of a pair record. Its fields and load-time
// answers; its run-time is in runtime/keycol.
#pragma once

#include "objects/column.h"

class KeyColumn : public StaticColumn {
 public:
  KeyColumn(Re<Holder> holder, bool ishead, std::string_view name)
      : StaticColumn(name), holder(holder), ishead(ishead) {}

  Re<Holder> TypeOf() override { return ishead ? holder->HeadType() : holder->TailType(); }
  Re<Holder> HolderOf() override { return holder; }
  bool NotNull() override { return true; }
  bool IsHead() override { return ishead; }
  bool IsTail() override { return !ishead; }
  void Run() override;

  Re<Holder> holder;
  bool ishead;
};
