// SystemBinaryColumn<R, P1, P2>: a system value of the head (P1) and tail
// (P2) of a pair record, each a basic type, with a result of basic type R.
// Its fields and load-time answers; its run-time comes with the built-in
// functions.
#pragma once

#include "objects/sysopco.h"

template <class R, class P1, class P2>
class SystemBinaryColumn : public SystemOperandColumn {
 public:
  using SystemOperandColumn::SystemOperandColumn;

  void Run() override { Runnable_NotBuilt("SystemBinaryColumn", *this); }
};
