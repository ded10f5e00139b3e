// The lists' header, column resizing and fitted columns, vertical grid,
// the program's panes of cells and sections, and compact lines.
#include "render/control_listhead.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWhatsThis>
#include <algorithm>
#include <deque>

#include "render/control_frame.h"
#include "render/control_listinst.h"
#include "render/control_q.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/pane.h"
#include "util/autounlo.h"

// Picks the label type by asking label(n) for types 1, 2 and 3 in turn; each call may change
// shared state, as paintSection's lambda does. Example with available 80: type 1 measures 120 and
// is skipped; if type 2 is invalid the answer is 1, otherwise type 2 wins when it measures under
// 80, and failing that type 3 is taken whatever its width. An invalid type 1 measures as an empty
// string, so it wins whenever available is positive.
unsigned Control_HeaderLabelType(const QFontMetrics& metrics, int available,
                                 const std::function<QVariant(unsigned)>& label) {
  for (unsigned n = 1; n <= 3; ++n) {
    const QVariant value = label(n);
    if (n >= 2 && !value.isValid()) return n - 1;
    if (n == 3) return 3;
    if (Control_StringWidth(metrics, value.toString()) < available) return n;
  }
  return 3;
}

// Rounds viewportwidth / width to the nearest whole number by adding half a width first. Example:
// 500 and 90 give (500 + 45) / 90 = 6, and 500 and 120 give 560 / 120 = 4. A maxcolumns of 0 makes
// the result 0, because the minimum is taken after the floor of 1.
unsigned Control_FittedCount(unsigned maxcolumns, int viewportwidth, int width) {
  // A section dragged to nothing fits once (no division by zero).
  const int fit = width <= 0 ? 1 : std::max(1, (viewportwidth + width / 2) / width);
  return std::min(maxcolumns, unsigned(fit));
}

// label is taken by value, so replace changes only this copy. Example: "@ columns" with n 4 gives
// "4 columns".
QString Control_FittedLabel(QString label, unsigned n) {
  return label.replace(QLatin1Char('@'), QString::number(n));
}

// The queues hold indexes into lines, not column numbers. A column opens a queue entry only when
// the other queue is empty, so at most one queue is non-empty at a time. Example: [left, left,
// right, right, left] gives (0,2), (1,3), (4,-1).
std::vector<std::pair<int, int>> Control_CompactLines(const std::vector<bool>& rightaligned) {
  std::vector<std::pair<int, int>> lines;
  std::deque<size_t> openleft, openright;  // lines waiting for a partner
  for (size_t c = 0; c < rightaligned.size(); ++c) {
    if (rightaligned[c]) {
      if (!openleft.empty()) {
        lines[openleft.front()].second = int(c);
        openleft.pop_front();
      } else {
        openright.push_back(lines.size());
        lines.emplace_back(-1, int(c));
      }
    } else if (!openright.empty()) {
      lines[openright.front()].first = int(c);
      openright.pop_front();
    } else {
      openleft.push_back(lines.size());
      lines.emplace_back(int(c), -1);
    }
  }
  return lines;
}

// ---------------------------------------------------------------- the header

Control_Header::Control_Header(Qt::Orientation orientation, Control_ListInstance& list)
    : QHeaderView(orientation, list.ToAbstractItemView()), owner(list) {
  // The minimum section size is the font's line height plus its leading.
  if (orientation == Qt::Horizontal) setMinimumSectionSize(fontMetrics().height() + fontMetrics().leading());
  // Sections start Fixed; UpdateSections later sets Fixed or Interactive per section.
  setSectionResizeMode(QHeaderView::Fixed);
}

void Control_Header::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  QStyleOptionHeader o;
  initStyleOption(&o);
  o.rect = rect;
  o.section = logicalIndex;
  // The label's room is the style's label sub-rectangle, so margins and any sort indicator are
  // excluded from the width the label must fit.
  const int available = style()->subElementRect(QStyle::SE_HeaderLabel, &o, this).width();
  const unsigned type = Control_HeaderLabelType(fontMetrics(), available, [&](unsigned n) {
    Model::UseDisplayType(n);
    return model()->headerData(logicalIndex, orientation(), Qt::DisplayRole);
  });
  // The chosen type stays in effect for the base class's own headerData call. It is set back to 1
  // so later headerData calls get the normal label.
  Model::UseDisplayType(type);
  // save and restore keep pen or clip changes made by the base painting away from the custom paint
  // that follows.
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  Model::UseDisplayType(1);
  // The program's panes for this section are drawn over the standard label, with the section's
  // rect as the cell and the viewport and full spans also requested.
  owner.CommonCustomPaint(false, true, orientation() == Qt::Vertical, logicalIndex, QModelIndex(), painter, 0,
                          QStyleOptionViewItem(), rect, true, true, true);
}

