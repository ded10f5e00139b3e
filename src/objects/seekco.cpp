// The seek column's constructor and its warning.
#include "objects/seekco.h"

#include "error/errors.h"

SeekColumn::SeekColumn(Re<Bag> b, Re<Column> o, bool a, Re<Column> p, Re<Column> g, Re<Holder> s,
                       std::string_view name)
    : OrderedColumn(b, o, a, p, g, s, name) {
  // Only a self group column on a natural holder, or on an indexed holder whose tail is natural,
  // gives the warning; construction goes on either way.
  if (group->IsSelf()) {
    Re<Holder> holder = group->HolderOf();
    if (holder->IsNatural() || (holder->IsIndexed() && holder->TailType()->IsNatural()))
      WriteWarning("Suspected unoptimized SeekColumn %s holder %s", GetName(), holder->GetName());
  }
}
