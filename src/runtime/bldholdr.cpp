// The pair holder: record operations componentwise, text, export and
// import, nested changes and the wire form.
#include "runtime/bldholdr.h"

#include "runtime/freeho_e.h"
#include "util/exim.h"

namespace {
const char* const TAG = "runtime/bldholdr";

// The components' order: the same record object is equal without a look.
int CompareComponents(const Recno_Ref& a, const Recno_Ref& b, bool compressed) {
  // The same object, both nulls included, is equal without calling a compare.
  if (a.ref == b.ref) return 0;
  // A null component sorts before any present one.
  if (!a || !b) return a ? 1 : -1;
  return compressed ? a->CompressedCompare(*b) : a->FullCompare(*b);
}

// The part is appended by its length, so zero bytes inside it are kept.
void Append(StdString& text, const String& part) { text.append(part.Str() ? part.Str() : "", part.Length()); }

}  // namespace

// Null forms.

void Holder_WriteNull(HolderRunTime_Base& holder, Writable& out) {
  // Writes the holder's null in the same number of bytes Holder_NullSize gives for it; a global
  // holder writes nothing.
  switch (holder.Kind()) {
    case RK_GLOBAL:
      return;
    case RK_BOOL:
      return out.Write(false);
    case RK_NATURAL:
      return out.Write(0u);
    case RK_NUMBER:
      return out.WriteLL(Number::INVALIDRAW);
    case RK_STRING:
      return out.Write("", 0);
    case RK_FREE: {
      // A free null is zero bytes, 20 or 8 of them according to FreeHolder_fullmode.
      static const char zeros[20] = {};
      return out.WriteMem(zeros, int(Holder_NullSize(holder)));
    }
    case RK_VIRTUAL: {
      // The compact form of 0, which no rank has.
      static const char zero = 0;
      return out.WriteMem(&zero, 1);
    }
    case RK_BUILD:
      // A pair's null is its head's null followed by its tail's, recursively.
      Holder_WriteNull(*holder.HeadHolder(), out);
      Holder_WriteNull(*holder.TailHolder(), out);
      return;
  }
}

// Must agree with Holder_WriteNull; a pair of a number and a string, for example, is 8 + 4 = 12
// bytes.
unsigned Holder_NullSize(HolderRunTime_Base& holder) {
  switch (holder.Kind()) {
    case RK_GLOBAL:
      return 0;
    case RK_BOOL:
    case RK_VIRTUAL:
      return 1;
    case RK_NATURAL:
    case RK_STRING:
      return 4;
    case RK_NUMBER:
      return 8;
    case RK_FREE:
      return FreeHolder_fullmode ? 20 : 8;
    case RK_BUILD:
      return Holder_NullSize(*holder.HeadHolder()) + Holder_NullSize(*holder.TailHolder());
  }
  // Reached only for a kind that no case matches.
  return 0;
}

// The value.

void BuildHolder_Recno::Write(Writable& out) const {
  // The head is always dereferenced; a missing tail is written as the tail holder's null, so the
  // layout is the same as with a tail.
  head->Write(out);
  if (tail) {
    tail->Write(out);
  } else {
    Holder_WriteNull(*tailholder, out);
  }
}

unsigned BuildHolder_Recno::DiskSize0() const {
  // The size matches Write: the tail's own size, or the tail holder's null size when the tail is
  // missing.
  return head->DiskSize0() + (tail ? tail->DiskSize0() : Holder_NullSize(*tailholder));
}

// Compares heads first and tails only on equal heads: (1x9) sorts before (2x0).
int BuildHolder_Recno::FullCompare(const BuildHolder_Recno& other) const {
  int c = CompareComponents(head, other.head, false);
  return c ? c : CompareComponents(tail, other.tail, false);
}

int BuildHolder_Recno::HeadCompare(const BuildHolder_Recno& other) const {
  return CompareComponents(head, other.head, false);
}

int BuildHolder_Recno::CompressedCompare(const BuildHolder_Recno& other) const {
  int c = CompareComponents(head, other.head, true);
  return c ? c : CompareComponents(tail, other.tail, true);
}

