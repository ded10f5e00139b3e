// The window module: the reserved objects with their load-time checks,
// set-up (run-times, the foundry, the executors), the steps and commit
// hooks, shut-down with the opening statistics, and the window operations.
#include "render/window.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "error/errors.h"
#include "render/binder.h"
#include "render/control.h"
#include "render/key.h"
#include "render/menu.h"
#include "render/window_dialog.h"
#include "render/window_inst.h"
#include "render/window_main.h"
#include "render/window_state.h"
#include "runtime/methhook.h"
#include "util/autounlo.h"

// The handles of the reserved names, set by the binders below while the program loads and emptied
// by ClearHandles at shut-down; Setup turns each one into its run-time in Window_state.
Re2<Column> Window_bigtoolbarcolumn;
Re2<Column> Window_buttontextcolumn;
Re2<Column> Window_closeallcolumn;
Re2<Column> Window_closemessagecolumn;
Re2<Method> Window_closerequestedmethod;
Re2<Column> Window_contentcolumn;
Re2<Column> Window_contextmenucolumn;
Re2<Column> Window_detailedtextcolumn;
Re2<Column> Window_flagscolumn;
Re2<Column> Window_hiddencolumn;
Re2<Column> Window_iconcolumn;
Re2<Method> Window_idlemethod;
Re2<Column> Window_idlestepscolumn;
Re2<Column> Window_informativetextcolumn;
Re2<Column> Window_leftstatuscolumn;
Re2<Column> Window_maximumcolumn;
Re2<Column> Window_menubarcolumn;
Re2<Column> Window_modifiedcolumn;
Re2<Column> Window_othertoolbarscolumn;
Re2<Column> Window_rightstatuscolumn;
Re2<Column> Window_stylecolumn;
Re2<Column> Window_textcolumn;
Re2<Column> Window_titlecolumn;
Re2<Column> Window_toolbarcolumn;
Re2<Column> Window_valuecolumn;
Re2<Holder> Window_holder;


// Window_state holds what Setup resolves: the run-times, the foundry and the executors. Setup and
// Shutdown both reset it to a default Window_State, so a second set-up starts from nothing left
// over.
Window_State Window_state;

