// Start-up registries: the set of startables with its pending start, the
// preparation list and the list of late activations.
#include "util/startup.h"

#include "error/errors.h"

namespace {

bool Startable_startall = false;

using PreparableList = std::vector<Preparable*, MakeAllocator<Preparable*, FastMemory<400>>>;
// Absent until the first registration and again after a preparation pass.
PreparableList* Preparable_all = nullptr;

struct LateActivation {
  Recursive* recursive;
  Object* object;
  Object_Context context;
};
using LateList = std::vector<LateActivation, MakeAllocator<LateActivation, FastMemory<400>>>;
// Waiting activations (absent when none), and those of the pass running now.
LateList* Recursive_lates = nullptr;
LateList* Recursive_passing = nullptr;

}  // namespace

Startable::Set& Startable::all() {
  static Set* registry = new Set;
  return *registry;
}

Startable::Startable() { all().insert(this); }

Startable::~Startable() { all().erase(this); }

void Startable::StartAll() { Startable_startall = true; }

bool Startable::StartRequested() { return Startable_startall; }

void Startable::Step() {
  if (!Startable_startall) return;
  Set pass = all();
  for (Startable* s : pass)
    if (all().count(s)) s->Start();
  Startable_startall = false;
}

Preparable::Preparable() {
  if (!Preparable_all) Preparable_all = new PreparableList;
  Preparable_all->push_back(this);
}

Preparable::~Preparable() {
  // Whatever is destroyed before its preparation is not prepared.
  if (!Preparable_all) return;
  for (size_t i = Preparable_all->size(); i-- > 0;)
    if ((*Preparable_all)[i] == this) (*Preparable_all)[i] = nullptr;
}

void Preparable::PrepareAll() {
  if (!Preparable_all) return;
  for (size_t i = 0; i < Preparable_all->size(); i++)
    if (Preparable* p = (*Preparable_all)[i]) p->Prepare();
  delete Preparable_all;
  Preparable_all = nullptr;
}

void Recursive::ActivateLater(Object* object, const Object_Context& context) {
  if (!Recursive_lates) Recursive_lates = new LateList;
  Recursive_lates->push_back(LateActivation{this, object, context});
}

Recursive::~Recursive() {
  // Whatever is destroyed before its activation is not activated.
  for (LateList* list : {Recursive_lates, Recursive_passing})
    if (list)
      for (LateActivation& late : *list)
        if (late.recursive == this) late.recursive = nullptr;
}

void Recursive::ActivateAll() {
  while (Recursive_lates) {
    WriteWarning("ActivateAll");
    Recursive_passing = Recursive_lates;
    Recursive_lates = nullptr;
    for (size_t i = 0; i < Recursive_passing->size(); i++) {
      LateActivation& late = (*Recursive_passing)[i];
      if (late.recursive) late.recursive->Activate(late.object, late.context);
    }
    delete Recursive_passing;
    Recursive_passing = nullptr;
  }
}
