// The GUI shell hooks, the presentation's meeting point with the shell above
// it: what the presentation asks of the run (whether it pictures, the modal
// state, the step's pace and end, the completions it hands back, the program's
// image calls), installed by the shell at set-up; and what the shell calls in
// the display modules, installed by them. An empty entry answers as a run
// without a program does (false, 0, nothing).
#pragma once

#include <string>

#include "type/natural.h"
#include "type/recno.h"
#include "type/strings_.h"

class QMenu;
class QPrinter;

struct GuiShell_Hooks {
  bool (*picturing)() = nullptr;
  bool (*ismodal)() = nullptr;
  void (*entermodal)() = nullptr;
  void (*leavemodal)() = nullptr;
  void (*speedup)() = nullptr;
  bool (*shouldstop)() = nullptr;
  bool (*exitrequested)() = nullptr;
  void (*previewcompleted)() = nullptr;
  bool (*remoteinvoke)(const std::string& parameters) = nullptr;
  void (*filedialogcompleted)(const std::string& id, const std::string& names) = nullptr;
  std::string (*pasteimage)(const std::string& bytes) = nullptr;
  Natural (*imagesectioncount)(const String& url) = nullptr;
  String (*imagesectioncontent)(const String& url, Natural section) = nullptr;
  Natural (*imagesizelimit)() = nullptr;
};
extern GuiShell_Hooks GuiShell_hooks;

bool GuiShell_Picturing();
bool GuiShell_IsModal();
void GuiShell_EnterModal();
void GuiShell_LeaveModal();
void GuiShell_SpeedUp();
bool GuiShell_ShouldStop();
bool GuiShell_ExitRequested();
void GuiShell_PreviewCompleted();
bool GuiShell_RemoteInvoke(const std::string& parameters);
void GuiShell_FileDialogCompleted(const std::string& id, const std::string& names);
// The key the program gave a pasted image, empty for none.
std::string GuiShell_PasteImage(const std::string& bytes);
Natural GuiShell_ImageSectionCount(const String& url);
String GuiShell_ImageSectionContent(const String& url, Natural section);
Natural GuiShell_ImageSizeLimit();

// What the settings call in the display modules, installed by them.
struct GuiShell_SettingsHooks {
  void (*setmargins)(Natural left, Natural right, Natural top, Natural bottom) = nullptr;  // graphical
  // A cursor name (also the empty text), or null to remove the override.
  void (*setoverridecursor)(const String* name) = nullptr;  // graphical
  // The context menu of a menu record (owned by the menu module).
  QMenu* (*traymenu)(const Recno_Ref& menu) = nullptr;
};
extern GuiShell_SettingsHooks GuiShell_settingshooks;

// What the print preview's request calls in the screen module, installed by
// it: the pages begun on the dialog's printer, printer mode ended at an exit
// request, the dialog closed. step, when set, runs in place of the main
// loop's step while the program draws the pages (a test's own).
struct GuiShell_PreviewHooks {
  void (*begin)(QPrinter* printer) = nullptr;  // graphical
  void (*end)() = nullptr;  // graphical
  void (*finished)() = nullptr;  // graphical
  void (*step)() = nullptr;  // optional: a test's own
};
extern GuiShell_PreviewHooks GuiShell_previewhooks;
