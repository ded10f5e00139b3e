// The item-model module's state, between set-up and shut-down: the holder
// run-times that build argument records, the run-times of the reserved
// columns, bags and methods, the executors and the two foundries. Shared by
// the module's files only.
#pragma once

#include <QModelIndex>
#include <memory>

#include "render/visual.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"

struct Model_State {
  // Holder run-times: natural, bool, (natural, natural), (Row, natural),
  // ((Row, natural), natural), ((Row, natural), (natural, natural)),
  // (Row, bool), (Row, Row), (((Row, natural), natural), natural); and the
  // holders of the optional methods' arguments.
  HolderRunTime_Base* natural = nullptr;
  HolderRunTime_Base* boolean = nullptr;
  HolderRunTime_Base* size = nullptr;
  HolderRunTime_Base* rownatural = nullptr;
  HolderRunTime_Base* cell = nullptr;
  HolderRunTime_Base* paint = nullptr;
  HolderRunTime_Base* rowbool = nullptr;
  HolderRunTime_Base* rowrow = nullptr;
  HolderRunTime_Base* select = nullptr;
  HolderRunTime_Base* row = nullptr;

  ColumnRunTime_Base* valueatfor = nullptr;
  ColumnRunTime_Base* type = nullptr;
  ColumnRunTime_Base* string = nullptr;
  ColumnRunTime_Base* natural_ = nullptr;
  ColumnRunTime_Base* bool_ = nullptr;
  ColumnRunTime_Base* number = nullptr;
  ColumnRunTime_Base* childrencount = nullptr;
  ColumnRunTime_Base* childat = nullptr;
  ColumnRunTime_Base* selected = nullptr;
  ColumnRunTime_Base* draggable = nullptr;
  ColumnRunTime_Base* candropbefore = nullptr;           // when bound
  ColumnRunTime_Base* candropselectionbefore = nullptr;  // otherwise
  ColumnRunTime_Base* displayatfor = nullptr;
  ColumnRunTime_Base* expanded = nullptr;
  ColumnRunTime_Base* sortkeyfor = nullptr;
  ColumnRunTime_Base* parent = nullptr;  // when bound
  BagRunTime_Base* expandedchildren = nullptr;
  BagRunTime_Base* children = nullptr;

  MethodRunTime_Base* selectmethod = nullptr;
  MethodRunTime_Base* select1 = nullptr;
  MethodRunTime_Base* select2 = nullptr;
  MethodRunTime_Base* dropbefore = nullptr;           // when bound
  MethodRunTime_Base* dropselectionbefore = nullptr;  // otherwise
  MethodRunTime_Base* dragmovebefore = nullptr;
  MethodRunTime_Base* setexpanded = nullptr;
  MethodRunTime_Base* makecurrent = nullptr;
  MethodRunTime_Base* makecurrent1 = nullptr;

  std::unique_ptr<MethodRunTime_Executor> selectexecutor, select1executor, select2executor, dropexecutor,
      dragmoveexecutor, setexpandedexecutor, makecurrentexecutor, makecurrent1executor;

  std::unique_ptr<Visual_Foundry> itemfoundry;  // "ITEM", time-sliced
  std::unique_ptr<Visual_Foundry> rowfoundry;   // "ROW"
};

extern Model_State Model_state;

// The source name of the module's fatal reports.
inline constexpr const char* MODEL_TAG = "render/model";

// A natural record for the program.
inline Recno_Ref Model_Natural(Natural n) { return Model_state.natural->CreateNatural(n); }

// A position or horizontal change for the program: n + 1, or 1000000 - n
// when negative (so -k goes as 1000000 + k).
inline Natural Model_Encoded(int n) { return n < 0 ? Natural(1000000 - n) : Natural(n + 1); }

// A value read as a bool: a bool's own value, a natural other than 0, any
// other record; no record is false.
inline bool Model_Truth(const Recno_Ref& value) {
  if (!value) return false;
  if (value->Kind() == RK_BOOL) return value->GetBool();
  if (value->Kind() == RK_NATURAL) return value->GetNatural() != 0;
  return true;
}

class Model;
class Model_RowInstance;
// The row instance of a valid index (made when needed), or null.
Model_RowInstance* Model_RowOf(const Model& model, const QModelIndex& index);
