// The string holder's run-time and its compressing communicator.
#pragma once

#include "objects/stringho.h"
#include "runtime/basicho.h"
#include "runtime/holdcomm.h"
#include "runtime/stringho_e.h"

// Binds the string holder to the generic holder machinery; each override forwards to Record, the
// pooled record or the static StringHolder_RunTime helpers, and passes itself where those need the
// holder.
class StringHolder_Adaptor : public BasicHolder_Adaptor<StringHolder_RunTime, StringHolder> {
 public:
  using BasicHolder_Adaptor::BasicHolder_Adaptor;

  Recno_Ref CreateString(const String& s) override { return Record::Create(Value(s)); }
  Recno_Kind Kind() override { return RK_STRING; }
  // Works on the two strings, and the record b is handed over too as the result side of the
  // change.
  void Diff(const Recno_Ref& a, const Recno_Ref& b, Change& out) override {
    StringHolder_RunTime::Diff(a->GetString(), b->GetString(), b, out);
  }
  bool ApplyChange(const Change& change, Recno_Ref& value) override {
    return StringHolder_RunTime::ApplyChange(*this, change, value);
  }
  bool MergeChanges(const Change& earlier, Change& later) override {
    return StringHolder_RunTime::MergeChanges(*this, earlier, later);
  }
  StdString ChangeToString(const Change& change) override {
    return StringHolder_RunTime::ChangeToString(change);
  }
  HolderRunTime_Communicator* CreateCommunicator() override;
  void Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) override { pooled.DeallocateString(pool); }
  // Rebuilds a string record from the pooled bytes and their count; a flat string needs nothing
  // from the clone context.
  Recno_Ref FromPooled(Recno_CloneContext&, const Recno_Pooled& pooled) override {
    return CreateString(String(pooled.GetStringContent(), pooled.GetStringSize()));
  }
  void ExportRecno(const Recno_Ref& record, Exim_Value& out) override;
  Recno_Ref ImportRecno(Import::Line& line) override;
};

// Sends and receives string records; a null string has no wire form here, so both null writers
// emit a marker that the reader refuses.
class StringHolder_Communicator : public CommunicableHolder {
 public:
  using CommunicableHolder::CommunicableHolder;
  Recno_Ref ReceiveUncompressedRecno(Readable& in) override;
  Recno_Pooled SendCompressedRecno2(Compressable_Context& context, const Recno_Ref& record,
                                    Writable& out) override;
  Recno_Pooled ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) override;
  // A length past every string limit, never the empty string: the receiver
  // reads no value and its stream fails, so that it refuses the message.
  void SendCompressedNull2(Compressable_Context&, HolderNull_Path&, Writable& out) override {
    out.Write(0xFFFFFFFFu);
  }
  // The uncompressed path writes the same over-long length as the compressed one.
  void SendUncompressedNull(HolderNull_Path&, Writable& out) override { out.Write(0xFFFFFFFFu); }
  // Any null met on a path is refused rather than read as a value.
  HolderNull_Read NullRead(HolderNull_Path&) override { return HOLDERNULL_REFUSED; }
};
