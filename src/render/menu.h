// Menus: the reserved objects the program declares for this module.
// Its binders store them until the module checks their typing.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"

class Menu {
 public:
  // "Menu_Checked"
  static void CheckedColumn(Re<Column> column);
  // "Menu_Consume"
  static void ConsumeMethod(Re<Method> method);
  // "Menu_IsDefault"
  static void DefaultColumn(Re<Column> column);
  // "Menu_DontCommit"
  static void DontCommitColumn(Re<Column> column);
  // "Menu_Enabled"
  static void EnabledColumn(Re<Column> column);
  // "Menu_Submenu"
  static void HasSubmenuColumn(Re<Column> column);
  // "Menu_Help"
  static void HelpColumn(Re<Column> column);
  // "Menu_File"
  static void IconColumn(Re<Column> column);
  // "Menu_ItemAt"
  static void ItemAtColumn(Re<Column> column);
  // "Menu_ItemCount"
  static void ItemCountColumn(Re<Column> column);
  // "Menu"
  static void MenuHolder(Re<Holder> holder);
  // "Menu_Separator"
  static void SeparatorColumn(Re<Column> column);
  // "Menu_Shortcut"
  static void ShortcutColumn(Re<Column> column);
  // "Menu_Text"
  static void TextColumn(Re<Column> column);
  // "Menu_ToolTip"
  static void TooltipColumn(Re<Column> column);
  // "Menu_Visible"
  static void VisibleColumn(Re<Column> column);
};

extern Re2<Column> Menu_checkedcolumn;
extern Re2<Method> Menu_consumemethod;
extern Re2<Column> Menu_defaultcolumn;
extern Re2<Column> Menu_dontcommitcolumn;
extern Re2<Column> Menu_enabledcolumn;
extern Re2<Column> Menu_hassubmenucolumn;
extern Re2<Column> Menu_helpcolumn;
extern Re2<Column> Menu_iconcolumn;
extern Re2<Column> Menu_itematcolumn;
extern Re2<Column> Menu_itemcountcolumn;
extern Re2<Holder> Menu_holder;
extern Re2<Column> Menu_separatorcolumn;
extern Re2<Column> Menu_shortcutcolumn;
extern Re2<Column> Menu_textcolumn;
extern Re2<Column> Menu_tooltipcolumn;
extern Re2<Column> Menu_visiblecolumn;
