// The imported bag's records (part table, lock key, part record), its
// construction with stores and endpoints, and the bag object's Run.
#include "runtime/importba.h"

#include <string>

#include "error/errors.h"
#include "objects/importba.h"
#include "runtime/holderrt.h"
#include "runtime/secbag.h"

Natural ImportedBag_toreport = 1000;

// --- the part table ---

ImportedBag_State::ImportedBag_State(uint32_t segment)
    : state{QUESTIONING}, segments{segment}, maxs{FIRSTSIZE} {}

// Reads the end count, the n sorted ends, and then n+1 part entries of three 32-bit words each; a
// failure at any step leaves the stream not ok.
ImportedBag_State::ImportedBag_State(Readable& in, const Structure* element) {
  uint32_t n = 0;
  in.Read(n);
  if (!in.IsOk()) return;
  // Every end takes at least a byte: a count beyond the rest is damage.
  int64_t rest = in.Remaining();
  // A negative Remaining skips this check. Example: a count of 50 with 20 bytes left is refused.
  if (rest >= 0 && int64_t(n) > rest) {
    in.SetNotOk();
    return;
  }
  // A count of 0 reads no ends, which leaves a single part that PartOf gives for every record.
  if (n > 0 && !Sorted_Read0(*const_cast<Structure*>(element), in, n, endswith)) return;
  // n ends split the records into n+1 parts, hence <= n; the loop stops early once the stream
  // fails.
  for (uint32_t i = 0; i <= n && in.IsOk(); i++) {
    uint32_t s = 0, segment = 0, max = 0;
    in.Read(s);
    in.Read(segment);
    in.Read(max);
    // An out-of-range segment fails the stream; the entry is still pushed, and the loop then
    // stops.
    if (segment > DEPEND_LASTSEGMENT) in.SetNotOk();
    state.push_back(s);
    segments.push_back(segment);
    maxs.push_back(max);
  }
}

void ImportedBag_State::Write(Writable& out) const {
  out.Write(unsigned(Ends()));
  Sorted_Write0(endswith, out);
  for (size_t i = 0; i <= Ends(); i++) {
    out.Write(unsigned(state[i]));
    out.Write(unsigned(segments[i]));
    out.Write(unsigned(maxs[i]));
  }
}

uint32_t ImportedBag_State::DiskSize() const {
  // Four bytes of count, then the ends, then twelve bytes per part: with 2 ends, the parts take 36
  // bytes.
  return 4 + Sorted_DiskSize0(endswith) + 12 * uint32_t(Ends() + 1);
}

// Counts the ends that lie before the record's lower bound, so the index runs from 0 to Ends().
// Example: with ends {10, 20}, record 15 gives 1.
size_t ImportedBag_State::PartOf(const Recno& record) const {
  return size_t(Sorted00::LowerBound(endswith.begin(), endswith.end(), record, true) - endswith.begin());
}

// --- the lock key ---

ImportedBag_LockKey::ImportedBag_LockKey(Readable& in, const Structure* holders) {
  // A failed first read clears the recno and skips the lock; a failed second read clears only the
  // lock.
  recno = holders->group->ReadRecno(in);
  if (!in.IsOk()) {
    recno.Clear();
    return;
  }
  lock = holders->element->ReadRecno(in);
  if (!in.IsOk()) lock.Clear();
}

void ImportedBag_LockKey::Write(Writable& out) const {
  recno->Write(out);
  lock->Write(out);
}

// --- the part record ---

template <>
Recno_Kind Recno_Generic<ImportedBag_PartRecno>::Kind() const {
  // Part records have no kind; asking for one stops the process.
  AssertFail(ERROR_INTERNAL, "runtime/importba", 90);
}

Recno_Ref ImportedBag_PartRecno::Make(const Recno_Ref& group, const Recno_Ref& start) {
  return Recno_Generic<ImportedBag_PartRecno>::Create(ImportedBag_PartRecno(group, start));
}

