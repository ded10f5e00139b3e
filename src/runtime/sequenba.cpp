// The sequence bag's run-time (the factory of tag -11), its strategy and
// its merging cursor.
#include "error/errors.h"
#include "runtime/sequenba_e.h"

SequenceBag_Cursor::~SequenceBag_Cursor() {
  for (Item& item : items) delete item.second;
}

Recno_Ref SequenceBag_Cursor::FindNext() {
  if (items.empty()) return Recno_Ref();
  Recno_Ref result = items[0].first;
  for (size_t i = 1; i < items.size(); i++)
    if (items[i].first.ref != result.ref && items[i].first.FullCompareNN(result) < 0) result = items[i].first;
  for (Item& item : items)
    if (item.first.Equal(result)) item.first.Clear();
  return result;
}

Recno_Level SequenceBag_Cursor::StepNext(const Recno_Ref& start) {
  if (items.empty()) AssertFail(ERROR_INTERNAL, "runtime/sequenba_e", 38);
  // The items that go on are kept in place, in their order.
  Level level(1);
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); i++) {
    Item& item = items[i];
    if (!item.first || (start && item.first.ref != start.ref && item.first.FullCompareNN(start) < 0)) {
      if (!item.second) continue;  // a first that came without a cursor has no rest
      Recno_Level stepped = item.second->StepNext(start);
      level.Absorb(stepped.second);
      if (!stepped.first) {
        delete item.second;
        item.second = nullptr;
        continue;
      }
      item.first = std::move(stepped.first);
    }
    if (kept != i) {
      items[kept].first = std::move(item.first);
      items[kept].second = item.second;
      item.second = nullptr;
    }
    kept++;
  }
  items.resize(kept);
  return Recno_Level(FindNext(), level);
}

void SequenceBag_Cursor::ParcelRest(BagRunTime_ParcelCallback& callback) {
  for (Item& item : items)
    if (item.second) item.second->ParcelRest(callback);
}

SequenceBag_RunTime::SequenceBag_RunTime(SequenceBag& o)
    : type(*o.Base()->RunTime()), holder(*o.HolderOf()->RunTime()) {
  for (const Re<Bag>& bag : o.bags) bags.push_back(bag->RunTime().Get());
}

BagRunTime_Found SequenceBag_RunTime::Find(const Recno_Ref& key, const Recno_Ref& start) {
  Level level(1);
  SequenceBag_Cursor::Items items;
  for (BagRunTime_Base* bag : bags) {
    BagRunTime_Found found = bag->Find(key, start);
    level.Absorb(found.first.second);
    if (found.first.first)
      items.push_back(SequenceBag_Cursor::Item(std::move(found.first.first), found.second));
    else
      delete found.second;
  }
  if (items.empty()) return BagRunTime_Found(Recno_Level(Recno_Ref(), level), nullptr);
  SequenceBag_Cursor* cursor = new SequenceBag_Cursor(std::move(items));
  Recno_Ref first = cursor->FindNext();
  return BagRunTime_Found(Recno_Level(first, level), cursor);
}

Cost SequenceBag_RunTime::GetMaxCost() {
  // Stops at the first bag or partial sum above 31, which is the answer.
  Cost cost(0);
  for (BagRunTime_Base* bag : bags) {
    const Cost one = bag->GetMaxCost();
    if (one.IsTooBig()) return one;
    cost = cost.Add(one);
    if (cost.IsTooBig()) return cost;
  }
  return cost;
}

void SequenceBag::Run() {
  SecondaryBag<-11>::Create(*this);
  // The bags only this one holds are in no object list, so set-up does not
  // install their run-times: they join the installed ones here and are
  // destroyed with them at shut-down.
  if (Object::UnderConstruction()) return;
  for (Bag* bag : Owned()) Object::InstallRunTime(*bag->RunTime().Get());
}
