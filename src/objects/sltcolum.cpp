// The select column's typing checks and its common sub-columns.
#include "objects/sltcolum.h"

#include "error/errors.h"

SelectColumn::SelectColumn(Re<Holder> i, Re<Column> h, Re<Column> t, std::string_view name)
    : Column(name), index(i), head(h), tail(t) {
  if (!index->IsIndexed()) AssertFail(ERROR_MISMATCH, "objects/sltcolum", 18);
  if (!(index->HeadType() == head->TypeOf())) {
    WriteWarning("SelectColumn %s: i-> HeadType() (%s) != h -> TypeOf() (%s)", GetName(),
                 index->HeadType()->GetName(), head->TypeOf()->GetName());
    AssertFail(ERROR_MISMATCH, "objects/sltcolum", 22);
  }
  if (!(index->TailType() == tail->TypeOf())) AssertFail(ERROR_MISMATCH, "objects/sltcolum", 24);
  if (!(tail->HolderOf() == head->HolderOf())) AssertFail(ERROR_MISMATCH, "objects/sltcolum", 25);
}

Shareable_Columns SelectColumn::Init() {
  Column_Set reached;
  tail->DirectlyAccessible(reached);
  Column_Set found;
  head->IntersectAccessible(reached, found);
  return Shareable_Columns(found.begin(), found.end());
}
