// The list delegate's cell rules, what it decides about a cell apart from its
// owner: the two minimum line heights every list of the run shares, the
// row-height cache that measures only the rows a view paints, the shorter
// display forms of a text that does not fit, the light fill of holiday columns;
// and the delegate itself.
#pragma once

#include <QColor>
#include <QHash>
#include <QPersistentModelIndex>
#include <QString>
#include <QStyleOptionViewItem>
#include <functional>
#include <utility>
#include <vector>

#include "render/control_delegate.h"

class Control_ListInstance;
class QStyledItemDelegate;
class QWidget;

// Minimum heights of a normal line and of a smaller compact line (-1 until
// the first cell that needs one computed it).
extern int Control_fixheight;
extern int Control_smallerfixheight;
// Set while a view paints one of its rows.
extern bool Control_indrawrow;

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
// A missing form restores the type before it and keeps the text shown so
// far. The caller restores type 1 after painting.
QString Control_FitDisplayText(const QStyledItemDelegate& delegate, const QStyleOptionViewItem& o,
                               const QModelIndex& index, const QString& text, int available);

// ---------------------------------------------------------------- the delegate

// One field of one line of a compact cell.
struct Control_Compact {
  QModelIndex index;  // invalid: no field
  QStyleOptionViewItem option;
  QRect text;
};
using Control_CompactLine = std::pair<Control_Compact, Control_Compact>;  // left, right

// The item delegate of the tree and the table: a cell's look and size (the
// row-height cache of rows that differ in height, compact cells whose
// fields stack in lines, shorter forms of texts that do not fit, holiday
// columns), the program's editor controls in cells, and clicks and hovers
// on the program's panes in a cell. It never writes to the item model: an
// editor reports through its own control's events.
class Control_ListDelegate : public Control_StyledDelegate {
 public:
  explicit Control_ListDelegate(Control_ListInstance& list);

  // Fills the option for a cell (smaller: a later compact line) and returns
  // its text rectangle.
  QRect InitStyleOption(QStyleOptionViewItem& option, const QModelIndex& index, bool smaller) const;
  std::vector<Control_CompactLine> PrepareCompact(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  QSize DetailedSizeHint(const QStyleOptionViewItem& option, const QRect& text, const QModelIndex& index,
                         bool smaller, bool measurewidth) const;
  // The size of a cell without the row-height cache.
  QSize CalculateSizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void DetailedPaint(QPainter* painter, QStyleOptionViewItem o, const QRect& text, const QModelIndex& index,
                     bool compact) const;
  // A click (single) or hover at a viewport point on a cell: -1 nothing
  // took it, 0 the program cannot be asked now, else handled.
  int MouseEvent(const QPoint& point, const QModelIndex& index, bool single, bool right);
  int DetailedMouseEvent(const QPoint& point, const QRect& text, const QModelIndex& index, bool single,
                         bool right);
  int CompactMouseEvent(const QPoint& point, const Control_Compact& part, bool single, bool right,
                        bool smaller);

  // Installs the list's header and delegate and the delegate's mouse
  // dispatch into the list base.
  static void Install();

  Control_ListInstance& owner;
  int closeeditortimer = -1;
  bool rootdecorated;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 public:
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  const QWidget* View() const;
  const QStyle* Style() const;
  int FocusMargin() const;
};
