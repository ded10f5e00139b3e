// Test support for a list's painting: the test view with what the views add
// for the header and the delegate (row paints, the user's resizes, the
// vertical grid), a list of plain columns, and panes the program stores:
// colours, filled panes, panes of margins around a sub-pane and panes of
// text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/listfix.h"

class PaintedListView : public TestListView {
 public:
  PaintedListView(const Recno_Ref& record, QWidget* parent);

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void paintEvent(QPaintEvent* event) override;
};

// Makes the scene's lists (kind 9) painted list views.
ListScene& ListPaint_Scene(ListScene& scene);

// List n of rows 11 to 13 in columns of the given widths, without
// alternating rows, 400 x 120 and settled.
TestListView& ListPaint_Columns(ListScene& scene, Natural n, const std::vector<Natural>& widths);

// List n of two rows and eight columns, five of them fitted into its
// viewport of 600 pixels (120 each), at most ten, with label as its
// "Control_Label" and flags besides its own; settled.
TestListView& ListPaint_Fitted(ListScene& scene, Natural n, const std::string& label, Natural flags = 0);

// The row column (as "Control_Header" or "Control_Empty") of list n is row
// rows[n]; other lists have none. Before the program starts.
void ListPaint_Rows(ModelProgram& p, Re2<Column>& column, std::map<Natural, Natural> rows);

// The program's panes and colours, stored once the program runs: each sets
// the columns of pane (or colour) record n.
// Colour n of red, green and blue in hundredths.
void ListPaint_Colour(Natural n, Natural red, Natural green, Natural blue);
// Pane n filled with colour rgb.
void ListPaint_Filled(Natural n, Natural rgb);
// Pane n leaving margins of columnspace left and right and rowspace above
// and below as they were, and sub-pane inner in between; with line (2:
// solid) the margins are filled with the pen's colour instead and the
// middle, without inner, with white.
void ListPaint_Margins(Natural n, Natural columnspace, Natural rowspace, Natural inner, Natural line = 0);
// Pane n showing sub-pane left over its first width pixels and sub-pane
// right over the rest.
void ListPaint_Split(Natural n, Natural width, Natural left, Natural right);
// Pane n showing text, wrapped at its width or on one line.
void ListPaint_Text(Natural n, const std::string& text, bool wrap);
// Pane n takes clicks and hovers.
void ListPaint_TakesMouse(Natural n);
