// The display modules' reserved objects: typing checks, required names,
// run-times.
#include "render/reserved.h"

#include <string>
#include <utility>
#include <vector>

#include "error/errors.h"
#include "render/control.h"
#include "render/menu.h"
#include "render/model.h"
#include "render/toolkit.h"
#include "render/window.h"

namespace {

// A false check goes to AssertFail as ERROR_MISMATCH under the tag and the given line. Callers
// give each check its own line, so the report shows which check of which name failed.
void Require(bool ok, const char* tag, int line) {
  if (!ok) AssertFail(ERROR_MISMATCH, tag, line);
}

// An empty holder fails every letter. The first six letters pass only for the very holder bound
// under that name, compared with Reserved_Is. The last four ask the holder's own type tests. An
// unknown letter fails.
bool IsLeaf(const Re<Holder>& holder, char kind) {
  if (holder.Empty()) return false;
  switch (kind) {
    case 'C':
      return Reserved_Is(holder, Control_holder);
    case 'R':
      return Reserved_Is(holder, Model_rowholder);
    case 'V':
      return Reserved_Is(holder, Model_variantholder);
    case 'U':
      return Reserved_Is(holder, Menu_holder);
    case 'W':
      return Reserved_Is(holder, Window_holder);
    case 'P':
      return Reserved_Is(holder, Toolkit::paneholder);
    case 'N':
      return holder->IsNatural();
    case 'B':
      return holder->IsBool();
    case 'S':
      return holder->IsString();
    case 'M':
      return holder->IsNumber();
  }
  return false;
}

// A signature's pairs in pre-order and its leaves in order, each as a path
// of h (head) and t (tail) from the whole.
struct Reserved_Shape {
  std::vector<std::string> pairs;
  std::vector<std::pair<std::string, char>> leaves;
};

// Recursive descent that moves s past what it read, so the tail's Walk starts where the head's
// stopped. Tracing "((CN)N)": the pairs are "" and "h", and the leaves are ("hh",'C'), ("ht",'N')
// and ("t",'N'). The byte after a pair's tail is skipped as its ')'.
void Walk(const char*& s, const std::string& path, Reserved_Shape& shape) {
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

// Each 'h' steps to the head type and each 't' to the tail type. An empty path gives the holder
// itself.
Re<Holder> At(Re<Holder> holder, const std::string& path) {
  for (char c : path) holder = c == 'h' ? holder->HeadType() : holder->TailType();
  return holder;
}

// Returns the line after the last check.
int CheckShape(const Re<Holder>& holder, const char* signature, const char* tag, int line) {
  Reserved_Shape shape;
  Walk(signature, "", shape);
  for (const std::string& pair : shape.pairs) {
    Re<Holder> h = pair.empty() ? holder : At(holder, pair);
    Require(!h.Empty() && h->IsIndexed(), tag, line++);
  }
  for (const auto& [path, kind] : shape.leaves) Require(IsLeaf(At(holder, path), kind), tag, line++);
  return line;
}

}  // namespace

bool Reserved_Is(const Re<Holder>& holder, const Re2<Holder>& bound) {
  // Both are compared by the object they point to. An empty side gives false.
  return !holder.Empty() && !bound.Empty() && holder.Get() == bound.Get();
}

void Reserved_Column(Re2<Column>& handle, Re<Column> column, const char* tag, const char* on, char value,
                     bool isstatic, int line) {
  // The value and static checks carry on the numbering after the signature's. The value check uses
  // up a line only when a letter is given, so the static check's line moves with it. The handle is
  // set only after every check has run.
  line = CheckShape(column->HolderOf(), on, tag, line);
  if (value) Require(IsLeaf(column->TypeOf(), value), tag, line++);
  if (isstatic) Require(column->Static(), tag, line);
  handle = column;
}

void Reserved_Bag(Re2<Bag>& handle, Re<Bag> bag, const char* tag, char key, char element, int line) {
  Require(IsLeaf(bag->HolderOf(), key), tag, line);
  Require(IsLeaf(bag->Base(), element), tag, line + 1);
  handle = bag;
}

void Reserved_Method(Re2<Method>& handle, Re<Method> method, const char* tag, const char* on, int line) {
  // The line returned here is dropped because no check follows.
  CheckShape(method->HolderOf(), on, tag, line);
  handle = method;
}

void Reserved_Missing(const char* name, const char* module, const char* tag, int line) {
  // The warning comes first, so the module and the missing name are shown before the fatal report.
  WriteWarning("%s::Setup - the program declares no \"%s\"", module, name);
  AssertFail(ERROR_MISMATCH, tag, line);
}

HolderRunTime_Base* Reserved_RunTime(const Re<Holder>& holder) { return holder->RunTime().Get(); }
ColumnRunTime_Base* Reserved_RunTime(const Re2<Column>& column) {
  // An empty handle gives a null run-time rather than a lookup.
  return column.Empty() ? nullptr : column->RunTime().Get();
}
BagRunTime_Base* Reserved_RunTime(const Re2<Bag>& bag) { return bag.Empty() ? nullptr : bag->RunTime().Get(); }
MethodRunTime_Base* Reserved_RunTime(const Re2<Method>& method) {
  return method.Empty() ? nullptr : method->RunTime().Get();
}

std::unique_ptr<MethodRunTime_Executor> Reserved_Executor(MethodRunTime_Base* method, uint32_t flags) {
  // No run-time gives no executor. Otherwise the flags pass to the executor unchanged.
  if (!method) return nullptr;
  return std::make_unique<MethodRunTime_Executor>(*method, flags);
}
