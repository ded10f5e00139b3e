// The window module's state, between set-up and shut-down: the run-times of
// the reserved columns and methods, the holder run-times that build the
// methods' arguments, the executors, the foundry "WINDOW" and the close
// bookkeeping. Shared by the module's files and the window kinds.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "render/visual.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"
#include "util/alarm.h"

// The foundry "WINDOW": time-sliced, and woken by the clock's forced class 1
// (the server connection's invalidations), which re-reads every window.
class Window_Foundry : public Visual_Foundry, public Alarm_Event {
 public:
  explicit Window_Foundry(HolderRunTime_Base& holder);
  void WakeUp() override;
};

struct Window_State {
  // "Window"; the argument pairs (Window, String), (Window, Natural) and
  // their tails.
  HolderRunTime_Base* window = nullptr;
  HolderRunTime_Base* windowstring = nullptr;
  HolderRunTime_Base* windownatural = nullptr;
  HolderRunTime_Base* string = nullptr;
  HolderRunTime_Base* natural = nullptr;
  // "Window_ButtonText"'s pair (Window, Natural), when bound.
  HolderRunTime_Base* buttonpair = nullptr;
  // "Window_OtherToolBars"'s pair, when bound.
  HolderRunTime_Base* toolbarpair = nullptr;

  ColumnRunTime_Base* flags = nullptr;
  ColumnRunTime_Base* idlesteps = nullptr;
  ColumnRunTime_Base* closeall = nullptr;
  ColumnRunTime_Base* hidden = nullptr;
  ColumnRunTime_Base* title = nullptr;
  ColumnRunTime_Base* text = nullptr;
  ColumnRunTime_Base* informativetext = nullptr;
  ColumnRunTime_Base* detailedtext = nullptr;  // when bound
  ColumnRunTime_Base* buttontext = nullptr;    // when bound
  ColumnRunTime_Base* style = nullptr;         // when bound
  ColumnRunTime_Base* content = nullptr;
  ColumnRunTime_Base* icon = nullptr;
  ColumnRunTime_Base* closemessage = nullptr;
  ColumnRunTime_Base* menubar = nullptr;
  ColumnRunTime_Base* toolbar = nullptr;
  ColumnRunTime_Base* othertoolbars = nullptr;  // when bound
  ColumnRunTime_Base* contextmenu = nullptr;
  ColumnRunTime_Base* bigtoolbar = nullptr;
  ColumnRunTime_Base* leftstatus = nullptr;
  ColumnRunTime_Base* rightstatus = nullptr;
  ColumnRunTime_Base* modified = nullptr;
  ColumnRunTime_Base* maximum = nullptr;
  ColumnRunTime_Base* value = nullptr;
  MethodRunTime_Base* closerequested = nullptr;
  MethodRunTime_Base* idle = nullptr;

  std::unique_ptr<MethodRunTime_Executor> closerequestedexecutor;  // flag 64
  std::unique_ptr<MethodRunTime_Executor> idleexecutor;            // flag 128
  std::unique_ptr<Window_Foundry> foundry;

  // The main window whose idle tick runs; the fallback parent of child
  // windows.
  QPointer<QWidget> activewindow;
  // A close-all closes the other top-level windows.
  bool incloseall = false;
  // "Window::AbortClose" since the start of the running close check.
  bool closeaborted = false;
};

extern Window_State Window_state;

// The source name of the module's fatal reports.
inline constexpr const char* WINDOW_TAG = "render/window";

// Bits of "Window_Flags".
enum : uint32_t {
  WINDOW_MAIN = 0x1,
  WINDOW_CHILD = 0x2,
  WINDOW_SCROLL = 0x4,
  WINDOW_PROGRESS = 0x8,
  WINDOW_SHOWNOW = 0x10,
  WINDOW_OK = 0x20,
  WINDOW_CANCEL = 0x40,
  WINDOW_YES = 0x80,
  WINDOW_NO = 0x100,
  WINDOW_YESTOALL = 0x200,
  WINDOW_INFORMATION = 0x400,
};

// Positions and sizes from this value up mean that none is given.
inline constexpr uint32_t WINDOW_NONE = 1000000;

// "Window_Flags" of a record, read without registering a dependency.
uint32_t Window_Flags(const Recno_Ref& window);

// The "Window::" built-ins reach the module from set-up to shut-down.
void Window_InstallNatives();
void Window_RemoveNatives();
