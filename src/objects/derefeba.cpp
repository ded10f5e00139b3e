// The dereference bag's typing check.
#include "objects/derefeba.h"

#include "error/errors.h"

DereferenceBag::DereferenceBag(Re<Column> r, Re<Bag> b, std::string_view name)
    : Bag(name), reference(r), bag(b) {
  // Refuses the pair unless the reference column's value type is the holder the bag is keyed by,
  // which stops the load.
  if (!(reference->TypeOf() == bag->HolderOf())) AssertFail(ERROR_MISMATCH, "objects/derefeba", 14);
}
