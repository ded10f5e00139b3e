// Column defaults and the context machinery: accessibility closures, the
// filtering of a caller's context and the making of a run-time for a context.
#include "objects/column.h"

#include <algorithm>

#include "error/errors.h"
#include "runtime/shareabl.h"
#include "util/setup.h"

namespace {

bool InContext(const Object_Context& context, const Column* column) {
  return std::find(context.begin(), context.end(), column) != context.end();
}

}  // namespace

// A plain column counts as unique, sorted and reversible only when it is defined on the global
// holder; kinds with parts override these three.
bool Column::Unique() { return HolderOf()->Global(); }
bool Column::Sorted() { return HolderOf()->Global(); }
bool Column::Reversible() { return HolderOf()->Global(); }

const Column_Vector& Column::Common() {
  // Allocated once and never freed, so every column without shared sub-columns returns a reference
  // to the same empty vector, and that reference stays valid.
  static const Column_Vector* none = new Column_Vector();
  return *none;
}

void Column::RunWithContext2(const Object_Context& context) {
  // A kind that does not override this takes no context, so a non-empty one is an internal error.
  if (!context.empty()) AssertFail(ERROR_INTERNAL, "objects/column", 170);
  Run();
}

void Column::DirectlyAccessible(Column_Set& set) {
  // The insert result ends the walk at a column already in the set, so shared or cyclic parts are
  // visited once.
  if (!set.insert(this).second) return;
  DirectlyAccessible2(set);
}

void Column::IntersectAccessible(const Column_Set& accessible, Column_Set& result) {
  // The flag stops recursion back into a column already on the current walk; it is cleared on the
  // way out so later walks see the column again.
  if (inintersectaccessible) return;
  inintersectaccessible = true;
  if (accessible.count(this))
    result.insert(this);
  else
    IntersectAccessible2(accessible, result);
  inintersectaccessible = false;
}

Object_Context Column::FilterAccessible(const Object_Context& context) {
  if (context.empty()) return Object_Context();
  // On the first call, the reached columns that are also common sub-columns are cached. The set
  // iterates in ascending pointer order, so the cache stays sorted for binary_search.
  if (!accessibleinitialized) {
    Column_Set reached;
    DirectlyAccessible(reached);
    const Shareable_Columns& common = Shareable::AllCommon();
    for (Column* c : reached)  // ascending pointer order
      if (common.count(c)) accessiblecache.push_back(c);
    accessibleinitialized = true;
  }
  size_t keep = 0;
  // Keeps the longest suffix of context made of cached columns; a non-column or unreached entry
  // ends it. Context [a, x, b, c] with only b and c cached gives [b, c].
  for (size_t i = context.size(); i-- > 0;) {
    Column* c = context[i]->ToColumn();
    if (!c || !std::binary_search(accessiblecache.begin(), accessiblecache.end(), c)) break;
    keep++;
  }
  return Object_Context(context.end() - (std::ptrdiff_t)keep, context.end());
}

int Column::InContextPos(const Object_Context& context) {
  // For a context of size 3, a match at index 0 gives 2.
  for (size_t i = 0; i < context.size(); i++)
    if (context[i] == this) return (int)(context.size() - 1 - i);
  return -1;
}

Column* Column::CommonForContext(const Object_Context& context) {
  const Column_Vector& common = Common();
  // The first candidate, in Common() order, from which no other still-missing common column is
  // reachable is returned.
  for (Column* candidate : common) {
    if (InContext(context, candidate)) continue;
    Column_Set reached;
    candidate->DirectlyAccessible(reached);
    bool inner = true;
    for (Column* other : common)
      if (other != candidate && !InContext(context, other) && reached.count(other)) {
        inner = false;
        break;
      }
    if (inner) return candidate;
  }
  return nullptr;
}

Object_Context Column::AppendedContext(const Object_Context& context) {
  Object_Context appended(context);
  // Appends null when no candidate is found.
  appended.push_back(CommonForContext(context));
  return appended;
}

void Column::RunWithContext(const Object_Context& context) {
  // A column already in context gets the simple run-time hook with its position. Otherwise, at
  // bytecode version 12 or lower with a common column missing, the create-with-context hook is
  // used, else the kind's RunWithContext2.
  int position = InContextPos(context);
  if (position == -1) {
    if (Setup::GetByteCodeVersion() <= 12 && CommonForContext(context)) {
      Shareable_CreateWithContextHook make = Shareable::CreateWithContext();
      if (!make) Runnable_NotInstalled("SecondaryColumn<-71>", *this);
      make(*this, context, false);
    } else {
      RunWithContext2(context);
    }
    return;
  }
  Shareable_SimpleRunTimeHook make = Shareable::SimpleRunTime();
  if (!make) Runnable_NotInstalled("Column_SimpleRunTime<-1>", *this);
  make(*this, context, position);
}
