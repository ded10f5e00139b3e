// Small value kinds for tests of changes and sorted vectors: globals (no
// component), naturals (one), strings (one component per byte), pairs (the
// head's components, then the tail's) and variants (a descendant code and a
// context record), with holders that read them, communicators that send and
// receive them, and a byte buffer that is both streams and can fail.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "persist/rw.h"
#include "support/pools.h"
#include "support/testbytes.h"
#include "type/recno.h"
#include "type/strings_.h"
#include "type/testkinds.h"
#include "util/guid.h"

namespace valuekinds {

// Raised by every Base constructor and lowered by every destructor; ValueTest compares it around
// each test to find leaked records.
inline int alive = 0;

// A byte buffer read from the front; reading past the end copies nothing and
// leaves it not ok.
class Buffer : public TestBytes {
 public:
  using TestBytes::TestBytes;
  // The buffer counts as exhausted exactly when reading has reached its end.
  bool Exhausted() override { return AtEnd(); }
};

// Natural-encoded words and bytes for building byte strings.
inline void PutWord(std::vector<uint8_t>& b, uint32_t w) {
  // Puts the low byte first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(w >> (8 * i)));
}

// Shared behaviour of the test kinds; every accessor a kind lacks is fatal.
class Base : public TestRecno {
 public:
  Base() { alive++; }
  ~Base() override { alive--; }
  bool PooledEqual(const Recno_Pooled&) const override { return false; }
  int CompressedCompare(const Recno& o) const override { return FullCompare(o); }
  int HeadCompare(const Recno& o) const override { return FullCompare(o); }
  bool Equal(const Recno& o) const override { return FullCompare(o) == 0; }
  unsigned MemSize() const override { return 0; }
  char* ReconstructAt(char* area) const override { return area; }
  Recno_Ref Clone(Recno_CloneContext&) const override { return Recno_Ref(); }
  uint64_t Hash0() const override { return 1; }
  String ToString() const override { return String("?"); }

