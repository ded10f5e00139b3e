// Value changes: construction, copies, the disk form and the merge.
#include "type/change.h"

#include <utility>
#include <vector>

#include "util/fastmem.h"

namespace {
// Statistics slot of the general pool that counts change nodes.
constexpr int kChangeSlot = 8;
}  // namespace

void* Change::operator new(size_t size) { return FastMemory<0>::Allocate(size, kChangeSlot); }

void Change::operator delete(void* block, size_t size) {
  FastMemory<0>::Deallocate(block, size, kChangeSlot);
}

Change::Change(Type t) : type(t), descendant_length(UNUSED), subchange(nullptr), subchange2(nullptr) {
  if (t != COPY && t != REPLACE) WriteError("Internal Error 7ch15 - t=%u", unsigned(t));
}

Change::Change(Type t, const Recno_Ref& record) : Change() {
  if (t != REPLACE) AssertFail(ERROR_INTERNAL, "type/change", 24);
  type = REPLACE;
  value = record;
}

Change::Change(Type t, uint32_t number, Change* sub) : Change() {
  if ((t != NESTVIRTUAL && t != COPYSTR && t != DELETESTR) || !sub)
    AssertFail(ERROR_INTERNAL, "type/change", 30);
  type = t;
  descendant_length = number;
  subchange = sub;
}

Change::Change(Type t, Change* head, Change* tail) : Change() {
  if (t != NESTBUILD || !head || !tail) AssertFail(ERROR_INTERNAL, "type/change", 37);
  type = t;
  subchange = head;
  subchange2 = tail;
}

Change::Change(Type t, const String& text, Change* sub) : Change() {
  if (t != INSERTSTR || !sub) AssertFail(ERROR_INTERNAL, "type/change", 44);
  type = t;
  SetStr(text);
  subchange = sub;
}

// Chains are copied node by node; only nested changes recurse.
Change::Change(const Change& other) : Change() {
  Change* to = this;
  for (const Change* from = &other;; from = from->subchange) {
    to->type = from->type;
    to->value = from->value;
    to->descendant_length = from->descendant_length;
    to->SetStr(from->str);
    if (from->subchange2) to->subchange2 = new Change(*from->subchange2);
    if (!from->subchange) break;
    to->subchange = new Change();
    to = to->subchange;
  }
}

Change& Change::operator=(const Change& other) {
  if (this != &other) *this = Change(other);
  return *this;
}

Change::Change(Change&& other) noexcept
    : type(other.type),
      value(std::move(other.value)),
      descendant_length(other.descendant_length),
      subchange(other.subchange),
      subchange2(other.subchange2),
      str(other.str) {
  other.type = COPY;
  other.descendant_length = UNUSED;
  other.subchange = other.subchange2 = nullptr;
  other.str = String();
}

// The other may hang below this node: it is taken out first, and this
// node's old content goes with the temporary.
Change& Change::operator=(Change&& other) noexcept {
  if (this == &other) return *this;
  Change taken(static_cast<Change&&>(other));
  std::swap(type, taken.type);
  std::swap(value, taken.value);
  std::swap(descendant_length, taken.descendant_length);
  std::swap(subchange, taken.subchange);
  std::swap(subchange2, taken.subchange2);
  std::swap(str, taken.str);
  return *this;
}

// The chain below is freed node by node; only nested changes recurse.
Change::~Change() {
  delete subchange2;
  Change* rest = subchange;
  while (rest) {
    Change* next = rest->subchange;
    rest->subchange = nullptr;
    delete rest;
    rest = next;
  }
  str.Unlock();
}

void Change::SetStr(const String& text) {
  text.Lock();
  str.Unlock();
  str = text;
}

