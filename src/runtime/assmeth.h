// The run-time of an assignment: invoking finds the record to change
// through the reference column and the new value through the right column,
// both on the receiver; the action applies the value to the left column.
#pragma once

#include "objects/assmeth.h"
#include "runtime/columnrt.h"
#include "runtime/methhook.h"
#include "runtime/methodrt.h"

template <int TAG>
class AssignMethod_Action : public MethodRunTime_Action {
 public:
  ColumnRunTime_Base& left;
  Recno_Ref recno;
  Recno_Ref value;  // may be null
  bool imported;

  AssignMethod_Action(ColumnRunTime_Base& left, const Recno_Ref& recno, const Recno_Ref& value, bool imported)
      : left(left), recno(recno), value(value), imported(imported) {}

  // A server tier's column is left alone while the handshake clashes.
  void Execute() override {
    if (imported && MethodRunTime_hooks.clashcount() != 0) return;
    Change change(Change::REPLACE, value);
    Natural version = 4294967295u;
    left.Apply(recno, version, change);
  }
  bool IsCallback() override { return false; }
};

template <int TAG>
class AssignMethod_RunTime {
 public:
  ColumnRunTime_Base& reference;
  ColumnRunTime_Base& left;
  ColumnRunTime_Base& right;
  bool imported;

  explicit AssignMethod_RunTime(AssignMethod& o)
      : reference(*o.reference->RunTime().Get()),
        left(*o.left->RunTime().Get()),
        right(*o.right->RunTime().Get()),
        imported(o.left->IsImported()) {}

  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Level target = reference.Get(record);
    if (!target.first) return MethodRunTime_Invoked{nullptr, target.second.Pending(), false};
    Recno_Level value = right.Get(record);
    return MethodRunTime_Invoked{new AssignMethod_Action<TAG>(left, target.first, value.first, imported),
                                 target.second.Pending() || value.second.Pending(), imported};
  }
  // The left column is written, not read.
  void FlagDependencies(uint32_t flags) {
    reference.FlagDependencies(flags);
    right.FlagDependencies(flags);
  }
  HolderRunTime_Base* HolderOf() { return const_cast<HolderRunTime_Base*>(&reference.HolderOf()); }
};