bool Control_Header::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && !QWhatsThis::inWhatsThisMode()) {
    const int section = logicalIndexAt(static_cast<QHelpEvent*>(event)->pos());
    if (section != -1 && model() && model()->headerData(section, orientation(), Qt::ToolTipRole).isValid()) {
      // A label shown whole needs no tip.
      const QSize hint = sectionSizeFromContents(section);
      // Returning true consumes the tool-tip event, so no tip appears. The tip is still shown when
      // the needed size equals the section size exactly.
      if ((orientation() == Qt::Horizontal ? hint.width() : hint.height()) < sectionSize(section)) return true;
    }
  }
  return QHeaderView::viewportEvent(event);
}

void Control_Header::mouseMoveEvent(QMouseEvent* event) {
  // The base handler resizes sections and emits sectionResized synchronously. The flag lets
  // SlotSectionResized record only these user drags and ignore programmatic resizes.
  inmousemove = true;
  QHeaderView::mouseMoveEvent(event);
  inmousemove = false;
}

void Control_Header::mouseReleaseEvent(QMouseEvent* event) {
  // The base class finishes the drag first. Afterwards the section under the pointer is found and
  // MouseReleased flushes any recorded resizes.
  QHeaderView::mouseReleaseEvent(event);
  const QPoint pos = event->position().toPoint();
  const bool vertical = orientation() == Qt::Vertical;
  const int section = logicalIndexAt(vertical ? pos.y() : pos.x());
  if (section != -1 && owner.basemodel) {
    int row = section;
    // The program's header panes are addressed by source row, so with a sort proxy a vertical
    // header's visual row is mapped back through it.
    if (vertical && owner.proxymodel) row = owner.proxymodel->mapToSource(owner.proxymodel->index(section, 0)).row();
    // Zero sizes are passed because these panes are only used for hit testing, not for painting.
    const Model_Panes panes = owner.basemodel->CustomHeaderPaint(vertical, row, 0, 0, 0, 0);
    // along is the section's start in viewport coordinates, which CustomMouseEvent subtracts so
    // the pane gets a position inside the section.
    const int along = sectionPosition(section) - offset();
    owner.CustomMouseEvent(pos, vertical ? QPoint(0, along) : QPoint(along, 0), true, false, panes);
  }
  owner.MouseReleased();
}

// ---------------------------------------------------------------- resizes

void Control_ListInstance::SlotSectionResized(int logindex, int newsize) {
  // Programmatic resizes and the slot's own resizes of later sections return here without being
  // recorded.
  auto* header = dynamic_cast<Control_Header*>(myheader);
  if (!header || !header->inmousemove) return;
  // The size is keyed by logical index. MouseReleased sends it to the program, and UpdateSections
  // skips that section's size hint until then.
  newsectionsizes[logindex] = newsize;
  if (enlargecolcount == 0) return;
  QAbstractItemView& view = *ToAbstractItemView();
  const unsigned n = Control_FittedCount(maxcolumns, view.viewport()->width(), newsize);
  // No tip is shown when the fitted count would not change. The tip is also hidden when flag
  // 0x10000 is set and Alt is held, and the size then stays a plain resize. Example: with a
  // viewport of 600, 5 fitted columns and a drag to 150, (600 + 75) / 150 = 4, so the tip shows 4.
  if (n == enlargecolcount || ((Flags() & 0x10000) && (QGuiApplication::keyboardModifiers() & Qt::AltModifier))) {
    QToolTip::hideText();
  } else {
    Control_State& s = Control_state;
    AutoUnlocker<String> frame;
    const QString label =
        Control_QString(Control_Direct(s.label, GetRecno(), false).GetStringOrEmpty());
    // The tip is anchored at the section's left edge, half the header's height down, in global
    // coordinates.
    const QPoint at(header->sectionViewportPosition(logindex), header->height() / 2);
    QToolTip::showText(header->mapToGlobal(at), Control_FittedLabel(label, n), header);
    // A negative size marks that the fitted count changes on release; MouseReleased and
    // CommonCustomPaint both read the sign.
    newsectionsizes[logindex] = -newsize;
  }
  // The sections after it follow, the header staying where it is.
  header->inmousemove = false;
  const int offset = header->offset();
  for (int c = logindex + 1; c < header->count(); ++c) header->resizeSection(c, newsize);
  header->setOffset(offset);
}

