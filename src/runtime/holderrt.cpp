// The holder run-time interface: the defaults of the operations a kind need
// not have, the generic change logic, the communicator made on first use and
// the text of a record for messages.
#include "runtime/holderrt.h"

#include "connect/compress.h"
#include "util/exim.h"

namespace {
const char* const TAG = "runtime/holderrt";
// Fields the text of a record shows at most.
constexpr unsigned kShownFields = 80;
}  // namespace

// Generic change logic.

void HolderRunTime_Stub::Diff(const Recno_Ref& a, const Recno_Ref& b, Change& out) {
  // Equal compares values, so two distinct but equal records still give the empty change.
  if (a.Equal(b)) {
    out = Change();
  } else {
    out = Change(Change::REPLACE, b);
  }
}

// Types other than REPLACE and COPY report failure and leave the value unchanged.
bool HolderRunTime_Stub::ApplyChange(const Change& change, Recno_Ref& value) {
  switch (change.GetType()) {
    case Change::REPLACE:
      // The value is overwritten by the change's record, which can be null, as ChangeToString
      // allows.
      value = change.GetValue();
      return true;
    case Change::COPY:
      return true;
    default:
      return false;
  }
}

// The cases in order: a later REPLACE wins outright; an earlier COPY leaves later as it is; a
// later COPY becomes the earlier change; otherwise later is applied to the earlier REPLACE's
// record. Example: earlier REPLACE x, and a later change of another type that turns x into y,
// leave later as REPLACE y.
bool HolderRunTime_Stub::MergeChanges(HolderRunTime_Base& holder, const Change& earlier, Change& later) {
  if (later.GetType() == Change::REPLACE) return true;
  if (earlier.GetType() == Change::COPY) return true;
  if (later.GetType() == Change::COPY) {
    later = earlier;
    return true;
  }
  Recno_Ref value = earlier.GetType() == Change::REPLACE ? earlier.GetValue() : Recno_Ref();
  // Only an earlier REPLACE with a present record can take the later change; anything else warns
  // and fails.
  if (value.IsNull()) {
    WriteWarning("Change::ApplyOn - NEST.../...STR on null");
    return false;
  }
  // This goes through the holder's own ApplyChange; where that is the stub's, any type besides
  // REPLACE and COPY fails here. A null result also fails.
  if (!holder.ApplyChange(later, value) || value.IsNull()) return false;
  later = Change(Change::REPLACE, value);
  return true;
}

StdString HolderRunTime_Stub::ChangeToString(const Change& change) {
  switch (change.GetType()) {
    case Change::COPY:
      return "COPY";
    case Change::REPLACE: {
      if (change.GetValue().IsNull()) return "REPLACE:null";
      String text = change.GetValue()->ToString();
      StdString result("REPLACE:");
      // A null Str() is replaced by the empty string.
      result.append(text.Str() ? text.Str() : "", text.Length());
      return result;
    }
    default:
      AssertFail(ERROR_INTERNAL, TAG, 55);
  }
}

// Defaults of the operations of other kinds.

HolderRunTime_Base::~HolderRunTime_Base() { delete communicator; }

