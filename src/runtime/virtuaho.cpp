// The variant holder: values by rank and context, their order, prefix
// coding, text, export and import, nested changes and the wire forms with
// descendants by name or through their own move-to-front list.
#include "runtime/virtuaho.h"

#include <cstring>

#include "util/compact.h"
#include "util/exim.h"

namespace {

// The file tag passed to the internal-error reports.
const char* const TAG = "runtime/virtuaho";
// The export names of the lowest and highest markers.
const char* const kLowestName = "MAXNATURAL";
const char* const kHighestName = "LOCALSTART";

// A part with no text is appended from an empty string.
void Append(StdString& text, const String& part) { text.append(part.Str() ? part.Str() : "", part.Length()); }

}  // namespace

// The value.

void VirtualHolder_Value::Write(Writable& out) const {
  // The rank is written shifted by one. ReadRecno reads code 0 and code -2147483647 back as the
  // lowest and highest markers, and any other code less one as the rank. Markers write no context.
  Compact::Write(out, int32_t(descendant + 1));
  if (!IsMarker()) context->Write(out);
}

unsigned VirtualHolder_Value::DiskSize0() const {
  // Must match what Write emits: the shifted rank, plus the context unless this is a marker.
  unsigned size = unsigned(Compact::Size(int32_t(descendant + 1)));
  return IsMarker() ? size : size + context->DiskSize0();
}

// Ranks decide first, and the lowest marker comes before every other rank. For equal ranks,
// markers and shared contexts are equal; other contexts compare either compressed or in full, as
// asked.
int VirtualHolder_Value::Compare(const VirtualHolder_Value& other, bool compressed) const {
  if (descendant != other.descendant) {
    if (descendant == LOWEST) return -1;
    if (other.descendant == LOWEST) return 1;
    return descendant < other.descendant ? -1 : 1;
  }
  if (IsMarker() || context.ref == other.context.ref) return 0;
  return compressed ? context->CompressedCompare(*other.context) : context->FullCompare(*other.context);
}

bool VirtualHolder_Value::PooledEqual(const Recno_Pooled& pooled) const {
  if (pooled.GetDescendant() != descendant) return false;
  if (IsMarker()) return true;
  Recno_Pooled c = pooled.GetContext();
  // A pooled value without a context never equals a value that has one.
  return !c.IsNull() && c.Equal(context);
}

// The text is the signed rank followed by the context in brackets. For example, rank 3 with
// context text x gives "3[x]", and a marker prints its number alone. ReadFromCString reads this
// form back.
String VirtualHolder_Value::ToString() const {
  char number[16];
  snprintf(number, sizeof number, "%d", int32_t(descendant));
  StdString text(number);
  if (!IsMarker()) {
    text += "[";
    Append(text, context->ToString());
    text += "]";
  }
  return String(text.data(), uint32_t(text.size()));
}

// Position 0 means the ranks differ, and the rank itself counts as position 1. For example, equal
// ranks whose contexts first differ at position 2 give 3.
unsigned VirtualHolder_Value::DiffPos(const VirtualHolder_Value& other) const {
  if (descendant != other.descendant) return 0;
  if (IsMarker()) return 1;
  return 1 + context->DiffPos(*other.context);
}

// position counts from the rank and is consumed on the way down. When it reaches 0 here, the whole
// context is written; otherwise the context writes from the remaining position.
void VirtualHolder_Value::WriteFrom(unsigned& position, Writable& out) const {
  position--;
  if (IsMarker()) return;
  if (position == 0) {
    context->Write(out);
  } else {
    context->WriteFrom(position, out);
  }
}

// The size of what WriteFrom writes for the same position, consuming it the same way.
unsigned VirtualHolder_Value::DiskSize0From(unsigned& position) const {
  position--;
  if (IsMarker()) return 0;
  if (position == 0) return context->DiskSize0();
  return context->DiskSize0From(position);
}

// The evaluator.

VirtualHolder_Value VirtualHolder_RunTime::ReadRecno(Readable& in) const {
  int32_t c = Compact::Read(in);
  // A failed read gives the empty value.
  if (!in.IsOk()) return Value();
  if (c == 0) return LowestRecno();
  if (c == -2147483647) return HighestRecno();
  Natural d = Natural(c) - 1;
  // A rank past the known descendants marks the input bad rather than indexing bases.
  if (d >= Count()) {
    in.SetNotOk();
    return Value();
  }
  return Value(d, bases[d]->ReadRecno(in));
}

