// AgregateColumn<T>, the aggregate column: the sum or product of a column's
// values over each group of a bag, over numbers (T = Number) or naturals (T =
// Natural). Its fields and load-time answers.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"
#include "type/natural.h"
#include "type/numbers.h"

template <class T>
class AgregateColumn : public Column {
 public:
  AgregateColumn(Re<Bag> bag, Re<Column> column, std::string_view agregator, std::string_view name)
      : Column(name), bag(bag), column(column), agregator(agregator) {}

  void Run() override;
  Re<Holder> TypeOf() override { return column->TypeOf(); }
  bool Static() override { return bag->Static() && column->Static(); }
  Re<Holder> HolderOf() override { return bag->HolderOf(); }

  Re<Bag> bag;
  Re<Column> column;
  const StdString agregator;
};

template <>
void AgregateColumn<Number>::Run();
template <>
void AgregateColumn<Natural>::Run();
