// Windows. The program declares its windows as records of the reserved
// holder "Window"; a window's properties are reserved "Window_" columns and
// its call-backs "Window_CloseRequested" and "Window_Idle". The module binds
// and checks these names, owns the foundry "WINDOW" and offers the window
// operations and views the built-ins reach.
#pragma once

#include <QColor>
#include <QString>

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "type/natural.h"
#include "type/recno.h"
#include "type/strings_.h"

class QWidget;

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
  // The holder is the one bound as "Window" (false until bound and after
  // set-up).
  static bool IsWindow(Re<Holder> holder);

  // ---------------------------------------------------------- lifecycle

  // Run-times and the foundry (a required name left unbound ends set-up,
  // reason 6); the executors; one step of the foundry; around commits;
  // shut-down with the opening statistics.
  static void Setup();
  static void SetupExecutors();
  static bool Step();
  static void BeforeFlush();
  static void AfterFlush();
  // The stop: every window still open goes (while the other modules are
  // whole), then the records are saved.
  static void Stop();
  static void Shutdown();
  // A window is inside its read step (false without foundry); no window
  // record is postponed.
  static bool InUpdate();
  static bool Empty();

  // ---------------------------------------------------------- operations

  // Opens the window of a record (the kind by "Window_Flags") and reads it
  // at once; positions and sizes of 1000000 or more are not given. Returns
  // its widget, null when no kind could be made.
  static QWidget* Create(const Recno_Ref& window, Natural x, Natural y, Natural width, Natural height,
                         Natural state, QWidget* parent);
  // Marks the record's window deleted and lets the event loop delete it.
  static void Delete(const Recno_Ref& window);
  // Closes the window with the key of a name: a main window after its close
  // check at the next event-loop turn, another kind at once.
  static void Close(const Recno_Ref& window, const String& key);
  static void Activate(const Recno_Ref& window);
  // Saves the window's own pixels as a PNG.
  static void Grab(const Recno_Ref& window, const String& file);
  // The colour dialog of a main window, its answer a key.
  static void GetColor(const Recno_Ref& window, const QColor& initial, const QString& title);
  static void AbortClose();

  // ---------------------------------------------------------- views

  // Read as dependencies of the running computation; 0 or false without
  // (main) window.
  static Natural XPos(const Recno_Ref& window);
  static Natural YPos(const Recno_Ref& window);
  static Natural Width(const Recno_Ref& window);
  static Natural Height(const Recno_Ref& window);
  static Natural FrameWidth(const Recno_Ref& window);
  static Natural FrameHeight(const Recno_Ref& window);
  static Natural State(const Recno_Ref& window);
  static bool Running(const Recno_Ref& window);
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
