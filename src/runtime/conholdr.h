// The natural holder's run-time and communicator. Naturals travel plain.
#pragma once

#include "objects/conholdr.h"
#include "runtime/basicho.h"
#include "runtime/conholdr_e.h"
#include "runtime/holdcomm.h"

// The natural holder's run-time, whose records each wrap one ConstantHolder_Value.
class ConstantHolder_Adaptor : public BasicHolder_Adaptor<ConstantHolder_RunTime, ConstantHolder> {
 public:
  using BasicHolder_Adaptor::BasicHolder_Adaptor;

  // Any natural is wrapped, 0 included, which the value treats as null.
  Recno_Ref CreateNatural(Natural n) override { return Record::Create(Value(n)); }
  Recno_Kind Kind() override { return RK_NATURAL; }
  HolderRunTime_Communicator* CreateCommunicator() override;
  // Pooled entries are freed and rebuilt through the natural-specific calls, matching how the
  // communicator pools them.
  void Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) override { pooled.DeallocateNatural(pool); }
  Recno_Ref FromPooled(Recno_CloneContext&, const Recno_Pooled& pooled) override {
    return CreateNatural(pooled.GetNatural());
  }
  void ExportRecno(const Recno_Ref& record, Exim_Value& out) override;
  Recno_Ref ImportRecno(Import::Line& line) override;
};

// Only reading and the compressed forms are overridden; the compressed send writes the same bytes
// as the plain send.
class ConstantHolder_Communicator : public PlainHolder_Communicator {
 public:
  using PlainHolder_Communicator::PlainHolder_Communicator;
  Recno_Ref ReceiveUncompressedRecno(Readable& in) override;
  Recno_Pooled SendCompressedRecno(Compressable_Context& context, const Recno_Ref& record,
                                   Writable& out) override;
  Recno_Pooled ReceiveCompressedRecno(Compressable_Context& context, Readable& in) override;
};
