// Value changes: the tree that says how one value of a holder becomes
// another (unchanged, replaced, changed inside a variant's context or a pair's
// components, or edited byte-wise as a string), its disk and wire forms, the
// readers of both, and the merge of two changes made to the same value.
//
// A string change is a chain read left to right over the old string: keep n
// bytes (COPYSTR), drop n bytes (DELETESTR) or insert a text (INSERTSTR), each
// continued by its sub-change, the chain ending with COPY. Chains are walked
// in loops, never by recursion, so their length costs no stack; nesting
// (NESTVIRTUAL, NESTBUILD) recurses, and readers refuse to nest deeper than
// MAXNESTING.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error/errors.h"
#include "persist/rw.h"
#include "type/recno.h"
#include "type/strings_.h"

class Change {
 public:
  enum Type {
    COPY = 1,
    REPLACE = 2,
    NESTVIRTUAL = 3,
    NESTBUILD = 4,
    COPYSTR = 5,
    DELETESTR = 6,
    INSERTSTR = 7
  };

  // descendant_length of the types that do not use it.
  static constexpr uint32_t UNUSED = 4294967295u;
  // The deepest nesting of variant contexts and pair components a reader takes.
  static constexpr unsigned MAXNESTING = 1000;

  // COPY, or REPLACE by no record; any other type ends the process.
  explicit Change(Type type = COPY);
  // REPLACE by a record (null: by no record).
  Change(Type type, const Recno_Ref& value);
  // NESTVIRTUAL (descendant code), COPYSTR or DELETESTR (byte count); takes
  // ownership of the sub-change, which must not be null.
  Change(Type type, uint32_t number, Change* sub);
  // NESTBUILD: the head's and the tail's change; takes ownership of both.
  Change(Type type, Change* head, Change* tail);
  // INSERTSTR: the inserted text (referenced) and the rest of the chain.
  Change(Type type, const String& text, Change* sub);

  // Deep copies: sub-changes copied, the record and the text shared.
  Change(const Change& other);
  Change& operator=(const Change& other);
  // Takes the other's content; the other is left a COPY.
  Change(Change&& other) noexcept;
  Change& operator=(Change&& other) noexcept;
  ~Change();

  // Reads the wire form for a value of the communicator's holder. Malformed
  // data give a warning and leave the stream not ok; the change is then
  // whatever was read before, always a well-formed tree. The communicator
  // provides Source (its holder, which tells its Kind), ReceiveRecno,
  // ReceiveDescendant, GetHead, GetTail and GetContext (null when absent);
  // Send uses SendRecno and SendDescendant in their place.
  template <class Communicator, class Context, class Clone>
  Change(Communicator& communicator, Context& context, bool compress, Readable& in, Clone& clone);

  Type GetType() const { return type; }
  const Recno_Ref& GetValue() const { return value; }
  uint32_t GetDescendantLength() const { return descendant_length; }
  Change* GetSubchange() const { return subchange; }
  Change* GetSubchange2() const { return subchange2; }
  String GetStr() const { return str; }
  void SetStr(const String& text);

  // The disk form: the type as a natural, then the type's operands and
  // sub-changes; a REPLACE by no record is the natural 0 alone.
  void Write(Writable& out) const;
  unsigned DiskSize() const;

  // The wire form, records and descendant codes through the holders'
  // communicators (compressed as the flag says).
  template <class Communicator, class Context>
  void Send(Communicator& communicator, Context& context, bool compress, Writable& out) const;

  // Nodes come one by one from the general pool.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

 private:
  friend class Change_Node;
  friend class Change_Merger;

  Type type;
  Recno_Ref value;
  uint32_t descendant_length;
  Change* subchange;
  Change* subchange2;
  String str;
};

// Merges c1 and c2, two changes made independently to the same value: c1
// becomes the change to apply after c2, and c2 the change to apply after c1,
// so both orders end with the same value; where both cannot hold, c1 wins.
// False, after a warning, when the changes do not fit each other; they are
// then partly transformed and of no further use.
bool Change_Merge(Change& c1, Change& c2);