namespace {

// The executors' bits.
constexpr uint32_t CLOSEREQUESTEDFLAGS = 64;
// The two executor bits, 64 and 128, are distinct so that the close-request and idle executors
// made in SetupExecutors stay apart.
constexpr uint32_t IDLEFLAGS = 128;

// Set-up meets a required name the program left unbound.
constexpr int REQUIREDLINE = 1145;

// The module's own letters: W "Window", E "Menu", C "Control".
bool IsWindowLeaf(const Re<Holder>& holder, char kind) {
  // Any letter other than W, E or C falls through to false, so such a kind is never a leaf of this
  // module.
  switch (kind) {
    case 'W':
      return Binder_Is(holder, Window_holder);
    case 'E':
      return Menu::IsMenu(holder);
    case 'C':
      return Control::IsControl(holder);
  }
  return false;
}

// Every column and method binder in this file passes these checks: the module's tag together with
// its own leaf test.
const Binder_Checks CHECKS = {WINDOW_TAG, IsWindowLeaf};

// Forwards unchanged to Binder_Column. For example, FlagsColumn binds on the window record "W"
// with the value letter 'N' as a static column; ButtonTextColumn binds on the pair "(WN)" instead.
void Bind(Re2<Column>& handle, Re<Column> column, const char* on, char value, bool isstatic, int line) {
  Binder_Column(CHECKS, handle, column, on, value, isstatic, line);
}

// Each entry pairs "is bound" with the name reported when it is not. Window_ButtonText,
// Window_DetailedText, Window_Style and Window_OtherToolBars are not listed, so a program may
// leave those four unbound.
void RequireBound() {
  Binder_RequireBound("Window",
                      {
                          {!Window_holder.Empty(), "Window"},
                          {!Window_flagscolumn.Empty(), "Window_Flags"},
                          {!Window_idlestepscolumn.Empty(), "Window_IdleSteps"},
                          {!Window_closeallcolumn.Empty(), "Window_CloseAll"},
                          {!Window_hiddencolumn.Empty(), "Window_Hidden"},
                          {!Window_titlecolumn.Empty(), "Window_Title"},
                          {!Window_textcolumn.Empty(), "Window_Text"},
                          {!Window_informativetextcolumn.Empty(), "Window_InformativeText"},
                          {!Window_contentcolumn.Empty(), "Window_Content"},
                          {!Window_iconcolumn.Empty(), "Window_Icon"},
                          {!Window_closemessagecolumn.Empty(), "Window_CloseMessage"},
                          {!Window_menubarcolumn.Empty(), "Window_MenuBar"},
                          {!Window_toolbarcolumn.Empty(), "Window_ToolBar"},
                          {!Window_contextmenucolumn.Empty(), "Window_ContextMenu"},
                          {!Window_bigtoolbarcolumn.Empty(), "Window_BigToolBar"},
                          {!Window_leftstatuscolumn.Empty(), "Window_LeftStatus"},
                          {!Window_rightstatuscolumn.Empty(), "Window_RightStatus"},
                          {!Window_modifiedcolumn.Empty(), "Window_Modified"},
                          {!Window_maximumcolumn.Empty(), "Window_Maximum"},
                          {!Window_valuecolumn.Empty(), "Window_Value"},
                          {!Window_closerequestedmethod.Empty(), "Window_CloseRequested"},
                          {!Window_idlemethod.Empty(), "Window_Idle"},
                      },
                      WINDOW_TAG, REQUIREDLINE);
}

// Erases all 23 column handles, then both method handles, then the holder. After this IsWindow is
// false and RequireBound would fail again until the program binds anew.
void ClearHandles() {
  for (Re2<Column>* c :
       {&Window_bigtoolbarcolumn, &Window_buttontextcolumn, &Window_closeallcolumn, &Window_closemessagecolumn,
        &Window_contentcolumn, &Window_contextmenucolumn, &Window_detailedtextcolumn, &Window_flagscolumn,
        &Window_hiddencolumn, &Window_iconcolumn, &Window_idlestepscolumn, &Window_informativetextcolumn,
        &Window_leftstatuscolumn, &Window_maximumcolumn, &Window_menubarcolumn, &Window_modifiedcolumn,
        &Window_othertoolbarscolumn, &Window_rightstatuscolumn, &Window_stylecolumn, &Window_textcolumn,
        &Window_titlecolumn, &Window_toolbarcolumn, &Window_valuecolumn})
    c->Erase();
  Window_closerequestedmethod.Erase();
  Window_idlemethod.Erase();
  Window_holder.Erase();
}

// The run-time of the pair holder's tail type. For the close-request method bound on "(WS)" this
// is the string side; for the idle method on "(WN)" it is the natural side.
HolderRunTime_Base* Tail(const Re<Holder>& pair) { return Binder_HolderRT(pair->TailType()); }

}  // namespace

// ---------------------------------------------------------------- binders

void Window::WindowHolder(Re<Holder> holder) { Window_holder = holder; }
// This is false while Window_holder is empty, which holds before binding and after ClearHandles.
bool Window::IsWindow(Re<Holder> holder) { return Binder_Is(holder, Window_holder); }

