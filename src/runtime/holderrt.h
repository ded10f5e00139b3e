// The holder run-time interface (HolderRunTime_Base): every value is
// made, read, parsed, diffed, merged, exported, imported and sent through the
// run-time of its holder. Also the generic whole-value change logic
// (HolderRunTime_Stub), the registered run-time class (HolderRunTime), the
// adaptor that builds a kind's run-time from its evaluator, and the wire side
// every holder has (HolderRunTime_Communicator).
#pragma once

#include <cstdint>
#include <vector>

#include "objects/holder.h"
#include "persist/rw.h"
#include "runtime/recnogen.h"
#include "type/change.h"
#include "type/recno.h"
#include "util/distinct.h"
#include "util/fastmem.h"
#include "util/guid.h"
#include "util/import.h"

class Compressable_Context;
class Exim_Value;
class HolderRunTime_Base;
class HolderRunTime_Communicator;

// The whole-value change logic most kinds share.
class HolderRunTime_Stub {
 public:
  // COPY for the same or equal records, else REPLACE by the new one.
  static void Diff(const Recno_Ref& a, const Recno_Ref& b, Change& out);
  // REPLACE sets the value, COPY keeps it; any other type fails.
  static bool ApplyChange(const Change& change, Recno_Ref& value);
  // Leaves in `later` the effect of `earlier` then `later`; a later change
  // that is neither REPLACE nor COPY is applied with the holder's own
  // ApplyChange to what the earlier one set.
  static bool MergeChanges(HolderRunTime_Base& holder, const Change& earlier, Change& later);
  // "COPY", "REPLACE:" and the record's text, or "REPLACE:null"; any other
  // type is an internal error.
  static StdString ChangeToString(const Change& change);
};

class HolderRunTime_Base : public HolderRunTime_Stub {
 public:
  HolderRunTime_Base() = default;
  HolderRunTime_Base(const HolderRunTime_Base&) = delete;
  HolderRunTime_Base& operator=(const HolderRunTime_Base&) = delete;
  virtual ~HolderRunTime_Base();

  // Creation; each answers for one kind only, the others stop the process.
  virtual Recno_Ref CreateGlobal();
  virtual Recno_Ref CreateFree(Guid guid, Natural lid);
  virtual Recno_Ref LookupRecno(const String& key);
  virtual Recno_Ref NewRecno();
  virtual void ReclaimRecno();
  virtual Recno_Ref CreateNumber(Number n);
  virtual Recno_Ref CreateString(const String& s);
  virtual Recno_Ref CreateNatural(Natural n);
  virtual Recno_Ref CreateBool(bool b);
  virtual Recno_Ref CreateVirtual(Natural descendant, const Recno_Ref& context);
  virtual Recno_Kind Kind() = 0;
  virtual HolderRunTime_Base* HeadHolder();
  virtual HolderRunTime_Base* TailHolder();
  // Null for a descendant the holder does not have.
  virtual HolderRunTime_Base* ContextHolder(Natural descendant);
  virtual bool HasGlobalContext(Natural descendant);
  virtual Recno_Ref CreateBuild(const Recno_Ref& head, const Recno_Ref& tail);
  virtual Recno_Ref GetHead(const Recno_Ref& pair);
  virtual Recno_Ref GetTail(const Recno_Ref& pair);
  virtual Recno_Ref LowestRecno() = 0;
  virtual Recno_Ref HighestRecno() = 0;
  virtual Recno_Ref ReadRecno(Readable& in) = 0;
  // Prefix coding: the first `position` components come from the previous
  // record, the rest is read; the position ends at 0.
  virtual Recno_Ref ReadRecnoFrom(unsigned& position, const Recno_Ref& previous, Readable& in) = 0;
  // The kind's text form at the pointer, which moves past it.
  virtual Recno_Ref ReadFromCString(const char*& text) = 0;
  virtual Change ReadChange(Readable& in) = 0;
  // Both records present.
  virtual void Diff(const Recno_Ref& a, const Recno_Ref& b, Change& out) = 0;
  virtual bool ApplyChange(const Change& change, Recno_Ref& value) = 0;
  virtual bool MergeChanges(const Change& earlier, Change& later) = 0;
  virtual HolderRunTime_Communicator* CreateCommunicator() = 0;
  virtual StdString ChangeToString(const Change& change) = 0;
  virtual void Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) = 0;
  virtual Recno_Ref FromPooled(Recno_CloneContext& context, const Recno_Pooled& pooled) = 0;
  // Appends the record's fields; a full list takes nothing more.
  virtual void ExportRecno(const Recno_Ref& record, Exim_Value& out) = 0;
  virtual Recno_Ref ImportRecno(Import::Line& line) = 0;

  // The holder's one communicator, made and set up on first use.
  HolderRunTime_Communicator& GetCommunicator();
  // The record's fields as text; unless full, at most 80 fields and " ..."
  // once 80 were reached.
  StdString RecnoToString(const Recno_Ref& record, bool full);

 protected:
  HolderRunTime_Communicator* communicator = nullptr;
};

