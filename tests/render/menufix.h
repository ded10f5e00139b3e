// Test support for the menus over the model program (menus are naturals):
// every menu column and "Menu_Consume" swapped for scripted stand-ins that
// answer from a table of menu records, count their reads and mark a
// record's data changed; windows to show bars and tool bars in.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/menu.h"
#include "support/modelprog.h"

// What the program says of one menu record.
struct MenuRecord {
  std::string text;
  std::vector<Natural> items;             // "Menu_ItemAt" 1 .. n (0: no value)
  std::optional<Natural> count;           // "Menu_ItemCount" when not the items' count (a spacer's hint)
  std::optional<bool> separator = false;  // no value: a spacer
  bool submenu = false;
  std::optional<bool> checked;
  bool visible = true;
  bool enabled = true;
  bool isdefault = false;
  std::optional<bool> dontcommit;
  std::string tooltip, help, shortcut, icon;
};

struct MenuScript {
  std::map<Natural, MenuRecord> menus;
  ReservedColumn *itemcount, *itemat, *separator, *dontcommit, *text, *visible, *tooltip, *help, *enabled,
      *isdefault, *checked, *shortcut, *icon, *submenu;
  ReservedMethod* consume;

  MenuRecord& operator[](Natural n) { return menus[n]; }
  // Marks every column's data of the record changed.
  void Changed(Natural record);
};

// The model program with the optional "Menu_DontCommit" bound.
std::string MenuScript_Program();

// Swaps the menu columns and method for the scripted ones (before Start);
// "Menu_DontCommit" only when the program binds it.
std::shared_ptr<MenuScript> MenuScript_Fake(ModelProgram& p);

// The action of the item at a position of a shown menu.
QAction* MenuScript_Action(Menu_Instance& menu, size_t at);
// The texts of a widget's actions in order (a tool button's text for a
// tool-bar substitute, "|" for a separator, "_" for a spacer).
std::vector<std::string> MenuScript_Texts(QWidget* widget);
