// What takes trust away from an imported bag's copy: a change notice for an
// answered part, a soft reset of its tier and a full delete; and the import
// batch of text lines, which changes the copy alone.
#include "events/depend.h"
#include "runtime/holderrt.h"
#include "runtime/importba.h"

Recno_Ref ImportedBag_RunTimeBase::ReadInstance(Readable& in) {
  return ImportedBag_PartRecno::Read(in, *holders.group, *holders.element);
}

void ImportedBag_RunTimeBase::Forget(const Recno_Ref& instance) {
  if (!instance) return;
  const ImportedBag_PartRecno& part = Recno_Generic<ImportedBag_PartRecno>::Get(instance);
  Recno_Ref end;
  LookupPart(part.group, part.start, end, true, false);
}

namespace {

// Visits the part table of every group; the visit may change the table or
// delete its entry, so the groups are gathered before the first visit.
template <class Visit>
void EachTable(ImportedBag_RunTimeBase::Received& received, Visit visit) {
  std::vector<Recno_Ref> groups;
  {
    Store_Item item;
    Record_RecnoOrNull key;
    for (bool found = received.First(item, key); found; found = received.Next(item, key))
      groups.push_back(key.recno);
    received.Release(item);
  }
  for (const Recno_Ref& group : groups) {
    Store_Item item;
    received.Lookup(item, Record_RecnoOrNull(group));
    if (received.Exists(item)) visit(item);
    received.Release(item);
  }
}

}  // namespace

void ImportedBag_RunTimeBase::Reset() {
  DropFiled();
  EachTable(received, [this](Store_Item& item) {
    for (uint32_t segment : received.GetData(item).segments)
      if (segment != 0) Depend::PrimaryChanged(segment);
    received.Delete(item);
  });
}

bool ImportedBag_RunTimeBase::IsVolatile(const Recno_Ref& group) {
  Store_Item item;
  received.Lookup(item, Record_RecnoOrNull(group));
  bool isvolatile = true;
  if (received.Exists(item)) {
    isvolatile = false;
    for (uint32_t state : received.GetData(item).state)
      if (state != ImportedBag_State::VALID) isvolatile = true;
  }
  received.Release(item);
  return isvolatile;
}

// A restore empties the copy without telling the server: the full export
// leaves imported bags out, so removing their data there could never be
// undone. What the copy held is no longer known to agree with the server.
void ImportedBag_RunTimeBase::DeleteAll() {
  Sorted00 groups = GetAll();
  for (size_t i = 0; i < groups.size(); i++) {
    Recno_Ref group = groups.Get(i);
    Sorted00 elements = LocalStretch(group, Recno_Ref(), Recno_Ref());
    if (elements.empty()) continue;
    Cache cache(*this, group, group->PrimaryPartition());
    Engine::Set(cache, elements, true, false, nullptr, false, 0);
    cache.Release();
  }
  EachTable(received, [this](Store_Item& item) {
    ImportedBag_State& table = received.GetDirtyData(item);
    for (size_t pi = 0; pi < table.state.size(); pi++) {
      if (table.segments[pi] != 0) Depend::PrimaryChanged(table.segments[pi]);
      if (table.state[pi] == ImportedBag_State::VALID) table.state[pi] = ImportedBag_State::INVALID;
    }
  });
}

void ImportedBag_RunTimeBase::SetValue(const Recno_Ref& group, const Recno_Ref& recno, bool clear) {
  if (postgroup && (postclear != clear || !group || !postgroup.Equal(group))) FlushIt(true);
  postgroup = group;
  postclear = clear;
  postrecnos.push_back(recno);
}

void ImportedBag_RunTimeBase::FlushIt(bool) {
  if (!postgroup) {
    postrecnos.clear();
    return;
  }
  postrecnos.Sort(true);
  postrecnos.EraseDuplicates();
  Cache cache(*this, postgroup, postgroup->PrimaryPartition());
  Engine::Set(cache, postrecnos, postclear, false, nullptr, false, 0);
  cache.Release();
  postrecnos.clear();
  postgroup.Clear();
}
