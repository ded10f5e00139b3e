// The new-record column's evaluator (tag -22): the free record that the
// operand's text names (16 UUID bytes, then the local number least
// significant byte first), at the operand's level. A null or malformed text
// gives null. The reverse asks the operand for the text of the record.
#pragma once

#include "objects/newco.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"

template <int N>
class NewColumn_RunTime;

template <>
class NewColumn_RunTime<-1> {
 public:
  NewColumn_RunTime(NewColumn& o, const Object_Context& context)
      : type(*o.holder->RunTime()),
        columntype(*o.column->TypeOf()->RunTime()),
        column(*o.column->RunTime(context)) {}

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Level s = column.Get2(record, shared);
    if (!s.first) return s;
    return Recno_Level(type.LookupRecno(s.first->GetString()), s.second);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) {
    Recno_Ref s = column.GetStatic2(record, shared);
    if (!s) return s;
    return type.LookupRecno(s->GetString());
  }
  Recno_Ref Reverse(const Recno_Ref& value, bool& after) {
    if (!value) return Recno_Ref();
    return column.Reverse(columntype.CreateString(value->GuidLidString()), after);
  }
  Cost GetMaxCost() { return column.GetMaxCost(); }
  void FlagDependencies(uint32_t flags) { column.FlagDependencies(flags); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return column.HolderOf(); }

 private:
  HolderRunTime_Base& type;        // the free holder's
  HolderRunTime_Base& columntype;  // the operand's value holder's
  ColumnRunTime_Base& column;
};

template <>
struct SecondaryColumn_Params<-22> {
  typedef NewColumn_RunTime<-1> Evaluator;
};
