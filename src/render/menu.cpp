// The menu module: its reserved objects with their load-time checks,
// set-up (run-times, the foundry, the executor), the steps, the commit and
// stop hooks, shut-down, the factories and the tray icon's menu.
#include "render/menu.h"

#include "error/errors.h"
#include "render/binder.h"
#include "render/gui_shell.h"
#include "render/menu_state.h"
#include "render/screen.h"
#include "runtime/methhook.h"

// The binder calls below fill these handles while the program loads. Setup reads them once into
// Menu_state and then erases them all.
Re2<Column> Menu_checkedcolumn;
Re2<Method> Menu_consumemethod;
Re2<Column> Menu_defaultcolumn;
Re2<Column> Menu_dontcommitcolumn;
Re2<Column> Menu_enabledcolumn;
Re2<Column> Menu_hassubmenucolumn;
Re2<Column> Menu_helpcolumn;
Re2<Column> Menu_iconcolumn;
Re2<Column> Menu_itematcolumn;
Re2<Column> Menu_itemcountcolumn;
Re2<Holder> Menu_holder;
Re2<Column> Menu_separatorcolumn;
Re2<Column> Menu_shortcutcolumn;
Re2<Column> Menu_textcolumn;
Re2<Column> Menu_tooltipcolumn;
Re2<Column> Menu_visiblecolumn;

// Setup and Shutdown each replace this with a fresh Menu_State.
Menu_State Menu_state;

