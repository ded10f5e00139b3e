// The enumerated column's check of its list: a column that lists no columns
// has no value type and is refused when it is made.
#include "objects/enucolum.h"

#include "error/errors.h"

// A program with such a column was compiled against another native side:
// nothing could answer the column's value type, so the load stops here
// rather than at the first question.
EnumeratedColumn::EnumeratedColumn(Re<Column> r, const Columns& c, std::string_view name)
    : Column(name), ref(r), columns(c) {
  if (!columns.empty()) return;
  AssertFail(ERROR_MISMATCH, "objects/enucolum", 14);
}
