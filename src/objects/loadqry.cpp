// The loader's index queries: the union and project idioms the compiler
// writes for intersections, ranges and unions over a fixed list of bags,
// and the sorted-view objects that replace them. Once an idiom matched,
// every shape it needs is required: a missing one ends the load.
#include <cstring>

#include "error/errors.h"
#include "objects/bldholdr.h"
#include "objects/cndcolum.h"
#include "objects/conbag.h"
#include "objects/dercolum.h"
#include "objects/derefeba.h"
#include "objects/enumerba.h"
#include "objects/equalba.h"
#include "objects/equcolum.h"
#include "objects/intersba.h"
#include "objects/loader.h"
#include "objects/nestba.h"
#include "objects/projecba.h"
#include "objects/selcolum.h"
#include "objects/sequenba.h"
#include "objects/sltcolum.h"
#include "objects/unibag.h"

namespace {

// A constant column whose string equals one of these markers tags a compiler idiom; finding one
// commits the loader to that idiom's full shape.
constexpr std::string_view INTERSECTION = "__IN_INTERSECTION__";
constexpr std::string_view RANGE = "__IN_RANGE__";

// An intersection rule that does not hold.
void Need(bool shape, int line) {
  // Any failed shape stops the load with ERROR_INTERNAL and the given number; Need6 below does the
  // same with ERROR_MISMATCH.
  if (!shape) AssertFail(ERROR_INTERNAL, "objects/loader", line);
}
// A range rule (and the union's projection rules) that does not hold.
void Need6(bool shape, int line) {
  if (!shape) AssertFail(ERROR_MISMATCH, "objects/loader", line);
}

// Only an exact match of the column's string constant with the marker counts.
bool Marked(Column& column, std::string_view marker) { return column.StringConstant() == marker; }

StdString Suffixed(std::string_view name, const char* suffix) {
  StdString text(name);
  text += suffix;
  return text;
}

// Registers a helper object with Loader::AddDerived before handing it on, so objects built here
// are known to the loader.
template <class T>
T* Derived(T* object) {
  Loader::AddDerived(*object);
  return object;
}

}  // namespace

// Strips a chain of dereferences down to what is read through the head. For head.c the result is
// c. For (head.a).c it recurses on head.a, gets a, and builds a derived a.c named with "-HEAD". A
// link that is not a dereference fails Need.
Re<Column> Loader_Head(Re<Column> column) {
  DereferenceColumn* d = column->ToDereference();
  Need(d, 1291);
  if (d->row->IsHead()) return d->column;
  Re<Column> row = Loader_Head(d->row);
  return Re<Column>(*Derived(new DereferenceColumn(row, d->column, Suffixed(d->GetName(), "-HEAD"))));
}

Bag* Loader_IntersectQuery(Re<Bag> source, Re<Bag> bag, Re<Column> order, std::string_view name) {
  StdString text(name);
  WriteWarning("Parsing INTERSECTION %s", text.c_str());
  NestBag* n = bag->ToNest();
  Need(n, 1372);
  DereferenceBag* r = n->source->ToDereference();
  Need(r, 1374);

  Re<Bag> right;
  DereferenceColumn* rd = r->reference->ToDereference();
  // The nest's reference takes one of three shapes: the head itself keeps the bag; head.c becomes
  // a derived dereference of c over the bag; otherwise it must be a select of two head
  // dereferences, rebuilt over their columns.
  if (r->reference->IsHead()) {
    right = r->bag;
  } else if (rd && rd->row->IsHead()) {
    right = Re<Bag>(*Derived(new DereferenceBag(rd->column, r->bag, Suffixed(name, "-INTERSECT2"))));
  } else {
    SelectColumn* t = r->reference->ToSelect();
    Need(t, 1383);
    DereferenceColumn* h = t->head->ToDereference();
    DereferenceColumn* u = t->tail->ToDereference();
    Need(h && u, 1386);
    Need(h->row->IsHead() && u->row->IsHead(), 1387);
    SelectColumn* select =
        Derived(new SelectColumn(t->index, h->column, u->column, Suffixed(name, "-INTERSECT-SELECT")));
    right = Re<Bag>(*Derived(new DereferenceBag(Re<Column>(*select), r->bag, Suffixed(name, "-INTERSECT2"))));
  }

  // The order is either the conditional itself or a dereference whose column is the conditional; d
  // is set only in the second form, and it chooses which checks follow.
  ConditionalColumn* w = order->ToConditional();
  DereferenceColumn* d = order->ToDereference();
  Need(w || d, 1396);
  if (!w) w = d->column->ToConditional();
  Need(w, 1397);
  // The idiom requires a null false branch and the intersection marker as the true branch.
  Need(w->iffalse->IsNull(), 1398);
  Need(Marked(*w->iftrue, INTERSECTION), 1399);
  EqualColumn* q = w->condition->ToEqual();
  Need(q, 1401);

  // direct ends true only when the left side of the equality is the tail itself (and, in the
  // dereference form, the select's tail too); every other accepted shape uses tail.head and leaves
  // it false.
  bool direct = false;
  if (!d) {
    DereferenceColumn* x = q->right->ToDereference();
    Need(x, 1405);
    Need(x->row->IsHead(), 1406);
    Need(x->column->IsTail(), 1407);
    if (q->left->IsTail()) {
      direct = true;
    } else {
      DereferenceColumn* y = q->left->ToDereference();
      Need(y, 1411);
      Need(y->row->IsTail(), 1412);
      Need(y->column->IsHead(), 1413);
    }
  } else {
    Need(q->right->IsHead(), 1416);
    SelectColumn* t2 = d->row->ToSelect();
    Need(t2, 1418);
    DereferenceColumn* h2 = t2->head->ToDereference();
    Need(h2, 1419);
    Need(h2->row->IsHead(), 1420);
    Need(h2->column->IsTail(), 1421);
    if (q->left->IsTail()) {
      if (t2->tail->IsTail()) {
        direct = true;
      } else {
        DereferenceColumn* y = t2->tail->ToDereference();
        Need(y, 1427);
        Need(y->row->IsTail(), 1428);
        Need(y->column->IsHead(), 1429);
      }
    } else {
      DereferenceColumn* y = q->left->ToDereference();
      Need(y, 1433);
      Need(y->row->IsTail(), 1434);
      Need(y->column->IsHead(), 1435);
      Need(t2->tail->IsTail(), 1436);
    }
  }
  // The intersection runs over the original source and the rebuilt right bag.
  return new IntersectBag(source, right, direct, name);
}