// position 0 reads a whole value. Otherwise the rank is shared with previous and only the
// context's tail is read. A marker previous is returned as it is, and a null previous or one with
// a bad rank gives the empty value.
VirtualHolder_Value VirtualHolder_RunTime::ReadRecnoFrom(unsigned& position, const Value& previous,
                                                         Readable& in) const {
  if (position == 0) return ReadRecno(in);
  position--;
  if (previous.IsMarker()) return previous;
  if (previous.IsNull() || previous.descendant >= Count()) return Value();
  HolderRunTime_Base* holder = bases[previous.descendant];
  if (position == 0) return Value(previous.descendant, holder->ReadRecno(in));
  return Value(previous.descendant, holder->ReadRecnoFrom(position, previous.context, in));
}

// The run-time.

VirtualHolder_Adaptor::VirtualHolder_Adaptor(VirtualHolder& holder) : HolderRunTime_Adaptor(&holder) {
  // A rank is the index in Ordered's list, and every per-rank vector is filled in that order.
  const std::vector<StdString>& names = holder.Ordered();
  for (const StdString& name : names) {
    Re<Holder> type = holder.DescendantType(holder.DescendantCode(name));
    evaluator.descendants.push_back(name);
    evaluator.globalcontext.push_back(type->Global());
    evaluator.bases.push_back(nullptr);
  }
  // The ranks are complete before any context holder can come back here.
  for (size_t i = 0; i < names.size(); i++)
    evaluator.bases[i] = holder.DescendantType(holder.DescendantCode(names[i]))->RunTime().Get();
}

void VirtualHolder::Run() {
  Ordered();
  new VirtualHolder_Adaptor(*this);
}

// Searches from the last rank down, so with a duplicate name the highest rank is found. Count()
// means not found.
Natural VirtualHolder_Adaptor::RankOf(const char* name, uint32_t length) const {
  for (Natural i = evaluator.Count(); i-- > 0;) {
    const StdString& candidate = evaluator.descendants[i];
    if (candidate.size() == length && std::memcmp(candidate.data(), name, length) == 0) return i;
  }
  return evaluator.Count();
}

// Reads the ToString form "rank[context]". A lone "0" is rank 0. Any other run of digits is read
// as an English number, and one that reads as 0 or fails is reported and taken as 0. The brackets
// are required; their absence is an internal error.
Recno_Ref VirtualHolder_Adaptor::ReadFromCString(const char*& text) {
  size_t n = std::strspn(text, "1234567890");
  Natural d = 0;
  if (!(n == 1 && text[0] == '0')) {
    Number parsed = Number::Interpret(String(text, uint32_t(n)), String("en"));
    d = parsed.IsValid() ? parsed.ToNatural() : 0;
    if (d == 0) WriteError("Cannot interpret %s %u", text, unsigned(n));
  }
  if (d >= evaluator.Count()) WriteError("Cannot interpret %s %u", text, unsigned(n));
  WriteWarning("Virtual %u", d);
  text += n;
  if (*text != '[') AssertFail(ERROR_INTERNAL, TAG, 266);
  text++;
  Recno_Ref context = evaluator.bases[d]->ReadFromCString(text);
  if (*text != ']') AssertFail(ERROR_INTERNAL, TAG, 269);
  text++;
  return CreateVirtual(d, context);
}

// Gives an empty change for the same rank with a marker or an equal context. Two contexts of the
// same valid rank give a NESTVIRTUAL change that holds the context holder's own diff. Anything
// else replaces the value with b.
void VirtualHolder_Adaptor::Diff(const Recno_Ref& a, const Recno_Ref& b, Change& out) {
  const Value& va = Record::Get(a);
  const Value& vb = Record::Get(b);
  if (va.descendant == vb.descendant && (va.IsMarker() || va.context.Equal(vb.context))) {
    out = Change();
    return;
  }
  if (va.descendant == vb.descendant && va.descendant < evaluator.Count() && va.context && vb.context) {
    Change sub;
    evaluator.bases[va.descendant]->Diff(va.context, vb.context, sub);
    out = Change(Change::NESTVIRTUAL, va.descendant, new Change(static_cast<Change&&>(sub)));
    return;
  }
  out = Change(Change::REPLACE, b);
}

