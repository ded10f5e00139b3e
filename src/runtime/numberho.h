// The number holder's run-time and its compressing communicator.
#pragma once

#include "objects/numberho.h"
#include "runtime/basicho.h"
#include "runtime/holdcomm.h"
#include "runtime/numberho_e.h"

class NumberHolder_Adaptor : public BasicHolder_Adaptor<NumberHolder_RunTime, NumberHolder> {
 public:
  using BasicHolder_Adaptor::BasicHolder_Adaptor;

  Recno_Ref CreateNumber(Number n) override { return Record::Create(Value(n)); }
  Recno_Kind Kind() override { return RK_NUMBER; }
  // Type 2 followed by the invalid number is a replacement by no number.
  Change ReadChange(Readable& in) override;
  HolderRunTime_Communicator* CreateCommunicator() override;
  void Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) override { pooled.DeallocateNumber(pool); }
  Recno_Ref FromPooled(Recno_CloneContext&, const Recno_Pooled& pooled) override {
    return CreateNumber(pooled.GetNumber());
  }
  void ExportRecno(const Recno_Ref& record, Exim_Value& out) override;
  Recno_Ref ImportRecno(Import::Line& line) override;
};

class NumberHolder_Communicator : public CommunicableHolder {
 public:
  using CommunicableHolder::CommunicableHolder;
  Recno_Ref ReceiveUncompressedRecno(Readable& in) override;
  Recno_Pooled SendCompressedRecno2(Compressable_Context& context, const Recno_Ref& record,
                                    Writable& out) override;
  Recno_Pooled ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) override;
  // The invalid number: the receiver reads no value and its stream fails,
  // so that it refuses the message.
  void SendCompressedNull2(Compressable_Context&, HolderNull_Path&, Writable& out) override {
    out.WriteLL(Number::INVALIDRAW);
  }
  void SendUncompressedNull(HolderNull_Path&, Writable& out) override { out.WriteLL(Number::INVALIDRAW); }
  HolderNull_Read NullRead(HolderNull_Path&) override { return HOLDERNULL_REFUSED; }
};