Bag* Loader_RangeQuery(Re<Bag> bag, Re<Column> order, std::string_view name) {
  StdString text(name);
  WriteWarning("Processing __IN_RANGE__ %s", text.c_str());
  NestBag* n = bag->ToNest();
  Need6(n, 1304);
  ConditionalColumn* w = order->ToConditional();
  DereferenceColumn* d = order->ToDereference();
  Need6(w || d, 1307);
  // The range idiom nests two conditionals: condition1 gives null, else condition2 gives null,
  // else the range marker.
  if (!w) w = d->column->ToConditional();
  Need6(w, 1308);
  Need6(w->iftrue->IsNull(), 1309);
  ConditionalColumn* w2 = w->iffalse->ToConditional();
  Need6(w2, 1311);
  Need6(w2->iftrue->IsNull(), 1312);
  Need6(Marked(*w2->iffalse, RANGE), 1313);

  DereferenceColumn* l1 = w->condition->ToDereference();
  Need6(l1, 1316);
  DereferenceColumn* l2 = w2->condition->ToDereference();
  Need6(l2, 1317);
  Need6(l1->column->IsLess(), 1318);
  Need6(l2->column->IsLess(), 1319);
  SelectColumn* s1 = l1->row->ToSelect();
  Need6(s1, 1322);
  SelectColumn* s2 = l2->row->ToSelect();
  Need6(s2, 1323);
  // The two selects chain by name: s2's tail must be named exactly like s1's head.
  Need6(std::strcmp(s2->tail->GetName(), s1->head->GetName()) == 0, 1324);

  // The new index pairs the head-stripped columns of s1's tail and s2's head, under a BuildHolder
  // over their two types.
  Re<Column> ht = Loader_Head(s1->tail);
  Re<Column> hh = Loader_Head(s2->head);
  BuildHolder* indextype = Derived(new BuildHolder(ht->TypeOf(), hh->TypeOf(), Suffixed(name, "-INDEXTYPE")));
  SelectColumn* newindex = Derived(new SelectColumn(Re<Holder>(*indextype), ht, hh, Suffixed(name, "-NEWINDEX")));

  DereferenceBag* r = n->source->ToDereference();
  Need6(r, 1334);
  Need6(r->reference->Static(), 1335);

  DereferenceColumn* g = nullptr;
  SelectColumn* t3 = nullptr;
  if (d) {
    t3 = d->row->ToSelect();
    Need6(t3, 1344);
    // The group column comes from the select's tail. When s1's head is not the tail it must be
    // tail.c, and a derived t3-tail.c dereference is built.
    if (s1->head->IsTail()) {
      g = t3->tail->ToDereference();
    } else {
      DereferenceColumn* y = s1->head->ToDereference();
      Need6(y, 1348);
      Need6(y->row->IsTail(), 1349);
      g = Derived(new DereferenceColumn(t3->tail, y->column, Suffixed(name, "-NEWGROUP")));
    }
  } else if (s1->head->IsTail()) {
    // The self column belongs to the bag alone.
    SelfColumn* self = new SelfColumn(s1->head->TypeOf(), Suffixed(name, "-SELF"));
    // Reached without a dereference and with the tail as s1's head: the bag is grouped by a new
    // self column of that head's type.
    EqualBag* result = new EqualBag(r->bag, Re<Column>(*self), Re<Column>(*newindex), r->reference, name);
    result->Own(self);
    return result;
  } else {
    g = s1->head->ToDereference();
  }
  Need6(g, 1355);
  Need6(g->row->IsTail(), 1356);
  Need6(g->column->IsHead(), 1357);

  // In the dereference form, a select head that is not the head itself must be head.c, and the new
  // index is then read through c.
  if (d && !t3->head->IsHead()) {
    DereferenceColumn* z = t3->head->ToDereference();
    Need6(z, 1361);
    Need6(z->row->IsHead(), 1362);
    DereferenceColumn* newindex2 =
        Derived(new DereferenceColumn(z->column, Re<Column>(*newindex), Suffixed(name, "-NEWINDEX2")));
    return new EqualBag(r->bag, g->column, Re<Column>(*newindex2), r->reference, name);
  }
  return new EqualBag(r->bag, g->column, Re<Column>(*newindex), r->reference, name);
}