// A NESTVIRTUAL change applies to the context of the same rank. A COPY subchange leaves the value
// as it is. The context holder changes a copy of the context, and a null result is refused, so
// value keeps its old record on every failure.
bool VirtualHolder_Adaptor::ApplyChange(const Change& change, Recno_Ref& value) {
  if (change.GetType() != Change::NESTVIRTUAL) return HolderRunTime_Stub::ApplyChange(change, value);
  if (value.IsNull()) {
    WriteWarning("Change::ApplyOn - NESTVIRTUAL on null");
    return false;
  }
  const Value& v = Record::Get(value);
  Natural d = change.GetDescendantLength();
  if (d != v.descendant || d >= evaluator.Count()) {
    WriteWarning("Change::ApplyOn - NESTVIRTUAL - recno incompatible");
    return false;
  }
  const Change& sub = *change.GetSubchange();
  if (sub.GetType() == Change::COPY) return true;
  Recno_Ref context = v.context;
  if (!evaluator.bases[d]->ApplyChange(sub, context)) return false;
  if (context.IsNull()) {
    WriteWarning("Change::ApplyOn - NESTVIRTUAL - nested null");
    return false;
  }
  value = CreateVirtual(d, context);
  return true;
}

bool VirtualHolder_Adaptor::MergeChanges(const Change& earlier, Change& later) {
  // A copy or a replacement on either side merges the generic way.
  if (earlier.GetType() <= Change::REPLACE || later.GetType() <= Change::REPLACE)
    return HolderRunTime_Stub::MergeChanges(*this, earlier, later);
  // Past the copies and replacements, only two nested changes of the same valid rank can merge.
  if (earlier.GetType() != Change::NESTVIRTUAL || later.GetType() != Change::NESTVIRTUAL) {
    WriteWarning("Change::ApplyOn - NESTVIRTUAL on something else");
    return false;
  }
  Natural d = earlier.GetDescendantLength();
  if (d != later.GetDescendantLength() || d >= evaluator.Count()) {
    WriteWarning("Change::ApplyOn - NESTVIRTUAL - incompatible descendant");
    return false;
  }
  if (!evaluator.bases[d]->MergeChanges(*earlier.GetSubchange(), *later.GetSubchange())) return false;
  // When the merged subchange is a copy, the later change becomes the empty change.
  if (later.GetSubchange()->GetType() == Change::COPY) later = Change();
  return true;
}

// A nested change prints as "NESTVIRTUAL:" with its rank and a slash, for example
// "NESTVIRTUAL:2/". The subchange's text follows only for a known rank.
StdString VirtualHolder_Adaptor::ChangeToString(const Change& change) {
  if (change.GetType() != Change::NESTVIRTUAL) return HolderRunTime_Stub::ChangeToString(change);
  Natural d = change.GetDescendantLength();
  char number[32];
  snprintf(number, sizeof number, "NESTVIRTUAL:%u/", d);
  StdString text(number);
  if (d < evaluator.Count()) text += evaluator.bases[d]->ChangeToString(*change.GetSubchange());
  return text;
}

HolderRunTime_Communicator* VirtualHolder_Adaptor::CreateCommunicator() {
  return new VirtualHolder_Communicator(*this);
}

void VirtualHolder_Adaptor::Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) {
  Natural d = pooled.GetDescendant();
  Recno_Pooled context = pooled.GetContext();
  // The context goes back to the pool through its own rank's holder before the virtual node
  // itself.
  if (!context.IsNull() && d < evaluator.Count()) context.Destroy(pool, *evaluator.bases[d]);
  pooled.DeallocateVirtual(pool);
}

Recno_Ref VirtualHolder_Adaptor::FromPooled(Recno_CloneContext& clone, const Recno_Pooled& pooled) {
  Natural d = pooled.GetDescendant();
  Recno_Ref context;
  // A rank past the descendants gets a null context.
  if (d < evaluator.Count()) context = pooled.GetContext().UnpooledClone(*evaluator.bases[d], clone);
  return CreateVirtual(d, context);
}

// Markers export their names alone. Other values export the descendant's name, then the context
// while the output has room.
void VirtualHolder_Adaptor::ExportRecno(const Recno_Ref& record, Exim_Value& out) {
  const Value& v = Record::Get(record);
  if (v.descendant == Value::LOWEST) return out.Append(Exim_BasicValue(String(kLowestName)));
  if (v.descendant == Value::HIGHEST) return out.Append(Exim_BasicValue(String(kHighestName)));
  const StdString& name = evaluator.descendants[v.descendant];
  out.Append(Exim_BasicValue(String(name.data(), uint32_t(name.size()))));
  if (!out.Full()) evaluator.bases[v.descendant]->ExportRecno(v.context, out);
}

Recno_Ref VirtualHolder_Adaptor::ImportRecno(Import::Line& line) {
  String name;
  // The value needs a delimiter and a name; without either, or with an unknown name, the import
  // gives null.
  if (!line.GetDelimiter2() || !line.GetString2(name)) return Recno_Ref();
  Natural d = RankOf(name.Str(), name.Length());
  if (d >= evaluator.Count()) return Recno_Ref();
  return CreateVirtual(d, evaluator.bases[d]->ImportRecno(line));
}

