// Small record kinds for tests of record numbers: naturals (one component)
// and pairs (head then tail), with a holder that reads, pools and unpools
// them. Records count their constructions and destructions.
#pragma once

#include <cstring>

#include "persist/rw.h"
#include "type/recno.h"

// Counters shared by both kinds. The constructors and destructors keep alive equal to the number
// of live records. hashed counts only TestNatural::Hash0 calls.
struct TestKinds {
  static inline int alive = 0;
  static inline int hashed = 0;
};

// Holds one natural. Every accessor other than GetNatural goes to the stub member. Comparisons
// static_cast the other record to TestNatural, so both operands must be of this kind.
class TestNatural : public Recno {
 public:
  explicit TestNatural(Natural v) : value(v) { TestKinds::alive++; }
  ~TestNatural() override { TestKinds::alive--; }
  static Recno_Ref Make(Natural v) { return Recno_Ref(new TestNatural(v)); }

  Natural value;
  Recno_Stub stub;

  bool GetBool() const override { return stub.GetBool(); }
  Natural GetNatural() const override { return value; }
  Number GetNumber() const override { return stub.GetNumber(); }
  String GetString() const override { return stub.GetString(); }
  Natural GetLid() const override { return stub.GetLid(); }
  Guid GetGuid() const override { return stub.GetGuid(); }
  String GuidLidString() const override { return stub.GuidLidString(); }
  Natural GetDescendant() const override { return stub.GetDescendant(); }
  Recno_Ref GetContext() const override { return stub.GetContext(); }
  Recno_Ref GetHead() const override { return stub.GetHead(); }
  Recno_Ref GetTail() const override { return stub.GetTail(); }
  // Writes the value as a four-byte unsigned, matching DiskSize0 and the single unsigned read that
  // TestHolder::ReadRecno does for this kind.
  void Write(Writable& out) const override { out.Write(unsigned(value)); }
  unsigned DiskSize0() const override { return 4; }
  int FullCompare(const Recno& o) const override {
    Natural b = static_cast<const TestNatural&>(o).value;
    return value < b ? -1 : value > b ? 1 : 0;
  }
  int HeadCompare(const Recno& o) const override { return FullCompare(o); }
  bool Equal(const Recno& o) const override { return value == static_cast<const TestNatural&>(o).value; }
  // Equal to a pooled record whose natural matches; the pooled side is only asked for GetNatural.
  bool PooledEqual(const Recno_Pooled& p) const override { return value == p.GetNatural(); }
  int CompressedCompare(const Recno& o) const override { return FullCompare(o); }
  String ToString() const override { return String("n"); }
  // A natural is one component: a shared prefix either covers it or not. WriteFrom and
  // DiskSize0From consume one position, write nothing and add no size.
  void WriteFrom(unsigned& position, Writable&) const override { position--; }
  unsigned DiskSize0From(unsigned& position) const override {
    position--;
    return 0;
  }
  // Counts the leading shared components: 1 when the values match, else 0.
  unsigned DiffPos(const Recno& o) const override { return Equal(o) ? 1 : 0; }
  // Every hash of a natural passes through here and is counted, so a test can see whether a cached
  // hash was reused.
  uint64_t Hash0() const override {
    TestKinds::hashed++;
    return Recno_Hash(value);
  }
  unsigned MemSize() const override { return sizeof(TestNatural); }
  // Builds a copy in the caller's area with placement new, locks it, and returns the first byte
  // after it so copies can be laid end to end.
  char* ReconstructAt(char* area) const override {
    auto* copy = new (area) TestNatural(value);
    copy->Lock();
    return area + sizeof(TestNatural);
  }
  // Ignores the clone context: a natural has no components to share.
  Recno_Ref Clone(Recno_CloneContext&) const override { return Make(value); }
  Recno_Kind Kind() const override { return RK_NATURAL; }
};

// Holds a head and a tail record. Writing, sizing and comparing go head first, then tail, and
// HeadCompare looks at the head alone. Accessors other than GetHead and GetTail go to the stub.
class TestPair : public Recno {
 public:
  TestPair(Recno_Ref h, Recno_Ref t) : head(h), tail(t) { TestKinds::alive++; }
  ~TestPair() override { TestKinds::alive--; }
  static Recno_Ref Make(Recno_Ref h, Recno_Ref t) { return Recno_Ref(new TestPair(h, t)); }

  Recno_Ref head, tail;
  Recno_Stub stub;

