// Holder defaults that refuse: only variant holders have descendants.
#include "objects/holder.h"

#include "error/errors.h"

// Each descendant question fails as an internal error here, so only a holder that overrides it can
// answer.
Natural Holder::DescendantCode(std::string_view) { AssertFail(ERROR_INTERNAL, "objects/holder", 15); }

Re<Holder> Holder::DescendantType(Natural) { AssertFail(ERROR_INTERNAL, "objects/holder", 18); }

Natural Holder::DescendantOrder(Natural) { AssertFail(ERROR_INTERNAL, "objects/holder", 21); }

Natural Holder::DescendantsCount() { AssertFail(ERROR_INTERNAL, "objects/holder", 24); }

// Unlike the descendant questions, recording a descendant on a plain holder is silently ignored.
void Holder::Inherit(std::string_view, Re<Holder>) {}
