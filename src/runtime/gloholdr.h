// The global holder's run-time and communicator: one record, no text, no
// fields, nothing on the wire.
#pragma once

#include "objects/gloholdr.h"
#include "runtime/gloholdr_e.h"
#include "runtime/holdcomm.h"

// The global kind's run-time: each record it makes is the one non-null global value, and parsing,
// importing and unpooling all consume nothing and return a fresh one.
class GlobalHolder_Adaptor : public HolderRunTime_Adaptor<GlobalHolder_RunTime> {
 public:
  // With no holder, nothing is installed, which gives a run-time of no object.
  GlobalHolder_Adaptor() : HolderRunTime_Adaptor(nullptr) {}
  explicit GlobalHolder_Adaptor(GlobalHolder& holder) : HolderRunTime_Adaptor(&holder) {}

  Recno_Ref CreateGlobal() override { return Record::Create(Value::Record()); }
  Recno_Kind Kind() override { return RK_GLOBAL; }
  // The text pointer is not moved, so any text there is left for the caller.
  Recno_Ref ReadFromCString(const char*&) override { return CreateGlobal(); }
  Change ReadChange(Readable& in) override { return Change_Read(*this, in); }
  // Any two global records are the same, so the result is always the empty change.
  void Diff(const Recno_Ref&, const Recno_Ref&, Change& out) override { out = Change(); }
  HolderRunTime_Communicator* CreateCommunicator() override;
  void Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) override { pooled.DeallocateGlobal(pool); }
  Recno_Ref FromPooled(Recno_CloneContext&, const Recno_Pooled&) override { return CreateGlobal(); }
  // Appends no fields, so RecnoToString gives empty text for a global record.
  void ExportRecno(const Recno_Ref&, Exim_Value&) override {}
  Recno_Ref ImportRecno(Import::Line&) override { return CreateGlobal(); }
};

class GlobalHolder_Communicator : public PlainHolder_Communicator {
 public:
  using PlainHolder_Communicator::PlainHolder_Communicator;
  // The plain form is empty: ReceiveUncompressedRecno reads nothing and asks the source for a new
  // global.
  void SendUncompressedRecno(const Recno_Ref&, Writable&) override {}
  Recno_Ref ReceiveUncompressedRecno(Readable&) override { return source->CreateGlobal(); }
  // Nothing: the global record has no null, and the receiver reads it.
  void SendCompressedNull(Compressable_Context&, HolderNull_Path&, Writable&) override {}
  void SendUncompressedNull(HolderNull_Path&, Writable&) override {}
  HolderNull_Read NullRead(HolderNull_Path&) override { return HOLDERNULL_VALUE; }
  Recno_Pooled SendCompressedRecno(Compressable_Context& context, const Recno_Ref& record,
                                   Writable&) override;
  Recno_Pooled ReceiveCompressedRecno(Compressable_Context& context, Readable&) override;
};