Recno_Ref ImportedBag_PartRecno::Read(Readable& in, HolderRunTime_Base& groups,
                                      HolderRunTime_Base& elements) {
  Recno_Ref group = groups.ReadRecno(in);
  // Read failures here stop the process instead of leaving the stream not ok or returning an empty
  // record.
  if (!in.IsOk() || !group) AssertFail(ERROR_INTERNAL, "runtime/importba", 99);
  uint32_t marker = 0;
  in.Read(marker);
  if (!in.IsOk()) AssertFail(ERROR_INTERNAL, "runtime/importba", 102);
  Recno_Ref start;
  // Both 0 and NOSTART read as no start; any other marker is taken as WITHSTART.
  if (marker != 0 && marker != NOSTART) {
    start = elements.ReadRecno(in);
    if (!in.IsOk() || !start) AssertFail(ERROR_INTERNAL, "runtime/importba", 106);
  }
  return Make(group, start);
}

void ImportedBag_PartRecno::Write(Writable& out) const {
  group->Write(out);
  out.Write(unsigned(start ? WITHSTART : NOSTART));
  if (start) start->Write(out);
}

int ImportedBag_PartRecno::FullCompare(const ImportedBag_PartRecno& other) const {
  int c = group->FullCompare(*other.group);
  if (c != 0) return c;
  // A missing start sorts before a present one, and two missing starts compare equal: start
  // present and other missing gives 1.
  if (!start || !other.start) return start ? 1 : other.start ? -1 : 0;
  return start->FullCompare(*other.start);
}

int ImportedBag_PartRecno::HeadCompare(const ImportedBag_PartRecno&) const {
  AssertFail(ERROR_INTERNAL, "runtime/importba", 124);
}

bool ImportedBag_PartRecno::Equal(const ImportedBag_PartRecno& other) const {
  if (!group->Equal(*other.group)) return false;
  if (!start || !other.start) return !start && !other.start;
  return start->Equal(*other.start);
}

String ImportedBag_PartRecno::ToString() const { return String("NOT USED"); }

// Components: the group's, one for the marker, then the start's.
void ImportedBag_PartRecno::WriteFrom(unsigned& position, Writable& out) const {
  // position counts the leading components the receiver already has from the previous record. If
  // the group's WriteFrom brings it to 0, the marker and the start are written in full; otherwise
  // one more is taken for the marker, and the rest comes from the start.
  if (position == 0) return Write(out);
  group->WriteFrom(position, out);
  if (position == 0) {
    out.Write(unsigned(start ? WITHSTART : NOSTART));
    if (start) start->Write(out);
    return;
  }
  position--;
  if (!start) return;
  if (position == 0)
    start->Write(out);
  else
    start->WriteFrom(position, out);
}

// This must count exactly what WriteFrom writes for the same position, with the marker as 4 bytes.
unsigned ImportedBag_PartRecno::DiskSize0From(unsigned& position) const {
  if (position == 0) return DiskSize0();
  unsigned size = group->DiskSize0From(position);
  if (position == 0) return size + 4 + (start ? start->DiskSize0() : 0);
  position--;
  if (!start) return size;
  if (position == 0) return size + start->DiskSize0();
  return size + start->DiskSize0From(position);
}

// Groups that differ, or a start on one side only, stop at the group's position, so the marker is
// rewritten. Otherwise one is added for the marker and the start's own DiffPos follows; with equal
// groups and no starts, the result is the group's DiffPos plus 1.
unsigned ImportedBag_PartRecno::DiffPos(const ImportedBag_PartRecno& other) const {
  unsigned position = group->DiffPos(*other.group);
  if (!group->Equal(*other.group)) return position;
  if (bool(start) != bool(other.start)) return position;
  position++;
  if (start) position += start->DiffPos(*other.start);
  return position;
}

// Each ReconstructAt places one reference at end and returns the new end, group first and then
// start.
ImportedBag_PartRecno ImportedBag_PartRecno::Reconstruct(char*& end) const {
  ImportedBag_PartRecno copy(*this);
  end = copy.group.ReconstructAt(end);
  end = copy.start.ReconstructAt(end);
  return copy;
}