  // Three-way order of two unsigned values: -1, 0 or 1.
  static int Order(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
};

// Has no component: writes nothing, sizes as 0, and every two globals compare equal.
class Global : public Base {
 public:
  static Recno_Ref Make() { return Recno_Ref(new Global()); }
  void Write(Writable&) const override {}
  unsigned DiskSize0() const override { return 0; }
  int FullCompare(const Recno&) const override { return 0; }
  void WriteFrom(unsigned&, Writable&) const override {}
  unsigned DiskSize0From(unsigned&) const override { return 0; }
  unsigned DiffPos(const Recno&) const override { return 0; }
  Recno_Kind Kind() const override { return RK_GLOBAL; }
};

class Nat : public Base {
 public:
  explicit Nat(Natural v) : value(v) {}
  static Recno_Ref Make(Natural v) { return Recno_Ref(new Nat(v)); }
  Natural value;
  Natural GetNatural() const override { return value; }
  void Write(Writable& out) const override { out.Write(unsigned(value)); }
  unsigned DiskSize0() const override { return 4; }
  // The other record is static_cast to Nat, so both operands must be of this kind.
  int FullCompare(const Recno& o) const override { return Order(value, static_cast<const Nat&>(o).value); }
  // One component: WriteFrom and DiskSize0From consume one position and add nothing.
  void WriteFrom(unsigned& position, Writable&) const override { position--; }
  unsigned DiskSize0From(unsigned& position) const override {
    position--;
    return 0;
  }
  unsigned DiffPos(const Recno& o) const override { return Equal(o) ? 1 : 0; }
  Recno_Kind Kind() const override { return RK_NATURAL; }
};

// Counts one component per byte. DiskSize0 is four more than the byte count, for both the full and
// the prefix-coded form.
class Str : public Base {
 public:
  explicit Str(std::string v) : value(std::move(v)) {}
  static Recno_Ref Make(const std::string& v) { return Recno_Ref(new Str(v)); }
  std::string value;
  void Write(Writable& out) const override { out.Write(value.data(), unsigned(value.size())); }
  unsigned DiskSize0() const override { return 4 + unsigned(value.size()); }
  // Reduces std::string::compare to -1, 0 or 1.
  int FullCompare(const Recno& o) const override {
    int c = value.compare(static_cast<const Str&>(o).value);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // One component per byte: the shared part is the common prefix.
  unsigned DiffPos(const Recno& o) const override {
    const std::string& b = static_cast<const Str&>(o).value;
    unsigned n = 0;
    while (n < value.size() && n < b.size() && value[n] == b[n]) n++;
    return n;
  }
  // Writes only the bytes from the position on, then sets the position to 0: a string consumes all
  // that is left. For "abcd" at position 2, it writes "cd". A position past the size makes substr
  // throw std::out_of_range.
  void WriteFrom(unsigned& position, Writable& out) const override {
    std::string rest = value.substr(position);
    position = 0;
    out.Write(rest.data(), unsigned(rest.size()));
  }
  unsigned DiskSize0From(unsigned& position) const override {
    unsigned n = 4 + unsigned(value.size() - position);
    position = 0;
    return n;
  }
  Recno_Kind Kind() const override { return RK_STRING; }
};

class Pair : public Base {
 public:
  Pair(Recno_Ref h, Recno_Ref t) : head(std::move(h)), tail(std::move(t)) {}
  static Recno_Ref Make(Recno_Ref h, Recno_Ref t) { return Recno_Ref(new Pair(std::move(h), std::move(t))); }
  Recno_Ref head, tail;
  Recno_Ref GetHead() const override { return head; }
  Recno_Ref GetTail() const override { return tail; }
  void Write(Writable& out) const override {
    head->Write(out);
    tail->Write(out);
  }
  unsigned DiskSize0() const override { return head->DiskSize0() + tail->DiskSize0(); }
  int FullCompare(const Recno& o) const override {
    const Pair& b = static_cast<const Pair&>(o);
    int c = head->FullCompare(*b.head);
    return c ? c : tail->FullCompare(*b.tail);
  }
  int HeadCompare(const Recno& o) const override {
    return head->FullCompare(*static_cast<const Pair&>(o).head);
  }
  // The head's shared components count first. The tail's are added only when the heads are equal.
  // Example: ("ab", 5) against ("ab", 5) gives 2 + 1 = 3; ("ab", 5) against ("ax", 5) gives 1.
  unsigned DiffPos(const Recno& o) const override {
    const Pair& b = static_cast<const Pair&>(o);
    unsigned d = head->DiffPos(*b.head);
    return head.Equal(b.head) ? d + tail->DiffPos(*b.tail) : d;
  }
  // When the head has used up the position, the tail is written in full. Otherwise the rest of the
  // shared prefix reaches into the tail.
  void WriteFrom(unsigned& position, Writable& out) const override {
    head->WriteFrom(position, out);
    if (position == 0) {
      tail->Write(out);
    } else {
      tail->WriteFrom(position, out);
    }
  }
  unsigned DiskSize0From(unsigned& position) const override {
    unsigned n = head->DiskSize0From(position);
    // Mirrors WriteFrom so the size matches exactly what is written.
    return n + (position == 0 ? tail->DiskSize0() : tail->DiskSize0From(position));
  }
  Recno_Kind Kind() const override { return RK_BUILD; }
};

// Writes its descendant code, then its context record. FullCompare orders by code first, then by
// context. The context is read through the holder registered for its code.
class Variant : public Base {
 public:
  Variant(Natural d, Recno_Ref c) : descendant(d), context(std::move(c)) {}
  static Recno_Ref Make(Natural d, Recno_Ref c) { return Recno_Ref(new Variant(d, std::move(c))); }
  Natural descendant;
  Recno_Ref context;
  Natural GetDescendant() const override { return descendant; }
  Recno_Ref GetContext() const override { return context; }
  void Write(Writable& out) const override {
    out.Write(unsigned(descendant));
    context->Write(out);
  }
  unsigned DiskSize0() const override { return 4 + context->DiskSize0(); }
  int FullCompare(const Recno& o) const override {
    const Variant& b = static_cast<const Variant&>(o);
    int c = Order(descendant, b.descendant);
    return c ? c : context->FullCompare(*b.context);
  }
  // Has no shared components. WriteFrom and DiskSize0From ignore the position, leave it unchanged
  // and use the full form.
  unsigned DiffPos(const Recno&) const override { return 0; }
  void WriteFrom(unsigned&, Writable& out) const override { Write(out); }
  unsigned DiskSize0From(unsigned&) const override { return DiskSize0(); }
  Recno_Kind Kind() const override { return RK_VIRTUAL; }
};

// The holder side: the kind, reading (in full and prefix-coded) and the
// holders of a pair's components and of a variant's contexts.
class Holder {
 public:
  explicit Holder(Recno_Kind k) : kind(k) {}
  // Makes a pair holder whose components are read through h and t.
  Holder(Holder* h, Holder* t) : kind(RK_BUILD), head(h), tail(t) {}

  Recno_Kind kind;
  Holder* head = nullptr;
  Holder* tail = nullptr;
  // Holders of variant contexts, keyed by descendant code; ContextHolder's at() throws
  // std::out_of_range for an unknown code.
  std::map<Natural, Holder*> contexts;

  Recno_Kind Kind() const { return kind; }
  Holder& HeadHolder() { return *head; }
  Holder& TailHolder() { return *tail; }
  Holder* ContextHolder(Natural d) { return contexts.at(d); }

