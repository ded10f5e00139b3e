// The natural holder: text form, export and import, wire form.
#include "runtime/conholdr.h"

#include <cstring>

#include "util/exim.h"

namespace {

// The natural read from the wire; 0 after a warning.
Natural ReceiveNatural(Readable& in) {
  Natural n = 0;
  in.Read(n);
  // A failed read and a zero both mean no record, since 0 is not a natural of this holder.
  if (!in.IsOk() || n == 0) {
    WriteWarning("ConstantHolder - recno not identified");
    return 0;
  }
  return n;
}

}  // namespace

// Only the leading run of digits is read, interpreted as a number in the "en" form. An invalid
// parse or a zero stops with an internal error. On success text moves past the digits, so "42,x"
// gives 42 and leaves ",x".
ConstantHolder_Value ConstantHolder_RunTime::ReadFromCString(const char*& text) const {
  size_t n = std::strspn(text, "1234567890");
  Number parsed = Number::Interpret(String(text, uint32_t(n)), String("en"));
  if (!parsed.IsValid()) AssertFail(ERROR_INTERNAL, "runtime/conholdr", 29);
  Natural value = parsed.ToNatural();
  if (value == 0) AssertFail(ERROR_INTERNAL, "runtime/conholdr", 31);
  text += n;
  return Value(value);
}

HolderRunTime_Communicator* ConstantHolder_Adaptor::CreateCommunicator() {
  return new ConstantHolder_Communicator(*this);
}

void ConstantHolder_Adaptor::ExportRecno(const Recno_Ref& record, Exim_Value& out) {
  // The natural itself is exported as a basic value.
  out.Append(Exim_BasicValue(record->GetNatural()));
}

Recno_Ref ConstantHolder_Adaptor::ImportRecno(Import::Line& line) {
  String text;
  // A missing delimiter or string gives a null record without marking the line; text that is not a
  // natural, or is 0, marks the line in error.
  if (!line.GetDelimiter2() || !line.GetString2(text)) return Recno_Ref();
  Natural n = 0;
  if (!Import::InterpretNatural2(text, n) || n == 0) {
    line.SetError();
    return Recno_Ref();
  }
  return CreateNatural(n);
}

Recno_Ref ConstantHolder_Communicator::ReceiveUncompressedRecno(Readable& in) {
  Natural n = ReceiveNatural(in);
  return n ? source->CreateNatural(n) : Recno_Ref();
}

Recno_Pooled ConstantHolder_Communicator::SendCompressedRecno(Compressable_Context& context,
                                                              const Recno_Ref& record, Writable& out) {
  // The record is sent in plain form, then its natural is pooled under the record's hash.
  SendUncompressedRecno(record, out);
  return Recno_Pooled::CreateNatural(context.Pool(), record->GetNatural(), record.Hash());
}

Recno_Pooled ConstantHolder_Communicator::ReceiveCompressedRecno(Compressable_Context& context,
                                                                 Readable& in) {
  Natural n = ReceiveNatural(in);
  // The received natural is pooled with hash 0; a failed or zero read yields an empty pooled
  // value.
  return n ? Recno_Pooled::CreateNatural(context.Pool(), n, 0) : Recno_Pooled();
}

// The holder object makes its run-time.
void ConstantHolder::Run() { new ConstantHolder_Adaptor(*this); }
