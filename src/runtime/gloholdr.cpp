// The global holder's communicator.
#include "runtime/gloholdr.h"

// The communicator keeps this adaptor as its source and calls its CreateGlobal for each plain
// read.
HolderRunTime_Communicator* GlobalHolder_Adaptor::CreateCommunicator() {
  return new GlobalHolder_Communicator(*this);
}

Recno_Pooled GlobalHolder_Communicator::SendCompressedRecno(Compressable_Context& context,
                                                            const Recno_Ref& record, Writable&) {
  // Writes no bytes, and the pooled copy keeps the sent record's hash.
  return Recno_Pooled::CreateGlobal(context.Pool(), record.Hash());
}

Recno_Pooled GlobalHolder_Communicator::ReceiveCompressedRecno(Compressable_Context& context, Readable&) {
  // Reads no bytes and passes 0 where the sending side passes the record's hash.
  return Recno_Pooled::CreateGlobal(context.Pool(), 0);
}

// The holder object makes its run-time.
void GlobalHolder::Run() { new GlobalHolder_Adaptor(*this); }
