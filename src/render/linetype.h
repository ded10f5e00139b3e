// LineType: the line style a program gives as a natural.
#pragma once

#include "type/natural.h"

enum LineType {
  LINETYPE_NONE = 0,
  LINETYPE_SINGLE = 1,
  LINETYPE_SOLID = 2,
  LINETYPE_ROUNDED = 3,
};

// 1, 2, 3 name a line style; anything else is none.
inline LineType LineType_FromNatural(Natural n) {
  return n >= 1 && n <= 3 ? static_cast<LineType>(n) : LINETYPE_NONE;
}