// Flags is bound static, and Window_Flags depends on that because it reads the value with
// GetStatic2. IdleSteps, CloseAll, the menu and tool bars, the context menu and both status bars
// are static as well; the remaining columns are not.
void Window::FlagsColumn(Re<Column> column) { Bind(Window_flagscolumn, column, "W", 'N', true, 951); }
void Window::IdleStepsColumn(Re<Column> column) { Bind(Window_idlestepscolumn, column, "W", 'N', true, 959); }
void Window::CloseAllColumn(Re<Column> column) { Bind(Window_closeallcolumn, column, "W", 'B', true, 967); }
void Window::HiddenColumn(Re<Column> column) { Bind(Window_hiddencolumn, column, "W", 'B', false, 975); }
void Window::TitleColumn(Re<Column> column) { Bind(Window_titlecolumn, column, "W", 'S', false, 982); }
void Window::TextColumn(Re<Column> column) { Bind(Window_textcolumn, column, "W", 'S', false, 989); }
void Window::InformativeTextColumn(Re<Column> column) {
  Bind(Window_informativetextcolumn, column, "W", 'S', false, 996);
}
void Window::DetailedTextColumn(Re<Column> column) {
  Bind(Window_detailedtextcolumn, column, "W", 'S', false, 1003);
}
void Window::ButtonTextColumn(Re<Column> column) {
  // This column is on (window, number) pairs rather than on the window record, so Setup looks up
  // its pair holder separately as s.buttonpair.
  Bind(Window_buttontextcolumn, column, "(WN)", 'S', false, 1010);
}
void Window::StyleColumn(Re<Column> column) { Bind(Window_stylecolumn, column, "W", 'S', false, 1019); }
void Window::ContentColumn(Re<Column> column) { Bind(Window_contentcolumn, column, "W", 'C', false, 1026); }
void Window::IconColumn(Re<Column> column) { Bind(Window_iconcolumn, column, "W", 'S', false, 1035); }
void Window::CloseMessageColumn(Re<Column> column) {
  Bind(Window_closemessagecolumn, column, "W", 'W', false, 1042);
}
void Window::MenuBarColumn(Re<Column> column) { Bind(Window_menubarcolumn, column, "W", 'E', true, 1049); }
void Window::ToolBarColumn(Re<Column> column) { Bind(Window_toolbarcolumn, column, "W", 'E', true, 1057); }
void Window::OtherToolBarsColumn(Re<Column> column) {
  Bind(Window_othertoolbarscolumn, column, "(WN)", 'E', true, 1065);
}
void Window::ContextMenuColumn(Re<Column> column) {
  Bind(Window_contextmenucolumn, column, "W", 'E', true, 1075);
}
void Window::BigToolBarColumn(Re<Column> column) {
  Bind(Window_bigtoolbarcolumn, column, "W", 'B', false, 1083);
}
void Window::LeftStatusColumn(Re<Column> column) {
  Bind(Window_leftstatuscolumn, column, "W", 'C', true, 1090);
}
void Window::RightStatusColumn(Re<Column> column) {
  Bind(Window_rightstatuscolumn, column, "W", 'C', true, 1098);
}
void Window::ModifiedColumn(Re<Column> column) { Bind(Window_modifiedcolumn, column, "W", 'B', false, 1106); }
void Window::MaximumColumn(Re<Column> column) { Bind(Window_maximumcolumn, column, "W", 'N', false, 1113); }
void Window::ValueColumn(Re<Column> column) { Bind(Window_valuecolumn, column, "W", 'N', false, 1120); }
void Window::CloseRequestedMethod(Re<Method> method) {
  // The close-request call-back runs on (window, string) pairs and the idle one on (window,
  // natural) pairs; Setup takes its string and natural run-times from the tails of these two
  // holders.
  Binder_Method(CHECKS, Window_closerequestedmethod, method, "(WS)", 1127);
}
void Window::IdleMethod(Re<Method> method) { Binder_Method(CHECKS, Window_idlemethod, method, "(WN)", 1135); }

// ---------------------------------------------------------------- the foundry

Window_Foundry::Window_Foundry(HolderRunTime_Base& holder) : Visual_Foundry(holder, "WINDOW", true) {}

// The alarm's wake-up postpones every window's record, so the following Steps re-read each window.
void Window_Foundry::WakeUp() { UpdateAll(); }

// Returns 0 before Setup or after Shutdown (no flags run-time) and for no record. The read runs
// inside a string frame that ends at return, and a value that is not a natural counts as 0.
uint32_t Window_Flags(const Recno_Ref& window) {
  ColumnRunTime_Base* flags = Window_state.flags;
  if (!flags || !window) return 0;
  AutoUnlocker<String> frame;
  return uint32_t(flags->GetStatic2(window, nullptr).GetNaturalOrZero());
}

// ---------------------------------------------------------------- lifecycle

