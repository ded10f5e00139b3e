// The dereference column's typing check.
#include "objects/dercolum.h"

#include "error/errors.h"

DereferenceColumn::DereferenceColumn(Re<Column> r, Re<Column> c, std::string_view name)
    : Column(name), row(r), column(c) {
  // On a mismatch, the column's name and both holder names are logged as warnings before the
  // failure, showing which types disagreed.
  if (!(row->TypeOf() == column->HolderOf())) {
    WriteWarning("DereferenceColumn %s", GetName());
    WriteWarning("c->holder %s ", column->HolderOf()->GetName());
    WriteWarning("r->type %s", row->TypeOf()->GetName());
    AssertFail(ERROR_MISMATCH, "objects/dercolum", 21);
  }
}
