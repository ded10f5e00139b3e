// SystemUnaryColumn<R, P>: a system value of one operand of basic type P
// (bool, Natural, Number or String) with a result of basic type R. Its
// run-time is a value column of the native its name selects (five
// signatures) or a dummy without value.
#pragma once

#include "objects/sysopco.h"

template <class R, class P>
class SystemUnaryColumn : public SystemOperandColumn {
 public:
  using SystemOperandColumn::SystemOperandColumn;

  void Run() override;
};