  // Reads the plain form of a record of this holder's kind and returns a null reference on
  // failure. A natural of 0 or a failed read gives null. A null String read becomes an empty
  // value. A pair reads both parts even if the head fails. A variant with an unknown code stops
  // before reading any context.
  Recno_Ref ReadRecno(Readable& in) {
    switch (kind) {
      case RK_GLOBAL:
        return Global::Make();
      case RK_NATURAL: {
        unsigned v = 0;
        in.Read(v);
        return in.IsOk() && v ? Nat::Make(v) : Recno_Ref();
      }
      case RK_STRING: {
        String s;
        in.Read(s);
        return in.IsOk() ? Str::Make(std::string(s.Str() ? s.Str() : "", s.Length())) : Recno_Ref();
      }
      case RK_BUILD: {
        Recno_Ref h = head->ReadRecno(in);
        Recno_Ref t = tail->ReadRecno(in);
        return h && t ? Pair::Make(h, t) : Recno_Ref();
      }
      case RK_VIRTUAL: {
        unsigned d = 0;
        in.Read(d);
        if (!in.IsOk() || !contexts.count(d)) return Recno_Ref();
        Recno_Ref c = contexts[d]->ReadRecno(in);
        return c ? Variant::Make(d, c) : Recno_Ref();
      }
      default:
        return Recno_Ref();
    }
  }

  // Rebuilds a record from a shared-prefix position and the previous record, mirroring WriteFrom.
  // A natural is taken from the previous record. A string joins the previous record's first
  // position bytes with the bytes read. Other kinds read the full form. previous must be of this
  // holder's kind, since it is static_cast without a check.
  Recno_Ref ReadRecnoFrom(unsigned& position, const Recno_Ref& previous, Readable& in) {
    switch (kind) {
      case RK_NATURAL:
        position--;
        return previous;
      case RK_STRING: {
        const std::string& before = static_cast<const Str*>(previous.ref)->value;
        String rest;
        in.Read(rest);
        std::string value =
            before.substr(0, position) + std::string(rest.Str() ? rest.Str() : "", rest.Length());
        position = 0;
        return Str::Make(value);
      }
      case RK_BUILD: {
        const Pair* p = static_cast<const Pair*>(previous.ref);
        Recno_Ref h = head->ReadRecnoFrom(position, p->head, in);
        // A position used up by the head means the tail was written in full, so it is read in
        // full.
        Recno_Ref t = position ? tail->ReadRecnoFrom(position, p->tail, in) : tail->ReadRecno(in);
        return h && t ? Pair::Make(h, t) : Recno_Ref();
      }
      default:
        return ReadRecno(in);
    }
  }
};

// A compression context stand-in: counts what passed through it.
struct Context {
  int sent = 0;
  int received = 0;
};

// The wire side of a holder. Compressed values carry a marker byte before
// the plain form, so that a test sees the flag arrive where it should.
class Communicator {
 public:
  explicit Communicator(Holder& h) : holder(h) {}
  Holder& holder;
  Communicator* head = nullptr;
  Communicator* tail = nullptr;
  std::map<Natural, Communicator*> contexts;

  Holder& Source() { return holder; }
  Communicator* GetHead() { return head; }
  Communicator* GetTail() { return tail; }
  Communicator* GetContext(Natural d) { return contexts.count(d) ? contexts[d] : nullptr; }

  // Sends the plain form, preceded by the 255 marker byte when compress is set.
  void SendRecno(Context& context, bool compress, const Recno_Ref& record, Writable& out) {
    context.sent++;
    if (compress) {
      uint8_t marker = 255;
      out.WriteMem(&marker, 1);
    }
    record->Write(out);
  }
  Recno_Ref ReceiveRecno(Context& context, bool compress, Readable& in, Recno_CloneContext&) {
    context.received++;
    if (compress) {
      uint8_t marker = 0;
      in.ReadMem(&marker, 1);
      // A wrong marker marks the stream not ok, but the record is still read after it.
      if (marker != 255) in.SetNotOk();
    }
    Recno_Ref record = holder.ReadRecno(in);
    // A record that could not be read also marks the stream not ok, so callers can check the
    // stream alone.
    if (!record) in.SetNotOk();
    return record;
  }
  // Sends the code as a plain unsigned, whatever compress says.
  void SendDescendant(Context&, bool, Natural d, Writable& out) { out.Write(unsigned(d)); }
  Natural ReceiveDescendant(Context&, bool, Readable& in) {
    unsigned d = 0;
    in.Read(d);
    // An unregistered code comes back as 4294967295u instead of itself.
    return holder.contexts.count(d) ? d : 4294967295u;
  }
};

// Frame fixture that checks every record made in a test was released.
class ValueTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    alivebefore = alive;
  }
  void TearDown() override {
    FrameTest::TearDown();
    EXPECT_EQ(alive, alivebefore);
  }

 private:
  int alivebefore = 0;
};

}  // namespace valuekinds