  bool GetBool() const override { return stub.GetBool(); }
  Natural GetNatural() const override { return stub.GetNatural(); }
  Number GetNumber() const override { return stub.GetNumber(); }
  String GetString() const override { return stub.GetString(); }
  Natural GetLid() const override { return stub.GetLid(); }
  Guid GetGuid() const override { return stub.GetGuid(); }
  String GuidLidString() const override { return stub.GuidLidString(); }
  Natural GetDescendant() const override { return stub.GetDescendant(); }
  Recno_Ref GetContext() const override { return stub.GetContext(); }
  Recno_Ref GetHead() const override { return head; }
  Recno_Ref GetTail() const override { return tail; }
  void Write(Writable& out) const override {
    head->Write(out);
    tail->Write(out);
  }
  unsigned DiskSize0() const override { return head->DiskSize0() + tail->DiskSize0(); }
  int FullCompare(const Recno& o) const override {
    auto& b = static_cast<const TestPair&>(o);
    int c = head.FullCompareNN(b.head);
    return c ? c : tail.FullCompareNN(b.tail);
  }
  int HeadCompare(const Recno& o) const override {
    return head.FullCompareNN(static_cast<const TestPair&>(o).head);
  }
  bool Equal(const Recno& o) const override {
    auto& b = static_cast<const TestPair&>(o);
    return head.Equal(b.head) && tail.Equal(b.tail);
  }
  bool PooledEqual(const Recno_Pooled& p) const override {
    return p.GetHead().Equal(head) && p.GetTail().Equal(tail);
  }
  int CompressedCompare(const Recno& o) const override { return FullCompare(o); }
  String ToString() const override { return String("p"); }
  // The same position counter runs through the head and then the tail, so each component consumes
  // its share of the shared prefix in write order.
  void WriteFrom(unsigned& position, Writable& out) const override {
    head->WriteFrom(position, out);
    tail->WriteFrom(position, out);
  }
  unsigned DiskSize0From(unsigned& position) const override {
    unsigned n = head->DiskSize0From(position);
    return n + tail->DiskSize0From(position);
  }
  // Reports no shared components, whatever the other pair holds.
  unsigned DiffPos(const Recno&) const override { return 0; }
  // Combines the hashes of both components, so the components are hashed before the pair is.
  uint64_t Hash0() const override { return Recno_Hash(head.Hash(), tail.Hash()); }
  unsigned MemSize() const override { return sizeof(TestPair); }
  char* ReconstructAt(char* area) const override {
    auto* copy = new (area) TestPair(head, tail);
    copy->Lock();
    return area + sizeof(TestPair);
  }
  // Components go through the clone context's GetOrClone, not through Make on their own values.
  Recno_Ref Clone(Recno_CloneContext& context) const override {
    return Make(context.GetOrClone(head), context.GetOrClone(tail));
  }
  Recno_Kind Kind() const override { return RK_BUILD; }
};

// The holder side of the test kinds: reading, pooling and unpooling.
class TestHolder {
 public:
  // A holder is a pair holder exactly when headholder is set; tailholder must then be set too,
  // since only headholder is tested.
  TestHolder* headholder = nullptr;  // set for a pair holder
  TestHolder* tailholder = nullptr;
  // Counters of Deallocate and FromPooled calls, for tests to check.
  int deallocated = 0;
  int unpooled = 0;

  bool IsPair() const { return headholder != nullptr; }

  // Reads in write order, head first and then tail. A natural read as 0 yields a null reference,
  // so 0 serves as a marker for no record.
  Recno_Ref ReadRecno(Readable& in) {
    if (IsPair()) {
      Recno_Ref h = headholder->ReadRecno(in);
      Recno_Ref t = tailholder->ReadRecno(in);
      return TestPair::Make(h, t);
    }
    unsigned v = 0;
    in.Read(v);
    return v ? TestNatural::Make(v) : Recno_Ref();
  }

  // Pools the components through their own holders before the build that holds them, passing the
  // record's hash along.
  Recno_Pooled Pool(FastMemory_Pool& pool, const Recno_Ref& r) {
    if (IsPair()) {
      auto* p = static_cast<TestPair*>(r.ref);
      return Recno_Pooled::CreateBuild(pool, headholder->Pool(pool, p->head), tailholder->Pool(pool, p->tail),
                                       r.Hash());
    }
    return Recno_Pooled::CreateNatural(pool, r->GetNatural(), r.Hash());
  }

  // Destroys both pooled components through their holders before freeing the build that refers to
  // them.
  void Deallocate(FastMemory_Pool& pool, Recno_Pooled& p) {
    deallocated++;
    if (IsPair()) {
      Recno_Pooled h = p.GetHead(), t = p.GetTail();
      h.Destroy(pool, *headholder);
      t.Destroy(pool, *tailholder);
      p.DeallocateBuild(pool);
    } else {
      p.DeallocateNatural(pool);
    }
  }

  // Unpools the tail before the head, then builds a fresh pair from them.
  Recno_Ref FromPooled(Recno_CloneContext& context, const Recno_Pooled& p) {
    unpooled++;
    if (IsPair()) {
      Recno_Ref t = p.GetTail().UnpooledClone(*tailholder, context);
      Recno_Ref h = p.GetHead().UnpooledClone(*headholder, context);
      return TestPair::Make(h, t);
    }
    return TestNatural::Make(p.GetNatural());
  }
};