void Control_ListInstance::MouseReleased() {
  // The keys are copied first because take removes entries while the loop runs.
  const QList<int> columns = newsectionsizes.keys();
  for (int l : columns) {
    const int s = newsectionsizes.take(l);
    // The program gets the absolute 0-based column (the window's Offset added) and the size, still
    // negative when the fitted count changes.
    Process(Key(Key::MOUSEMOVE, l + int(Offset()), s, false, false, false, 1), true);
    // take has already removed the entry; UpdateColumnSize returns at once while other entries
    // remain, so only a reflow with an empty map takes effect.
    if (s < 0) {
      enlargecolcount =
          Control_FittedCount(maxcolumns, ToAbstractItemView()->viewport()->width(), -s);
      UpdateColumnSize();
    }
  }
}

// ---------------------------------------------------------------- panes

void Control_DrawPane(Control_ListInstance& list, Pane& pane, QPainter* painter, bool trackx, const QRect& area) {
  // The frame binds the list, painter, tracking and area, and the pane draws or measures through
  // it.
  Control_Frame frame(&list, painter, trackx, area);
  pane.Redraw(frame);
}

// The full-span pane is the width of all fullcolumncount columns, and origin is how far its left
// edge lies left of the viewport. Without a painter the same path only measures, so the pen setup
// and the save/restore pairs are skipped.
void Control_ListInstance::CommonCustomPaint(bool forempty, bool forheader, bool vertical, int i,
                                             const QModelIndex& index, QPainter* painter, int trackx,
                                             const QStyleOptionViewItem& option, const QRect& rect, bool cell,
                                             bool visiblespan, bool fullspan) {
  if (!basemodel) return;
  QAbstractItemView& view = *ToAbstractItemView();
  const QHeaderView& header = *myheader;
  const int height = rect.height();
  const int cellw = cell ? rect.width() : 0;
  const int visiblew = visiblespan ? view.viewport()->width() : 0;
  int fullw = 0;
  int origin = 0;
  if (fullspan) {
    origin = header.offset();
    const int count = header.count();
    // When every column is in the header, the real header length and offset are used as they are.
    if (int(fullcolumncount) == count) {
      fullw = header.length();
    } else if (count > 0) {
      if (!newsectionsizes.isEmpty()) {
        // A section being resized: every column as wide as it.
        const int v = newsectionsizes.constBegin().key();
        const int u = std::abs(newsectionsizes.constBegin().value());
        fullw = int(fullcolumncount) * u;
        // This lines the dragged column's absolute position up with where it is drawn. Example:
        // Offset 100, v 2, width 50 and sectionPosition 100 add 50 × 102 − 100 = 5000 to the
        // header offset.
        origin += u * (v + int(Offset())) - header.sectionPosition(v);
      } else {
        // Columns outside the window taken as wide as the average inside.
        origin += int(int64_t(header.length()) * Offset() / count);
        fullw = int(int64_t(fullcolumncount) * header.length() / count);
      }
    }
  }
  Model_Panes panes;
  if (forempty) {
    panes = basemodel->CustomEmptyPaint(i, height, cellw, visiblew, fullw);
  } else if (forheader) {
    int section = i;
    if (vertical && proxymodel) section = proxymodel->mapToSource(proxymodel->index(i, 0)).row();
    panes = basemodel->CustomHeaderPaint(vertical, section, height, cellw, visiblew, fullw);
  } else {
    panes = basemodel->CustomPaint(ToModel(index), height, cellw, visiblew, fullw);
  }
  // panes.first is the cell pane, second.first the viewport-wide span and second.second the full
  // span; only the kinds requested are kept.
  Pane* cellpane = cell ? panes.first : nullptr;
  Pane* visiblepane = visiblespan ? panes.second.first : nullptr;
  Pane* fullpane = fullspan ? panes.second.second : nullptr;
  if (!cellpane && !visiblepane && !fullpane) return;

  if (painter) {
    painter->save();
    if (!forheader) {
      // The cell's colour group follows the enabled state and window activity. Selected cells use
      // highlighted text unless ignorehighlight is set; headers keep the style's pen.
      const bool enabled = option.state & QStyle::State_Enabled;
      const QPalette::ColorGroup group =
          !enabled ? QPalette::Disabled : (view.isActiveWindow() ? QPalette::Active : QPalette::Inactive);
      const bool highlighted = (option.state & QStyle::State_Selected) && !ignorehighlight;
      painter->setPen(option.palette.color(group, highlighted ? QPalette::HighlightedText : QPalette::Text));
    }
  }
  // Each pane shows only inside the item: the spans are wider, and the
  // cell's own drawing (a wrapped text taller than the row) may reach past
  // it into the next row.
  const auto draw = [&](Pane* pane, const QRect& area) {
    if (!pane) return;
    if (painter) {
      painter->save();
      painter->setClipRect(rect, Qt::IntersectClip);
    }
    Control_DrawPane(*this, *pane, painter, trackx != 0, area);
    if (painter) painter->restore();
  };
  // The drawing order is full span, viewport span, then cell, so later panes draw on top. Shifting
  // the full span by -origin puts its origin offset at viewport x 0.
  draw(fullpane, QRect(-origin, rect.top(), fullw, height));
  draw(visiblepane, QRect(0, rect.top(), visiblew, height));
  draw(cellpane, rect);
  if (painter) painter->restore();
}

