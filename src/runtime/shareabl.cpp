// The registry of shareable columns.
#include "runtime/shareabl.h"

#include <set>

#include "error/errors.h"
#include "util/fastmem.h"

namespace {

using Registry =
    std::set<Shareable*, std::less<Shareable*>, MakeAllocator<Shareable*, FastMemory<100>::Check<16>>>;

bool started = false;
Shareable_CreateWithContextHook createwithcontexthook = nullptr;
Shareable_SimpleRunTimeHook simpleruntimehook = nullptr;

Registry& All() {
  static Registry all;
  return all;
}

}  // namespace

Shareable::Shareable() {
  if (!started) AssertFail(ERROR_INTERNAL, "runtime/shareabl", 52);
  All().insert(this);
}

Shareable::~Shareable() { All().erase(this); }

void Shareable::Start() {
  if (started) AssertFail(ERROR_INTERNAL, "runtime/shareabl", 40);
  started = true;
}

void Shareable::Stop() {
  if (!All().empty()) AssertFail(ERROR_INTERNAL, "runtime/shareabl", 64);
  started = false;
}

Shareable_Columns& Shareable::AllCommon() {
  static Shareable_Columns common;
  return common;
}

void Shareable::InstallHooks(Shareable_CreateWithContextHook createwithcontext,
                             Shareable_SimpleRunTimeHook simple) {
  createwithcontexthook = createwithcontext;
  simpleruntimehook = simple;
}

Shareable_CreateWithContextHook Shareable::CreateWithContext() { return createwithcontexthook; }
Shareable_SimpleRunTimeHook Shareable::SimpleRunTime() { return simpleruntimehook; }
