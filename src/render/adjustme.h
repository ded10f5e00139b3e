// Adjustment: the alignment a program gives as a natural.
#pragma once

#include "type/natural.h"

enum Adjustment {
  ADJUSTMENT_NONE = 0,
  ADJUSTMENT_TOPLEFT = 1,
  ADJUSTMENT_CENTER = 2,
  ADJUSTMENT_BOTTOMRIGHT = 3,
};

// 1, 2, 3 name an alignment; anything else is none.
inline Adjustment Adjustment_FromNatural(Natural n) {
  return n >= 1 && n <= 3 ? static_cast<Adjustment>(n) : ADJUSTMENT_NONE;
}