void Change::Write(Writable& out) const {
  for (const Change* node = this; node; node = node->subchange) {
    if (node->type == REPLACE && node->value.IsNull()) {
      out.Write(0u);
      return;
    }
    out.Write(uint32_t(node->type));
    switch (node->type) {
      case COPY:
        return;
      case REPLACE:
        node->value->Write(out);
        return;
      case NESTBUILD:
        node->subchange->Write(out);
        node->subchange2->Write(out);
        return;
      case INSERTSTR:
        out.Write(node->str.Str(), node->str.Length());
        break;
      case NESTVIRTUAL:
      case COPYSTR:
      case DELETESTR:
        out.Write(node->descendant_length);
        break;
    }
  }
}

unsigned Change::DiskSize() const {
  unsigned size = 0;
  for (const Change* node = this; node; node = node->subchange) {
    size += 4;
    switch (node->type) {
      case COPY:
        return size;
      case REPLACE:
        return node->value.IsNull() ? size : size + node->value->DiskSize0();
      case NESTBUILD:
        return size + node->subchange->DiskSize() + node->subchange2->DiskSize();
      case INSERTSTR:
        size += 4 + node->str.Length();
        break;
      case NESTVIRTUAL:
      case COPYSTR:
      case DELETESTR:
        size += 4;
        break;
    }
  }
  return size;
}

Change& Change_Node::MakeString(Change& node, Change::Type type, uint32_t number, const String& text) {
  node.type = type;
  node.descendant_length = type == Change::INSERTSTR ? Change::UNUSED : number;
  if (type == Change::INSERTSTR) node.SetStr(text);
  node.subchange = new Change();
  return *node.subchange;
}

void Change_Node::MakeBuild(Change& node) {
  node.type = Change::NESTBUILD;
  node.subchange = new Change();
  node.subchange2 = new Change();
}

void Change_Node::MakeVirtual(Change& node, uint32_t descendant) {
  node.type = Change::NESTVIRTUAL;
  node.descendant_length = descendant;
  node.subchange = new Change();
}

Change* Change_Node::ReadString(Change& node, uint32_t type, Readable& in) {
  uint32_t n = 0;
  String text;
  if (type == Change::INSERTSTR) {
    in.Read(text);
  } else {
    in.Read(n);
  }
  if (!in.IsOk()) return nullptr;
  return &MakeString(node, Change::Type(type), n, text);
}

void Change_Node::MakeReplace(Change& node, Recno_Ref record) {
  node.type = Change::REPLACE;
  node.value = std::move(record);
}

// The merge. String chains are aligned in a loop that records each pair of
// aligned heads; once the rests are merged the heads are settled from the
// last pair back to the first, as a recursion over the chains would.
class Change_Merger {
 public:
  static bool Merge(Change& c1, Change& c2);

 private:
  typedef std::vector<std::pair<Change*, Change*>,
                      MakeAllocator<std::pair<Change*, Change*>, FastMemory<0>::Check<5>>>
      Heads;

  static bool MergeNodes(Change& x, Change& y);
  static void Align(Change*& x, Change*& y);
  static void Settle(Change& x, Change& y);
  static void Tidy(Change& head);
  static void MakeCopy(Change& node) { node = Change(); }
  // The node takes the place of its rest.
  static void DropHead(Change& node) {
    Change* rest = node.subchange;
    node.subchange = nullptr;
    node = static_cast<Change&&>(*rest);
    delete rest;
  }
  // The node keeps the first `first` units of its count; the rest of the
  // count becomes a new node of its type right after it.
  static void Split(Change& node, uint32_t first) {
    node.subchange = new Change(node.type, node.descendant_length - first, node.subchange);
    node.descendant_length = first;
  }
  // The node's content moves one node down and the node becomes COPYSTR n.
  static Change* MoveDown(Change& node, uint32_t n) {
    Change* moved = new Change(static_cast<Change&&>(node));
    node.type = Change::COPYSTR;
    node.descendant_length = n;
    node.subchange = moved;
    return moved;
  }
};

