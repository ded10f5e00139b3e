// The menu module's state, between set-up and shut-down: the holder
// run-times that build item positions, the run-times of the reserved
// columns and of "Menu_Consume", its executor, the foundry "MENU" and the
// tray menu. Shared by the module's files only.
#pragma once

#include <memory>

#include "render/visual.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"

class Menu_MenuInstance;

struct Menu_State {
  // "Menu", its pair (Menu, natural) and natural.
  HolderRunTime_Base* menu = nullptr;
  HolderRunTime_Base* position = nullptr;
  HolderRunTime_Base* natural = nullptr;

  ColumnRunTime_Base* itemcount = nullptr;
  ColumnRunTime_Base* itemat = nullptr;
  ColumnRunTime_Base* separator = nullptr;
  ColumnRunTime_Base* dontcommit = nullptr;  // when bound
  ColumnRunTime_Base* text = nullptr;
  ColumnRunTime_Base* visible = nullptr;
  ColumnRunTime_Base* tooltip = nullptr;
  ColumnRunTime_Base* help = nullptr;
  ColumnRunTime_Base* enabled = nullptr;
  ColumnRunTime_Base* isdefault = nullptr;
  ColumnRunTime_Base* checked = nullptr;
  ColumnRunTime_Base* shortcut = nullptr;
  ColumnRunTime_Base* icon = nullptr;
  ColumnRunTime_Base* submenu = nullptr;
  MethodRunTime_Base* consume = nullptr;

  std::unique_ptr<MethodRunTime_Executor> consumeexecutor;
  std::unique_ptr<Visual_Foundry> foundry;  // "MENU", time-sliced
  Menu_MenuInstance* tray = nullptr;        // the tray icon's menu, owned
};

extern Menu_State Menu_state;

// The source name of the module's fatal reports.
inline constexpr const char* MENU_TAG = "render/menu";

// A bool column's value: true only for a bool record that is true.
inline bool Menu_True(const Recno_Ref& value) {
  return value && value->Kind() == RK_BOOL && value->GetBool();
}