namespace {

// The executor's bit.
constexpr uint32_t CONSUMEFLAGS = 8;

// Set-up meets a required name the program left unbound.
constexpr int REQUIREDLINE = 850;
// A factory called before set-up or after shut-down.
constexpr int NOFOUNDRYLINE = 901;

// The module's own letter: E "Menu".
bool IsMenuLeaf(const Re<Holder>& holder, char kind) { return kind == 'E' && Binder_Is(holder, Menu_holder); }

// These are the checks every column and method binding of this module passes through: the module
// tag, and IsMenuLeaf for the letter E.
const Binder_Checks MENUCHECKS = {MENU_TAG, IsMenuLeaf};

// The on argument is the signature the column must have, value is its type letter, and line is the
// number the binder reports.
void BindColumn(Re2<Column>& handle, Re<Column> column, const char* on, char value, bool isstatic, int line) {
  Binder_Column(MENUCHECKS, handle, column, on, value, isstatic, line);
}

// Every required name, as set-up uses it.
void RequireMenuNames() {
  // Each pair couples whether a handle is bound with the name to report. Menu_DontCommit is not
  // listed, so it alone among the columns may stay unbound.
  Binder_RequireBound("Menu",
                      {
                          {!Menu_holder.Empty(), "Menu"},
                          {!Menu_itemcountcolumn.Empty(), "Menu_ItemCount"},
                          {!Menu_itematcolumn.Empty(), "Menu_ItemAt"},
                          {!Menu_separatorcolumn.Empty(), "Menu_Separator"},
                          {!Menu_textcolumn.Empty(), "Menu_Text"},
                          {!Menu_visiblecolumn.Empty(), "Menu_Visible"},
                          {!Menu_tooltipcolumn.Empty(), "Menu_ToolTip"},
                          {!Menu_helpcolumn.Empty(), "Menu_Help"},
                          {!Menu_enabledcolumn.Empty(), "Menu_Enabled"},
                          {!Menu_defaultcolumn.Empty(), "Menu_IsDefault"},
                          {!Menu_checkedcolumn.Empty(), "Menu_Checked"},
                          {!Menu_shortcutcolumn.Empty(), "Menu_Shortcut"},
                          {!Menu_iconcolumn.Empty(), "Menu_File"},
                          {!Menu_hassubmenucolumn.Empty(), "Menu_Submenu"},
                          {!Menu_consumemethod.Empty(), "Menu_Consume"},
                      },
                      MENU_TAG, REQUIREDLINE);
}

void ClearMenuHandles() {
  // All fourteen column handles are listed here, the optional dont-commit one included; the method
  // and the holder follow.
  for (Re2<Column>* c : {&Menu_checkedcolumn, &Menu_defaultcolumn, &Menu_dontcommitcolumn,
                         &Menu_enabledcolumn, &Menu_hassubmenucolumn, &Menu_helpcolumn, &Menu_iconcolumn,
                         &Menu_itematcolumn, &Menu_itemcountcolumn, &Menu_separatorcolumn,
                         &Menu_shortcutcolumn, &Menu_textcolumn, &Menu_tooltipcolumn, &Menu_visiblecolumn})
    c->Erase();
  Menu_consumemethod.Erase();
  Menu_holder.Erase();
}

// Factories call this only for its check: before Setup or after Shutdown it fails with
// NOFOUNDRYLINE.
Visual_Foundry& Foundry() {
  if (!Menu_state.foundry) AssertFail(ERROR_INTERNAL, MENU_TAG, NOFOUNDRYLINE);
  return *Menu_state.foundry;
}

// The pointer is reset so the later calls from Stop, Shutdown and TrayMenu never delete it twice.
void DeleteTray() {
  delete Menu_state.tray;
  Menu_state.tray = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- binders

void Menu::MenuHolder(Re<Holder> holder) { Menu_holder = holder; }
bool Menu::IsMenu(Re<Holder> holder) { return Binder_Is(holder, Menu_holder); }

void Menu::ItemCountColumn(Re<Column> column) {
  BindColumn(Menu_itemcountcolumn, column, "E", 'N', false, 707);
}
// Setup takes this column's holder as the position and that holder's tail type as the natural, so
// it must be bound with the "(EN)" signature.
void Menu::ItemAtColumn(Re<Column> column) { BindColumn(Menu_itematcolumn, column, "(EN)", 'E', false, 714); }
// Separator, dont-commit and has-submenu are bound with isstatic true; every other column is bound
// with false.
void Menu::SeparatorColumn(Re<Column> column) {
  BindColumn(Menu_separatorcolumn, column, "E", 'B', true, 723);
}
void Menu::DontCommitColumn(Re<Column> column) {
  BindColumn(Menu_dontcommitcolumn, column, "E", 'B', true, 731);
}
void Menu::TextColumn(Re<Column> column) { BindColumn(Menu_textcolumn, column, "E", 'S', false, 739); }
void Menu::VisibleColumn(Re<Column> column) { BindColumn(Menu_visiblecolumn, column, "E", 'B', false, 746); }
void Menu::TooltipColumn(Re<Column> column) { BindColumn(Menu_tooltipcolumn, column, "E", 'S', false, 753); }
void Menu::HelpColumn(Re<Column> column) { BindColumn(Menu_helpcolumn, column, "E", 'S', false, 760); }
void Menu::EnabledColumn(Re<Column> column) { BindColumn(Menu_enabledcolumn, column, "E", 'B', false, 767); }
void Menu::DefaultColumn(Re<Column> column) { BindColumn(Menu_defaultcolumn, column, "E", 'B', false, 774); }
void Menu::CheckedColumn(Re<Column> column) { BindColumn(Menu_checkedcolumn, column, "E", 'B', false, 781); }
void Menu::ShortcutColumn(Re<Column> column) {
  BindColumn(Menu_shortcutcolumn, column, "E", 'S', false, 788);
}
void Menu::IconColumn(Re<Column> column) { BindColumn(Menu_iconcolumn, column, "E", 'S', false, 795); }
void Menu::HasSubmenuColumn(Re<Column> column) {
  BindColumn(Menu_hassubmenucolumn, column, "E", 'B', true, 802);
}
void Menu::ConsumeMethod(Re<Method> method) {
  Binder_Method(MENUCHECKS, Menu_consumemethod, method, "E", 810);
}

// ---------------------------------------------------------------- lifecycle

void Menu::Setup() {
  // This must pass before the handles below are dereferenced.
  RequireMenuNames();
  Menu_State& s = Menu_state;
  // Resetting first means a repeated Setup does not carry over an earlier foundry, tray or
  // executor.
  s = Menu_State();
  Re<Holder> position = Menu_itematcolumn->HolderOf();
  s.menu = Menu_holder->RunTime().Get();
  s.position = position->RunTime().Get();
  s.natural = position->TailType()->RunTime().Get();
  s.itemcount = Binder_ColumnRT(Menu_itemcountcolumn);
  s.itemat = Binder_ColumnRT(Menu_itematcolumn);
  s.separator = Binder_ColumnRT(Menu_separatorcolumn);
  s.dontcommit = Binder_ColumnRT(Menu_dontcommitcolumn);
  s.text = Binder_ColumnRT(Menu_textcolumn);
  s.visible = Binder_ColumnRT(Menu_visiblecolumn);
  s.tooltip = Binder_ColumnRT(Menu_tooltipcolumn);
  s.help = Binder_ColumnRT(Menu_helpcolumn);
  s.enabled = Binder_ColumnRT(Menu_enabledcolumn);
  s.isdefault = Binder_ColumnRT(Menu_defaultcolumn);
  s.checked = Binder_ColumnRT(Menu_checkedcolumn);
  s.shortcut = Binder_ColumnRT(Menu_shortcutcolumn);
  s.icon = Binder_ColumnRT(Menu_iconcolumn);
  s.submenu = Binder_ColumnRT(Menu_hassubmenucolumn);
  s.consume = Menu_consumemethod->RunTime().Get();
  // The foundry is built on the menu run-time under the name "MENU"; the factories and Step depend
  // on it.
  s.foundry = std::make_unique<Visual_Foundry>(*s.menu, "MENU", true);
  // The handles are erased once their run-times are read, so they must be bound again before
  // another Setup.
  ClearMenuHandles();

  // Installs this module's hooks; Shutdown puts each one back.
  MethodRunTime_hooks.menuinupdate = Menu::InUpdate;
  GuiShell_settingshooks.traymenu = Menu::TrayMenu;
  Screen::AddWhatsThisRefresh(Menu::UpdateAll);
}

void Menu::SetupExecutors() {
  Menu_State& s = Menu_state;
  // The executor is made only when the consume method's run-time is set, and is kept in the state
  // until it is reset.
  if (s.consume) s.consumeexecutor = std::make_unique<MethodRunTime_Executor>(*s.consume, CONSUMEFLAGS);
}

// With no foundry, before Setup or after Shutdown, there is nothing to step and the result is
// false.
bool Menu::Step() { return Menu_state.foundry && Menu_state.foundry->Step(); }

bool Menu::InUpdate() { return Menu_state.foundry && Menu_state.foundry->InUpdate(); }

void Menu::BeforeFlush() {
  if (Menu_state.foundry) Menu_state.foundry->BeforeFlush();
}

void Menu::AfterFlush() {
  if (Menu_state.foundry) Menu_state.foundry->AfterFlush();
}

// Stop removes the tray menu and prepares the flush, but keeps the foundry and the state.
void Menu::Stop() {
  DeleteTray();
  BeforeFlush();
}

void Menu::Shutdown() {
  Menu_State& s = Menu_state;
  DeleteTray();
  // A foundry goes only while its records are saved.
  if (s.foundry && !s.foundry->Flushing()) s.foundry->BeforeFlush();
  // This reset destroys the foundry and the executor together with the rest of the state.
  s = Menu_State();
  ClearMenuHandles();
  MethodRunTime_hooks.menuinupdate = MethodRunTime_Hooks::Defaults().menuinupdate;
  // The hook is cleared only while it is still this module's, so an entry another module installed
  // is left alone.
  if (GuiShell_settingshooks.traymenu == Menu::TrayMenu) GuiShell_settingshooks.traymenu = nullptr;
  Screen::RemoveWhatsThisRefresh(Menu::UpdateAll);
}

// Setup registers this as a WhatsThis refresh. With no foundry it does nothing.
void Menu::UpdateAll() {
  if (!Menu_state.foundry) return;
  Menu_state.foundry->UpdateAll();
  // Read again at the next step, not at the slow timer's.
  GuiShell_SpeedUp();
}

// ---------------------------------------------------------------- factories

Menu_MenuInstance* Menu::CreateMenu(const Recno_Ref& menu, QWidget* parent) {
  Foundry();
  auto* instance = new Menu_MenuInstance(menu, parent);
  // Each instance begins its own update before the caller receives it.
  instance->StartUpdateStop();
  return instance;
}

QMenuBar* Menu::CreateMenuBar(const Recno_Ref& menu, QWidget* parent) {
  Foundry();
  auto* instance = new Menu_MenuBarInstance(menu, parent);
  instance->StartUpdateStop();
  return instance;
}

QToolBar* Menu::CreateToolBar(const Recno_Ref& menu, QWidget* parent, bool vertical) {
  Foundry();
  auto* instance = new Menu_ToolBarInstance(menu, parent, vertical);
  instance->StartUpdateStop();
  return instance;
}

// Only one tray menu exists at a time: the previous one is deleted first, and the new one is kept
// in the state so that Stop and Shutdown can delete it.
QMenu* Menu::TrayMenu(const Recno_Ref& menu) {
  DeleteTray();
  Menu_state.tray = CreateMenu(menu, nullptr);
  return Menu_state.tray;
}
