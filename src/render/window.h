// Windows: the reserved objects the program declares for this module.
// Its binders store them until the module checks their typing.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"

class Window {
 public:
  // "Window_BigToolBar"
  static void BigToolBarColumn(Re<Column> column);
  // "Window_ButtonText"
  static void ButtonTextColumn(Re<Column> column);
  // "Window_CloseAll"
  static void CloseAllColumn(Re<Column> column);
  // "Window_CloseMessage"
  static void CloseMessageColumn(Re<Column> column);
  // "Window_CloseRequested"
  static void CloseRequestedMethod(Re<Method> method);
  // "Window_Content"
  static void ContentColumn(Re<Column> column);
  // "Window_ContextMenu"
  static void ContextMenuColumn(Re<Column> column);
  // "Window_DetailedText"
  static void DetailedTextColumn(Re<Column> column);
  // "Window_Flags"
  static void FlagsColumn(Re<Column> column);
  // "Window_Hidden"
  static void HiddenColumn(Re<Column> column);
  // "Window_Icon"
  static void IconColumn(Re<Column> column);
  // "Window_Idle"
  static void IdleMethod(Re<Method> method);
  // "Window_IdleSteps"
  static void IdleStepsColumn(Re<Column> column);
  // "Window_InformativeText"
  static void InformativeTextColumn(Re<Column> column);
  // "Window_LeftStatus"
  static void LeftStatusColumn(Re<Column> column);
  // "Window_Maximum"
  static void MaximumColumn(Re<Column> column);
  // "Window_MenuBar"
  static void MenuBarColumn(Re<Column> column);
  // "Window_Modified"
  static void ModifiedColumn(Re<Column> column);
  // "Window_OtherToolBars"
  static void OtherToolBarsColumn(Re<Column> column);
  // "Window_RightStatus"
  static void RightStatusColumn(Re<Column> column);
  // "Window_Style"
  static void StyleColumn(Re<Column> column);
  // "Window_Text"
  static void TextColumn(Re<Column> column);
  // "Window_Title"
  static void TitleColumn(Re<Column> column);
  // "Window_ToolBar"
  static void ToolBarColumn(Re<Column> column);
  // "Window_Value"
  static void ValueColumn(Re<Column> column);
  // "Window"
  static void WindowHolder(Re<Holder> holder);
};

extern Re2<Column> Window_bigtoolbarcolumn;
extern Re2<Column> Window_buttontextcolumn;
extern Re2<Column> Window_closeallcolumn;
extern Re2<Column> Window_closemessagecolumn;
extern Re2<Method> Window_closerequestedmethod;
extern Re2<Column> Window_contentcolumn;
extern Re2<Column> Window_contextmenucolumn;
extern Re2<Column> Window_detailedtextcolumn;
extern Re2<Column> Window_flagscolumn;
extern Re2<Column> Window_hiddencolumn;
extern Re2<Column> Window_iconcolumn;
extern Re2<Method> Window_idlemethod;
extern Re2<Column> Window_idlestepscolumn;
extern Re2<Column> Window_informativetextcolumn;
extern Re2<Column> Window_leftstatuscolumn;
extern Re2<Column> Window_maximumcolumn;
extern Re2<Column> Window_menubarcolumn;
extern Re2<Column> Window_modifiedcolumn;
extern Re2<Column> Window_othertoolbarscolumn;
extern Re2<Column> Window_rightstatuscolumn;
extern Re2<Column> Window_stylecolumn;
extern Re2<Column> Window_textcolumn;
extern Re2<Column> Window_titlecolumn;
extern Re2<Column> Window_toolbarcolumn;
extern Re2<Column> Window_valuecolumn;
extern Re2<Holder> Window_holder;
