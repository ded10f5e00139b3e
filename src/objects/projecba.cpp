// The project bag's typing check and its ephemeral mark.
#include "objects/projecba.h"

#include "error/errors.h"
#include "objects/cndcolum.h"
#include "objects/equalba.h"
#include "objects/equcolum.h"

ProjectBag::ProjectBag(Re<Bag> b, Re<Column> f, std::string_view name) : Bag(name), bag(b), function(f) {
  // The column must be defined on the records the source bag yields; otherwise the warning names
  // both holders before the mismatch is reported.
  if (!(function->HolderOf() == bag->Base())) {
    WriteWarning("ProjectBag %s bag.base (%s) != function.holder (%s)", GetName(), bag->Base()->GetName(),
                 function->HolderOf()->GetName());
    AssertFail(ERROR_MISMATCH, "objects/projecba", 25);
  }
  // Only a conditional column whose condition is an equality against a query-marker string makes
  // the bag ephemeral; any other shape leaves it false.
  ConditionalColumn* conditional = function->ToConditional();
  if (!conditional) return;
  EqualColumn* equal = conditional->condition->ToEqual();
  if (!equal || !EqualBag_IsQueryMarker(equal->right->StringConstant())) return;
  ephemeral = true;
  WriteWarning("Ephemeral ProjectBag %s", GetName());
}
