// The reserved objects of the display modules, as their binders and set-up
// meet them: the typing checks at binding, the names set-up requires, and
// the run-times and executors set-up makes of what was bound.
//
// Every typing check is a fatal mismatch report (reason 6) under the
// module's source name with its own line, so that the report tells which
// check of which name failed; the object is kept only once it passed them
// all. Signatures are written with pairs in parentheses, nested as the
// holders nest ("((CN)N)", "(C(NN))"), and one letter per leaf: C "Control",
// R "Row", V "Variant", U "Menu", W "Window" (each the holder bound under
// that name), P the toolkit's pane holder, N natural, B bool, S string,
// M number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"

// The holder is the one bound (false while either is missing).
bool Reserved_Is(const Re<Holder>& holder, const Re2<Holder>& bound);

// A column: its argument against the signature from the outside in (every
// pair first, in pre-order, then every leaf), its value holder against the
// letter (0: not checked), then staticness; each check takes the next line
// from line on.
void Reserved_Column(Re2<Column>& handle, Re<Column> column, const char* tag, const char* on, char value,
                     bool isstatic, int line);
// A bag: its key holder (line), then its element holder (line + 1).
void Reserved_Bag(Re2<Bag>& handle, Re<Bag> bag, const char* tag, char key, char element, int line);
// A method: its argument against the signature.
void Reserved_Method(Re2<Method>& handle, Re<Method> method, const char* tag, const char* on, int line);

// A name set-up needs, and whether the program bound it (or what stands in
// for it).
struct Reserved_Name {
  bool bound;
  const char* name;
};
// The first name left unbound ends set-up: the warning "<module>::Setup -
// the program declares no "<name>"", then a fatal mismatch report at line.
[[noreturn]] void Reserved_Missing(const char* name, const char* module, const char* tag, int line);
template <size_t N>
void Reserved_Require(const Reserved_Name (&names)[N], const char* module, const char* tag, int line) {
  for (const Reserved_Name& n : names)
    if (!n.bound) Reserved_Missing(n.name, module, tag, line);
}

// The run-times of what was bound (null for an object left out) and the
// executor of a method run-time (none for none).
HolderRunTime_Base* Reserved_RunTime(const Re<Holder>& holder);
ColumnRunTime_Base* Reserved_RunTime(const Re2<Column>& column);
BagRunTime_Base* Reserved_RunTime(const Re2<Bag>& bag);
MethodRunTime_Base* Reserved_RunTime(const Re2<Method>& method);
std::unique_ptr<MethodRunTime_Executor> Reserved_Executor(MethodRunTime_Base* method, uint32_t flags);
