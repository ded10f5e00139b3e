// The pair holder object; its run-time is reported as not built until the
// holder run-times exist.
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

bool BuildHolder::IsRecursive() { return head->IsRecursive() || tail->IsRecursive(); }

void BuildHolder::Run() { Runnable_NotBuilt("BuildHolder", *this); }
