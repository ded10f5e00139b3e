// The equal bag's typing checks and its ephemeral mark.
#include "objects/equalba.h"

#include "error/errors.h"

// Only these two exact texts count as markers, and the comparison is case-sensitive.
bool EqualBag_IsQueryMarker(std::string_view text) {
  return text == "__IN_RANGE__" || text == "__IN_INTERSECTION__";
}

// The checks run in a fixed order, and the first that fails stops the load, so later checks can
// rely on earlier ones holding.
EqualBag::EqualBag(Re<Bag> b, Re<Column> o, Re<Column> i, Re<Column> g, std::string_view name)
    : Bag(name), bag(b), order(o), index(i), group(g) {
  // The group column must be static.
  if (!group->Static()) AssertFail(ERROR_MISMATCH, "objects/equalba", 36);
  if (!(order->HolderOf() == bag->Base())) AssertFail(ERROR_MISMATCH, "objects/equalba", 38);
  if (!(bag->HolderOf() == group->TypeOf())) AssertFail(ERROR_MISMATCH, "objects/equalba", 39);
  if (!(index->HolderOf() == group->HolderOf())) AssertFail(ERROR_MISMATCH, "objects/equalba", 40);
  // When the order and index types differ, the index must give a range, meaning a pair whose head
  // and tail are both the order's type. For example, an order of type N with an index of pair(N,
  // N) passes, while pair(N, M) fails at the tail check.
  if (!(order->TypeOf() == index->TypeOf())) {
    Re<Holder> range = index->TypeOf();
    if (!range->IsIndexed()) AssertFail(ERROR_MISMATCH, "objects/equalba", 42);
    if (!(range->HeadType() == order->TypeOf())) AssertFail(ERROR_MISMATCH, "objects/equalba", 43);
    if (!(range->TailType() == order->TypeOf())) AssertFail(ERROR_MISMATCH, "objects/equalba", 44);
  }
  // The order must be a pair's head column or the self column.
  if (!order->IsHead() && !order->IsSelf()) AssertFail(ERROR_MISMATCH, "objects/equalba", 46);
  CheckEphemeral();
}

// This form makes none of the typing checks; only the ephemeral mark is computed.
EqualBag::EqualBag(Re<Bag> b, Re<Column> o, Re<Column> i, Re<Column> g, Re<Holder> s, std::string_view name)
    : Bag(name), bag(b), order(o), index(i), group(g), sortertype(s) {
  CheckEphemeral();
}

void EqualBag::CheckEphemeral() {
  // A bag whose index text is one of the query markers is marked ephemeral and reported by a
  // warning; any other text leaves the flag false.
  if (!EqualBag_IsQueryMarker(index->StringConstant())) return;
  ephemeral = true;
  WriteWarning("Ephemeral EqualBag %s", GetName());
}
