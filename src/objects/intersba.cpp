// The intersect bag's typing checks.
#include "objects/intersba.h"

#include "error/errors.h"

IntersectBag::IntersectBag(Re<Bag> l, Re<Bag> r, bool d, std::string_view name)
    : Bag(name), left(l), right(r), direct(d) {
  // Both bags must be keyed on the same holder, whatever the element check below.
  if (!(right->HolderOf() == left->HolderOf())) AssertFail(ERROR_MISMATCH, "objects/intersba", 16);
  // A direct intersection needs identical element holders; otherwise the right bag's elements must
  // be pairs whose head is the left bag's element holder.
  if (direct) {
    if (!(right->Base() == left->Base())) AssertFail(ERROR_MISMATCH, "objects/intersba", 18);
  } else {
    if (!right->Base()->IsIndexed()) AssertFail(ERROR_MISMATCH, "objects/intersba", 20);
    if (!(right->Base()->HeadType() == left->Base())) AssertFail(ERROR_MISMATCH, "objects/intersba", 21);
  }
}