// Each default stops the process with ERROR_INTERNAL, except CreateFree and LookupRecno, which
// report ERROR_MISMATCH.
Recno_Ref HolderRunTime_Base::CreateGlobal() { AssertFail(ERROR_INTERNAL, TAG, 75); }
Recno_Ref HolderRunTime_Base::CreateFree(Guid, Natural) { AssertFail(ERROR_MISMATCH, TAG, 77); }
Recno_Ref HolderRunTime_Base::LookupRecno(const String&) { AssertFail(ERROR_MISMATCH, TAG, 79); }
Recno_Ref HolderRunTime_Base::NewRecno() { AssertFail(ERROR_INTERNAL, TAG, 81); }
void HolderRunTime_Base::ReclaimRecno() { AssertFail(ERROR_INTERNAL, TAG, 83); }
Recno_Ref HolderRunTime_Base::CreateNumber(Number) { AssertFail(ERROR_INTERNAL, TAG, 85); }
Recno_Ref HolderRunTime_Base::CreateString(const String&) { AssertFail(ERROR_INTERNAL, TAG, 87); }
Recno_Ref HolderRunTime_Base::CreateNatural(Natural) { AssertFail(ERROR_INTERNAL, TAG, 89); }
Recno_Ref HolderRunTime_Base::CreateBool(bool) { AssertFail(ERROR_INTERNAL, TAG, 91); }
Recno_Ref HolderRunTime_Base::CreateVirtual(Natural, const Recno_Ref&) {
  AssertFail(ERROR_INTERNAL, TAG, 93);
}
HolderRunTime_Base* HolderRunTime_Base::HeadHolder() { AssertFail(ERROR_INTERNAL, TAG, 95); }
HolderRunTime_Base* HolderRunTime_Base::TailHolder() { AssertFail(ERROR_INTERNAL, TAG, 97); }
HolderRunTime_Base* HolderRunTime_Base::ContextHolder(Natural) { AssertFail(ERROR_INTERNAL, TAG, 99); }
bool HolderRunTime_Base::HasGlobalContext(Natural) { AssertFail(ERROR_INTERNAL, TAG, 101); }
Recno_Ref HolderRunTime_Base::CreateBuild(const Recno_Ref&, const Recno_Ref&) {
  AssertFail(ERROR_INTERNAL, TAG, 104);
}
Recno_Ref HolderRunTime_Base::GetHead(const Recno_Ref&) { AssertFail(ERROR_INTERNAL, TAG, 106); }
Recno_Ref HolderRunTime_Base::GetTail(const Recno_Ref&) { AssertFail(ERROR_INTERNAL, TAG, 108); }

// Only the first call creates the communicator; later calls return the same object, which the
// destructor deletes.
HolderRunTime_Communicator& HolderRunTime_Base::GetCommunicator() {
  if (!communicator) {
    // Stored before Init, so that a component leading back here finds it.
    communicator = CreateCommunicator();
    communicator->Init();
  }
  return *communicator;
}

StdString HolderRunTime_Base::RecnoToString(const Recno_Ref& record, bool full) {
  // 0 is passed for the full text and kShownFields otherwise; " ..." is added only when the capped
  // list reported itself full.
  Exim_Value fields(full ? 0 : kShownFields);
  ExportRecno(record, fields);
  StdString text = fields.ToString();
  if (!full && fields.Full()) text += " ...";
  return text;
}

// Communicator defaults.

void HolderRunTime_Communicator::SendUncompressedRecno(const Recno_Ref& record, Writable& out) {
  // Writes through the record itself, so each kind's value decides the bytes.
  record->Write(out);
}

void HolderRunTime_Communicator::SendDescendant(Compressable_Context&, bool, Natural, Writable&) {
  AssertFail(ERROR_INTERNAL, TAG, 135);
}

Natural HolderRunTime_Communicator::ReceiveDescendant(Compressable_Context&, bool, Readable&) {
  AssertFail(ERROR_INTERNAL, TAG, 139);
}

void HolderRunTime_Communicator::SendRecno(Compressable_Context& context, bool compress,
                                           const Recno_Ref& record, Writable& out) {
  // The plain path keeps no pooled copy and touches no list.
  if (!compress) return SendUncompressedRecno(record, out);
  Recno_Pooled sent = SendCompressedRecno(context, record, out);
  // SendCompressedRecno hands back one hold for the caller; that hold is released here once the
  // bytes are written, and an empty result needs no release.
  if (!sent.IsNull()) sent.Destroy(context.Pool(), *Source());
}

Recno_Ref HolderRunTime_Communicator::ReceiveRecno(Compressable_Context& context, bool compress, Readable& in,
                                                   Recno_CloneContext& clone) {
  if (!compress) return ReceiveUncompressedRecno(in);
  // An empty pooled result means the read failed, and the caller gets no record.
  Recno_Pooled received = ReceiveCompressedRecno(context, in);
  if (received.IsNull()) return Recno_Ref();
  // Cloning before the Destroy gives a record that does not depend on the pool entry, whose hold
  // is then released.
  Recno_Ref record = received.UnpooledClone(*Source(), clone);
  received.Destroy(context.Pool(), *Source());
  return record;
}
