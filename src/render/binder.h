// The binder, the display modules' load-time checks of their reserved names:
// the typing of a column, bag or method against a signature, each check a fatal
// mismatch (reason 6) at a line of its own, and the report of a required name
// that set-up finds unbound.
#pragma once

#include <initializer_list>

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include <memory>

#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"

// A signature writes pairs in parentheses, "((RN)(NN))", and a leaf as a
// letter: N natural, B bool, S string, M number, or a letter of the
// module's own that `own` answers.
struct Binder_Checks {
  const char* tag;  // the source name of the fatal reports
  bool (*own)(const Re<Holder>& holder, char kind);
};

// The holder is the bound one (false while either is missing).
bool Binder_Is(const Re<Holder>& holder, const Re2<Holder>& bound);
bool Binder_IsLeaf(const Binder_Checks& checks, const Re<Holder>& holder, char kind);
// Checks a holder from the outside in: every pair is a build holder, then
// every leaf; each check has the next line. Returns the line after the last.
int Binder_CheckShape(const Binder_Checks& checks, const Re<Holder>& holder, const char* signature, int line);
// A column: its holder, its value (0: not checked), then static; kept once
// it passed. A method: its argument's holder.
void Binder_Column(const Binder_Checks& checks, Re2<Column>& handle, Re<Column> column, const char* on,
                   char value, bool isstatic, int line);
void Binder_Method(const Binder_Checks& checks, Re2<Method>& handle, Re<Method> method, const char* on,
                   int line);
// A bag: its holder against the letter key (line), its elements against
// element (line + 1).
void Binder_Bag(const Binder_Checks& checks, Re2<Bag>& handle, Re<Bag> bag, char key, char element, int line);
// Set-up met a required name left unbound: the warning "<module>::Setup -
// the program declares no "<name>"" and a fatal mismatch at line.
[[noreturn]] void Binder_Missing(const char* module, const char* name, const char* tag, int line);

// A required name and whether the program bound it.
struct Binder_Required {
  bool bound;
  const char* name;
};
// Ends set-up as Binder_Missing does at the first name left unbound.
void Binder_RequireBound(const char* module, std::initializer_list<Binder_Required> names, const char* tag,
                         int line);

// A column's, bag's or method's run-time, or none while it is unbound; a
// holder's run-time.
ColumnRunTime_Base* Binder_ColumnRT(const Re2<Column>& column);
BagRunTime_Base* Binder_BagRT(const Re2<Bag>& bag);
MethodRunTime_Base* Binder_MethodRT(const Re2<Method>& method);
HolderRunTime_Base* Binder_HolderRT(const Re<Holder>& holder);
// The executor of a method run-time with its bits (none without one).
std::unique_ptr<MethodRunTime_Executor> Binder_Executor(MethodRunTime_Base* method, uint32_t flags);
