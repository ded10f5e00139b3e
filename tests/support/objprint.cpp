// Describing loaded objects field by field, for the loader's tests.
#include "support/objprint.h"

#include <cxxabi.h>

#include <cstdlib>
#include <sstream>
#include <typeinfo>

#include "objects/agrcolum.h"
#include "objects/assmeth.h"
#include "objects/bagmeth.h"
#include "objects/bldholdr.h"
#include "objects/cndcolum.h"
#include "objects/cndmeth.h"
#include "objects/conbag.h"
#include "objects/conditba.h"
#include "objects/contaico.h"
#include "objects/countco.h"
#include "objects/dercolum.h"
#include "objects/derefeba.h"
#include "objects/dermeth.h"
#include "objects/elseco.h"
#include "objects/enucolum.h"
#include "objects/enumerba.h"
#include "objects/equalba.h"
#include "objects/equcolum.h"
#include "objects/forwarba.h"
#include "objects/forwarco.h"
#include "objects/forwmeth.h"
#include "objects/freeba.h"
#include "objects/freeco.h"
#include "objects/importba.h"
#include "objects/importco.h"
#include "objects/importmt.h"
#include "objects/inherico.h"
#include "objects/insmeth.h"
#include "objects/intersba.h"
#include "objects/isbageco.h"
#include "objects/isecolum.h"
#include "objects/keycol.h"
#include "objects/lessco.h"
#include "objects/nestba.h"
#include "objects/nestco.h"
#include "objects/newco.h"
#include "objects/newdmeth.h"
#include "objects/nopmeth.h"
#include "objects/nullba.h"
#include "objects/privatco.h"
#include "objects/projecba.h"
#include "objects/remmeth.h"
#include "objects/searchco.h"
#include "objects/seekco.h"
#include "objects/selfba.h"
#include "objects/seqmeth.h"
#include "objects/sequenba.h"
#include "objects/sltcolum.h"
#include "objects/storedco.h"
#include "objects/sysbinco.h"
#include "objects/systemco.h"
#include "objects/systemmt.h"
#include "objects/sysunaco.h"
#include "objects/sysvieco.h"
#include "objects/unibag.h"
#include "objects/uniqueco.h"
#include "objects/virtuaba.h"
#include "objects/virtuaco.h"
#include "objects/virtuamt.h"
#include "type/numbers.h"
#include "type/strings_.h"

namespace {

// Collects " field=value" pieces on the stream it refers to. Each call returns the same Line, so a
// whole record chains as l("row", a)("column", b). It holds only a reference, so the stream must
// outlive it, as `out` does in DescribeObject.
class Line {
 public:
  explicit Line(std::ostringstream& out) : out(out) {}
  template <class T>
  Line& operator()(const char* field, const Re2<T>& handle) {
    // A handle prints as its object's name, and an empty handle prints as "-". So "column=-" means
    // the loader left that field unbound, not that the object has that name.
    out << " " << field << "=" << (handle.Empty() ? "-" : handle->GetName());
    return *this;
  }
  Line& operator()(const char* field, bool value) {
    // Flags print as 1 or 0, as in "ishead=1". Fields such as period, descendant and o are cast to
    // long long by their callers so that they print as numbers through the overload below.
    out << " " << field << "=" << (value ? 1 : 0);
    return *this;
  }
  Line& operator()(const char* field, long long value) {
    out << " " << field << "=" << value;
    return *this;
  }
  Line& operator()(const char* field, const StdString& value) {
    // Strings are wrapped in single quotes, so a value with spaces still reads as one field, e.g.
    // constant='a b'.
    out << " " << field << "='" << value << "'";
    return *this;
  }
  template <class V>
  Line& List(const char* field, const V& handles) {
    // Prints the names of a vector of handles, separated by spaces inside brackets, e.g.
    // "columns=[x y]". A vector with no entries prints "[]".
    out << " " << field << "=[";
    for (size_t i = 0; i < handles.size(); i++) out << (i ? " " : "") << handles[i]->GetName();
    out << "]";
    return *this;
  }
  template <class M>
  Line& Choices(const M& choices) {
    // Prints a map of code to object as "choices={1:x 2:y}", in the map's iteration order. The
    // first flag keeps a separator off the front of the list.
    out << " choices={";
    bool first = true;
    for (const auto& [code, object] : choices) {
      out << (first ? "" : " ") << code << ":" << object->GetName();
      first = false;
    }
    out << "}";
    return *this;
  }

