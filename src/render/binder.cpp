// The display modules' load-time checks of their reserved names.
#include "render/binder.h"

#include <string>
#include <utility>
#include <vector>

#include "error/errors.h"

namespace {

// Each check reports at a line of its own, so a report tells which part of a signature failed.
void Require(const Binder_Checks& checks, bool ok, int line) {
  if (!ok) AssertFail(ERROR_MISMATCH, checks.tag, line);
}

// A signature's pairs in pre-order and its leaves in order, each as a path
// of h (head) and t (tail) from the whole.
struct Binder_Shape {
  std::vector<std::string> pairs;
  std::vector<std::pair<std::string, char>> leaves;
};

// Recursive descent over a well-formed signature: '(' opens a pair whose head and tail follow, and
// the skipped ')' closes it. For "((CN)N)" the pairs are "" and "h", and the leaves are
// ("hh",'C'), ("ht",'N') and ("t",'N').
void Walk(const char*& s, const std::string& path, Binder_Shape& shape) {
  if (*s == '(') {
    shape.pairs.push_back(path);
    s++;
    Walk(s, path + 'h', shape);
    Walk(s, path + 't', shape);
    s++;  // ')'
  } else {
    shape.leaves.emplace_back(path, *s++);
  }
}

// Follows the path from the outside in. Once a step yields an empty holder, the remaining steps
// are skipped and the empty holder is returned; the checks then treat it as a failure.
Re<Holder> At(Re<Holder> holder, const std::string& path) {
  for (char c : path) {
    if (holder.Empty()) break;
    holder = c == 'h' ? holder->HeadType() : holder->TailType();
  }
  return holder;
}

}  // namespace

bool Binder_Is(const Re<Holder>& holder, const Re2<Holder>& bound) {
  // Compares the held objects by identity, not by structure.
  return !holder.Empty() && !bound.Empty() && holder.Get() == bound.Get();
}

bool Binder_IsLeaf(const Binder_Checks& checks, const Re<Holder>& holder, char kind) {
  if (holder.Empty()) return false;
  // The built-in letters come first, so a module's own callback never sees N, B, S or M.
  switch (kind) {
    case 'N':
      return holder->IsNatural();
    case 'B':
      return holder->IsBool();
    case 'S':
      return holder->IsString();
    case 'M':
      return holder->IsNumber();
  }
  // Any other letter is for the module to answer; without a callback it fails.
  return checks.own && checks.own(holder, kind);
}

int Binder_CheckShape(const Binder_Checks& checks, const Re<Holder>& holder, const char* signature,
                      int line) {
  Binder_Shape shape;
  Walk(signature, "", shape);
  for (const std::string& pair : shape.pairs) {
    Re<Holder> h = At(holder, pair);
    // A pair must be an indexed holder; an empty holder at the path also fails here.
    Require(checks, !h.Empty() && h->IsIndexed(), line++);
  }
  for (const auto& [path, kind] : shape.leaves)
    Require(checks, Binder_IsLeaf(checks, At(holder, path), kind), line++);
  return line;
}

void Binder_Column(const Binder_Checks& checks, Re2<Column>& handle, Re<Column> column, const char* on,
                   char value, bool isstatic, int line) {
  // The value check takes the line after the shape's checks. The static check takes the line after
  // that, or the same line when no value letter is given.
  line = Binder_CheckShape(checks, column->HolderOf(), on, line);
  if (value) Require(checks, Binder_IsLeaf(checks, column->TypeOf(), value), line++);
  if (isstatic) Require(checks, column->Static(), line);
  // The handle is set only after every check has been made.
  handle = column;
}

void Binder_Method(const Binder_Checks& checks, Re2<Method>& handle, Re<Method> method, const char* on,
                   int line) {
  // Only the argument's holder is checked; the returned line is not used.
  Binder_CheckShape(checks, method->HolderOf(), on, line);
  handle = method;
}

void Binder_Bag(const Binder_Checks& checks, Re2<Bag>& handle, Re<Bag> bag, char key, char element, int line) {
  Require(checks, Binder_IsLeaf(checks, bag->HolderOf(), key), line);
  Require(checks, Binder_IsLeaf(checks, bag->Base(), element), line + 1);
  handle = bag;
}

void Binder_Missing(const char* module, const char* name, const char* tag, int line) {
  WriteWarning("%s::Setup - the program declares no \"%s\"", module, name);
  AssertFail(ERROR_MISMATCH, tag, line);
}

void Binder_RequireBound(const char* module, std::initializer_list<Binder_Required> names, const char* tag,
                         int line) {
  // Names are checked in the order given, so the report names the first unbound one.
  for (const Binder_Required& n : names)
    if (!n.bound) Binder_Missing(module, n.name, tag, line);
}

ColumnRunTime_Base* Binder_ColumnRT(const Re2<Column>& column) {
  return column.Empty() ? nullptr : column->RunTime().Get();
}

BagRunTime_Base* Binder_BagRT(const Re2<Bag>& bag) { return bag.Empty() ? nullptr : bag->RunTime().Get(); }

MethodRunTime_Base* Binder_MethodRT(const Re2<Method>& method) {
  return method.Empty() ? nullptr : method->RunTime().Get();
}

// Unlike the three functions above, this one expects a non-empty holder.
HolderRunTime_Base* Binder_HolderRT(const Re<Holder>& holder) { return holder->RunTime().Get(); }

std::unique_ptr<MethodRunTime_Executor> Binder_Executor(MethodRunTime_Base* method, uint32_t flags) {
  // A missing run-time, as for an unbound optional method, gives no executor.
  if (!method) return nullptr;
  return std::make_unique<MethodRunTime_Executor>(*method, flags);
}
