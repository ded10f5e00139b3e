// The number holder: text form, changes, export and import, wire form.
#include "runtime/numberho.h"

#include <cstring>

#include "util/exim.h"

namespace {
const char* const kWarning = "NumberHolder - recno not identified";
}

NumberHolder_Value NumberHolder_RunTime::ReadFromCString(const char*& text) const {
  // The number is the longest prefix of minus signs, dots and digits, read in English form. A
  // prefix that does not read as a valid number is an internal error; otherwise text moves past
  // it.
  size_t n = std::strspn(text, "-.1234567890");
  Number parsed = Number::Interpret(String(text, uint32_t(n)), String("en"));
  if (!parsed.IsValid()) AssertFail(ERROR_INTERNAL, "runtime/numberho", 69);
  text += n;
  return Value(parsed);
}

Change NumberHolder_Adaptor::ReadChange(Readable& in) {
  Natural t = 0;
  in.Read(t);
  if (!in.IsOk()) return Change();
  // Type 0 replaces by no number, COPY gives the default change and REPLACE reads a raw value. Any
  // other type marks the stream not ok.
  switch (t) {
    case 0:
      return Change(Change::REPLACE, Recno_Ref());
    case Change::COPY:
      return Change();
    case Change::REPLACE: {
      LongInt raw = 0;
      in.ReadLL(raw);
      if (!in.IsOk()) return Change();
      // Any other raw value that is not a valid number marks the stream not ok and gives the
      // default change.
      if (raw == Number::INVALIDRAW) return Change(Change::REPLACE, Recno_Ref());
      Number n(raw, false);
      if (!n.IsValid()) {
        in.SetNotOk();
        return Change();
      }
      return Change(Change::REPLACE, CreateNumber(n));
    }
    default:
      in.SetNotOk();
      return Change();
  }
}

HolderRunTime_Communicator* NumberHolder_Adaptor::CreateCommunicator() {
  return new NumberHolder_Communicator(*this);
}

void NumberHolder_Adaptor::ExportRecno(const Recno_Ref& record, Exim_Value& out) {
  out.Append(Exim_BasicValue(record->GetNumber()));
}

Recno_Ref NumberHolder_Adaptor::ImportRecno(Import::Line& line) {
  String text;
  // A missing delimiter or string gives null without flagging the line; only text that does not
  // read as a number sets the line's error.
  if (!line.GetDelimiter2() || !line.GetString2(text)) return Recno_Ref();
  Number n = Number::INVALID;
  if (!Import::InterpretNumber2(text, n)) {
    line.SetError();
    return Recno_Ref();
  }
  return CreateNumber(n);
}

Recno_Ref NumberHolder_Communicator::ReceiveUncompressedRecno(Readable& in) {
  Number n(in);
  if (!in.IsOk()) {
    // An unreadable number is reported with a warning and yields null.
    WriteWarning("%s", kWarning);
    return Recno_Ref();
  }
  return source->CreateNumber(n);
}

Recno_Pooled NumberHolder_Communicator::SendCompressedRecno2(Compressable_Context& context,
                                                             const Recno_Ref& record, Writable& out) {
  record->Write(out);
  // The pooled copy carries the record's hash, while the received one below is pooled with 0.
  return Recno_Pooled::CreateNumber(context.Pool(), record->GetNumber(), record.Hash());
}

Recno_Pooled NumberHolder_Communicator::ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) {
  Number n(in);
  if (!in.IsOk()) {
    WriteWarning("%s", kWarning);
    return Recno_Pooled();
  }
  return Recno_Pooled::CreateNumber(context.Pool(), n, 0);
}

// The holder object makes its run-time.
void NumberHolder::Run() { new NumberHolder_Adaptor(*this); }