void Window::Setup() {
  // This must come first, because the lines below dereference the method handles with HolderOf.
  RequireBound();
  Window_State& s = Window_state;
  s = Window_State();
  Re<Holder> closerequested = Window_closerequestedmethod->HolderOf();
  Re<Holder> idle = Window_idlemethod->HolderOf();
  s.string = Tail(closerequested);
  s.natural = Tail(idle);
  s.windowstring = Binder_HolderRT(closerequested);
  s.windownatural = Binder_HolderRT(idle);
  // These two pair holders are optional: their run-times stay at the default when the column is
  // unbound.
  if (!Window_buttontextcolumn.Empty()) s.buttonpair = Binder_HolderRT(Window_buttontextcolumn->HolderOf());
  if (!Window_othertoolbarscolumn.Empty())
    s.toolbarpair = Binder_HolderRT(Window_othertoolbarscolumn->HolderOf());

  s.flags = Binder_ColumnRT(Window_flagscolumn);
  s.idlesteps = Binder_ColumnRT(Window_idlestepscolumn);
  s.closeall = Binder_ColumnRT(Window_closeallcolumn);
  s.hidden = Binder_ColumnRT(Window_hiddencolumn);
  s.title = Binder_ColumnRT(Window_titlecolumn);
  s.text = Binder_ColumnRT(Window_textcolumn);
  s.informativetext = Binder_ColumnRT(Window_informativetextcolumn);
  s.detailedtext = Binder_ColumnRT(Window_detailedtextcolumn);
  s.buttontext = Binder_ColumnRT(Window_buttontextcolumn);
  s.style = Binder_ColumnRT(Window_stylecolumn);
  s.content = Binder_ColumnRT(Window_contentcolumn);
  s.icon = Binder_ColumnRT(Window_iconcolumn);
  s.closemessage = Binder_ColumnRT(Window_closemessagecolumn);
  s.menubar = Binder_ColumnRT(Window_menubarcolumn);
  s.toolbar = Binder_ColumnRT(Window_toolbarcolumn);
  s.othertoolbars = Binder_ColumnRT(Window_othertoolbarscolumn);
  s.contextmenu = Binder_ColumnRT(Window_contextmenucolumn);
  s.bigtoolbar = Binder_ColumnRT(Window_bigtoolbarcolumn);
  s.leftstatus = Binder_ColumnRT(Window_leftstatuscolumn);
  s.rightstatus = Binder_ColumnRT(Window_rightstatuscolumn);
  s.modified = Binder_ColumnRT(Window_modifiedcolumn);
  s.maximum = Binder_ColumnRT(Window_maximumcolumn);
  s.value = Binder_ColumnRT(Window_valuecolumn);
  s.closerequested = Binder_MethodRT(Window_closerequestedmethod);
  s.idle = Binder_MethodRT(Window_idlemethod);

  // The foundry is built on the window holder's run-time and registered with the alarm, which
  // reaches it through WakeUp.
  s.window = Binder_HolderRT(Window_holder);
  s.foundry = std::make_unique<Window_Foundry>(*s.window);
  Alarm::Register(s.foundry.get(), -1);

  // These hooks let method run-time ask about the window foundry; Shutdown restores them to the
  // defaults.
  MethodRunTime_hooks.windowinupdate = Window::InUpdate;
  MethodRunTime_hooks.windowempty = Window::Empty;
  Window_InstallNatives();
}

// This must run after Setup, since it reads the closerequested and idle method run-times that
// Setup stores.
void Window::SetupExecutors() {
  Window_State& s = Window_state;
  s.closerequestedexecutor = Binder_Executor(s.closerequested, CLOSEREQUESTEDFLAGS);
  s.idleexecutor = Binder_Executor(s.idle, IDLEFLAGS);
}

// Without a foundry, Step reports no work, InUpdate is false and Empty is true.
bool Window::Step() { return Window_state.foundry && Window_state.foundry->Step(); }
bool Window::InUpdate() { return Window_state.foundry && Window_state.foundry->InUpdate(); }
bool Window::Empty() { return !Window_state.foundry || Window_state.foundry->Empty(); }

