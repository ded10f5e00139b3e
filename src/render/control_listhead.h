// The list header, with column sizing: the header class (the label of three
// that fits, tool tips only for cut labels, the program's panes of a
// section and their clicks), the user's resizes reported to the program,
// fitted columns, the vertical grid, the program's panes of cells, and the
// compact lines that pair left- and right-aligned columns. The members of
// Control_ListInstance named there live in control_listhead.cpp.
#pragma once

#include <QHeaderView>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

class Control_ListInstance;
class Pane;
class QFontMetrics;

// Draws a pane over area of the painter through a control frame; without a
// painter the frame only records the extent of what the pane would draw
// (trackx: horizontally too) in the delegate's measured extent.
void Control_DrawPane(Control_ListInstance& list, Pane& pane, QPainter* painter, bool trackx, const QRect& area);

class Control_Header : public QHeaderView {
 public:
  // A header of the list's view; a horizontal one is at least a line of its
  // font high; sections start fixed.
  Control_Header(Qt::Orientation orientation, Control_ListInstance& list);

  Control_ListInstance& owner;
  // Set only while a mouse move (a drag of a section edge) is handled.
  bool inmousemove = false;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  bool viewportEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The display type (1 normal, 2 short, 3 shortest) of a section's label:
// label(n) is the header's display value with type n. The first type whose
// text is narrower than available wins; an invalid value of type n >= 2
// falls back on n - 1; type 3 is taken without measuring.
unsigned Control_HeaderLabelType(const QFontMetrics& metrics, int available,
                                 const std::function<QVariant(unsigned)>& label);

// The number of columns of width that fit a viewport (rounded to the
// nearest), at least 1 and at most maxcolumns.
unsigned Control_FittedCount(unsigned maxcolumns, int viewportwidth, int width);

// The fitted-column tool tip: the label with every "@" replaced by n.
QString Control_FittedLabel(QString label, unsigned n);

// Compact lines: each column, in order, right-aligned or not, pairs with
// the oldest unpaired column of the other alignment or opens a line of its
// own. Lines are (left column, right column), -1 for none.
std::vector<std::pair<int, int>> Control_CompactLines(const std::vector<bool>& rightaligned);
