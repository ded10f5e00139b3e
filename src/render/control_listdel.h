// What the list delegate decides about a cell apart from its owner: the two
// minimum line heights every list of the run shares, the row-height cache
// that measures only the rows a view paints, the shorter display forms of a
// text that does not fit, and the light fill of holiday columns.
#pragma once

#include <QColor>
#include <QHash>
#include <QPersistentModelIndex>
#include <QString>
#include <functional>

class QStyleOptionViewItem;
class QStyledItemDelegate;
class QWidget;

// Minimum heights of a normal line and of a smaller compact line (-1 until
// the first cell that needs one computed it).
extern int Control_fixheight;
extern int Control_smallerfixheight;
// Set while a view paints one of its rows.
extern bool Control_indrawrow;
// The extent a measuring pass of custom cell painting recorded: the invalid
// flags are set before the pass and cleared once something was recorded.
extern bool Control_invalidx;
extern bool Control_invalidy;
extern int Control_minx;
extern int Control_maxx;
extern int Control_miny;
extern int Control_maxy;

// The fill of a holiday column that has no background of its own.
inline const QColor CONTROL_HOLIDAY(247, 247, 247);

// The minimum height of a line (smaller: of a compact line in the smaller
// font): the style's contents height of the option with a checked check box
// and a 16 x 16 icon (12 x 12 smaller). Computed by the first call and kept
// for the rest of the run.
int Control_FixHeight(const QStyleOptionViewItem& option, const QWidget* widget, bool smaller);

// The row-height cache of a list whose rows differ in height: by the row's
// column-0 index, a positive measured height, a negative estimate or 0 for
// none. Rows the view never painted are not measured once some row was
// (defaultrowheight >= 0): they take the last measured height as an
// estimate, and a measured height of theirs turns into one. A painted row, or any
// row before the first measurement, with no measured height is measured by
// measure (with bypass set meanwhile), which also becomes the default.
struct Control_RowHeights {
  QHash<QPersistentModelIndex, int>& cache;
  const QHash<QPersistentModelIndex, bool>& paintedrows;
  int& defaultrowheight;
  bool& bypass;
};
int Control_CachedRowHeight(Control_RowHeights heights, const QModelIndex& row0,
                            const std::function<int()>& measure);

// The text of o's cell when it does not fit in available pixels: the short
// form (display type 2) and then the shortest (type 3), each in the
// delegate's display text of o's locale, as long as the item model has them.
// A missing short form restores type 1 and keeps text; a missing shortest
// form leaves type 2 in force. The caller restores type 1 after painting.
QString Control_FitDisplayText(const QStyledItemDelegate& delegate, const QStyleOptionViewItem& o,
                               const QModelIndex& index, const QString& text, int available);
