// Part answers of an imported bag: every check of the body before the first
// change, the settling of the part (valid, split or off), the one-pass merge
// that leaves locked records alone, and the filing of the answered part for
// change notices.
#include "connect/compress.h"
#include "events/depend.h"
#include "runtime/holderrt.h"
#include "runtime/importba.h"

namespace {

// A count word equal to this marks an off answer: no records follow, and the asked part is settled
// INVALID so that its next read asks again.
constexpr uint32_t OFFANSWER = 0xFFFFFFFFu;
// Bit 31 of the count word says more records follow, so the part splits after the last record
// received; the low bits are the record count.
constexpr uint32_t CONTINUED = 0x80000000u;
// The most records one answer may carry; a larger count fails the stream.
constexpr uint32_t MAXRECORDS = 100000000u;

}  // namespace

// Each record must come strictly after the one before. Example: with start 5, the records 5, 7, 9
// pass and the caller drops the leading 5; the records 7, 6 fail at 6. A repeat anywhere but the
// first record also fails.
bool ImportedBag_RunTimeBase::ReadRecords(Compressable_Context& context, Readable& in, uint32_t n,
                                          const Recno_Ref& start, Sorted00& recnos) {
  Recno_CloneContext clone;
  Recno_Ref previous = start;
  for (uint32_t i = 0; i < n; i++) {
    Recno_Ref record = typecommunicator->ReceiveRecno(context, true, in, clone);
    if (!in.IsOk()) return false;
    if (!record) {
      WriteWarning("Communication error: empty recno!");
      in.SetNotOk();
      return false;
    }
    // The first record may repeat the start (it is dropped); none may come
    // before it.
    int c = previous ? record->FullCompare(*previous) : 1;
    if (c < 0 || (c == 0 && (i > 0 || !start))) {
      StdString now = holders.element->RecnoToString(record, false);
      StdString before = holders.element->RecnoToString(previous, false);
      WriteWarning("Communication error: duplicate recno! %s ... %s", now.c_str(), before.c_str());
      in.SetNotOk();
      return false;
    }
    recnos.push_back(record);
    previous = record;
  }
  return true;
}

// The body holds the dependency numbers, a flag word, the start when the flag is nonzero, the
// group, the count word and then the records. With readonly the whole body is read and checked but
// nothing is changed.
void ImportedBag_RunTimeBase::ReadPairAnswer(ImportedBag_PartTag, Compressable_Context& context, Readable& in,
                                             bool readonly) {
  if (!Forgetable_Readable::ReadDependencies(in)) {
    in.SetNotOk();
    return;
  }
  Init();
  Recno_CloneContext clone;
  uint32_t flag = 0;
  in.Read(flag);
  if (!in.IsOk()) return;
  Recno_Ref start;
  if (flag != 0) {
    start = typecommunicator->ReceiveRecno(context, true, in, clone);
    if (!in.IsOk()) return;
    if (!start) {
      WriteWarning("startafter empty!");
      in.SetNotOk();
      return;
    }
  }
  Recno_Ref group = holdercommunicator->ReceiveRecno(context, true, in, clone);
  if (!in.IsOk()) return;
  if (!group) {
    WriteWarning("group empty!");
    in.SetNotOk();
    return;
  }
  uint32_t count = 0;
  in.Read(count);
  if (!in.IsOk()) return;
  if (count == OFFANSWER) {
    // Readonly stops before any change to the part table.
    if (readonly) return;
    Recno_Ref end;
    if (!LookupPart(group, start, end, false, true)) {
      WriteWarning("Communication error: part not found!");
      in.SetNotOk();
    }
    return;
  }
  bool tobecontinued = (count & CONTINUED) != 0;
  uint32_t n = count & ~CONTINUED;
  if (n > MAXRECORDS) {
    WriteWarning("Communication error: part size too big!");
    in.SetNotOk();
    return;
  }
  // The threshold rises past each warned size. After a 5000-record answer, only answers above 6000
  // warn again.
  if (n > ImportedBag_toreport) {
    WriteWarning("ImportedBag %s read %u items", PartQuestionName().c_str(), n);
    ImportedBag_toreport = n + 1000;
  }
  // A continued answer must end at a record, because that record becomes the new part end.
  if (tobecontinued && n == 0) {
    WriteWarning("Communication error: empty part with continuation!");
    in.SetNotOk();
    return;
  }
  Sorted00 recnos;
  if (!ReadRecords(context, in, n, start, recnos)) return;
  // A record equal to the start belongs to the part before.
  if (start && !recnos.empty() && recnos[0]->Equal(*start)) recnos.erase(recnos.begin());
  if (tobecontinued && recnos.empty()) {
    WriteWarning("Communication error: empty part with continuation!");
    in.SetNotOk();
    return;
  }
  if (readonly) return;

  // A continued answer splits the part at its last record, and a final one keeps the part's own
  // end. Example: if the part ends at 20, a continued answer up to 15 gives parts ending at 15 and
  // 20. A continued answer up to 25 leaves the end at 20, and the records past 20 are cut off by
  // upto below.
  Recno_Ref endswith = tobecontinued ? recnos.Back() : Recno_Ref();
  if (!LookupPart(group, start, endswith, false, false)) {
    WriteWarning("Communication error: part not found!");
    in.SetNotOk();
    return;
  }

  // One pass over the local stretch and the records received up to its end.
  Sorted00 local = LocalStretch(group, start, endswith);
  // Only a group with a TOTALED entry can hold locks, so the LOCKED lookup for each record is
  // skipped for every other group.
  Store_Item totalitem;
  totaled.Lookup(totalitem, Record_RecnoNotNull(group));
  bool locks = totaled.Exists(totalitem);
  totaled.Release(totalitem);
  Sorted00 deletes, inserts;
  size_t r = 0, l = 0;
  size_t upto = recnos.size();  // records beyond the stretch belong to another part
  if (endswith)
    while (upto > 0 && recnos[upto - 1]->FullCompare(*endswith) > 0) upto--;
  // This is a merge of two sorted runs. A record in both stays, a record only received is inserted
  // and a record only local is deleted, unless a lock of an unanswered local change holds it.
  // Example: received 3, 5 and local 3, 4 give a delete of 4 and an insert of 5.
  while (r < upto || l < local.size()) {
    int c = r >= upto ? 1 : l >= local.size() ? -1 : recnos[r]->FullCompare(*local[l]);
    if (c == 0) {
      r++;
      l++;
    } else if (c < 0) {
      Recno_Ref record = recnos.Get(r++);
      if (!locks || !IsLocked(group, record)) inserts.push_back(record);
    } else {
      Recno_Ref record = local.Get(l++);
      if (!locks || !IsLocked(group, record)) deletes.push_back(record);
    }
  }
  // Deletes are applied before inserts, both through one cache of the group's primary partition.
  if (!deletes.empty() || !inserts.empty()) {
    Cache cache(*this, group, group->PrimaryPartition());
    if (!deletes.empty()) Engine::Set(cache, deletes, true, false, nullptr, false, 0);
    if (!inserts.empty()) Engine::Set(cache, inserts, false, false, nullptr, false, 0);
    cache.Release();
  }
  // The part is filed under (group, start), so a change notice for it reaches Forget, which turns
  // the part from VALID to INVALID.
  FileAnswer(ImportedBag_PartRecno::Make(group, start), context.Backend());
}

