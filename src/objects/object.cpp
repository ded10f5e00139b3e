// Object statics (phases, statistics, the run-time list) and the Depletable
// registry.
#include "objects/object.h"

#include "error/errors.h"

namespace {

using RunTimeList =
    std::vector<Re2<Re_ferencable>, MakeAllocator<Re2<Re_ferencable>, FastMemory<100>::Check<21>>>;
using DepletableSet =
    std::set<Depletable*, std::less<Depletable*>, MakeAllocator<Depletable*, FastMemory<100>::Check<22>>>;

// Loading is assumed from the start; StopConstruction clears this and StopDestruction sets it
// again, so Ready holds only in the phase between them.
bool underconstruction = true;
bool underdestruction = false;
// Created by StopConstruction and kept across repeat calls; InstallRunTime pushes onto it without
// a check, so installing must come after StopConstruction.
RunTimeList* runtimelist = nullptr;
Natural generated = 0;
Natural withcontext = 0;
// Null until Setup and after Shutdown; a Depletable built or destroyed while it is null skips the
// set, so DepleteAll never reaches it.
DepletableSet* depletables = nullptr;

}  // namespace

Object::Object(std::string_view name) : objectname(name) {}

Object::~Object() = default;

Object_Context Object::FilterAccessible(const Object_Context&) { return Object_Context(); }

void Object::StopConstruction() {
  underconstruction = false;
  if (!runtimelist) runtimelist = new RunTimeList();
}

void Object::InstallRunTime(Re_ferencable& runtime) {
  Re2<Re_ferencable> handle;
  handle.Install(&runtime);
  runtimelist->push_back(handle);
}

void Object::StartDestruction() { underdestruction = true; }

void Object::Stop() {}

void Object::ReportStatistics() {
  WriteWarning("Generated %u objects of with %u had non empty context", generated, withcontext);
}

void Object::DestroyRunTimes() {
  if (!runtimelist) return;
  // A destructor may touch the list, so its size is read again every time.
  for (size_t i = 0; i < runtimelist->size(); i++) {
    Re2<Re_ferencable>& entry = (*runtimelist)[i];
    if (entry.Empty()) continue;
    // The slot is emptied before the delete, so a destructor that walks the list finds an empty
    // slot instead of the object being freed.
    Re2<Re_ferencable> doomed = entry;
    entry.Erase();
    doomed.Destroy();
  }
  // Afterwards InstalledRunTimes gives 0, and a later StopConstruction creates a new list.
  delete runtimelist;
  runtimelist = nullptr;
}

void Object::StopDestruction() {
  underdestruction = false;
  underconstruction = true;
}

bool Object::Ready() { return !underconstruction && !underdestruction; }
bool Object::UnderConstruction() { return underconstruction; }
bool Object::UnderDestruction() { return underdestruction; }

void Object::Register(bool context) {
  // Feeds ReportStatistics: three run-times, one under a non-empty context, give 3 and 1.
  generated++;
  if (context) withcontext++;
}

size_t Object::InstalledRunTimes() { return runtimelist ? runtimelist->size() : 0; }

Depletable::Depletable() {
  if (depletables) depletables->insert(this);
}

Depletable::~Depletable() {
  if (depletables) depletables->erase(this);
}

void Depletable::Setup() {
  if (!depletables) depletables = new DepletableSet();
}

void Depletable::Shutdown() {
  delete depletables;
  depletables = nullptr;
}

void Depletable::DepleteAll() {
  if (!depletables) return;
  for (Depletable* d : *depletables) d->Deplete();
}
