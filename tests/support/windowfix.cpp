// The windows' scene: window columns from maps, the window methods logged.
#include "support/windowfix.h"

#include <QCoreApplication>
#include <QPointer>

#include "render/control_box.h"
#include "render/control_state.h"
#include "render/window.h"
#include "render/window_inst.h"
#include "render/window_main.h"
#include "render/window_state.h"
#include "support/program.h"
#include "util/autounlo.h"

// Code 2 builds the real box. Each window column is filled from its map or set by record number,
// and the two window methods are faked with a hook that runs on every call.
WindowScene::WindowScene(ModelProgram& p) : KindScene(p) {
  Control_SetKind(2, Control_MakeBox);
  flagscolumn = &p.Fake(Window_flagscolumn);
  ReservedColumn_Naturals(*flagscolumn, windowflags);
  contentcolumn = &p.Fake(Window_contentcolumn);
  ReservedColumn_Naturals(*contentcolumn, content);
  closemessagecolumn = &p.Fake(Window_closemessagecolumn);
  ReservedColumn_Naturals(*closemessagecolumn, closemessage);
  idlestepscolumn = &p.Fake(Window_idlestepscolumn);
  ReservedColumn_Naturals(*idlestepscolumn, idlesteps);
  hiddencolumn = &p.Fake(Window_hiddencolumn);
  KindFix_Bools(hiddencolumn, hidden);
  closeallcolumn = &p.Fake(Window_closeallcolumn);
  KindFix_Bools(closeallcolumn, closeall);
  titlecolumn = &p.Fake(Window_titlecolumn);
  ReservedColumn_Texts(*titlecolumn, titles);
  // Each call is logged as "<name> <argument text>" both in the fake's own calls and in the
  // scene's shared calls, so tests can check the order across both methods. Every call also copies
  // the fake's refuse into its pending.
  for (auto [handle, name] : {std::pair{&Window_closerequestedmethod, "Window_CloseRequested"},
                              std::pair{&Window_idlemethod, "Window_Idle"}}) {
    ReservedMethod& fake = p.Fake(*handle);
    // The lambda keeps its own std::string copy of the name, because the pair's pointer belongs to
    // the loop's initializer list.
    const std::string text = name;
    fake.during = [this, &fake, text](const Recno_Ref& r) {
      std::string call = text + " " + ModelProgram_Text(r);
      fake.calls.push_back(call);
      calls.push_back(call);
      fake.pending = fake.refuse;
    };
    methods[text] = &fake;
  }
}

// The widgets are collected as QPointers before any is deleted. A widget that an earlier deletion
// already destroyed then reads as null, and deleting null does nothing. This also keeps the
// deletions from running while the foundry's list is being walked.
WindowScene::~WindowScene() {
  if (!Window_state.foundry) return;
  std::vector<QPointer<QWidget>> open;
  for (Visual_Instance* instance : Window_state.foundry->All())
    open.emplace_back(instance->ToWindow()->Widget());
  for (QPointer<QWidget>& widget : open) delete widget.data();
}

Recno_Ref WindowScene::WindowRecord(Natural n) { return Window_state.window->CreateNatural(n); }

QWidget* WindowScene::Open(Natural n, Natural width, Natural height, Natural x, Natural y) {
  QWidget* widget;
  {
    // The frame is closed before Settle and before events are processed.
    AutoUnlocker<String> frame;
    widget = Window::Create(WindowRecord(n), x, y, width, height, 0, nullptr);
  }
  Settle();
  // Events queued while the window was made are delivered before the widget is returned.
  QCoreApplication::processEvents();
  return widget;
}

Window_Instance* WindowScene::Find(Natural n) {
  AutoUnlocker<String> frame;
  // The result is null when no window exists for record n; Main passes that null on.
  return Window_Find(WindowRecord(n));
}

Window_MainWindowInstance* WindowScene::Main(Natural n) {
  Window_Instance* window = Find(n);
  return window ? window->ToMainWindow() : nullptr;
}

std::string WindowProgram() {
  std::string text = KindProgram();
  // Only the first occurrence of the exact "Window" declaration is replaced.
  ReplaceOnce(text, "window: FREE_HOLDER \"Window\"", "window: NATURAL_HOLDER");
  return text;
}
