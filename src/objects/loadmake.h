// The loader's column makers, what the loader makes of the built-in column
// nodes once it has read their operands: the operator column of node 71, chosen
// by the kinds of its parameter and result holders, and the constant columns of
// nodes 82 to 86.
#pragma once

#include <string_view>

#include "objects/column.h"
#include "type/numbers.h"
#include "util/fastmem.h"

// Node 71: picks the operator column's class from the holders' kinds (or
// writes "System column of unknown type: %s, using NullColumn instead" and
// makes a NullColumn); the object is new and named nodename.
Column* Loader_MakeOperatorColumn(Holder& parameter, Holder& result, const char* function,
                                  std::string_view nodename);

// Nodes 82-86: a constant column of the value read from the node.
Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, bool value, std::string_view nodename);
Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, Natural value, std::string_view nodename);
Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, Number value, std::string_view nodename);
Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, const StdString& value,
                                  std::string_view nodename);
// A NUL-terminated text (a literal would otherwise pick the bool form).
Column* Loader_MakeConstantColumn(Holder& holder, Holder& type, const char* value, std::string_view nodename);
