// The compressing communicator's receiving side and its warnings, and the
// name of what is being sent.
#include "runtime/holdcomm.h"

namespace {

// The innermost live HolderComm_Sending; each new one links the one it replaced as outer.
HolderComm_Sending* HolderComm_current = nullptr;

}  // namespace

HolderComm_Sending::HolderComm_Sending(std::string_view endpoint, HolderRunTime_Base* holder,
                                       const Recno_Ref& record)
    : endpoint(endpoint), holder(holder), record(record), outer(HolderComm_current) {
  HolderComm_current = this;
}

// Restores the replaced one, so these must end in reverse order of creation, as scoped objects do.
HolderComm_Sending::~HolderComm_Sending() { HolderComm_current = outer; }

std::string HolderComm_Sending::What() {
  const HolderComm_Sending* s = HolderComm_current;
  if (!s) return "no endpoint";
  std::string text(s->endpoint);
  text += ", record ";
  if (!s->holder || !s->record) return text + "none";
  // Passing false caps the text at 80 fields.
  StdString shown = s->holder->RecnoToString(s->record, false);
  return text + std::string(shown.data(), shown.size());
}

Recno_Pooled CommunicableHolder::ReceiveCompressedRecno(Compressable_Context& context, Readable& in) {
  Compressable_Outcome outcome = COMPRESS_HIT;
  Recno_Pooled entry = ReadUncompress(context, in, &outcome);
  // An empty entry gets both warnings when ReadUncompress left the outcome at COMPRESS_HIT, and
  // only the second warning otherwise.
  if (entry.IsNull()) {
    // A position whose value could not be read when it arrived.
    if (outcome == COMPRESS_HIT) WriteWarning("CommunicableHolder: ReceiveRecno2 not successful");
    WriteWarning("CommunicableHolder: cannot ReadUncompress recno");
  }
  return entry;
}

Recno_Pooled CommunicableHolder::ReadUncompressed(Compressable_Context& context, Readable& in) {
  // Reads the part after a miss byte through the kind's own ReceiveCompressedRecno2.
  Recno_Pooled entry = ReceiveCompressedRecno2(context, in);
  if (entry.IsNull()) WriteWarning("CommunicableHolder: ReceiveRecno2 not successful");
  return entry;
}
