// Operand values, between records and the values natives take and give: an
// operand is read from its record with the accessor of its type; a native's
// result becomes a record of the result holder, except a natural 0, the invalid
// number and a string without text, which give no value (both booleans and the
// empty text with a block are records).
#pragma once

#include <type_traits>

#include "runtime/holderrt.h"
#include "type/numbers.h"
#include "type/recno.h"
#include "type/strings_.h"

template <class T>
T OperatorColumn_Operand(const Recno_Ref& record) {
  if constexpr (std::is_same_v<T, bool>)
    return record->GetBool();
  else if constexpr (std::is_same_v<T, Natural>)
    return record->GetNatural();
  else if constexpr (std::is_same_v<T, Number>)
    return record->GetNumber();
  else
    return record->GetString();
}

template <class R>
Recno_Ref OperatorColumn_Result(HolderRunTime_Base& result, const R& value) {
  if constexpr (std::is_same_v<R, bool>) {
    return result.CreateBool(value);
  } else if constexpr (std::is_same_v<R, Natural>) {
    if (value == 0) return Recno_Ref();
    return result.CreateNatural(value);
  } else if constexpr (std::is_same_v<R, Number>) {
    if (!value.IsValid()) return Recno_Ref();
    return result.CreateNumber(value);
  } else {
    if (value.IsNull()) return Recno_Ref();
    return result.CreateString(value);
  }
}

// The reverse of an operator column, which is never reversible.
[[noreturn]] void OperatorColumn_NoReverse(const char* file, int line);
