// The select column's typing checks.
#include "objects/sltcolum.h"

#include "error/errors.h"

// Stores the index holder and both columns, then checks in turn that index is a pair holder, that
// its head and tail types are the head's and tail's value holders, and that both columns are
// defined on one holder; any mismatch fails the load.
SelectColumn::SelectColumn(Re<Holder> i, Re<Column> h, Re<Column> t, std::string_view name)
    : Column(name), index(i), head(h), tail(t) {
  if (!index->IsIndexed()) AssertFail(ERROR_MISMATCH, "objects/sltcolum", 18);
  // Only this check writes a warning, naming both holders, before it fails.
  if (!(index->HeadType() == head->TypeOf())) {
    WriteWarning("SelectColumn %s: i-> HeadType() (%s) != h -> TypeOf() (%s)", GetName(),
                 index->HeadType()->GetName(), head->TypeOf()->GetName());
    AssertFail(ERROR_MISMATCH, "objects/sltcolum", 22);
  }
  if (!(index->TailType() == tail->TypeOf())) AssertFail(ERROR_MISMATCH, "objects/sltcolum", 24);
  if (!(tail->HolderOf() == head->HolderOf())) AssertFail(ERROR_MISMATCH, "objects/sltcolum", 25);
}