// The registered run-time of one holder object: made by the holder's Run,
// entered under the empty context of the holder (a second one is fatal).
class HolderRunTime : public Re_ferencable, public HolderRunTime_Base {
 public:
  // Registers the run-time as the holder's; no holder: a run-time of no
  // object (tests and internal use).
  explicit HolderRunTime(Holder* holder) {
    if (holder) holder->Install(Object_Context(), *this);
  }
};

// A kind's run-time built over its evaluator E, which works on the kind's
// value structure E::Value: the bounds and the readers come from it, the
// change logic is the generic one.
template <class E>
class HolderRunTime_Adaptor : public HolderRunTime {
 public:
  typedef typename E::Value Value;
  typedef Recno_Generic<Value> Record;

  E evaluator;

  template <class... Args>
  explicit HolderRunTime_Adaptor(Holder* holder, Args&&... args)
      : HolderRunTime(holder), evaluator(static_cast<Args&&>(args)...) {}

  Recno_Ref LowestRecno() override { return Record::Create(evaluator.LowestRecno()); }
  Recno_Ref HighestRecno() override { return Record::Create(evaluator.HighestRecno()); }
  Recno_Ref ReadRecno(Readable& in) override { return Record::Create(evaluator.ReadRecno(in)); }
  Recno_Ref ReadRecnoFrom(unsigned& position, const Recno_Ref& previous, Readable& in) override {
    return Record::Create(evaluator.ReadRecnoFrom(position, Record::FromRef(previous), in));
  }
  bool ApplyChange(const Change& change, Recno_Ref& value) override {
    return HolderRunTime_Stub::ApplyChange(change, value);
  }
  bool MergeChanges(const Change& earlier, Change& later) override {
    return HolderRunTime_Stub::MergeChanges(*this, earlier, later);
  }
  StdString ChangeToString(const Change& change) override {
    return HolderRunTime_Stub::ChangeToString(change);
  }
};

// What the receiving side reads from the null a communicator writes in place
// of a missing value.
enum HolderNull_Read {
  HOLDERNULL_NONE,     // no value: an enclosing pair or variant reads no further
  HOLDERNULL_REFUSED,  // no value, and the stream fails: the message is refused
  HOLDERNULL_VALUE,    // a value: the global record, the kind's only one, or pairs of them
  HOLDERNULL_CYCLE     // a recursive type that leads back to itself: nothing to write
};

// The pairs and variants a null being written is nested in, outermost first.
typedef std::vector<HolderRunTime_Communicator*> HolderNull_Path;

// The wire side of a holder: values written to and read from message
// streams, plain or compressed against the connection's lists.
class HolderRunTime_Communicator : public Distinct {
 public:
  // A missing value on the wire (a pair's absent tail), which has no form
  // for one: writes what the receiving side's ReceiveCompressedRecno takes
  // for one value of this holder, and makes the list entries that reading
  // makes, so that the byte stream and both sides' lists stay in step. The
  // path is empty at the outermost call.
  virtual void SendCompressedNull(Compressable_Context& context, HolderNull_Path& path, Writable& out) = 0;
  // The same for ReceiveUncompressedRecno.
  virtual void SendUncompressedNull(HolderNull_Path& path, Writable& out) = 0;
  // What the receiving side reads from either, under the same path.
  virtual HolderNull_Read NullRead(HolderNull_Path& path) = 0;
  // Whether the receiving side reads no value from the record as sent: a
  // pair or variant with a missing tail inside whose null reads as none.
  virtual bool SentAsNone(const Recno_Ref&) { return false; }
  virtual HolderRunTime_Base* Source() = 0;
  // A pooled copy with one hold for the caller.
  virtual Recno_Pooled SendCompressedRecno(Compressable_Context& context, const Recno_Ref& record,
                                           Writable& out) = 0;
  // Empty on failure.
  virtual Recno_Pooled ReceiveCompressedRecno(Compressable_Context& context, Readable& in) = 0;
  // The record's disk form.
  virtual void SendUncompressedRecno(const Recno_Ref& record, Writable& out);
  // No record on failure.
  virtual Recno_Ref ReceiveUncompressedRecno(Readable& in) = 0;
  virtual void SendDescendant(Compressable_Context& context, bool compress, Natural descendant,
                              Writable& out);
  virtual Natural ReceiveDescendant(Compressable_Context& context, bool compress, Readable& in);
  virtual HolderRunTime_Communicator* GetHead() { return nullptr; }
  virtual HolderRunTime_Communicator* GetTail() { return nullptr; }
  virtual HolderRunTime_Communicator* GetContext(Natural) { return nullptr; }
  // Called once, right after the holder stored the communicator.
  virtual void Init() {}
  virtual void SendRecno(Compressable_Context& context, bool compress, const Recno_Ref& record,
                         Writable& out);
  virtual Recno_Ref ReceiveRecno(Compressable_Context& context, bool compress, Readable& in,
                                 Recno_CloneContext& clone);
};
