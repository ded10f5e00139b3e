// The reset registry: the registered objects in registration order.
#include "connect/resetable.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<Resetable*>& All() {
  static std::vector<Resetable*>* all = new std::vector<Resetable*>;
  return *all;
}

}  // namespace

Resetable::Resetable(Natural origin) : origin(origin) { All().push_back(this); }

// Objects of this kind go all together at shut-down; one that goes alone
// leaves the others registered.
Resetable::~Resetable() {
  std::vector<Resetable*>& all = All();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

bool Resetable::WritableOrigin(Natural origin) {
  for (Resetable* object : All())
    if (object->origin == origin && object->CanWrite()) return true;
  return false;
}

void Resetable::ResetOrigin(Natural origin) {
  // A reset may register or remove objects: walk a copy.
  std::vector<Resetable*> objects = All();
  for (Resetable* object : objects)
    if (object->origin == origin && std::find(All().begin(), All().end(), object) != All().end())
      object->Reset();
}