// The head must be present and equal on both sides; the tails must both be missing or be equal.
bool BuildHolder_Recno::PooledEqual(const Recno_Pooled& pooled) const {
  Recno_Pooled h = pooled.GetHead();
  Recno_Pooled t = pooled.GetTail();
  if (h.IsNull() || !h.Equal(head)) return false;
  // A tail missing on one side only makes the pair unequal.
  if (!tail || t.IsNull()) return !tail && t.IsNull();
  return t.Equal(tail);
}

// Gives "(headxtail)", with nothing between "x" and ")" when the tail is missing; ReadFromCString
// reads this form back.
String BuildHolder_Recno::ToString() const {
  StdString text("(");
  Append(text, head->ToString());
  text += "x";
  if (tail) Append(text, tail->ToString());
  text += ")";
  return String(text.data(), uint32_t(text.size()));
}

// The head's difference position is taken first; the tail's is added only when both tails exist
// and the heads are the same object or equal.
unsigned BuildHolder_Recno::DiffPos(const BuildHolder_Recno& other) const {
  unsigned position = head->DiffPos(*other.head);
  if (tail && other.tail && (head.ref == other.head.ref || head->Equal(*other.head)))
    position += tail->DiffPos(*other.tail);
  return position;
}

// The head uses up position as it writes; once position reaches 0 the whole tail is written,
// otherwise the tail goes on writing from what remains.
void BuildHolder_Recno::WriteFrom(unsigned& position, Writable& out) const {
  head->WriteFrom(position, out);
  if (position == 0) {
    if (tail) {
      tail->Write(out);
    } else {
      Holder_WriteNull(*tailholder, out);
    }
  } else {
    tail->WriteFrom(position, out);
  }
}

// Keeps the same position accounting as WriteFrom, so the size it gives matches the bytes
// WriteFrom writes.
unsigned BuildHolder_Recno::DiskSize0From(unsigned& position) const {
  unsigned size = head->DiskSize0From(position);
  if (position == 0) return size + (tail ? tail->DiskSize0() : Holder_NullSize(*tailholder));
  return size + tail->DiskSize0From(position);
}

// Rebuilds the copy's components at end, the head first, each step moving end past what it placed.
BuildHolder_Recno BuildHolder_Recno::Reconstruct(char*& end) const {
  BuildHolder_Recno copy(*this);
  end = copy.head.ReconstructAt(end);
  end = copy.tail.ReconstructAt(end);
  return copy;
}

// The tail is cloned before the head; the context's GetOrClone decides whether a clone is reused.
BuildHolder_Recno BuildHolder_Recno::Clone(Recno_CloneContext& context) const {
  Recno_Ref t = context.GetOrClone(tail);
  Recno_Ref h = context.GetOrClone(head);
  return BuildHolder_Recno(h, t, tailholder);
}

// The run-time.

BuildHolder_Adaptor::BuildHolder_Adaptor(BuildHolder& holder)
    : HolderRunTime_Adaptor<BuildHolder_RunTime<-1>>(&holder) {
  // The component run-times are taken from the holder's head and tail here, before any reading,
  // diffing or sending uses them.
  evaluator.head = holder.head->RunTime().Get();
  evaluator.tail = holder.tail->RunTime().Get();
}

void BuildHolder::Run() { new BuildHolder_Adaptor(*this); }

Recno_Ref BuildHolder_Adaptor::ReadFromCString(const char*& text) {
  // The text must be "(", the head, "x", the tail and ")"; any other character there is a fatal
  // assertion.
  if (*text != '(') AssertFail(ERROR_INTERNAL, TAG, 71);
  text++;
  Recno_Ref h = evaluator.head->ReadFromCString(text);
  if (*text != 'x') AssertFail(ERROR_INTERNAL, TAG, 75);
  text++;
  Recno_Ref t = evaluator.tail->ReadFromCString(text);
  if (*text != ')') AssertFail(ERROR_INTERNAL, TAG, 79);
  text++;
  // text is left just past the closing parenthesis for the caller's next read.
  return CreateBuild(h, t);
}

namespace {

// A component's change; a null side is a plain replacement.
Change ComponentDiff(HolderRunTime_Base& holder, const Recno_Ref& a, const Recno_Ref& b) {
  Change change;
  if (a && b) {
    holder.Diff(a, b, change);
  } else {
    HolderRunTime_Stub::Diff(a, b, change);
  }
  return change;
}

}  // namespace