// Reads a change in its disk form for a value of holder h. Nested changes are
// read for the holder's head, tail or context holder; a nested or string type
// that h's kind does not have leaves the stream not ok, as does a nesting
// deeper than MAXNESTING. The holder provides Kind, ReadRecno, HeadHolder,
// TailHolder and ContextHolder (each giving a holder by reference or pointer;
// a null context holder refuses the descendant).
template <class Holder>
Change Change_Read(Holder& h, Readable& in);

// The operations on nodes that the templates below share with change.cpp.
class Change_Node {
 public:
  static bool IsString(uint32_t type) { return type >= Change::COPYSTR && type <= Change::INSERTSTR; }
  // Turns the node into the given string node whose rest is a new COPY node,
  // and returns that rest.
  static Change& MakeString(Change& node, Change::Type type, uint32_t number, const String& text);
  // Turns a COPY node into a NESTBUILD of two COPY nodes.
  static void MakeBuild(Change& node);
  // Turns a COPY node into a NESTVIRTUAL of the descendant with a COPY sub-change.
  static void MakeVirtual(Change& node, uint32_t descendant);
  static void MakeReplace(Change& node, Recno_Ref record);
  // Reads the count or the text of a string node of the given type into a
  // COPY node, and gives the node's rest; null when the stream failed.
  static Change* ReadString(Change& node, uint32_t type, Readable& in);
};