void Window::BeforeFlush() {
  if (Window_state.foundry) Window_state.foundry->BeforeFlush();
}

// The main windows' common segments are reset before the foundry's AfterFlush restores the records
// and re-reads every instance.
void Window::AfterFlush() {
  if (!Window_state.foundry) return;
  Window_MainWindowInstance::ResetCommonSegments();
  Window_state.foundry->AfterFlush();
}

// The widgets are collected first because deleting one can destroy others and unregister their
// instances, which changes the foundry's set. A QPointer whose widget is already gone is null, and
// deleting null does nothing. ToWindow is fatal for non-window kinds, so this foundry may hold
// only windows. BeforeFlush then saves the records.
void Window::Stop() {
  Window_State& s = Window_state;
  if (!s.foundry) return;
  std::vector<QPointer<QWidget>> open;
  for (Visual_Instance* instance : s.foundry->All()) open.emplace_back(instance->ToWindow()->Widget());
  for (QPointer<QWidget>& widget : open) delete widget.data();
  BeforeFlush();
}

// The order matters: statistics, natives, hooks and executors go first; then the foundry leaves
// the alarm and is put into the flushing state that its destructor requires.
void Window::Shutdown() {
  Window_State& s = Window_state;
  Window_MainWindowInstance::WriteStatistics();
  Window_RemoveNatives();
  MethodRunTime_hooks.windowinupdate = MethodRunTime_Hooks::Defaults().windowinupdate;
  MethodRunTime_hooks.windowempty = MethodRunTime_Hooks::Defaults().windowempty;
  s.closerequestedexecutor.reset();
  s.idleexecutor.reset();
  if (s.foundry) {
    Alarm::Unregister(s.foundry.get());
    // A foundry goes only while its records are saved.
    if (!s.foundry->Flushing()) s.foundry->BeforeFlush();
  }
  // Resetting the state destroys the foundry, which the step above has made legal; the handles are
  // cleared only after that.
  s = Window_State();
  ClearHandles();
}

// ---------------------------------------------------------------- operations

QWidget* Window::Create(const Recno_Ref& window, Natural x, Natural y, Natural width, Natural height,
                        Natural state, QWidget* parent) {
  // Returns null without a foundry or for no record; in that case no widget is made.
  Window_State& s = Window_state;
  if (!s.foundry || !window) return nullptr;
  const uint32_t flags = Window_Flags(window);
  QWidget* owner = nullptr;
  // For a child window the owner is the given parent, else the window of the consuming instance,
  // else the last active window. A hidden owner is replaced by its parent's top-level window until
  // a visible one is found; if none is visible the owner becomes null.
  if (flags & WINDOW_CHILD) {
    owner = parent;
    if (!owner) owner = Visual_Instance::ActiveWindow();
    if (!owner) owner = s.activewindow;
    while (owner && !owner->isVisible()) {
      QWidget* up = owner->parentWidget();
      owner = up ? up->window() : nullptr;
    }
  }
  Window_Instance* instance = nullptr;
  // The kind is tested in the order main, then progress; a record flagged both becomes a main
  // window, and one flagged neither becomes a message box.
  if (flags & WINDOW_MAIN)
    instance = Window_CreateMainWindow(window, owner, width, height, x, y, state);
  else if (flags & WINDOW_PROGRESS)
    instance = Window_CreateProgressDialog(window, owner);
  else
    instance = Window_CreateMessageBox(window, owner);
  if (!instance) return nullptr;
  // The widget is held by QPointer across the first read, so if that read destroys it, null is
  // returned rather than a dangling pointer.
  QPointer<QWidget> widget = instance->Widget();
  instance->StartUpdateStop();
  return widget;
}

// An unknown record does nothing, and an instance already marked deleted is not marked again.
void Window::Delete(const Recno_Ref& window) {
  if (Window_Instance* instance = Window_Find(window)) {
    if (!instance->deleted) instance->MarkDeleted();
  }
}

// This only sets the shared flag; nothing here clears it.
void Window::AbortClose() { Window_state.closeaborted = true; }
