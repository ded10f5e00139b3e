// The list delegate's shared line heights, row-height cache and shorter
// display forms.
#include "render/control_listdel.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <cstdlib>

#include "render/control_q.h"
#include "render/model.h"

int Control_fixheight = -1;
int Control_smallerfixheight = -1;
bool Control_indrawrow = false;
bool Control_invalidx = false;
bool Control_invalidy = false;
int Control_minx = 0;
int Control_maxx = 0;
int Control_miny = 0;
int Control_maxy = 0;

int Control_FixHeight(const QStyleOptionViewItem& option, const QWidget* widget, bool smaller) {
  int& height = smaller ? Control_smallerfixheight : Control_fixheight;
  if (height != -1) return height;
  QStyleOptionViewItem o(option);
  o.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
  o.checkState = Qt::Checked;
  const int icon = smaller ? 12 : 16;
  o.decorationSize = QSize(icon, icon);
  const QStyle* style = widget ? widget->style() : QApplication::style();
  height = style->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), widget).height();
  return height;
}

int Control_CachedRowHeight(Control_RowHeights heights, const QModelIndex& row0,
                            const std::function<int()>& measure) {
  const QPersistentModelIndex key(row0);
  int& entry = heights.cache[key];
  if (!heights.paintedrows.contains(key) && heights.defaultrowheight >= 0) {
    // The default is kept as an estimate too, so that the row is measured
    // once it is painted.
    if (entry == 0)
      entry = -heights.defaultrowheight;
    else if (entry > 0)
      entry = -entry;
    return std::abs(entry);
  }
  if (entry < 1) {
    heights.bypass = true;
    const int measured = measure();
    heights.bypass = false;
    // The measurement may have added entries: look the row up again.
    heights.cache[key] = measured;
    heights.defaultrowheight = measured;
    return std::abs(measured);
  }
  return entry;
}

QString Control_FitDisplayText(const QStyledItemDelegate& delegate, const QStyleOptionViewItem& o,
                               const QModelIndex& index, const QString& text, int available) {
  QString shown = text;
  for (unsigned type = 2; type <= 3; ++type) {
    if (Control_StringWidth(o.fontMetrics, shown) < available) break;
    Model::UseDisplayType(type);
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.isValid() || value.isNull()) {
      if (type == 2) Model::UseDisplayType(1);
      break;
    }
    shown = delegate.displayText(value, o.locale);
  }
  return shown;
}