// The communicator.

unsigned VirtualHolder_CompressableDescendant::WriteUncompressed(Compressable_Context&, const unsigned& code,
                                                                 Writable& out) {
  // The code passes through unchanged; only the name goes on the wire.
  owner->WriteUncompressedDescendant(code, out);
  return code;
}

unsigned VirtualHolder_CompressableDescendant::ReadUncompressed(Compressable_Context&, Readable& in) {
  return owner->ReadUncompressedDescendant(in);
}

void VirtualHolder_Communicator::Init() {
  // Filled in rank order, so bases[i] is the communicator of evaluator.bases[i].
  for (HolderRunTime_Base* context : variant->evaluator.bases) bases.push_back(&context->GetCommunicator());
}

// Codes are rank + 1, which keeps 0 free to mean an unrecognised descendant.
void VirtualHolder_Communicator::WriteUncompressedDescendant(unsigned code, Writable& out) {
  const StdString& name = variant->evaluator.descendants[code - 1];
  out.Write(name.data(), unsigned(name.size()));
}

// Gives rank + 1, or 0 when the read fails or the name is unknown. An unknown name also calls the
// version-clash hook when one is set.
unsigned VirtualHolder_Communicator::ReadUncompressedDescendant(Readable& in) {
  String name(in);
  if (!in.IsOk()) return 0;
  Natural d = variant->RankOf(name.Str() ? name.Str() : "", name.Length());
  if (d < variant->evaluator.Count()) return d + 1;
  WriteWarning("VirtualHolder::ReadUncompressedDescendant - descendant'%s' not found",
               name.Str() ? name.Str() : "");
  if (versionclash) versionclash();
  return 0;
}

void VirtualHolder_Communicator::SendDescendant(Compressable_Context& context, bool compress,
                                                Natural descendant, Writable& out) {
  if (descendant >= bases.size()) AssertFail(ERROR_INTERNAL, TAG, 405);
  if (compress) {
    descendants.CompressWrite(context, descendant + 1, out);
  } else {
    WriteUncompressedDescendant(descendant + 1, out);
  }
}

Natural VirtualHolder_Communicator::ReceiveDescendant(Compressable_Context& context, bool compress,
                                                      Readable& in) {
  // An unrecognised code maps to rank 0xFFFFFFFF instead of underflowing.
  unsigned code = compress ? descendants.ReadUncompress(context, in) : ReadUncompressedDescendant(in);
  if (code == 0) {
    WriteWarning("VirtualHolder_Communicator::ReceiveDescendant - not recognized");
    return 0xFFFFFFFFu;
  }
  return code - 1;
}

// Sends the rank's code and then the context. The pooled copy keeps the record's hash.
Recno_Pooled VirtualHolder_Communicator::SendCompressedRecno2(Compressable_Context& context,
                                                              const Recno_Ref& record, Writable& out) {
  const VirtualHolder_Value& v = Recno_Generic<VirtualHolder_Value>::Get(record);
  if (v.IsMarker() || v.descendant >= bases.size()) AssertFail(ERROR_INTERNAL, TAG, 429);
  descendants.CompressWrite(context, v.descendant + 1, out);
  Recno_Pooled c = bases[v.descendant]->SendCompressedRecno(context, v.context, out);
  // A context the receiver reads no value from leaves it no value either.
  if (c.IsNull()) return Recno_Pooled();
  return Recno_Pooled::CreateVirtual(context.Pool(), v.descendant, c, record.Hash());
}

Recno_Pooled VirtualHolder_Communicator::ReceiveCompressedRecno2(Compressable_Context& context,
                                                                 Readable& in) {
  unsigned code = descendants.ReadUncompress(context, in);
  if (code == 0) {
    // The context that follows cannot be read without its holder.
    WriteWarning("VirtualHolder - descendant not identified");
    in.SetNotOk();
    return Recno_Pooled();
  }
  // The code names the holder whose communicator reads the context.
  Recno_Pooled c = bases[code - 1]->ReceiveCompressedRecno(context, in);
  if (c.IsNull()) {
    WriteWarning("VirtualHolder - recno not identified (4)");
    return Recno_Pooled();
  }
  return Recno_Pooled::CreateVirtual(context.Pool(), code - 1, c, 0);
}

