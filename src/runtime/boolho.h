// The boolean holder's run-time and communicator. On the wire a boolean is
// the natural 1 or 2, always plain.
#pragma once

#include "objects/boolho.h"
#include "runtime/basicho.h"
#include "runtime/boolho_e.h"
#include "runtime/holdcomm.h"

// Fills in the basic adaptor for booleans: creation goes through Value::Of, and the pooled form
// carries just the boolean.
class BoolHolder_Adaptor : public BasicHolder_Adaptor<BoolHolder_RunTime, BoolHolder> {
 public:
  using BasicHolder_Adaptor::BasicHolder_Adaptor;

  // Of maps true to the stored 1 and false to 2, so no record made here is ever the null value 0.
  Recno_Ref CreateBool(bool b) override { return Record::Create(Value::Of(b)); }
  Recno_Kind Kind() override { return RK_BOOL; }
  HolderRunTime_Communicator* CreateCommunicator() override;
  void Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) override { pooled.DeallocateBool(pool); }
  // The context is not needed: the pooled form keeps only the boolean, and a fresh record is made
  // from it.
  Recno_Ref FromPooled(Recno_CloneContext&, const Recno_Pooled& pooled) override {
    return CreateBool(pooled.GetBool());
  }
  void ExportRecno(const Recno_Ref& record, Exim_Value& out) override;
  Recno_Ref ImportRecno(Import::Line& line) override;
};

// A plain communicator whose compressed send and receive write and read the same natural as the
// uncompressed ones.
class BoolHolder_Communicator : public PlainHolder_Communicator {
 public:
  using PlainHolder_Communicator::PlainHolder_Communicator;
  void SendUncompressedRecno(const Recno_Ref& record, Writable& out) override;
  Recno_Ref ReceiveUncompressedRecno(Readable& in) override;
  Recno_Pooled SendCompressedRecno(Compressable_Context& context, const Recno_Ref& record,
                                   Writable& out) override;
  Recno_Pooled ReceiveCompressedRecno(Compressable_Context& context, Readable& in) override;
};
