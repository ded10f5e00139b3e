// Forget readers: their ids, the scratch list of an answer's dependency
// numbers, and the hand-over of filings, resets and going live to the one
// consumer, which the first reader makes and the first one destroyed takes
// along (through the hooks the consumer installs).
#include "connect/forget.h"

#include <vector>

Forgetable_ConsumerHooks Forgetable_consumerhooks;

namespace {

Natural Forgetable_lastid = 0;

std::vector<Natural>& Scratch() {
  static std::vector<Natural>* list = new std::vector<Natural>;
  return *list;
}

}  // namespace

Forgetable_Readable::Forgetable_Readable(std::string_view name)
    : Convertable<Forgetable_Readable>(this, ++Forgetable_lastid), frname(name) {
  if (Forgetable_consumerhooks.make) Forgetable_consumerhooks.make();
}

Forgetable_Readable::~Forgetable_Readable() {
  if (Forgetable_consumerhooks.drop) Forgetable_consumerhooks.drop();
  Forgetable_lastid = 0;
}

bool Forgetable_Readable::ReadDependencies(Readable& in) {
  std::vector<Natural>& list = Scratch();
  list.clear();
  for (;;) {
    Natural number = 0;
    in.Read(number);
    // A list cut off before its 0 is refused like one out of order; a
    // refused list is never filed.
    if (!in.IsOk()) break;
    if (number == 0) return true;
    if (!list.empty() && number <= list.back()) break;
    list.push_back(number);
  }
  list.clear();
  return false;
}

void Forgetable_Readable::Save(const Recno_Ref& instance, Natural origin, uint8_t backend) {
  if (Forgetable_consumerhooks.save)
    Forgetable_consumerhooks.save(instance, origin, backend, GetId(), Scratch());
  Scratch().clear();
}

void Forgetable_Readable::ResetDependencies(Natural origin) {
  if (Forgetable_consumerhooks.reset) Forgetable_consumerhooks.reset(origin);
}

void Forgetable_Readable::ClientStarted(Natural origin) {
  if (Forgetable_consumerhooks.start) Forgetable_consumerhooks.start(origin);
}
