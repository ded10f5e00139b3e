// Reading an imported bag: the lookup of a group, the check of each part a
// result or a cursor enters, the part question and its wire body.
#include "error/errors.h"
#include "events/depend.h"
#include "persist/writetok.h"
#include "runtime/holderrt.h"
#include "runtime/importba.h"

// For an unseen group a table with one part being asked is made, and that part is asked for.
// Otherwise the part holding recno is checked. Level -1 marks the result pending. The cursor
// carries checkafter, the end of the part just checked.
BagRunTime_Found ImportedBag_RunTimeBase::Find(const Recno_Ref& group, const Recno_Ref& recno) {
  // A null group has no parts and no server side: nothing to ask.
  if (!group) return BagRunTime_Found(Recno_Level(Recno_Ref(), ::Level(1)), nullptr);
  Recno_Ref checkafter;
  bool pending = true;
  {
    Store_Item item;
    received.Lookup(item, Record_RecnoOrNull(group));
    if (received.Exists(item)) {
      const ImportedBag_State& table = received.GetData(item);
      // A null recno reads from the start, in part 0.
      size_t pi = recno ? table.PartOf(*recno) : 0;
      checkafter = table.EndOf(pi);
      pending = CheckPart(group, item, pi);
    } else {
      Depend_PrimarySegment segment = Depend::PutPrimary(false);
      received.Insert(item, ImportedBag_State(segment));
      Depend::SegmentRead(segment);
      AskPart(group, Recno_Ref(), ImportedBag_State::FIRSTSIZE);
    }
    received.Release(item);
  }
  BagRunTime_Found found = PermanentBag::Find(group, recno);
  found.first.second.Absorb(::Level(pending ? -1 : 1));
  CheckResult(group, found.first, checkafter);
  if (!found.first.first) return found;
  found.second = new ImportedBag_Cursor(*this, group, checkafter, found.second);
  return found;
}

bool ImportedBag_RunTimeBase::CheckPart(const Recno_Ref& group, Store_Item& item, size_t pi) {
  Init();
  const ImportedBag_State& table = received.GetData(item);
  // There are Ends() + 1 parts, so pi may equal Ends().
  if (pi > table.Ends()) AssertFail(ERROR_INTERNAL, "runtime/importba_part", 41);
  bool pending = table.state[pi] != ImportedBag_State::VALID;
  // The segment is made on the first read and the read is recorded, so a later change to the part
  // reaches this reader.
  if (table.segments[pi] == 0) received.GetDirtyData(item).segments[pi] = Depend::PutPrimary(false);
  Depend::SegmentRead(table.segments[pi]);
  if (table.state[pi] != ImportedBag_State::INVALID) return pending;
  ImportedBag_State& write = received.GetDirtyData(item);
  // Each ask from an INVALID part halves the size while it is above 10: 16384 becomes 8192.
  uint32_t size = write.maxs[pi];
  if (size > 10) {
    size >>= 1;
    WriteWarning("Halving requested part size to %u", size);
  }
  AskPart(group, write.StartOf(pi), size);
  write.state[pi] = ImportedBag_State::QUESTIONING;
  write.maxs[pi] = size;
  return true;
}

// An element at or before checkafter is still in a checked part. Otherwise the following parts are
// checked one by one until one holds the element. A null element walks to the last part and clears
// checkafter. Example: ends 10, 20, 30, checkafter 10 and element 25 check parts 1 and 2 and stop
// with checkafter 30.
void ImportedBag_RunTimeBase::CheckResult(const Recno_Ref& group, Recno_Level& result,
                                          Recno_Ref& checkafter) {
  if (!checkafter) return;
  const Recno_Ref& element = result.first;
  if (element && element->FullCompare(*checkafter) <= 0) return;
  Store_Item item;
  received.Lookup(item, Record_RecnoOrNull(group));
  if (!received.Exists(item)) {
    // Dropped by a reset since the walk began: its next read asks anew.
    result.second.Absorb(::Level(-1));
    checkafter.Clear();
    received.Release(item);
    return;
  }
  size_t pi = received.GetData(item).PartOf(*checkafter);
  for (;;) {
    pi++;
    bool pending = CheckPart(group, item, pi);
    result.second.Absorb(::Level(pending ? -1 : 1));
    const ImportedBag_State& table = received.GetData(item);
    if (pi >= table.Ends()) {
      checkafter.Clear();
      break;
    }
    checkafter = table.endswith.Get(pi);
    if (element && element->FullCompare(*checkafter) <= 0) break;
  }
  received.Release(item);
}

Recno_Level ImportedBag_Cursor::StepNext(const Recno_Ref& startwith) {
  // Every step is checked, so a walk into an unchecked part asks for it.
  Recno_Level result = cursor->StepNext(startwith);
  source.CheckResult(group, result, checkafter);
  return result;
}

// Queued form: the group, the size word (bit 31: a start follows), the start.
void ImportedBag_RunTimeBase::AskPart(const Recno_Ref& group, const Recno_Ref& startafter, uint32_t max) {
  auto* token = new WriteToken();
  group->Write(*token);
  // Bit 31 marks that a start follows.
  token->Write(unsigned(startafter ? max + 0x80000000u : max));
  if (startafter) startafter->Write(*token);
  ImportedBag_PartAsking::Ask(Protocol_MessageTypes::READ, token, o, 0);
}

// Reads the queued form back and sends the group, the size word and the start in the
// communicators' encoding.
void ImportedBag_RunTimeBase::CompressPairQuestion(ImportedBag_PartTag, WriteToken& token,
                                                   Compressable_Context& context, Writable& out) {
  Init();
  WriteToken_Reader in(token);
  Recno_Ref group = holders.group->ReadRecno(in);
  uint32_t size = 0;
  in.Read(size);
  Recno_Ref start;
  if (size & 0x80000000u) start = holders.element->ReadRecno(in);
  if (!group || ((size & 0x80000000u) && !start)) AssertFail(ERROR_INTERNAL, "runtime/importba_part", 106);
  holdercommunicator->SendRecno(context, true, group, out);
  out.Write(unsigned(size));
  if (start) typecommunicator->SendRecno(context, true, start, out);
}