 private:
  std::ostringstream& out;
};

template <class C>
bool Try(Object& object, Line& line) {
  // Only the exact template instance C matches here. A miss returns false so that the fold
  // expressions below go on to the next candidate.
  C* c = dynamic_cast<C*>(&object);
  if (!c) return false;
  // The requires-expression picks the field set at compile time. A class with a period member
  // prints resulttype, paramtype, function and period; any other class prints holder, resultholder
  // and function.
  if constexpr (requires { c->period; })
    line("resulttype", c->resulttype)("paramtype", c->paramtype)("function", c->function)(
        "period", (long long)c->period);
  else
    line("holder", c->holder)("resultholder", c->resultholder)("function", c->function);
  return true;
}

template <class R, class... P>
bool TryUnary(Object& o, Line& line) {
  // The fold over || tries one SystemUnaryColumn<R, P> for each parameter type P. Short-circuiting
  // stops at the first match, so later instances are not cast.
  return (Try<SystemUnaryColumn<R, P>>(o, line) || ...);
}
template <class R, class H, class... T>
bool TryBinary2(Object& o, Line& line) {
  // Fixes the head type H and varies the tail type T over the types TryBinary passes in.
  return (Try<SystemBinaryColumn<R, H, T>>(o, line) || ...);
}
template <class R, class... H>
bool TryBinary(Object& o, Line& line) {
  // Crosses each head type H with the four value types (bool, Natural, Number, String). This gives
  // every binary shape for result R, 4 × 4 = 16 in all.
  return (TryBinary2<R, H, bool, Natural, Number, String>(o, line) || ...);
}
template <class... R>
bool TrySystem(Object& o, Line& line) {
  // For each of the four result types this tries 4 unary shapes, 16 binary shapes and 1 view
  // shape. That is 4 × 21 = 84 template instances, checked one after another until one matches.
  return (TryUnary<R, bool, Natural, Number, String>(o, line) || ...) ||
         (TryBinary<R, bool, Natural, Number, String>(o, line) || ...) ||
         (Try<SystemViewColumn<R>>(o, line) || ...);
}

bool Columns(Object& o, Line& l) {
  // The kinds are tested in a fixed order and the first successful dynamic_cast wins. A kind that
  // derives from one listed earlier would print with the earlier kind's fields. Each branch uses a
  // comma expression, so it writes its fields and then returns true.
  if (auto* c = dynamic_cast<DereferenceColumn*>(&o)) return l("row", c->row)("column", c->column), true;
  if (auto* c = dynamic_cast<SelectColumn*>(&o))
    return l("index", c->index)("head", c->head)("tail", c->tail), true;
  if (auto* c = dynamic_cast<ConditionalColumn*>(&o))
    return l("condition", c->condition)("iftrue", c->iftrue)("iffalse", c->iffalse)("isstatic",
                                                                                 (long long)c->isstatic),
           true;
  if (auto* c = dynamic_cast<EqualColumn*>(&o))
    return l("boolholder", c->boolholder)("left", c->left)("right", c->right), true;
  if (auto* c = dynamic_cast<ElseColumn*>(&o)) return l("column", c->column)("ifnull", c->ifnull), true;
  if (auto* c = dynamic_cast<ContainsColumn*>(&o))
    return l("boolholder", c->boolholder)("bag", c->bag)("column", c->column)("ref", c->ref), true;
  if (auto* c = dynamic_cast<CountColumn*>(&o))
    return l("source", c->source)("naturalholder", c->naturalholder), true;
  if (auto* c = dynamic_cast<EnumeratedColumn*>(&o)) return l("ref", c->ref).List("columns", c->columns), true;
  if (auto* c = dynamic_cast<ForwardColumn*>(&o))
    return l("holder", c->holder)("type", c->type)("isconst", c->isconst)("implementation", c->implementation),
           true;
  if (auto* c = dynamic_cast<FreeColumn*>(&o)) return l("deflt", c->deflt), true;
  if (auto* c = dynamic_cast<InheritColumn*>(&o))
    return l("ancestor", c->ancestor)("type", c->type)("descendant", (long long)c->descendant), true;
  if (auto* c = dynamic_cast<PrivateColumn*>(&o))
    return l("holder", c->holder)("descendant", (long long)c->descendant), true;
  if (auto* c = dynamic_cast<IsEmptyColumn*>(&o)) return l("boolholder", c->boolholder)("column", c->column), true;
  if (auto* c = dynamic_cast<IsBagEmptyColumn*>(&o)) return l("boolholder", c->boolholder)("bag", c->bag), true;
  if (auto* c = dynamic_cast<KeyColumn*>(&o)) return l("holder", c->holder)("ishead", c->ishead), true;
  if (auto* c = dynamic_cast<LessColumn*>(&o))
    return l("boolholder", c->boolholder)("paramholder", c->paramholder), true;
  if (auto* c = dynamic_cast<NestColumn*>(&o)) return l("column", c->column)("holder", c->holder), true;
  if (auto* c = dynamic_cast<NewColumn*>(&o)) return l("holder", c->holder)("column", c->column), true;
  if (auto* c = dynamic_cast<StoredColumn*>(&o)) return l("column", c->column), true;
  if (auto* c = dynamic_cast<UniqueColumn*>(&o)) return l("bag", c->bag), true;
  // SearchColumn and SeekColumn record the same six fields and print them identically. Only the
  // class name at the front of the line tells them apart.
  if (auto* c = dynamic_cast<SearchColumn*>(&o))
    return l("bag", c->bag)("order", c->order)("ascending", c->ascending)("position", c->position)(
               "group", c->group)("sortertype", c->sortertype),
           true;
  if (auto* c = dynamic_cast<SeekColumn*>(&o))
    return l("bag", c->bag)("order", c->order)("ascending", c->ascending)("position", c->position)(
               "group", c->group)("sortertype", c->sortertype),
           true;
  // Aggregates are matched only for Number and Natural. An aggregate over another value type falls
  // through to the generic column fallback in DescribeObject.
  if (auto* c = dynamic_cast<AgregateColumn<Number>*>(&o))
    return l("bag", c->bag)("column", c->column)("agregator", c->agregator), true;
  if (auto* c = dynamic_cast<AgregateColumn<Natural>*>(&o))
    return l("bag", c->bag)("column", c->column)("agregator", c->agregator), true;
  // The untemplated SystemColumn is handled here. The templated system columns are tried only
  // after every named kind has failed.
  if (auto* c = dynamic_cast<SystemColumn*>(&o))
    return l("holder", c->holder)("naturalholder", c->naturalholder)("function", c->function)(
               "period", (long long)c->period),
           true;
  if (auto* c = dynamic_cast<ImportedColumn*>(&o))
    return l("deflt", c->deflt)("changable", c->changable)("origin", c->origin)("o", (long long)c->o), true;
  if (auto* c = dynamic_cast<VirtualColumn*>(&o))
    return l("holder", c->holder)("type", c->type)("constant", c->constant).Choices(c->choices), true;
  // Returns false when no templated system column matches either, so DescribeObject goes on to
  // Bags.
  return TrySystem<bool, Natural, Number, String>(o, l);
}

bool Bags(Object& o, Line& l) {
  // Uses the same first-match order and comma-expression style as Columns. It returns false for a
  // non-bag or an unknown bag, so the caller tries Methods next.
  if (auto* b = dynamic_cast<NullBag*>(&o)) return l("holder", b->holder)("base", b->base), true;
  if (auto* b = dynamic_cast<ForwardBag*>(&o))
    return l("holder", b->holder)("type", b->type)("isconst", b->isconst)("implementation", b->implementation),
           true;
  if (auto* b = dynamic_cast<ImportedBag*>(&o))
    return l("holder", b->holder)("base", b->base)("changable", b->changable)("origin", b->origin)(
               "o", (long long)b->o),
           true;
  if (auto* b = dynamic_cast<VirtualBag*>(&o))
    return l("holder", b->holder)("base", b->base)("constant", b->constant).Choices(b->choices), true;
  if (auto* b = dynamic_cast<DereferenceBag*>(&o)) return l("reference", b->reference)("bag", b->bag), true;
  if (auto* b = dynamic_cast<ConditionalBag*>(&o))
    return l("condition", b->condition)("iftrue", b->iftrue)("iffalse", b->iffalse), true;
  if (auto* b = dynamic_cast<FreeBag*>(&o)) return l("holder", b->holder)("base", b->base), true;
  if (auto* b = dynamic_cast<NestBag*>(&o)) return l("source", b->source)("base", b->base), true;
  if (auto* b = dynamic_cast<EnumeratedBag*>(&o)) return l("ref", b->ref).List("bags", b->bags), true;
  if (auto* b = dynamic_cast<SelfBag*>(&o)) return l("holder", b->holder), true;
  if (auto* b = dynamic_cast<ConstantBag*>(&o)) return l("count", b->count)("base", b->base), true;
  if (auto* b = dynamic_cast<UnionBag*>(&o)) return l("groups", b->groups)("lists", b->lists), true;
  if (auto* b = dynamic_cast<ProjectBag*>(&o))
    return l("bag", b->bag)("function", b->function)("ephemeral", b->ephemeral), true;
  if (auto* b = dynamic_cast<SequenceBag*>(&o)) return l.List("bags", b->bags), true;
  if (auto* b = dynamic_cast<EqualBag*>(&o))
    return l("bag", b->bag)("order", b->order)("index", b->index)("group", b->group)("sortertype", b->sortertype)(
               "ephemeral", b->ephemeral),
           true;
  if (auto* b = dynamic_cast<IntersectBag*>(&o))
    return l("left", b->left)("right", b->right)("direct", b->direct), true;
  return false;
}

bool Methods(Object& o, Line& l) {
  // Uses the same first-match order as Columns and Bags. It returns false when no method kind
  // matches.
  if (auto* m = dynamic_cast<NopMethod*>(&o)) return l("holder", m->holder), true;
  if (auto* m = dynamic_cast<ForwardMethod*>(&o))
    return l("holder", m->holder)("implementation", m->implementation), true;
  if (auto* m = dynamic_cast<ImportedMethod*>(&o))
    return l("holder", m->holder)("origin", m->origin)("o", (long long)m->o), true;
  if (auto* m = dynamic_cast<SystemMethod*>(&o)) return l("holder", m->holder)("action", m->action), true;
  if (auto* m = dynamic_cast<VirtualMethod*>(&o)) return l("holder", m->holder).Choices(m->choices), true;
  if (auto* m = dynamic_cast<DereferenceMethod*>(&o)) return l("reference", m->reference)("method", m->method), true;
  if (auto* m = dynamic_cast<ConditionalMethod*>(&o))
    return l("condition", m->condition)("iftrue", m->iftrue)("iffalse", m->iffalse), true;
  if (auto* m = dynamic_cast<SequenceMethod*>(&o)) return l.List("methods", m->methods), true;
  if (auto* m = dynamic_cast<InsertMethod*>(&o))
    return l("bag", m->bag)("group", m->group)("recno", m->recno), true;
  if (auto* m = dynamic_cast<RemoveMethod*>(&o))
    return l("bag", m->bag)("group", m->group)("recno", m->recno), true;
  if (auto* m = dynamic_cast<AssignMethod*>(&o))
    return l("reference", m->reference)("left", m->left)("right", m->right), true;
  if (auto* m = dynamic_cast<NewDereferenceMethod*>(&o))
    return l("holder", m->holder)("addable", m->addable)("method", m->method)("useindex", m->useindex), true;
  if (auto* m = dynamic_cast<BagMethod*>(&o)) return l("bag", m->bag)("method", m->method), true;
  return false;
}

std::string ClassName(Object& object) {
  int status = 0;
  // Demangles the dynamic type, so the line names the most-derived class, e.g. "KeyColumn" rather
  // than "Object". __cxa_demangle allocates its result with malloc, hence the std::free.
  char* name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
  // When demangling fails (nonzero status or a null result), the mangled name from typeid is used
  // instead. The std::free below is then harmless, since freeing a null pointer does nothing.
  std::string text = status == 0 && name ? name : typeid(object).name();
  std::free(name);
  return text;
}

}  // namespace

std::string DescribeObject(Object& object) {
  std::ostringstream out;
  // Every line starts with the class name and the object's name, even when none of the field
  // printers recognise the object.
  out << ClassName(object) << " " << object.GetName();
  Line line(out);
  // A BuildHolder is checked before any column, bag or method kind. It prints the two holders it
  // combines.
  if (auto* h = dynamic_cast<BuildHolder*>(&object)) {
    line("head", h->head)("tail", h->tail);
  } else if (Columns(object, line) || Bags(object, line) || Methods(object, line)) {
  } else if (Column* c = object.ToColumn()) {
    // The kinds the loader gets from elsewhere: their holders.
    line("holder", Re2<Holder>(c->HolderOf()))("type", Re2<Holder>(c->TypeOf()));
  }
  return out.str();
}