// The pointer is offered to the cell pane, then the viewport span, then the full span, and the
// first answer other than -1 wins. y is always taken relative to offset.
int Control_ListInstance::CustomMouseEvent(const QPoint& pos, const QPoint& offset, bool single, bool right,
                                           const Model_Panes& views) {
  AutoUnlocker<String> frame;
  const String name(single ? (right ? "RIGHTSINGLE" : "SINGLE") : "TOOLTIP");
  const int y = pos.y() - offset.y();
  const auto offer = [&](Pane* pane, int x) {
    if (!pane) return -1;
    return int(single ? pane->ProcessMouse(name, x, y) : pane->ProcessMouse2(name, x, y));
  };
  // For tool tips, tooltip_offset is set before each offer, so it ends as the offset of the pane
  // that answered, or of the full span if none did.
  if (!single) tooltip_offset = offset;
  int answer = offer(views.first, pos.x() - offset.x());
  if (answer != -1) return answer;
  if (views.second.first) {
    if (!single) tooltip_offset.setX(0);
    answer = offer(views.second.first, pos.x());
    if (answer != -1) return answer;
  }
  if (views.second.second) {
    const QHeaderView& header = *myheader;
    // m repeats CommonCustomPaint's origin for the cases with no section being resized, so x falls
    // at the same place in the full-span pane that was drawn.
    int m = header.offset();
    if (int(fullcolumncount) != header.count() && header.count() > 0)
      m += int(int64_t(header.length()) * Offset() / header.count());
    if (!single) tooltip_offset.setX(-header.offset());
    answer = offer(views.second.second, pos.x() + m);
  }
  return answer;
}

std::vector<std::pair<int, int>> Control_ListInstance::AnalyzeCompact() {
  std::vector<bool> right;
  const QAbstractItemModel* model = ToAbstractItemView()->model();
  // Without a model there are no columns and the result is empty. Only columns present both in the
  // program's count and in the model are read.
  const int columns = model ? std::min(int(fullcolumncount), model->columnCount()) : 0;
  for (int c = 0; c < columns; ++c) {
    const QVariant alignment = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
    // A column counts as right-aligned only when its header alignment has the AlignRight bit.
    right.push_back((Qt::Alignment(alignment.toInt()) & Qt::AlignRight) != 0);
  }
  return Control_CompactLines(right);
}

void Control_ListInstance::PaintVerticalGrid(QPaintEvent* event) {
  if (!showverticalgrid) return;
  QAbstractItemView& view = *ToAbstractItemView();
  const QHeaderView& header = *myheader;
  if (header.count() == 0) return;
  QStyleOptionViewItem o = ViewOptions();
  // The colour comes from the style's table grid hint, which returns an RGB value as an int.
  const QColor color(view.style()->styleHint(QStyle::SH_Table_GridLineColor, &o, &view));
  QPainter painter(view.viewport());
  painter.setPen(QPen(color, 1, Qt::SolidLine));
  // A line is drawn on the right edge of each shown section in each rectangle of the update
  // region, limited to that rectangle's height. An end outside the sections widens the range to
  // the first or last section.
  for (const QRect& area : event->region()) {
    int first = header.visualIndexAt(area.left());
    int last = header.visualIndexAt(area.right());
    if (first == -1) first = 0;
    if (last == -1) last = header.count() - 1;
    for (int v = first; v <= last; ++v) {
      const int logical = header.logicalIndex(v);
      if (header.isSectionHidden(logical)) continue;
      const int x = header.sectionViewportPosition(logical) + header.sectionSize(logical) - 1;
      painter.drawLine(x, area.top(), x, area.bottom());
    }
  }
}
