// SystemUnaryColumn<R, P>: a system value of one operand of basic type P
// (bool, Natural, Number or String) with a result of basic type R. Its
// fields and load-time answers; its run-time comes with the built-in
// functions.
#pragma once

#include "objects/sysopco.h"

template <class R, class P>
class SystemUnaryColumn : public SystemOperandColumn {
 public:
  using SystemOperandColumn::SystemOperandColumn;

  void Run() override { Runnable_NotBuilt("SystemUnaryColumn", *this); }
};