void BuildHolder_Adaptor::Diff(const Recno_Ref& a, const Recno_Ref& b, Change& out) {
  // Equal values give an empty change.
  if (a.Equal(b)) {
    out = Change();
    return;
  }
  const Value& va = Record::Get(a);
  const Value& vb = Record::Get(b);
  Change head = ComponentDiff(*evaluator.head, va.head, vb.head);
  Change tail = ComponentDiff(*evaluator.tail, va.tail, vb.tail);
  // When both components are simply replaced, one replacement of the whole pair with b is given
  // instead of a nested change.
  if (head.GetType() == Change::REPLACE && tail.GetType() == Change::REPLACE) {
    out = Change(Change::REPLACE, b);
    return;
  }
  // Both component changes are moved into the nested change.
  out = Change(Change::NESTBUILD, new Change(static_cast<Change&&>(head)),
               new Change(static_cast<Change&&>(tail)));
}

bool BuildHolder_Adaptor::ApplyChange(const Change& change, Recno_Ref& value) {
  // Anything but a nested change is applied the generic way.
  if (change.GetType() != Change::NESTBUILD) return HolderRunTime_Stub::ApplyChange(change, value);
  if (value.IsNull()) {
    WriteWarning("Change::ApplyOn - NESTBUILD - recno incompatible");
    return false;
  }
  const Change& hc = *change.GetSubchange();
  const Change& tc = *change.GetSubchange2();
  // Two copies leave the pair unchanged, and the value is not rebuilt.
  if (hc.GetType() == Change::COPY && tc.GetType() == Change::COPY) return true;
  Recno_Ref h = Record::Get(value).head;
  Recno_Ref t = Record::Get(value).tail;
  // h and t are copies, so when either component refuses, value itself stays unchanged and false
  // is returned.
  if (!evaluator.head->ApplyChange(hc, h) || !evaluator.tail->ApplyChange(tc, t)) return false;
  // A component that ends up null is refused, because a pair needs both.
  if (h.IsNull() || t.IsNull()) {
    WriteWarning("Change::ApplyOn - NESTBUILD - nested null");
    return false;
  }
  value = CreateBuild(h, t);
  return true;
}

bool BuildHolder_Adaptor::MergeChanges(const Change& earlier, Change& later) {
  // A copy or a replacement on either side merges the generic way.
  if (earlier.GetType() <= Change::REPLACE || later.GetType() <= Change::REPLACE)
    return HolderRunTime_Stub::MergeChanges(*this, earlier, later);
  // Both sides are above REPLACE here, so both must be nested changes.
  if (earlier.GetType() != Change::NESTBUILD || later.GetType() != Change::NESTBUILD) {
    WriteWarning("Change::ApplyOn - NESTBUILD on something else");
    return false;
  }
  // The changes are merged componentwise into later's own subchanges.
  if (!evaluator.head->MergeChanges(*earlier.GetSubchange(), *later.GetSubchange())) return false;
  if (!evaluator.tail->MergeChanges(*earlier.GetSubchange2(), *later.GetSubchange2())) return false;
  // When the merge leaves both components as copies, later becomes an empty change.
  if (later.GetSubchange()->GetType() == Change::COPY && later.GetSubchange2()->GetType() == Change::COPY)
    later = Change();
  return true;
}

StdString BuildHolder_Adaptor::ChangeToString(const Change& change) {
  if (change.GetType() != Change::NESTBUILD) return HolderRunTime_Stub::ChangeToString(change);
  // For example, "NESTBUILD:(" head ")x(" tail ")", each part in its own holder's form.
  StdString text("NESTBUILD:(");
  text += evaluator.head->ChangeToString(*change.GetSubchange());
  text += ")x(";
  text += evaluator.tail->ChangeToString(*change.GetSubchange2());
  text += ")";
  return text;
}

HolderRunTime_Communicator* BuildHolder_Adaptor::CreateCommunicator() {
  return new BuildHolder_Communicator(*this);
}

// Each present component is destroyed with its own run-time before the pair's storage is freed.
void BuildHolder_Adaptor::Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) {
  Recno_Pooled h = pooled.GetHead();
  Recno_Pooled t = pooled.GetTail();
  if (!h.IsNull()) h.Destroy(pool, *evaluator.head);
  if (!t.IsNull()) t.Destroy(pool, *evaluator.tail);
  pooled.DeallocateBuild(pool);
}

