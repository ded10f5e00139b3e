// ConditionalColumn: a column that chooses between two columns by a boolean
// one. Here only its fields and shape answers; its typing and run-time come
// with the column kinds.
#pragma once

#include "objects/column.h"

class ConditionalColumn : public Column {
 public:
  ConditionalColumn(Re<Column> condition, Re<Column> iftrue, Re<Column> iffalse, std::string_view name)
      : Column(name), condition(condition), iftrue(iftrue), iffalse(iffalse) {}

  Re<Holder> HolderOf() override { return condition->HolderOf(); }
  Re<Holder> TypeOf() override { return iftrue->TypeOf(); }
  ConditionalColumn* ToConditional() override { return this; }
  void Run() override { Runnable_NotBuilt("ConditionalColumn", *this); }

  Re<Column> condition;
  Re<Column> iftrue;
  Re<Column> iffalse;
  int isstatic = -1;
};
