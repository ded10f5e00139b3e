// The drawing toolkit that binds the language's pane type to the drawing
// widgets. So far the reserved objects the program declares for it, bound
// without checks.
#pragma once

#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"

class Toolkit {
 public:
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
