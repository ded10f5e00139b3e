// The compressing communicator's receiving side and its warnings.
#include "runtime/holdcomm.h"

Recno_Pooled CommunicableHolder::ReceiveCompressedRecno(Compressable_Context& context, Readable& in) {
  Compressable_Outcome outcome = COMPRESS_HIT;
  Recno_Pooled entry = ReadUncompress(context, in, &outcome);
  if (entry.IsNull()) {
    // A position whose value could not be read when it arrived.
    if (outcome == COMPRESS_HIT) WriteWarning("CommunicableHolder: ReceiveRecno2 not successful");
    WriteWarning("CommunicableHolder: cannot ReadUncompress recno");
  }
  return entry;
}

Recno_Pooled CommunicableHolder::ReadUncompressed(Compressable_Context& context, Readable& in) {
  Recno_Pooled entry = ReceiveCompressedRecno2(context, in);
  if (entry.IsNull()) WriteWarning("CommunicableHolder: ReceiveRecno2 not successful");
  return entry;
}
