// The pair holder object.
#include "objects/bldholdr.h"

StdString BuildHolder::NameOf(Holder& head, Holder& tail) {
  StdString name("#product(");
  name += head.GetName();
  name += ",";
  name += tail.GetName();
  name += ")";
  return name;
}

BuildHolder::BuildHolder(Re<Holder> h, Re<Holder> t) : Holder(NameOf(*h, *t)), head(h), tail(t) {}

BuildHolder::BuildHolder(Re<Holder> h, Re<Holder> t, std::string_view name) : Holder(name), head(h), tail(t) {}

bool BuildHolder::IsRecursive() { return head->IsRecursive() || tail->IsRecursive(); }

// BuildHolder::Run is defined with the run-time (runtime/bldholdr).
