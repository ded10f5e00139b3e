// The free holder: numbering, key texts, text form, export and import, and
// the wire form with the shared GUID list.
#include "runtime/freeho.h"

#include <cstring>

#include "util/exim.h"
#include "util/export.h"

// Starts false and is set back to false by Setup; EnterFullMode and LeaveFullMode must alternate,
// since a second enter or a second leave is fatal.
bool FreeHolder_fullmode = false;

namespace {

const char* const TAG = "runtime/freeho";

// Reads exactly 16 bytes, so callers must pass at least that many.
bool AllZero(const char* bytes) {
  for (int i = 0; i < 16; i++)
    if (bytes[i]) return false;
  return true;
}

}  // namespace

void FreeHolder::Setup() { FreeHolder_fullmode = false; }

void FreeHolder::EnterFullMode() {
  if (FreeHolder_fullmode) AssertFail(ERROR_INTERNAL, TAG, 29);
  FreeHolder_fullmode = true;
}

void FreeHolder::LeaveFullMode() {
  if (!FreeHolder_fullmode) AssertFail(ERROR_INTERNAL, TAG, 36);
  FreeHolder_fullmode = false;
}

// The value.

String FreeHolder_Value::GuidLidString() const {
  // The 16 full GUID bytes are followed by the lid's 4 bytes in memory order, the same layout that
  // LookupRecno reads back.
  char bytes[20];
  std::memcpy(bytes, guid.Full().bytes, 16);
  std::memcpy(bytes + 16, &lid, 4);
  return String(bytes, 20);
}

void FreeHolder_Value::Write(Writable& out) const {
  // The GUID's form follows the global mode, so a value must be read back in the same mode it was
  // written in; the number follows in both modes.
  if (FreeHolder_fullmode) {
    guid.WriteFull(out);
  } else {
    guid.WriteCompressed(out);
  }
  out.Write(lid);
}

String FreeHolder_Value::ToString() const {
  // The number's digits are appended to the prepared GUID text with no separator.
  StdString text = Export::PrepareString(guid.ToFullString());
  String number = Number(lid).Represent();
  text.append(number.Str(), number.Length());
  return String(text.data(), uint32_t(text.size()));
}

// The evaluator.

FreeHolder_Value FreeHolder_RunTime::ReadRecno(Readable& in) const {
  // The GUID is read in the form set by the mode, then the number.
  Guid g = FreeHolder_fullmode ? Guid::ReadFull(in) : Guid::ReadCompressed(in);
  Natural l = 0;
  in.Read(l);
  return Value(g, l);
}

// position counts the components still to take from previous. 0 reads a whole value; 1 keeps
// previous's GUID and reads only the number; 2 or more returns previous and lowers position by 2.
// For example, position 3 returns previous and leaves 1, so the next call reads a fresh number.
FreeHolder_Value FreeHolder_RunTime::ReadRecnoFrom(unsigned& position, const Value& previous,
                                                   Readable& in) const {
  if (position == 0) return ReadRecno(in);
  if (position == 1) {
    Natural l = 0;
    in.Read(l);
    position = 0;
    return Value(previous.guid, l);
  }
  position -= 2;
  return previous;
}

// Needs more than 16 characters: the first 16 are the GUID, and the run of digits after them is
// the number, which must parse and be nonzero. For example, 16 GUID characters followed by 42x
// give number 42 and leave text at x.
FreeHolder_Value FreeHolder_RunTime::ReadFromCString(const char*& text) const {
  if (strnlen(text, 17) <= 16) AssertFail(ERROR_INTERNAL, TAG, 167);
  Guid g = Guid::FromFullString(String(text, 16));
  const char* digits = text + 16;
  size_t n = std::strspn(digits, "1234567890");
  Number parsed = Number::Interpret(String(digits, uint32_t(n)), String("en"));
  if (!parsed.IsValid()) AssertFail(ERROR_INTERNAL, TAG, 172);
  Natural l = parsed.ToNatural();
  if (l == 0) AssertFail(ERROR_INTERNAL, TAG, 174);
  text = digits + n;
  return Value(g, l);
}

// The run-time.

Recno_Ref FreeHolder_Adaptor::LookupRecno(const String& key) {
  // Only a 20-byte key that passes the GUID check is looked up; its last 4 bytes are the number,
  // and 0 gives no record.
  if (key.Length() != 20 || AllZero(key.Str())) return Recno_Ref();
  Natural l = 0;
  std::memcpy(&l, key.Str() + 16, 4);
  if (l == 0) return Recno_Ref();
  return CreateFree(Guid::FromFullString(String(key.Str(), 16)), l);
}

Recno_Ref FreeHolder_Adaptor::NewRecno() {
  // Numbers rise under the current run's GUID; toprecno keeps the highest one reached, so a
  // reclaim never lowers it.
  evaluator.lastrecno++;
  if (evaluator.lastrecno > evaluator.toprecno) evaluator.toprecno = evaluator.lastrecno;
  return CreateFree(Guid::Current(), evaluator.lastrecno);
}

void FreeHolder_Adaptor::ReclaimRecno() {
  // Hands back only the last number, so a call must follow a NewRecno; a call at zero is fatal.
  if (evaluator.lastrecno == 0) AssertFail(ERROR_INTERNAL, TAG, 145);
  evaluator.lastrecno--;
}

