// ConditionalMethod: one of two methods, chosen by a boolean column. Its
// fields and load-time answer; its run-time comes with the method kinds.
#pragma once

#include "objects/column.h"
#include "objects/method.h"

class ConditionalMethod : public Method {
 public:
  ConditionalMethod(Re<Column> condition, Re<Method> iftrue, Re<Method> iffalse, std::string_view name)
      : Method(name), condition(condition), iftrue(iftrue), iffalse(iffalse) {}

  Re<Holder> HolderOf() override { return condition->HolderOf(); }
  void Run() override;

  Re<Column> condition;
  Re<Method> iftrue;
  Re<Method> iffalse;
};