bool Change_Merger::Merge(Change& c1, Change& c2) {
  Heads heads;
  Change* x = &c1;
  Change* y = &c2;
  while (Change_Node::IsString(x->type) && Change_Node::IsString(y->type)) {
    heads.emplace_back(x, y);
    Align(x, y);
  }
  if (!MergeNodes(*x, *y)) return false;
  for (auto pair = heads.rbegin(); pair != heads.rend(); ++pair) Settle(*pair->first, *pair->second);
  return true;
}

bool Change_Merger::MergeNodes(Change& x, Change& y) {
  if (x.type == Change::COPY || y.type == Change::COPY) return true;
  if (x.type == Change::REPLACE) {
    if (y.type == Change::REPLACE && x.value.Equal(y.value)) MakeCopy(x);
    MakeCopy(y);
    return true;
  }
  if (y.type == Change::REPLACE) {
    MakeCopy(x);
    return true;
  }
  switch (x.type) {
    case Change::NESTVIRTUAL:
      if (y.type != Change::NESTVIRTUAL || y.descendant_length != x.descendant_length) {
        WriteWarning("Change_Merge - NESTVIRTUAL - incompatible");
        return false;
      }
      if (!Merge(*x.subchange, *y.subchange)) return false;
      break;
    case Change::NESTBUILD:
      if (y.type != Change::NESTBUILD) {
        WriteWarning("Change_Merge - NESTBUILD - incompatible");
        return false;
      }
      if (!Merge(*x.subchange, *y.subchange) || !Merge(*x.subchange2, *y.subchange2)) return false;
      break;
    default:
      WriteWarning("Change_Merge - ...STR - incompatible");
      return false;
  }
  for (Change* node : {&x, &y})
    if (node->subchange->type == Change::COPY &&
        (!node->subchange2 || node->subchange2->type == Change::COPY))
      MakeCopy(*node);
  return true;
}

// Makes the heads of x and y cover the same stretch of the old string and
// moves x and y on to the rests that follow that stretch.
void Change_Merger::Align(Change*& x, Change*& y) {
  if (y->type == Change::INSERTSTR) {
    x = MoveDown(*x, y->str.Length());
    y = y->subchange;
  } else if (x->type == Change::INSERTSTR) {
    y = MoveDown(*y, x->str.Length());
    x = x->subchange;
  } else {
    uint32_t a = x->descendant_length;
    uint32_t b = y->descendant_length;
    if (a > b) Split(*x, b);
    if (b > a) Split(*y, a);
    x = x->subchange;
    y = y->subchange;
  }
}

void Change_Merger::Settle(Change& x, Change& y) {
  bool keepx = true;
  bool keepy = true;
  if (y.type == Change::DELETESTR) {
    bool both = x.type == Change::DELETESTR;
    DropHead(x);
    keepx = false;
    if (both) {
      DropHead(y);
      keepy = false;
    }
  } else if (x.type == Change::DELETESTR && y.type == Change::COPYSTR) {
    DropHead(y);
    keepy = false;
  }
  if (keepx) Tidy(x);
  if (keepy) Tidy(y);
}

// A kept head: COPYSTR before the end of the chain is the end itself; a head
// followed by a node of its own type absorbs it.
void Change_Merger::Tidy(Change& head) {
  Change* next = head.subchange;
  if (head.type == Change::COPYSTR && next->type == Change::COPY) {
    MakeCopy(head);
    return;
  }
  if (next->type != head.type) return;
  if (head.type == Change::INSERTSTR) {
    uint32_t a = head.str.Length();
    uint32_t b = next->str.Length();
    if (a + b > String::MAXSTRINGLENGTH) return;
    StdString joined(head.str.Str(), a);
    joined.append(next->str.Str(), b);
    head.SetStr(String(joined.data(), uint32_t(joined.size())));
  } else {
    uint32_t sum;
    if (__builtin_add_overflow(head.descendant_length, next->descendant_length, &sum)) return;
    head.descendant_length = sum;
  }
  head.subchange = next->subchange;
  next->subchange = nullptr;
  delete next;
}

bool Change_Merge(Change& c1, Change& c2) { return Change_Merger::Merge(c1, c2); }
