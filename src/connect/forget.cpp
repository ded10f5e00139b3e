// Forget readers: their ids and the scratch list of an answer's dependency
// numbers.
#include "connect/forget.h"

#include <vector>

namespace {

Natural Forgetable_lastid = 0;

std::vector<Natural>& Scratch() {
  static std::vector<Natural>* list = new std::vector<Natural>;
  return *list;
}

}  // namespace

Forgetable_Readable::Forgetable_Readable(std::string_view name)
    : Convertable<Forgetable_Readable>(this, ++Forgetable_lastid), frname(name) {}

Forgetable_Readable::~Forgetable_Readable() { Forgetable_lastid = 0; }

bool Forgetable_Readable::ReadDependencies(Readable& in) {
  std::vector<Natural>& list = Scratch();
  list.clear();
  for (;;) {
    Natural number = 0;
    in.Read(number);
    if (!in.IsOk()) return false;
    if (number == 0) return true;
    if (!list.empty() && number <= list.back()) return false;
    list.push_back(number);
  }
}

void Forgetable_Readable::Save(const Recno_Ref&, Natural, uint8_t) { Scratch().clear(); }

void Forgetable_Readable::ResetDependencies(Natural) {}

void Forgetable_Readable::ClientStarted(Natural) {}
