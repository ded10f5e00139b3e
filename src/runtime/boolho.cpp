// The boolean holder: text form, export and import, wire form.
#include "runtime/boolho.h"

#include <cstring>

#include "util/exim.h"

namespace {

// The stored value read from the wire: 1 or 2, else 0 after a warning.
Natural ReceiveStored(Readable& in) {
  // Zero is the no-value result, so a failed read or any number other than 1 or 2 gives the same 0
  // that callers turn into no record.
  Natural n = 0;
  in.Read(n);
  if (!in.IsOk() || (n != 1 && n != 2)) {
    WriteWarning("BoolHolder - recno not identified");
    return 0;
  }
  return n;
}

}  // namespace

// Only the prefix is compared and text is moved past the matched word, so whatever follows stays
// for the caller. Any text starting with neither word is an internal error.
BoolHolder_Value BoolHolder_RunTime::ReadFromCString(const char*& text) const {
  if (std::strncmp(text, "true", 4) == 0) {
    text += 4;
    return Value::Of(true);
  }
  if (std::strncmp(text, "false", 5) == 0) {
    text += 5;
    return Value::Of(false);
  }
  AssertFail(ERROR_INTERNAL, "runtime/boolho", 31);
}

HolderRunTime_Communicator* BoolHolder_Adaptor::CreateCommunicator() {
  return new BoolHolder_Communicator(*this);
}

void BoolHolder_Adaptor::ExportRecno(const Recno_Ref& record, Exim_Value& out) {
  out.Append(Exim_BasicValue(record->GetBool()));
}

Recno_Ref BoolHolder_Adaptor::ImportRecno(Import::Line& line) {
  String text;
  bool b = false;
  // A missing delimiter, a missing string or text that does not read as a boolean each give the
  // null record rather than a value.
  if (!line.GetDelimiter2() || !line.GetString2(text) || !Import::InterpretBool2(text, b)) return Recno_Ref();
  return CreateBool(b);
}

void BoolHolder_Communicator::SendUncompressedRecno(const Recno_Ref& record, Writable& out) {
  // The wire uses the stored numbering, 1 for true and 2 for false, so 0 is never sent for a
  // value.
  out.Write(record->GetBool() ? 1u : 2u);
}

Recno_Ref BoolHolder_Communicator::ReceiveUncompressedRecno(Readable& in) {
  Natural n = ReceiveStored(in);
  // A read of 0 gives the null record; otherwise 1 means true and 2 means false.
  return n ? source->CreateBool(n == 1) : Recno_Ref();
}

Recno_Pooled BoolHolder_Communicator::SendCompressedRecno(Compressable_Context& context,
                                                          const Recno_Ref& record, Writable& out) {
  SendUncompressedRecno(record, out);
  // The compressed wire form is the same as the plain one; only the pooled copy is added, built
  // with the record's own hash.
  return Recno_Pooled::CreateBool(context.Pool(), record->GetBool(), record.Hash());
}

Recno_Pooled BoolHolder_Communicator::ReceiveCompressedRecno(Compressable_Context& context, Readable& in) {
  Natural n = ReceiveStored(in);
  // The receiving side builds its pooled copy with hash 0, since no record is at hand.
  return n ? Recno_Pooled::CreateBool(context.Pool(), n == 1, 0) : Recno_Pooled();
}

// The holder object makes its run-time.
void BoolHolder::Run() { new BoolHolder_Adaptor(*this); }