namespace Change_Detail {

template <class T>
T* Pointer(T& t) {
  return &t;
}
template <class T>
T* Pointer(T* t) {
  return t;
}

inline bool IsNested(uint32_t type) { return type == Change::NESTVIRTUAL || type == Change::NESTBUILD; }

// Malformed input: a warning when there is one, and the stream not ok.
inline void Refuse(Readable& in, const char* warning) {
  if (warning) WriteWarning("%s", warning);
  in.SetNotOk();
}

// One node is read into `into` per turn; string chains continue in the loop,
// nested changes recurse one level deeper.
template <class Communicator, class Context, class Clone>
void ReceiveInto(Change& into, Communicator& h, Context& context, bool compress, Readable& in, Clone& clone,
                 unsigned depth) {
  Change* node = &into;
  for (;;) {
    uint32_t t = 0;
    in.Read(t);
    if (!in.IsOk()) return;
    if (IsNested(t) && depth >= Change::MAXNESTING) return Refuse(in, "Change::Change - nesting too deep");
    switch (t) {
      case 0:
        Change_Node::MakeReplace(*node, Recno_Ref());
        return;
      case Change::COPY:
        return;
      case Change::REPLACE: {
        Recno_Ref record = h.ReceiveRecno(context, compress, in, clone);
        if (in.IsOk()) Change_Node::MakeReplace(*node, record);
        return;
      }
      case Change::NESTVIRTUAL: {
        // Only a variant's communicator can read a descendant code.
        if (Pointer(h.Source())->Kind() != RK_VIRTUAL)
          return Refuse(in, "Change::Change - NESTVIRTUAL not expected");
        uint32_t d = h.ReceiveDescendant(context, compress, in);
        if (!in.IsOk()) return;
        if (d == Change::UNUSED) return Refuse(in, nullptr);
        auto* inner = h.GetContext(d);
        if (!inner) return Refuse(in, "Change::Change - NESTVIRTUAL not expected");
        Change_Node::MakeVirtual(*node, d);
        ReceiveInto(*node->GetSubchange(), *inner, context, compress, in, clone, depth + 1);
        return;
      }
      case Change::NESTBUILD: {
        auto* head = h.GetHead();
        auto* tail = h.GetTail();
        if (!head || !tail) return Refuse(in, "Change::Change - NESTBUILD not expected");
        Change_Node::MakeBuild(*node);
        ReceiveInto(*node->GetSubchange(), *head, context, compress, in, clone, depth + 1);
        if (!in.IsOk()) return;
        ReceiveInto(*node->GetSubchange2(), *tail, context, compress, in, clone, depth + 1);
        return;
      }
      case Change::COPYSTR:
      case Change::DELETESTR:
      case Change::INSERTSTR:
        node = Change_Node::ReadString(*node, t, in);
        if (!node) return;
        break;
      default:
        return Refuse(in, "Change::Change - type not recognized");
    }
  }
}

template <class Communicator, class Context>
void SendFrom(const Change& from, Communicator& h, Context& context, bool compress, Writable& out) {
  for (const Change* node = &from; node; node = node->GetSubchange()) {
    Change::Type type = node->GetType();
    if (type == Change::REPLACE && node->GetValue().IsNull()) {
      out.Write(0u);
      return;
    }
    out.Write(uint32_t(type));
    switch (type) {
      case Change::COPY:
        return;
      case Change::REPLACE:
        h.SendRecno(context, compress, node->GetValue(), out);
        return;
      case Change::NESTVIRTUAL: {
        uint32_t d = node->GetDescendantLength();
        h.SendDescendant(context, compress, d, out);
        auto* inner = h.GetContext(d);
        if (!inner) AssertFail(ERROR_INTERNAL, "type/change", 171);
        SendFrom(*node->GetSubchange(), *inner, context, compress, out);
        return;
      }
      case Change::NESTBUILD: {
        auto* head = h.GetHead();
        auto* tail = h.GetTail();
        if (!head || !tail) AssertFail(ERROR_INTERNAL, "type/change", 178);
        SendFrom(*node->GetSubchange(), *head, context, compress, out);
        SendFrom(*node->GetSubchange2(), *tail, context, compress, out);
        return;
      }
      case Change::COPYSTR:
      case Change::DELETESTR:
        out.Write(node->GetDescendantLength());
        break;  // the chain goes on with the same communicator
      case Change::INSERTSTR: {
        String text = node->GetStr();
        out.Write(text.Str(), text.Length());
        break;
      }
    }
  }
}

template <class Holder>
void ReadInto(Change& into, Holder& h, Readable& in, unsigned depth) {
  Change* node = &into;
  for (;;) {
    uint32_t t = 0;
    in.Read(t);
    if (!in.IsOk()) return;
    Recno_Kind kind = h.Kind();
    bool fits = t <= Change::REPLACE || (t == Change::NESTVIRTUAL && kind == RK_VIRTUAL) ||
                (t == Change::NESTBUILD && kind == RK_BUILD) ||
                (Change_Node::IsString(t) && kind == RK_STRING);
    if (!fits || (IsNested(t) && depth >= Change::MAXNESTING)) return Refuse(in, nullptr);
    switch (t) {
      case 0:
        Change_Node::MakeReplace(*node, Recno_Ref());
        return;
      case Change::COPY:
        return;
      case Change::REPLACE: {
        Recno_Ref record = h.ReadRecno(in);
        if (in.IsOk()) Change_Node::MakeReplace(*node, record);
        return;
      }
      case Change::NESTVIRTUAL: {
        uint32_t d = 0;
        in.Read(d);
        if (!in.IsOk()) return;
        // A descendant the holder does not have is bad stored data.
        auto* inner = Pointer(h.ContextHolder(d));
        if (!inner) return Refuse(in, nullptr);
        Change_Node::MakeVirtual(*node, d);
        ReadInto(*node->GetSubchange(), *inner, in, depth + 1);
        return;
      }
      case Change::NESTBUILD:
        Change_Node::MakeBuild(*node);
        ReadInto(*node->GetSubchange(), *Pointer(h.HeadHolder()), in, depth + 1);
        if (!in.IsOk()) return;
        ReadInto(*node->GetSubchange2(), *Pointer(h.TailHolder()), in, depth + 1);
        return;
      default:  // the string types
        node = Change_Node::ReadString(*node, t, in);
        if (!node) return;
        break;
    }
  }
}

}  // namespace Change_Detail

template <class Communicator, class Context, class Clone>
Change::Change(Communicator& communicator, Context& context, bool compress, Readable& in, Clone& clone)
    : Change() {
  Change_Detail::ReceiveInto(*this, communicator, context, compress, in, clone, 0);
}

template <class Communicator, class Context>
void Change::Send(Communicator& communicator, Context& context, bool compress, Writable& out) const {
  Change_Detail::SendFrom(*this, communicator, context, compress, out);
}

template <class Holder>
Change Change_Read(Holder& h, Readable& in) {
  Change change;
  Change_Detail::ReadInto(change, h, in, 0);
  return change;
}