// Part records are not cloned; reaching this stops the process.
ImportedBag_PartRecno ImportedBag_PartRecno::Clone(Recno_CloneContext&) const {
  AssertFail(ERROR_INTERNAL, "runtime/importba", 176);
}

// --- construction ---

namespace {

std::string Suffixed(const char* name, const char* suffix) { return std::string(name) + suffix; }

}  // namespace

// holders pairs the holder's run-time (group) with the base's (element), and the received, locked
// and totaled stores take pointers from it while being built, which relies on holders being
// declared before them. A bag named B gets stores B-RECEIVED, B-LOCKED and B-TOTALED, and
// endpoints such as B-CONNECT-NEXT-PART.
ImportedBag_RunTimeBase::ImportedBag_RunTimeBase(ImportedBag& o)
    : PermanentBag(&*o.holder->RunTime(), &*o.base->RunTime(), o.GetName()),
      Resetable(o.o),
      ImportedBag_PartAsking(Suffixed(o.GetName(), "-CONNECT-NEXT-PART")),
      Forgetable_Readable(Suffixed(o.GetName(), "-CONNECT-FORGET-PART")),
      holders{&*o.holder->RunTime(), &*o.base->RunTime()},
      received(Suffixed(o.GetName(), "-RECEIVED").c_str(), true, true, holders.group, holders.element),
      locked(Suffixed(o.GetName(), "-LOCKED").c_str(), true, true, &holders),
      totaled(Suffixed(o.GetName(), "-TOTALED").c_str(), true, true, holders.group),
      o(o.o) {}

ImportedBag_RunTimeBase::~ImportedBag_RunTimeBase() = default;

// Fetches each communicator through GetCommunicator, which makes it on first use; a pointer that
// is already set is left as it is.
void ImportedBag_RunTimeBase::Init() {
  if (!holdercommunicator) holdercommunicator = &holders.group->GetCommunicator();
  if (!typecommunicator) typecommunicator = &holders.element->GetCommunicator();
}

ImportedBag_ChangableBase::ImportedBag_ChangableBase(ImportedBag& o)
    : ImportedBag_RunTimeBase(o),
      ImportedBag_InsertAsking(Suffixed(o.GetName(), "-CONNECT-INSERT")),
      ImportedBag_RemoveAsking(Suffixed(o.GetName(), "-CONNECT-REMOVE")) {}

// Also keeps references to the base's run-time (type) and the holder's run-time (holder); Find
// below uses type.
ImportedBag_RunTime<-1>::ImportedBag_RunTime(ImportedBag& o)
    : ImportedBag_RunTimeBase(o), type(*o.base->RunTime()), holder(*o.holder->RunTime()) {}

ImportedBag_Changable<-1>::ImportedBag_Changable(ImportedBag& o)
    : ImportedBag_ChangableBase(o), type(*o.base->RunTime()), holder(*o.holder->RunTime()) {}

namespace {

BagRunTime_Found Wrapped(BagRunTime_Found found, const HolderRunTime_Base& type) {
  // A result with nothing found or no cursor is passed through unchanged.
  if (!found.first.first || !found.second) return found;
  // The cursor is wrapped in a BagRunTime_RecnoRefToRecnoCursor over the element run-time type.
  found.second = new BagRunTime_RecnoRefToRecnoCursor<HolderRunTime_Base>(type, *found.second);
  return found;
}

}  // namespace

BagRunTime_Found ImportedBag_RunTime<-1>::Find(const Recno_Ref& group, const Recno_Ref& start) {
  return Wrapped(ImportedBag_RunTimeBase::Find(group, start), type);
}

BagRunTime_Found ImportedBag_Changable<-1>::Find(const Recno_Ref& group, const Recno_Ref& start) {
  return Wrapped(ImportedBag_RunTimeBase::Find(group, start), type);
}

void ImportedBag::Run() {
  // The changable flag picks one of the two adaptors; the created object is not kept here.
  if (changable)
    new BagRunTime_ChangableAdaptor<ImportedBag_Changable<-1>>(*this);
  else
    new BagRunTime_Adaptor<ImportedBag_RunTime<-1>>(*this);
}