Sorted00 ImportedBag_RunTimeBase::LocalStretch(const Recno_Ref& group, const Recno_Ref& start,
                                               const Recno_Ref& end) {
  // Read from the store, past the group's value slot, which may still hold
  // a run from before an earlier merge of this step.
  Sorted00 elements;
  PersistentBag_Cursor cursor;
  cursor.partition = group->PrimaryPartition();
  cursor.group = group;
  if (!ExistsGet(cursor, false)) return elements;
  // Engine::Find may land on start itself, which the next line skips.
  for (Recno_Ref e = Engine::Find(start, cursor, false, false, true); e;
       e = Engine::StepNext(cursor, false)) {
    if (start && e->FullCompare(*start) <= 0) continue;
    if (end && e->FullCompare(*end) > 0) break;
    elements.push_back(e);
  }
  return elements;
}

// True when LOCKED holds a count for the (group, record) key.
bool ImportedBag_RunTimeBase::IsLocked(const Recno_Ref& group, const Recno_Ref& record) {
  Store_Item item;
  locked.Lookup(item, ImportedBag_LockKey(group, record));
  bool found = locked.Exists(item);
  locked.Release(item);
  return found;
}

// The part after startafter is found by lower bound. With ends 10, 20 and startafter 10 it is part
// 1, from after 10 up to 20. A startafter that is not an end, a missing table, or a part not in
// the wanted state gives false.
bool ImportedBag_RunTimeBase::LookupPart(const Recno_Ref& group, const Recno_Ref& startafter,
                                         Recno_Ref& endswith, bool withinforget, bool isoff) {
  Store_Item item;
  received.Lookup(item, Record_RecnoOrNull(group));
  if (!received.Exists(item)) {
    received.Release(item);
    return false;
  }
  const ImportedBag_State& table = received.GetData(item);
  size_t pi = 0;
  if (startafter) {
    size_t at = table.PartOf(*startafter);
    if (at >= table.Ends() || !table.endswith[at]->Equal(*startafter)) {
      received.Release(item);
      return false;
    }
    pi = at + 1;
  }
  // A forget applies only to an answered (VALID) part, and an answer only to a part being asked.
  uint32_t wanted = withinforget ? ImportedBag_State::VALID : ImportedBag_State::QUESTIONING;
  if (table.state[pi] != wanted) {
    received.Release(item);
    return false;
  }
  ImportedBag_State& write = received.GetDirtyData(item);
  // Readers of this part's segment learn that its contents may have changed.
  if (write.segments[pi] != 0) Depend::PrimaryChanged(write.segments[pi]);
  Recno_Ref old = write.EndOf(pi);
  // Example of a split: ends 10, 20 with endswith 15 for part 1 become 10, 15, 20. The new part 1
  // is VALID with no segment yet, and the old part, now part 2, is INVALID and keeps its segment
  // and size.
  if (endswith && (!old || endswith->FullCompare(*old) < 0)) {
    write.state[pi] = ImportedBag_State::INVALID;
    write.endswith.insert(write.endswith.begin() + ptrdiff_t(pi), endswith);
    write.state.insert(write.state.begin() + ptrdiff_t(pi), ImportedBag_State::VALID);
    write.segments.insert(write.segments.begin() + ptrdiff_t(pi), 0);
    write.maxs.insert(write.maxs.begin() + ptrdiff_t(pi), ImportedBag_State::FIRSTSIZE);
    if (write.Ends() % 1000 == 0)
      WriteWarning("endswith in %s reaches size of %u", "unknown", unsigned(write.Ends()));
  } else {
    write.state[pi] = withinforget || isoff ? ImportedBag_State::INVALID : ImportedBag_State::VALID;
    endswith = old;
  }
  received.Release(item);
  return true;
}
