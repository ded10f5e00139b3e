// The drawing toolkit, which binds the language's pane type to the drawing
// widgets: the reserved objects the program declares for it (bound without
// checks), and the retained pane trees it builds from pane records.
#pragma once

#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "render/color.h"
#include "type/recno.h"

class Pane;

class Toolkit {
 public:
  // A new tree for the pane record, read between the caller's read step
  // (Visual_Instance Start and Stop), so that a change of anything read
  // repaints it; null when the record gives no pane. The caller deletes it.
  static Pane* Root(const Recno_Ref& record);
  // The same for printing: the panes keep no record (they never take
  // events), and pending tells whether any value read was pending.
  static Pane* PrintRoot(const Recno_Ref& record, bool& pending);
  // The colour of an "RGB" record (components at most 100, 0 without
  // value), read with dependency tracking; the empty colour for no record.
  static Color GetColor(const Recno_Ref& rgb);

  // Module hooks. Setup checks the bound objects: every one but
  // "Pane_ImagePart" is required, and a missing one, or a key column or
  // mouse method not declared on the pair the toolkit makes its keys of,
  // ends the run with a report. SetupExecutors, once every loaded object has
  // its run-time, fetches the run-times and makes the executors of the two
  // mouse methods. Shutdown drops it all.
  static void Setup();
  static void SetupExecutors();
  static void Shutdown();

  // Stores column in handle, with no further check.
  static void WidthHeightColumn(Re<Column> column, Re2<Column>& handle);

  static Re2<Holder> rgbholder;              // "RGB"
  static Re2<Holder> paneholder;             // "Pane"
  static Re2<Column> redcolumn;              // "RGB_Red"
  static Re2<Column> bluecolumn;             // "RGB_Blue"
  static Re2<Column> greencolumn;            // "RGB_Green"
  static Re2<Column> foregroundcolumn;       // "Pane_Foreground"
  static Re2<Column> backgroundcolumn;       // "Pane_Background"
  static Re2<Column> stylecolumn;            // "Pane_Style"
  static Re2<Column> inputenabledcolumn;     // "Pane_InputEnabled"
  static Re2<Column> xoffsetcolumn;          // "Pane_XOffset"
  static Re2<Column> yoffsetcolumn;          // "Pane_YOffset"
  static Re2<Column> widgettypecolumn;       // "Pane_WidgetType"
  static Re2<Column> indirectcontentcolumn;  // "Pane_IndirectContent"
  static Re2<Column> textcontentcolumn;      // "Pane_TextContent"
  static Re2<Column> columncountcolumn;      // "Pane_ColumnCount"
  static Re2<Column> rowcountcolumn;         // "Pane_RowCount"
  static Re2<Column> widthcolumn;            // "Pane_Width"
  static Re2<Column> pointcountcolumn;       // "Pane_PointCount"
  static Re2<Column> heightcolumn;           // "Pane_Height"
  static Re2<Column> columnspacecolumn;      // "Pane_ColumnSpace"
  static Re2<Column> rowspacecolumn;         // "Pane_RowSpace"
  static Re2<Column> linecolumn;             // "Pane_Line"
  static Re2<Column> cellcolumn;             // "Pane_Cell"
  static Re2<Column> filecolumn;             // "Pane_File"
  static Re2<Column> imagepartcolumn;        // "Pane_ImagePart"
  static Re2<Column> xposcolumn;             // "Pane_XPos"
  static Re2<Column> yposcolumn;             // "Pane_YPos"
  static Re2<Column> thicknesscolumn;        // "Pane_Thickness"
  static Re2<Column> overlaytypecolumn;      // "Pane_OverlayType"
  static Re2<Column> cell2column;            // "Pane_Cell2"
  static Re2<Column> xpos2column;            // "Pane_XPos2"
  static Re2<Column> ypos2column;            // "Pane_YPos2"
  static Re2<Method> consumemousemethod;     // "Pane_ConsumeMouse"
  static Re2<Method> consumemouse2method;    // "Pane_ConsumeMouse2"
};