Recno_Ref BuildHolder_Adaptor::FromPooled(Recno_CloneContext& context, const Recno_Pooled& pooled) {
  // As in Clone, the tail is cloned before the head.
  Recno_Ref t = pooled.GetTail().UnpooledClone(*evaluator.tail, context);
  Recno_Ref h = pooled.GetHead().UnpooledClone(*evaluator.head, context);
  return CreateBuild(h, t);
}

void BuildHolder_Adaptor::ExportRecno(const Recno_Ref& record, Exim_Value& out) {
  // Export stops as soon as out is full; a missing tail exports nothing.
  if (out.Full()) return;
  const Value& v = Record::Get(record);
  evaluator.head->ExportRecno(v.head, out);
  if (out.Full() || v.tail.IsNull()) return;
  evaluator.tail->ExportRecno(v.tail, out);
}

Recno_Ref BuildHolder_Adaptor::ImportRecno(Import::Line& line) {
  Recno_Ref h = evaluator.head->ImportRecno(line);
  Recno_Ref t = evaluator.tail->ImportRecno(line);
  // A pair is made only when both components are read.
  if (h.IsNull() || t.IsNull()) return Recno_Ref();
  return CreateBuild(h, t);
}

// The communicator.

void BuildHolder_Communicator::Init() {
  // The source is the pair's adaptor, whose components give this communicator's head and tail.
  auto* pair = static_cast<BuildHolder_Adaptor*>(source);
  head = &pair->HeadHolder()->GetCommunicator();
  tail = &pair->TailHolder()->GetCommunicator();
}

// A pair without its tail, where the tail's kind has no null the receiver
// reads (a number, a string, a free record), would make it refuse the whole
// message: the pair goes as its holder's null instead, which it reads as no
// pair, unless that is refused too.
bool BuildHolder_Communicator::SentAsNull(const BuildHolder_Recno& v) {
  if (v.tail) return false;
  HolderNull_Path path;
  // Only a tail whose null the receiver refuses sends the pair as a null, and only if the pair's
  // own null is not refused too.
  if (tail->NullRead(path) != HOLDERNULL_REFUSED) return false;
  return NullRead(path) != HOLDERNULL_REFUSED;
}

void BuildHolder_Communicator::WarnSentAsNull() {
  WriteWarning("BuildHolder - pair without tail sent as no value - %s", HolderComm_Sending::What().c_str());
}

// A head the receiver reads no value from ends its reading of the pair.
void BuildHolder_Communicator::SendUncompressedRecno(const Recno_Ref& record, Writable& out) {
  const BuildHolder_Recno& v = Recno_Generic<BuildHolder_Recno>::Get(record);
  if (SentAsNull(v)) {
    WarnSentAsNull();
    HolderNull_Path path;
    SendUncompressedNull(path, out);
    return;
  }
  head->SendUncompressedRecno(v.head, out);
  // The receiver stops reading the pair after a head that gives no value, so no tail follows.
  if (head->SentAsNone(v.head)) return;
  if (v.tail) {
    tail->SendUncompressedRecno(v.tail, out);
  } else {
    WriteWarning("BuildHolder - pair without tail sent");
    HolderNull_Path path;
    tail->SendUncompressedNull(path, out);
  }
}

bool BuildHolder_Communicator::SentAsNone(const Recno_Ref& record) {
  const BuildHolder_Recno& v = Recno_Generic<BuildHolder_Recno>::Get(record);
  if (SentAsNull(v)) {
    HolderNull_Path path;
    // A pair sent as a null counts as none unless the pair's null reads as a value.
    return NullRead(path) != HOLDERNULL_VALUE;
  }
  if (head->SentAsNone(v.head)) return true;
  if (v.tail) return tail->SentAsNone(v.tail);
  HolderNull_Path path;
  // A missing tail gives none unless the tail's null reads as a value.
  return tail->NullRead(path) != HOLDERNULL_VALUE;
}

Recno_Ref BuildHolder_Communicator::ReceiveUncompressedRecno(Readable& in) {
  Recno_Ref h = head->ReceiveUncompressedRecno(in);
  // A failed head stops the read before the tail.
  if (h.IsNull()) {
    WriteWarning("BuildHolder - recno not identified");
    return Recno_Ref();
  }
  Recno_Ref t = tail->ReceiveUncompressedRecno(in);
  if (t.IsNull()) {
    WriteWarning("BuildHolder - recno not identified (2)");
    return Recno_Ref();
  }
  return source->CreateBuild(h, t);
}

