// The registry of shareable columns, their common sub-columns and the slot
// chain of common values.
#include "runtime/shareabl.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "error/errors.h"
#include "runtime/column_e.h"
#include "runtime/seccol.h"
#include "util/fastmem.h"

namespace {

using Registry =
    std::set<Shareable*, std::less<Shareable*>, MakeAllocator<Shareable*, FastMemory<100>::Check<16>>>;

// The registry's open flag: Start requires it false and sets it, and Stop, InitAll, AllCommon,
// InitCommon and the constructor and destructor all require it true, stopping with an internal
// error otherwise.
bool started = false;
// The makers default to the column evaluation's own; InstallHooks replaces both together, and
// nothing here restores the defaults.
Shareable_CreateWithContextHook createwithcontexthook = Shareable::MakeShared;
Shareable_SimpleRunTimeHook simpleruntimehook = Shareable::MakeSimple;

// A function-local static, so the set is built on first use whatever the order of static
// initialization.
Registry& All() {
  static Registry all;
  return all;
}

// The union of every registered column's common sub-columns; as a set it holds a column shared by
// two kinds only once, and Stop clears it without deleting any column.
Shareable_Columns& Common() {
  static Shareable_Columns common;
  return common;
}

void Closed(int line) { AssertFail(ERROR_INTERNAL, "runtime/shareabl", line); }

}  // namespace

void Shareable::InitAll() {
  if (!started) Closed(21);
  for (Shareable* s : All()) s->InitCommon();
}

Shareable_Columns& Shareable::AllCommon() {
  if (!started) Closed(28);
  return Common();
}

void Shareable::Start() {
  if (started) Closed(34);
  started = true;
}

void Shareable::Stop() {
  if (!started) Closed(40);
  // Every Shareable must have been destroyed by now, since each one's destructor is what erases it
  // from the registry.
  if (!All().empty()) Closed(44);
  Common().clear();
  started = false;
}

Shareable::Shareable() {
  if (!started) Closed(52);
  All().insert(this);
}

Shareable::~Shareable() {
  if (!started) Closed(58);
  All().erase(this);
}

// Each candidate goes both into the process-wide set and into this column's own list, which is
// then sorted by name.
void Shareable::InitCommon() {
  if (!started) Closed(64);
  Shareable_Columns candidates = Init();
  for (Column* c : candidates) {
    Common().insert(c);
    common.push_back(c);
  }
  // Names are node numbers compared as text: "100" before "23".
  std::sort(common.begin(), common.end(),
            [](Column* a, Column* b) { return std::strcmp(a->GetName(), b->GetName()) < 0; });
}

void Shareable::InstallHooks(Shareable_CreateWithContextHook createwithcontext,
                             Shareable_SimpleRunTimeHook simple) {
  createwithcontexthook = createwithcontext;
  simpleruntimehook = simple;
}

Shareable_CreateWithContextHook Shareable::CreateWithContext() { return createwithcontexthook; }
Shareable_SimpleRunTimeHook Shareable::SimpleRunTime() { return simpleruntimehook; }

void Shareable::MakeShared(Column& column, const Object_Context& context, bool usesimple) {
  SecondaryColumn<-71>::CreateWithContext(column, context, usesimple);
}

void Shareable::MakeSimple(Column& column, const Object_Context& context, int position) {
  new Column_SimpleRunTime<-1>(column.GetName(), column, context, unsigned(position));
}

// Position 0 is chain itself and position 2 the slot two prev links up; a null chain, a walk that
// runs off the top, or an unoccupied slot all end in an internal error.
const Recno_Ref& Shareable_Values::Fetch(const Shareable_Values* chain, unsigned position) {
  const Shareable_Values* slot = chain;
  for (unsigned i = 0; i < position && slot; i++) slot = slot->prev;
  if (!slot || !slot->occupied) AssertFail(ERROR_INTERNAL, "runtime/shareabl", 86);
  return slot->value;
}
