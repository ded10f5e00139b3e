// Column: the object of an attribute or computed expression from the records
// of one holder to values of another. Kind tests, flags, the shape answers
// the loader relies on, and the context machinery: which shared sub-columns
// a column can reach, which part of a caller's context matters to its
// run-time, and how a run-time for a context is made.
#pragma once

#include <string_view>

#include "objects/holder.h"

class ConditionalColumn;
class DereferenceColumn;
class SelectColumn;
class EqualColumn;

using Column_Set = std::set<Column*, std::less<Column*>, MakeAllocator<Column*, FastMemory<400>::Check<3>>>;
using Column_Vector = std::vector<Column*, MakeAllocator<Column*, FastMemory<400>::Check<4>>>;

class Column : public Runnable<ColumnRunTime>, public Valuable {
 public:
  explicit Column(std::string_view name) : Runnable<ColumnRunTime>(name) {}

  Column* ToColumn() override { return this; }
  Object_Context FilterAccessible(const Object_Context& context) override;
  void RunWithContext(const Object_Context& context) override;

  // The holder of the column's values.
  virtual Re<Holder> TypeOf() = 0;
  virtual bool Changable() { return false; }
  virtual bool NotNull() { return false; }
  bool Static() override { return false; }
  // True exactly for a column defined on the global holder.
  virtual bool Unique();
  virtual bool Sorted();
  virtual bool Reversible();
  virtual bool IsVirtual() { return false; }
  virtual bool IsForward() { return false; }
  virtual bool IsImported() { return false; }
  virtual std::string_view StringConstant() { return std::string_view(); }
  virtual Natural NaturalConstant() { return 0; }
  // The column's shared sub-columns.
  virtual const Column_Vector& Common();
  virtual bool IsHead() { return false; }
  virtual bool IsTail() { return false; }
  virtual bool IsSelf() { return false; }
  virtual bool IsNull() { return false; }
  virtual bool IsLess() { return false; }
  virtual ConditionalColumn* ToConditional() { return nullptr; }
  virtual DereferenceColumn* ToDereference() { return nullptr; }
  virtual SelectColumn* ToSelect() { return nullptr; }
  virtual EqualColumn* ToEqual() { return nullptr; }
  virtual Re<Holder> Base() { return TypeOf(); }
  // Completion of forward (Implement2) and variant (Implement) columns.
  virtual void Implement(std::string_view /*name*/, Re<Column> /*column*/) {}
  virtual void Implement2(Re<Column> /*column*/) {}
  // Adds the columns one evaluation of this kind touches directly.
  virtual void DirectlyAccessible2(Column_Set& /*set*/) {}
  // Recurses into the kind's parts.
  virtual void IntersectAccessible2(const Column_Set& /*accessible*/, Column_Set& /*result*/) {}
  // Makes the run-time of a context the column is not part of.
  virtual void RunWithContext2(const Object_Context& context);

  // Inserts the column and, when it was not there, what it reaches.
  void DirectlyAccessible(Column_Set& set);
  // The members of accessible found in this column's parts, into result.
  void IntersectAccessible(const Column_Set& accessible, Column_Set& result);
  // -1 when the column is not in context, else its first position counted
  // from the end (0 for the last element).
  int InContextPos(const Object_Context& context);
  // The innermost shared sub-column still missing from context, or null.
  Column* CommonForContext(const Object_Context& context);
  // context with CommonForContext appended.
  Object_Context AppendedContext(const Object_Context& context);

 private:
  bool inintersectaccessible = false;
  bool accessibleinitialized = false;
  Column_Vector accessiblecache;
};

// A column whose value does not depend on the record.
class StaticColumn : public Column {
 public:
  using Column::Column;
  bool Static() override { return true; }
};
