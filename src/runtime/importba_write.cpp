// Local changes of a changeable imported bag: the message of an insert or a
// removal, the locks that keep merges off the changed record until the
// server answers, and those answers. Each change is a journal line whose
// replay makes it again: its message waited for the data file, so the
// server never saw it.
#include "persist/writetok.h"
#include "runtime/holderrt.h"
#include "runtime/importba.h"

namespace {

// Counts the entry at item up or down; counted down from one, it goes.
// False when there is no entry to count down.
template <class Counts>
bool Count(Counts& counts, Store_Item& item, bool up) {
  if (counts.Exists(item)) {
    Record_Natural& count = counts.GetDirtyData(item);
    if (up)
      count.n[0]++;
    else if (count.n[0] <= 1)
      counts.Delete(item);
    else
      count.n[0]--;
    return true;
  }
  if (!up) return false;
  counts.Insert(item, Record_Natural(1));
  return true;
}

}  // namespace

void ImportedBag_RunTimeBase::Lock(const Recno_Ref& record, const Recno_Ref& group, bool lock) {
  Store_Item total;
  totaled.Lookup(total, Record_RecnoNotNull(group));
  if (!Count(totaled, total, lock)) WriteWarning("Unlock conflict - total not found");
  totaled.Release(total);

  Store_Item item;
  locked.Lookup(item, ImportedBag_LockKey(group, record));
  if (!Count(locked, item, lock)) WriteWarning("Unlock conflict - lock not found");
  locked.Release(item);
}

WriteToken* ImportedBag_ChangableBase::PrepareMessage(const Recno_Ref& record, const Recno_Ref& group) {
  Lock(record, group, true);
  auto* token = new WriteToken();
  record->Write(*token);
  group->Write(*token);
  return token;
}

void ImportedBag_ChangableBase::Inserted(const Recno_Ref& record, const Recno_Ref& group) {
  if (Exporting()) ExportInserted(record, group);
  WriteToken* token = PrepareMessage(record, group);
  ImportedBag_InsertAsking::Ask(Protocol_MessageTypes::WRITE, token, o, 0);
}

void ImportedBag_ChangableBase::Removed(const Recno_Ref& record, const Recno_Ref& group) {
  if (Exporting()) ExportDeleted(record, group);
  WriteToken* token = PrepareMessage(record, group);
  ImportedBag_RemoveAsking::Ask(Protocol_MessageTypes::WRITE, token, o, 0);
}

void ImportedBag_ChangableBase::ImportInsert(Import::Line& line) {
  if (!Exim::InJournalReplay()) return ImportedBag_RunTimeBase::ImportInsert(line);
  Recno_Ref element = BaseOf()->ImportRecno(line);
  Recno_Ref group = Engine::HolderOf()->ImportRecno(line);
  if (element && group) InsertRemove(element, group, false);
}

void ImportedBag_ChangableBase::ImportDelete(Import::Line& line) {
  if (!Exim::InJournalReplay()) return ImportedBag_RunTimeBase::ImportDelete(line);
  Recno_Ref element = BaseOf()->ImportRecno(line);
  Recno_Ref group = Engine::HolderOf()->ImportRecno(line);
  if (element && group) InsertRemove(element, group, true);
}

void ImportedBag_ChangableBase::CompressPairQuestion(ImportedBag_InsertTag, WriteToken& token,
                                                     Compressable_Context& context, Writable& out) {
  Init();
  WriteToken_Reader in(token);
  Recno_Ref record = holders.element->ReadRecno(in);
  Recno_Ref group = holders.group->ReadRecno(in);
  if (!record || !group) AssertFail(ERROR_INTERNAL, "runtime/importba_write", 66);
  typecommunicator->SendRecno(context, true, record, out);
  holdercommunicator->SendRecno(context, true, group, out);
}

void ImportedBag_ChangableBase::ReadPairAnswer(ImportedBag_InsertTag, Compressable_Context& context,
                                               Readable& in, bool readonly) {
  Init();
  Recno_CloneContext clone;
  Recno_Ref record = typecommunicator->ReceiveRecno(context, true, in, clone);
  Recno_Ref group;
  if (in.IsOk()) group = holdercommunicator->ReceiveRecno(context, true, in, clone);
  if (!in.IsOk() || !record || !group) {
    in.SetNotOk();
    return;
  }
  if (readonly) return;
  Lock(record, group, false);
}
