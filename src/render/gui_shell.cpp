// The hook tables between the presentation and the shell, and the
// presentation's calls through them.
#include "render/gui_shell.h"

// The three tables start with every entry null until the shell or a display module installs one,
// and each wrapper below checks its entry first, so a missing hook gives false, 0 or an empty
// value instead of a call through null.
GuiShell_Hooks GuiShell_hooks;
// menu.cpp installs traymenu at its Setup and clears it at Shutdown only while it still points to
// Menu::TrayMenu.
GuiShell_SettingsHooks GuiShell_settingshooks;
GuiShell_PreviewHooks GuiShell_previewhooks;

// The && stops at a null entry, so an uninstalled hook reads as not picturing; the other bool
// wrappers follow the same pattern.
bool GuiShell_Picturing() { return GuiShell_hooks.picturing && GuiShell_hooks.picturing(); }
bool GuiShell_IsModal() { return GuiShell_hooks.ismodal && GuiShell_hooks.ismodal(); }
void GuiShell_EnterModal() {
  if (GuiShell_hooks.entermodal) GuiShell_hooks.entermodal();
}
void GuiShell_LeaveModal() {
  if (GuiShell_hooks.leavemodal) GuiShell_hooks.leavemodal();
}
void GuiShell_SpeedUp() {
  if (GuiShell_hooks.speedup) GuiShell_hooks.speedup();
}
bool GuiShell_ShouldStop() { return GuiShell_hooks.shouldstop && GuiShell_hooks.shouldstop(); }
bool GuiShell_ExitRequested() { return GuiShell_hooks.exitrequested && GuiShell_hooks.exitrequested(); }
void GuiShell_PreviewCompleted() {
  if (GuiShell_hooks.previewcompleted) GuiShell_hooks.previewcompleted();
}
bool GuiShell_RemoteInvoke(const std::string& parameters) {
  return GuiShell_hooks.remoteinvoke && GuiShell_hooks.remoteinvoke(parameters);
}
void GuiShell_FileDialogCompleted(const std::string& id, const std::string& names) {
  if (GuiShell_hooks.filedialogcompleted) GuiShell_hooks.filedialogcompleted(id, names);
}
// With no hook the empty string comes back, which callers read as no key given.
std::string GuiShell_PasteImage(const std::string& bytes) {
  return GuiShell_hooks.pasteimage ? GuiShell_hooks.pasteimage(bytes) : std::string();
}
Natural GuiShell_ImageSectionCount(const String& url) {
  return GuiShell_hooks.imagesectioncount ? GuiShell_hooks.imagesectioncount(url) : 0;
}
String GuiShell_ImageSectionContent(const String& url, Natural section) {
  return GuiShell_hooks.imagesectioncontent ? GuiShell_hooks.imagesectioncontent(url, section) : String("");
}
// A zero here stands both for no hook and for whatever zero the installed hook means.
Natural GuiShell_ImageSizeLimit() { return GuiShell_hooks.imagesizelimit ? GuiShell_hooks.imagesizelimit() : 0; }
