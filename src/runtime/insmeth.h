// The run-time of insert and remove methods: invoking computes a group and
// an element; the action puts the element into the bag's group or takes it
// out.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/methhook.h"
#include "runtime/methodrt.h"

// The action that Invoke returns: it holds its own references to the element and the group, and
// the executor runs it at most once and then deletes it.
template <int TAG>
class InsertRemoveMethod_Action : public MethodRunTime_Action {
 public:
  // True puts the element into the group; false takes it out.
  bool insert;
  BagRunTime_Base& bag;
  Recno_Ref recno;
  Recno_Ref group;
  // Copied from the run-time, which takes it from Bag::IsImported.
  bool imported;

  InsertRemoveMethod_Action(bool insert, BagRunTime_Base& bag, const Recno_Ref& recno, const Recno_Ref& group,
                            bool imported)
      : insert(insert), bag(bag), recno(recno), group(group), imported(imported) {}

  // A server tier's bag is left alone while the handshake clashes.
  void Execute() override {
    if (imported && MethodRunTime_hooks.clashcount() != 0) return;
    if (insert)
      bag.Insert(recno, group);
    else
      bag.Remove(recno, group);
  }
  // Never a callback, so the executor's check for queued recalculation or display work never holds
  // it back.
  bool IsCallback() override { return false; }
};

template <int TAG>
class InsertRemoveMethod_RunTime {
 public:
  bool insert;
  BagRunTime_Base& bag;
  ColumnRunTime_Base& group;
  ColumnRunTime_Base& item;
  bool imported;

  // The three run-times are looked up once here, so each Invoke reads them without further lookup.
  InsertRemoveMethod_RunTime(bool insert, Bag& bag, Column& group, Column& item)
      : insert(insert),
        bag(*bag.RunTime().Get()),
        group(*group.RunTime().Get()),
        item(*item.RunTime().Get()),
        imported(bag.IsImported()) {}

  // Reads group and element at record; a pending read on either side marks the result pending even
  // when no action is built. Example: a null group with a ready element gives {null, false,
  // false}, which the executor counts as finished with nothing done.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Level g = group.Get(record);
    Recno_Level e = item.Get(record);
    bool pending = g.second.Pending() || e.second.Pending();
    if (!g.first || !e.first) return MethodRunTime_Invoked{nullptr, pending, false};
    // The element goes to recno and the group to group, and remote is true exactly when the bag is
    // imported.
    return MethodRunTime_Invoked{new InsertRemoveMethod_Action<TAG>(insert, bag, e.first, g.first, imported),
                                 pending, imported};
  }
  // Passes the bits to all three dependencies; the adaptor has already stopped repeated bits.
  void FlagDependencies(uint32_t flags) {
    bag.FlagDependencies(flags);
    group.FlagDependencies(flags);
    item.FlagDependencies(flags);
  }
  // The method takes the records of the group column's holder; the cast only fits the non-const
  // interface.
  HolderRunTime_Base* HolderOf() { return const_cast<HolderRunTime_Base*>(&group.HolderOf()); }
};
