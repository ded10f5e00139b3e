// The protocol engine's static facade. So far the reserved objects of the
// program's network record ("Connectivity"), bound without checks.
#pragma once

#include "objects/column.h"
#include "objects/holder.h"

class Protocol_ {
 public:
  static Re2<Holder> connectivityholder;  // "Connectivity"
  static Re2<Column> addresscolumn;       // "Connectivity_Address"
  static Re2<Column> portcolumn;          // "Connectivity_Port"
};