// The first rank whose communicator reads none wins, with HOLDERNULL_NONE. Otherwise the result is
// the first refusing rank, with HOLDERNULL_REFUSED. For example, ranks that answer cycle, refused,
// refused give rank 1. When no rank refuses either, bases.size() comes back.
size_t VirtualHolder_Communicator::NullRank(HolderNull_Path& path, HolderNull_Read& read) {
  size_t refused = bases.size();
  for (size_t rank = 0; rank < bases.size(); rank++) {
    HolderNull_Read r = bases[rank]->NullRead(path);
    if (r == HOLDERNULL_NONE) {
      read = HOLDERNULL_NONE;
      return rank;
    }
    if (r == HOLDERNULL_REFUSED && refused == bases.size()) refused = rank;
  }
  read = HOLDERNULL_REFUSED;
  return refused;
}

// The path holds the communicators being asked, so meeting this one again is a cycle. This one is
// pushed while its ranks are asked.
HolderNull_Read VirtualHolder_Communicator::NullRead(HolderNull_Path& path) {
  for (HolderRunTime_Communicator* c : path)
    if (c == this) return HOLDERNULL_CYCLE;
  path.push_back(this);
  HolderNull_Read read;
  NullRank(path, read);
  path.pop_back();
  return read;
}

void VirtualHolder_Communicator::SendCompressedNull2(Compressable_Context& context, HolderNull_Path& path,
                                                     Writable& out) {
  // This communicator stays on the path while the chosen rank sends its own null.
  path.push_back(this);
  HolderNull_Read read;
  size_t rank = NullRank(path, read);
  if (rank < bases.size()) {
    descendants.CompressWrite(context, unsigned(rank) + 1, out);
    bases[rank]->SendCompressedNull(context, path, out);
  } else if (descendants.GetWriteIndex(context)->occupied < Compressable_Index<unsigned>::SIZE) {
    // A position past the codes the receiver holds: it reads no code and
    // leaves its list as it was.
    uint8_t past = uint8_t(descendants.GetWriteIndex(context)->occupied);
    out.WriteMem(&past, 1);
  } else {
    // A name no descendant has; the receiver enters code 0 for it.
    uint8_t miss = 255;
    out.WriteMem(&miss, 1);
    out.Write("", 0);
    // The writer's list takes code 0 at its front, as the receiver's does, so both lists stay in
    // step.
    descendants.PushFirstWrite(context, descendants.GetWriteIndex(context), 0u);
  }
  path.pop_back();
}

void VirtualHolder_Communicator::SendUncompressedNull(HolderNull_Path& path, Writable& out) {
  path.push_back(this);
  HolderNull_Read read;
  size_t rank = NullRank(path, read);
  if (rank < bases.size()) {
    WriteUncompressedDescendant(unsigned(rank) + 1, out);
    bases[rank]->SendUncompressedNull(path, out);
  } else {
    // A name length past every limit: the receiver reads no descendant.
    out.Write(0xFFFFFFFFu);
  }
  path.pop_back();
}

// Markers and ranks past the descendants are never sent as none; otherwise the context decides.
bool VirtualHolder_Communicator::SentAsNone(const Recno_Ref& record) {
  const VirtualHolder_Value& v = Recno_Generic<VirtualHolder_Value>::Get(record);
  return !v.IsMarker() && v.descendant < bases.size() && bases[v.descendant]->SentAsNone(v.context);
}

void VirtualHolder_Communicator::SendUncompressedRecno(const Recno_Ref& record, Writable& out) {
  const VirtualHolder_Value& v = Recno_Generic<VirtualHolder_Value>::Get(record);
  // Only a value of a known rank can go out uncompressed: its name, then its context.
  if (v.IsMarker() || v.descendant >= bases.size()) AssertFail(ERROR_INTERNAL, TAG, 455);
  WriteUncompressedDescendant(v.descendant + 1, out);
  bases[v.descendant]->SendUncompressedRecno(v.context, out);
}

Recno_Ref VirtualHolder_Communicator::ReceiveUncompressedRecno(Readable& in) {
  unsigned code = ReadUncompressedDescendant(in);
  if (code == 0) {
    WriteWarning("VirtualHolder - descendant not identified");
    in.SetNotOk();
    return Recno_Ref();
  }
  // code is nonzero here, so code - 1 is a rank that ReadUncompressedDescendant checked.
  Recno_Ref c = bases[code - 1]->ReceiveUncompressedRecno(in);
  if (c.IsNull()) {
    WriteWarning("VirtualHolder - recno not identified (4)");
    return Recno_Ref();
  }
  return variant->CreateVirtual(code - 1, c);
}