// Three rewrites are tried in order: an intersection under a tail projection, an intersection
// under a conditional projection, and a sequence over a constant count of bags. If none matches,
// it falls back to a plain UnionBag.
Bag* Loader_UnionBag(Re<Bag> groups, Re<Bag> lists, std::string_view name) {
  NestBag* n = groups->ToNest();
  ProjectBag* p = lists->ToProject();
  if (n && p) {
    EqualBag* e = p->bag->ToEqual();
    ConditionalColumn* w = p->function->ToConditional();
    EqualColumn* q = w ? w->condition->ToEqual() : nullptr;
    if (p->function->IsTail() && e && Marked(*e->index, INTERSECTION)) {
      Need(e->group->IsSelf(), 1460);
      return Loader_IntersectQuery(n->source, e->bag, e->order, name);
    }
    if (q && Marked(*q->right, INTERSECTION)) {
      Need6(w->iffalse->IsNull(), 1468);
      Bag* x = Loader_IntersectQuery(n->source, p->bag, q->left, Suffixed(name, "-INTERSECT"));
      // If the true branch is the tail, the intersection itself is the result. Otherwise it is
      // registered as derived and projected through the column of tail.c.
      if (w->iftrue->IsTail()) return x;
      DereferenceColumn* d = w->iftrue->ToDereference();
      Need6(d, 1474);
      Need6(d->row->IsTail(), 1475);
      Loader::AddDerived(*x);
      return new ProjectBag(Re<Bag>(*x), d->column, name);
    }
  }
  if (n) {
    ConstantBag* k = n->source->ToConstant();
    EnumeratedBag* v = lists->ToEnumerated();
    // A source that is not a constant bag gives count 0, which skips the sequence rewrite.
    Natural count = k ? k->count->NaturalConstant() : 0;
    if (count != 0 && v && v->ref->IsTail() && v->bags.size() == count) {
      SequenceBag::Bags taken;
      std::vector<Bag*> made;
      for (const Re<Bag>& b : v->bags) {
        DereferenceBag* db = b->ToDereference();
        // A bag that is not a dereference is skipped, leaving taken short of count, so the rewrite
        // is abandoned.
        if (!db) continue;
        DereferenceColumn* rd = db->reference->ToDereference();
        if (db->reference->IsHead()) {
          taken.push_back(db->bag);
        } else if (rd && rd->row->IsHead()) {
          // Bags built here are not registered as derived: the sequence takes them with Own, or
          // they are deleted on a failed match. Example: count 3 with bags head, head.c and a
          // third of another shape gives taken 2, so the one made bag is deleted and a UnionBag is
          // returned.
          made.push_back(new DereferenceBag(rd->column, db->bag, Suffixed(name, "-DEREF")));
          taken.push_back(Re<Bag>(*made.back()));
        }
      }
      if (taken.size() == count) {
        SequenceBag* sequence = new SequenceBag(taken, name);
        for (Bag* m : made) sequence->Own(m);
        return sequence;
      }
      for (Bag* m : made) delete m;
    }
  }
  return new UnionBag(groups, lists, name);
}

Bag* Loader_ProjectBag(Re<Bag> bag, Re<Column> function, std::string_view name) {
  EqualBag* e = bag->ToEqual();
  // Mirrors the union's intersection idioms for ranges: first an equal bag under a tail
  // projection, then a conditional projection whose true branch is the tail or tail.c.
  if (e && Marked(*e->index, RANGE)) {
    Need6(function->IsTail(), 1529);
    Need6(e->group->IsSelf(), 1530);
    return Loader_RangeQuery(e->bag, e->order, name);
  }
  ConditionalColumn* w = function->ToConditional();
  EqualColumn* q = w ? w->condition->ToEqual() : nullptr;
  if (q && Marked(*q->right, RANGE)) {
    Need6(w->iffalse->IsNull(), 1537);
    Bag* x = Loader_RangeQuery(bag, q->left, Suffixed(name, "-RANGE"));
    if (w->iftrue->IsTail()) return x;
    DereferenceColumn* d = w->iftrue->ToDereference();
    Need6(d, 1542);
    Need6(d->row->IsTail(), 1543);
    Loader::AddDerived(*x);
    return new ProjectBag(Re<Bag>(*x), d->column, name);
  }
  return new ProjectBag(bag, function, name);
}