// A component the receiver reads no value from ends its reading of the pair
// and leaves it no pair: the pooled result is then empty, as the receiver's
// list entry is.
Recno_Pooled BuildHolder_Communicator::SendCompressedRecno2(Compressable_Context& context,
                                                            const Recno_Ref& record, Writable& out) {
  const BuildHolder_Recno& v = Recno_Generic<BuildHolder_Recno>::Get(record);
  if (SentAsNull(v)) {
    // After the miss byte, what follows a null's: the receiver's entry is
    // empty, and so is the one returned.
    WarnSentAsNull();
    HolderNull_Path path;
    SendCompressedNull2(context, path, out);
    return Recno_Pooled();
  }
  Recno_Pooled h = head->SendCompressedRecno(context, v.head, out);
  // A head that leaves no entry ends the pair, matching the receiver, which stops there.
  if (h.IsNull()) return Recno_Pooled();
  Recno_Pooled t;
  if (v.tail) {
    t = tail->SendCompressedRecno(context, v.tail, out);
  } else {
    // No correct program makes such a pair; the wire has no form for it.
    WriteWarning("BuildHolder - pair without tail sent");
    HolderNull_Path path;
    HolderNull_Read read = tail->NullRead(path);
    tail->SendCompressedNull(context, path, out);
    // Where the receiver reads the tail's one value, a pair without a tail
    // stands for its pair: sending it again finds that entry.
    if (read == HOLDERNULL_VALUE) return Recno_Pooled::CreateBuild(context.Pool(), h, t, record.Hash());
  }
  // If the tail leaves no entry, the head's pooled entry is destroyed so that nothing is leaked.
  if (t.IsNull()) {
    h.Destroy(context.Pool(), *head->Source());
    return Recno_Pooled();
  }
  return Recno_Pooled::CreateBuild(context.Pool(), h, t, record.Hash());
}

HolderNull_Read BuildHolder_Communicator::NullRead(HolderNull_Path& path) {
  // The path holds the communicators being checked; meeting this one again means a cycle.
  for (HolderRunTime_Communicator* c : path)
    if (c == this) return HOLDERNULL_CYCLE;
  path.push_back(this);
  HolderNull_Read read = head->NullRead(path);
  // The tail is consulted only when the head's null reads as a value.
  if (read == HOLDERNULL_VALUE) read = tail->NullRead(path);
  path.pop_back();
  return read;
}

void BuildHolder_Communicator::SendUncompressedNull(HolderNull_Path& path, Writable& out) {
  // No cycle check is made here; the path is pushed so that the nested NullRead calls can find
  // this communicator.
  path.push_back(this);
  HolderNull_Read read = head->NullRead(path);
  head->SendUncompressedNull(path, out);
  // The tail's null is sent only where the receiver would go on to read it, that is, after a head
  // null that reads as a value.
  if (read == HOLDERNULL_VALUE) tail->SendUncompressedNull(path, out);
  path.pop_back();
}

void BuildHolder_Communicator::SendCompressedNull2(Compressable_Context& context, HolderNull_Path& path,
                                                   Writable& out) {
  path.push_back(this);
  HolderNull_Read read = head->NullRead(path);
  head->SendCompressedNull(context, path, out);
  // Follows the same rule as SendUncompressedNull, for the compressed form.
  if (read == HOLDERNULL_VALUE) tail->SendCompressedNull(context, path, out);
  path.pop_back();
}

Recno_Pooled BuildHolder_Communicator::ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) {
  Recno_Pooled h = head->ReceiveCompressedRecno(context, in);
  if (h.IsNull()) {
    WriteWarning("BuildHolder - recno not identified");
    return Recno_Pooled();
  }
  Recno_Pooled t = tail->ReceiveCompressedRecno(context, in);
  if (t.IsNull()) {
    WriteWarning("BuildHolder - recno not identified (2)");
    // The head's entry is destroyed on a failed tail, so a failure returns nothing pooled.
    h.Destroy(context.Pool(), *head->Source());
    return Recno_Pooled();
  }
  // Made with hash 0, unlike the sending side, which passes the record's hash.
  return Recno_Pooled::CreateBuild(context.Pool(), h, t, 0);
}