HolderRunTime_Communicator* FreeHolder_Adaptor::CreateCommunicator() {
  return new FreeHolder_Communicator(*this);
}

void FreeHolder_Adaptor::ExportRecno(const Recno_Ref& record, Exim_Value& out) {
  // Two export fields: the full GUID text, then the number.
  out.Append(Exim_BasicValue(record->GetGuid().ToFullString()));
  out.Append(Exim_BasicValue(record->GetLid()));
}

Recno_Ref FreeHolder_Adaptor::ImportRecno(Import::Line& line) {
  String guidtext, lidtext;
  // A line without two delimited strings gives no record silently; a bad GUID text or number also
  // marks the line as an error; number 0 gives no record without an error.
  if (!line.GetDelimiter2() || !line.GetString2(guidtext) || !line.GetDelimiter2() ||
      !line.GetString2(lidtext))
    return Recno_Ref();
  Natural l = 0;
  if (guidtext.Length() != 16 || AllZero(guidtext.Str()) || !Import::InterpretNatural2(lidtext, l)) {
    line.SetError();
    return Recno_Ref();
  }
  if (l == 0) return Recno_Ref();
  return CreateFree(Guid::FromFullString(guidtext), l);
}

// The communicator.

FreeHolder_GuidCompress::FreeHolder_GuidCompress(Readable& in) {
  Guid g = Guid::ReadFull(in);
  // The GUID stays at its default when the read fails.
  if (in.IsOk()) guid = g;
}

FreeHolder_Communicator::FreeHolder_Communicator(HolderRunTime_Base& source) : CommunicableHolder(source) {
  // A reference count: the first communicator creates the shared list and the last one destroyed
  // deletes it.
  if (guidlock++ == 0) guidcommunicator = new FreeHolder_GuidCommunicator;
}

FreeHolder_Communicator::~FreeHolder_Communicator() {
  if (--guidlock == 0) {
    delete guidcommunicator;
    guidcommunicator = nullptr;
  }
}

void FreeHolder_Communicator::SendUncompressedRecno(const Recno_Ref& record, Writable& out) {
  // Twenty bytes per record and no list: the full GUID, then the number, in the order
  // ReceiveUncompressedRecno reads them.
  record->GetGuid().WriteFull(out);
  out.Write(record->GetLid());
}

Recno_Ref FreeHolder_Communicator::ReceiveUncompressedRecno(Readable& in) {
  Guid g = Guid::ReadFull(in);
  Natural l = 0;
  in.Read(l);
  // One check after both reads: a failed stream gives no record and a warning.
  if (!in.IsOk()) {
    WriteWarning("FreeHolder - recno not identified (3)");
    return Recno_Ref();
  }
  return source->CreateFree(g, l);
}

Recno_Pooled FreeHolder_Communicator::SendCompressedRecno2(Compressable_Context& context,
                                                           const Recno_Ref& record, Writable& out) {
  // The GUID goes through the shared list while the number is always written in full; the pooled
  // copy keeps the record's hash.
  Guid g = record->GetGuid();
  guidcommunicator->CompressWrite(context, FreeHolder_GuidCompress(g), out);
  out.Write(record->GetLid());
  return Recno_Pooled::CreateFree(context.Pool(), g, record->GetLid(), record.Hash());
}

Recno_Pooled FreeHolder_Communicator::ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) {
  FreeHolder_GuidCompress g = guidcommunicator->ReadUncompress(context, in);
  // A GUID whose compressed handle is 0 counts as unreadable.
  if (g.guid.compressed == 0) {
    WriteWarning("FreeHolder / ReceiveRecno2: cannot read guid");
    return Recno_Pooled();
  }
  Natural l = 0;
  in.Read(l);
  if (!in.IsOk()) {
    WriteWarning("FreeHolder - recno not identified (3)");
    return Recno_Pooled();
  }
  // The received pooled record gets hash 0, unlike the one made on the send side.
  return Recno_Pooled::CreateFree(context.Pool(), g.guid, l, 0);
}

void FreeHolder_Communicator::SendCompressedNull2(Compressable_Context& context, HolderNull_Path&,
                                                  Writable& out) {
  // The empty GUID has no full form to write through the list user; the
  // receiver enters what it read, the empty GUID, which no value matches.
  static const uint8_t zeros[16] = {};
  // The miss marker and 16 zero bytes are written by hand, then the empty entry is pushed at the
  // current write index, so this side's list takes the same entry that the receiver adds.
  uint8_t miss = 255;
  out.WriteMem(&miss, 1);
  out.WriteMem(zeros, int(sizeof zeros));
  guidcommunicator->PushFirstWrite(context, guidcommunicator->GetWriteIndex(context),
                                   FreeHolder_GuidCompress());
}

void FreeHolder_Communicator::SendUncompressedNull(HolderNull_Path&, Writable& out) {
  // The same 20-byte size as SendUncompressedRecno.
  static const uint8_t zeros[20] = {};
  out.WriteMem(zeros, int(sizeof zeros));
}

// The holder object makes its run-time.
void FreeHolder::Run() { new FreeHolder_Adaptor(*this); }
