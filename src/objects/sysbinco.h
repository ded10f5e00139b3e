// SystemBinaryColumn<R, P1, P2>: a system value of the head (P1) and tail
// (P2) of a pair record, each a basic type, with a result of basic type R.
// Its run-time is a value column of the native its name selects (four
// signatures) or a dummy without value.
#pragma once

#include "objects/sysopco.h"

template <class R, class P1, class P2>
class SystemBinaryColumn : public SystemOperandColumn {
 public:
  using SystemOperandColumn::SystemOperandColumn;

  void Run() override;
};
