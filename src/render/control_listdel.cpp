// The list delegate: its shared line heights, row-height cache and shorter
// display forms, cell sizes, compact lines, painting, editors and mouse.
#include "render/control_listdel.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>

#include "render/control_frame.h"
#include "render/control_listhead.h"
#include "render/control_listinst.h"
#include "render/control_q.h"
#include "render/control_state.h"
#include "render/model.h"

int Control_fixheight = -1;
int Control_smallerfixheight = -1;
bool Control_indrawrow = false;

int Control_FixHeight(const QStyleOptionViewItem& option, const QWidget* widget, bool smaller) {
  // The reference selects the global for the requested size, so each of the two heights is
  // computed once and then returned from that global on every later call.
  int& height = smaller ? Control_smallerfixheight : Control_fixheight;
  if (height != -1) return height;
  // The check box and the icon are forced on a copy, so the height covers a line that has both
  // whatever this cell holds, and the caller's option stays unchanged.
  QStyleOptionViewItem o(option);
  o.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
  o.checkState = Qt::Checked;
  const int icon = smaller ? 12 : 16;
  o.decorationSize = QSize(icon, icon);
  // A null widget falls back to the application style.
  const QStyle* style = widget ? widget->style() : QApplication::style();
  height = style->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), widget).height();
  return height;
}

// The struct is passed by value, but its members are references, so every write below lands in the
// owning list's cache, default and bypass flag.
int Control_CachedRowHeight(Control_RowHeights heights, const QModelIndex& row0,
                            const std::function<int()>& measure) {
  const QPersistentModelIndex key(row0);
  // A missing row is inserted here with 0, which is how the cache marks a row with no height at
  // all.
  int& entry = heights.cache[key];
  // Example: default 22 and an unpainted row with entry 0 gives -22 and returns 22. A row measured
  // at 30 but never painted becomes -30 and returns 30, so it is measured again once it is
  // painted.
  if (!heights.paintedrows.contains(key) && heights.defaultrowheight >= 0) {
    // The default is kept as an estimate too, so that the row is measured
    // once it is painted.
    if (entry == 0)
      entry = -heights.defaultrowheight;
    else if (entry > 0)
      entry = -entry;
    return std::abs(entry);
  }
  // A painted row whose entry is an estimate or 0, or any row before the first measurement, is
  // measured here.
  if (entry < 1) {
    // While bypass is set, sizeHint takes its direct branch, so the measurement does not re-enter
    // this cache for the same row.
    heights.bypass = true;
    const int measured = measure();
    heights.bypass = false;
    // The measurement may have added entries: look the row up again.
    heights.cache[key] = measured;
    // The last measured height becomes the estimate for rows that are not painted.
    heights.defaultrowheight = measured;
    return std::abs(measured);
  }
  return entry;
}

QString Control_FitDisplayText(const QStyledItemDelegate& delegate, const QStyleOptionViewItem& o,
                               const QModelIndex& index, const QString& text, int available) {
  QString shown = text;
  // Example: a text 120 pixels wide with 100 available tries type 2. If that form is 90 wide, the
  // next pass breaks and returns it. If type 2 has no value, type 1 is restored and the full text
  // is kept.
  for (unsigned type = 2; type <= 3; ++type) {
    // The comparison is strict, so a text exactly as wide as the room also tries a shorter form.
    if (Control_StringWidth(o.fontMetrics, shown) < available) break;
    Model::UseDisplayType(type);
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.isValid() || value.isNull()) {
      Model::UseDisplayType(type - 1);
      break;
    }
    shown = delegate.displayText(value, o.locale);
  }
  return shown;
}

// ---------------------------------------------------------------- the delegate

namespace {

// Only the left and right bits are replaced. Example: AlignRight|AlignVCenter with side AlignLeft
// gives AlignLeft|AlignVCenter.
Qt::Alignment Aligned(Qt::Alignment alignment, Qt::Alignment side) {
  return (alignment & ~(Qt::AlignLeft | Qt::AlignRight)) | side;
}

}  // namespace

// The view is the delegate's parent. rootdecorated comes from one bit of the list's flags and adds
// 20 pixels of indent to column 0 in CalculateSizeHint.
Control_ListDelegate::Control_ListDelegate(Control_ListInstance& list)
    : Control_StyledDelegate(list.ToAbstractItemView()), owner(list), rootdecorated((list.Flags() & 0x200) != 0) {}

const QWidget* Control_ListDelegate::View() const { return owner.ToAbstractItemViewConst(); }

const QStyle* Control_ListDelegate::Style() const { return View()->style(); }

int Control_ListDelegate::FocusMargin() const {
  // Example: a focus frame margin of 2 gives 6. This is the padding reserved beside compact fields
  // and taken off the room for display text.
  return 2 * (Style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View()) + 1);
}

// ---------------------------------------------------------------- style options

void Control_ListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  Control_StyledDelegate::initStyleOption(option, index);
  // A check box alone in a right-aligned cell sits at the cell's right.
  if ((option->features & QStyleOptionViewItem::HasCheckIndicator) && option->text.isEmpty() &&
      (option->displayAlignment & Qt::AlignRight))
    option->direction = Qt::RightToLeft;
}

QRect Control_ListDelegate::InitStyleOption(QStyleOptionViewItem& option, const QModelIndex& index,
                                            bool smaller) const {
  if (owner.multiline.contains(index.column())) option.features |= QStyleOptionViewItem::WrapText;
  initStyleOption(&option, index);
  // When rows differ in height, text and icon are pinned to the top, so a short field in a tall
  // row starts at the row's top.
  if (!owner.uniformrowheight) {
    option.displayAlignment = (option.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    option.decorationAlignment = (option.decorationAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
  }
  if (smaller) {
    // Example: 10 points becomes 7.5. The font metrics are rebuilt because the style and the
    // fitting of display text measure with them.
    option.font.setPointSizeF(0.75 * option.font.pointSizeF());
    option.fontMetrics = QFontMetrics(option.font);
    option.decorationSize = QSize(12, 12);
  }
  // The holiday fill applies only inside a row paint and never covers a background the item model
  // set.
  if (Control_indrawrow && owner.holidaycolumns.contains(index.column()) &&
      option.backgroundBrush.style() == Qt::NoBrush)
    option.backgroundBrush = QBrush(CONTROL_HOLIDAY);
  return Style()->subElementRect(QStyle::SE_ItemViewItemText, &option, View());
}

std::vector<Control_CompactLine> Control_ListDelegate::PrepareCompact(const QStyleOptionViewItem& option,
                                                                     const QModelIndex& index) const {
  std::vector<Control_CompactLine> lines;
  const int m = FocusMargin();
  QStyleOptionViewItem work(option);
  bool smaller = false;
  // Each pair from AnalyzeCompact becomes one stacked line, and a column of -1 leaves that field's
  // index invalid. The first line uses the normal font and every later line the smaller one.
  for (const auto& [leftcolumn, rightcolumn] : owner.AnalyzeCompact()) {
    Control_Compact left, right;
    const int width = work.rect.width();
    int s = 0, height = 0;
    // The right field is measured first, with its full width, and it reserves s pixels at the
    // cell's right. The left field gets what is left.
    if (rightcolumn >= 0) {
      right.option = work;
      right.option.displayAlignment = Aligned(work.displayAlignment, Qt::AlignRight);
      right.index = index.siblingAtColumn(rightcolumn);
      right.text = InitStyleOption(right.option, right.index, smaller);
      const QSize size = DetailedSizeHint(right.option, right.text, right.index, smaller, true);
      s = size.width() + m;
      // Example: a cell at x 0 that is 200 wide, with a right field 50 wide and a margin of 6,
      // gives s = 56. The right field spans 144 to 199, and the left field ends at 143.
      right.option.rect.setLeft(right.option.rect.left() + width - s);
      right.text.setLeft(right.text.left() + width - s);
      height = size.height();
    }
    if (leftcolumn >= 0) {
      left.option = work;
      left.option.rect.setRight(work.rect.right() - s);
      left.option.displayAlignment = Aligned(work.displayAlignment, Qt::AlignLeft);
      left.index = index.siblingAtColumn(leftcolumn);
      left.text = InitStyleOption(left.option, left.index, smaller);
      height = std::max(height, DetailedSizeHint(left.option, left.text, left.index, smaller, false).height());
    }
    for (Control_Compact* part : {&left, &right}) {
      part->option.rect.setHeight(height);
      part->text.setHeight(height);
    }
    lines.emplace_back(left, right);
    // The next line starts below this one, at the height of its taller field.
    work.rect.setTop(work.rect.top() + height);
    smaller = true;
  }
  return lines;
}

// ---------------------------------------------------------------- sizes

QSize Control_ListDelegate::DetailedSizeHint(const QStyleOptionViewItem& option, const QRect& text,
                                             const QModelIndex& index, bool smaller, bool measurewidth) const {
  QSize size = Style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), View());
  const bool uniform = owner.uniformrowheight;
  // The measuring pass calls CommonCustomPaint with a null painter. It leaves the pane extents in
  // Control_minx through Control_maxy, and their invalid flags stay set when no pane reported an
  // extent.
  if (!uniform || measurewidth) {
    // A measuring pass of the program's panes: their extent, nothing drawn.
    Control_invalidx = Control_invalidy = true;
    owner.CommonCustomPaint(false, false, false, 0, index, nullptr, 0, option, text, true, false, false);
    if (!uniform) {
      // Example: a style height of 18 and panes spanning y 2 to 40 give a height of 38.
      if (!Control_invalidy) size.setHeight(std::max(size.height(), Control_maxy - Control_miny));
      if (!measurewidth)
        return QSize(size.width(),
                     std::max(size.height(), smaller ? Control_smallerfixheight : Control_fixheight));
    }
    if (!Control_invalidx) size.setWidth(std::max(size.width(), Control_maxx - Control_minx));
  }
  int fix = smaller ? Control_smallerfixheight : Control_fixheight;
  if (fix == -1 && uniform) fix = Control_FixHeight(option, View(), smaller);
  return QSize(size.width(), std::max(size.height(), fix));
}

QSize Control_ListDelegate::CalculateSizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem o(option);
  const int column = index.column();
  // For rows of differing height, or a wrapped column, the cell is measured at its real header
  // width. Column 0 loses 20 pixels per ancestor and 20 more with root decoration. Example: a
  // grandchild with root decoration in a 300-pixel section is measured at 240.
  if (!owner.uniformrowheight || (!owner.compactpaint && owner.multiline.contains(column))) {
    int indent = 0;
    if (column == 0) {
      for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) indent += 20;
      if (rootdecorated) indent += 20;
    }
    const QAbstractItemView* view = owner.ToAbstractItemViewConst();
    o.rect = QRect(0, 0, owner.myheader->sectionSize(column) - indent, view->viewport()->height());
  }
  QSize size;
  if (owner.compactpaint) {
    const std::vector<Control_CompactLine> lines = PrepareCompact(o, index);
    if (lines.empty()) {
      // A compact cell with no lines reports the invalid size.
      size = QSize(-1, -1);
    } else {
      int width = 0, height = 0;
      for (const auto& [left, right] : lines) {
        const int w = (left.index.isValid() ? left.option.rect.width() : 0) +
                      (right.index.isValid() ? right.option.rect.width() : 0);
        width = std::max(width, w);
        height += std::max(left.option.rect.height(), right.option.rect.height());
      }
      size = QSize(width, height - 1);
    }
  } else {
    const QRect text = InitStyleOption(o, index, false);
    size = DetailedSizeHint(o, text, index, false, false);
  }
  // One pixel per grid line, matching the pixel that paint takes off the rect.
  if (owner.showhorizontalgrid) size.rheight() += 1;
  if (owner.showverticalgrid) size.rwidth() += 1;
  // A slave's rows are as high as its master's at the same path (the
  // master's view maps its item model's index through its proxy).
  if (owner.isslave && owner.sibling)
    size.setHeight(owner.sibling->RowHeight(owner.sibling->TranslateIndex(owner.ToModel(index))));
  return size;
}

QSize Control_ListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Uniform rows, and measurements made by the row-height cache, are computed directly. Every
  // other cell goes through the cache below.
  if (owner.uniformrowheight || owner.bypassheightcache) {
    QSize size = CalculateSizeHint(option, index);
    if (owner.compactpaint || (owner.isslave && owner.sibling) || owner.uniformrowheight) return size;
    // A row measured while scrolled sideways keeps the height of the
    // columns scrolled out of view at the left.
    const QHeaderView& header = *owner.myheader;
    const int column = index.column();
    // Only the cell whose column sits at the viewport's left edge, while it is not the first
    // visual column, adds the heights of the columns before it.
    if (header.logicalIndexAt(0) == column && header.visualIndex(column) > 0) {
      for (int v = 0; v < header.visualIndex(column); ++v) {
        const int left = header.logicalIndex(v);
        size.setHeight(std::max(size.height(), CalculateSizeHint(option, index.siblingAtColumn(left)).height()));
      }
    }
    return size;
  }
  const QModelIndex row0 = index.siblingAtColumn(0);
  Control_ListInstance& list = owner;
  const int height = Control_CachedRowHeight(
      {list.rowheightcache, list.paintedrows, list.defaultrowheight, list.bypassheightcache}, row0,
      [&] { return list.IndexRowSizeHint(row0); });
  // Only the height comes from the cache, and the width is 1.
  return QSize(1, height);
}

// ---------------------------------------------------------------- painting

void Control_ListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  // Outside a row paint (a drag pixmap) a list with a line indicator draws
  // nothing.
  if (owner.linedndindicator && !Control_indrawrow) return;
  const QAbstractItemView* view = owner.ToAbstractItemViewConst();
  // Cells that lie wholly outside the viewport horizontally are skipped.
  if (option.rect.right() < 0 || option.rect.left() > view->viewport()->width()) return;
  QStyleOptionViewItem o(option);
  if (owner.showhorizontalgrid) o.rect.setBottom(o.rect.bottom() - 1);
  if (owner.showverticalgrid) o.rect.setRight(o.rect.right() - 1);
  // The selected look is kept only in a row paint and only when the selection is not transparent.
  if (!Control_indrawrow || owner.transparentselection) o.state &= ~QStyle::State_Selected;
  if (owner.compactpaint) {
    for (const auto& [left, right] : PrepareCompact(o, index))
      for (const Control_Compact* part : {&left, &right})
        if (part->index.isValid()) DetailedPaint(painter, part->option, part->text, part->index, true);
    return;
  }
  const QRect text = InitStyleOption(o, index, false);
  DetailedPaint(painter, o, text, index, false);
}

void Control_ListDelegate::DetailedPaint(QPainter* painter, QStyleOptionViewItem o, const QRect& text,
                                         const QModelIndex& index, bool compact) const {
  // The room for the text is the text rect less the focus margin.
  if (o.features & QStyleOptionViewItem::HasDisplay)
    o.text = Control_FitDisplayText(*this, o, index, o.text, text.width() - FocusMargin());
  if (compact) {
    // The fields of a compact cell drop focus and hover, and the style draws each of them as an
    // inner part of the row.
    o.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    o.viewItemPosition = QStyleOptionViewItem::Middle;
  }
  Style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, View());
  owner.CommonCustomPaint(false, false, false, 0, index, painter, 0, o, text, true, false, false);
  // This returns the item model to the full form that Control_FitDisplayText may have switched
  // away from. Without it, later DisplayRole reads would keep the shorter form.
  Model::UseDisplayType(1);
}

// ---------------------------------------------------------------- editors

QWidget* Control_ListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
  return index.isValid() ? owner.CreateEditor(parent, index) : nullptr;
}

void Control_ListDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  Control_StyledDelegate::destroyEditor(editor, index);
  owner.FinishEditing();
}

void Control_ListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
  // A window editor, such as a pop-up, keeps its own geometry.
  if (editor->isWindow()) return;
  Control_StyledDelegate::updateEditorGeometry(editor, option, index);
  int minimum = -1;
  // Scroll-area editors want at least six lines, and height-for-width editors want their height at
  // the current width. Any other editor keeps -1 and so the cell's geometry.
  if (qobject_cast<QAbstractScrollArea*>(editor))
    minimum = 6 * QFontMetrics(editor->font()).lineSpacing();
  else if (editor->hasHeightForWidth())
    minimum = editor->heightForWidth(editor->width());
  if (editor->height() >= minimum) return;
  const int room = owner.ToAbstractItemViewConst()->viewport()->height();
  QRect placed = editor->geometry();
  placed.setHeight(std::min(minimum, room));
  // Example: viewport 300, editor top 250, minimum 108. The bottom would reach 357, so the editor
  // moves up to span 192 to 299.
  if (placed.bottom() + 1 > room) placed.moveBottom(room - 1);
  editor->setGeometry(placed);
}

bool Control_ListDelegate::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape && Control_state.editor) {
      // The editor control may use Escape itself (its own pop-up); the
      // editor closes, uncommitted, once the loop runs again.
      if (closeeditortimer == -1) closeeditortimer = startTimer(0, Qt::CoarseTimer);
      return false;
    }
    auto* spin = qobject_cast<QAbstractSpinBox*>(object);
    // Returning false without the base filter lets the key reach the spin box before any commit.
    // The QPointer drops the queued commit if the editor was deleted meanwhile.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && spin && !spin->keyboardTracking()) {
      // The spin box takes the typed value first; then the editor commits
      // and closes as after an Enter in any other editor.
      QPointer<QWidget> editor(spin);
      QMetaObject::invokeMethod(
          this,
          [this, editor] {
            if (!editor) return;
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
          },
          Qt::QueuedConnection);
      return false;
    }
  }
  return Control_StyledDelegate::eventFilter(object, event);
}

void Control_ListDelegate::timerEvent(QTimerEvent* event) {
  if (event->timerId() != closeeditortimer) {
    Control_StyledDelegate::timerEvent(event);
    return;
  }
  // The timer is killed on its first tick, so it acts once.
  killTimer(closeeditortimer);
  closeeditortimer = -1;
  if (Control_Instance* editor = Control_state.editor)
    emit closeEditor(&editor->Widget(), QAbstractItemDelegate::RevertModelCache);
}

bool Control_ListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  // The flag is raised only for the base call, which handles check box clicks.
  owner.checkusercheckableflag = true;
  const bool handled = Control_StyledDelegate::editorEvent(event, model, option, index);
  owner.checkusercheckableflag = false;
  // The view processes a press too: selection and current cell.
  if (handled && event->type() == QEvent::MouseButtonPress) return false;
  return handled;
}

// ---------------------------------------------------------------- mouse

int Control_ListDelegate::MouseEvent(const QPoint& point, const QModelIndex& index, bool single, bool right) {
  // The option is the view's own, placed at the cell's visual rect, so hit tests use the same
  // geometry as painting.
  QStyleOptionViewItem o = owner.ViewOptions();
  o.rect = owner.ToAbstractItemView()->visualRect(index);
  if (!owner.compactpaint) return DetailedMouseEvent(point, InitStyleOption(o, index, false), index, single, right);
  bool smaller = false;
  // The fields are tried line by line, left before right, and the first answer other than -1 wins.
  // smaller follows the lines as PrepareCompact sets it.
  for (const auto& [left, right_] : PrepareCompact(o, index)) {
    for (const Control_Compact* part : {&left, &right_}) {
      const int answer = CompactMouseEvent(point, *part, single, right, smaller);
      if (answer != -1) return answer;
    }
    smaller = true;
  }
  return -1;
}

int Control_ListDelegate::DetailedMouseEvent(const QPoint& point, const QRect& text, const QModelIndex& index,
                                             bool single, bool right) {
  // The panes are taken from the base model for the item-model index, and the hit test is relative
  // to the top-left of the text rect.
  const Model_Panes panes = owner.basemodel->CustomPaint(owner.ToModel(index), 0, 0, 0, 0);
  return owner.CustomMouseEvent(point, text.topLeft(), single, right, panes);
}

int Control_ListDelegate::CompactMouseEvent(const QPoint& point, const Control_Compact& part, bool single,
                                            bool right, bool smaller) {
  if (!part.index.isValid() || !part.option.rect.contains(point)) return -1;
  const int answer = DetailedMouseEvent(point, part.text, part.index, single, right);
  if (answer != -1 || single) return answer;
  // A hover over a field cut short shows its whole text.
  if (part.text.width() >= DetailedSizeHint(part.option, part.text, part.index, smaller, false).width()) return 1;
  owner.tooltip_offset = QPoint(0, 0);
  owner.ShowToolTip(unsigned(point.x()), unsigned(point.y()), part.option.text);
  return 1;
}

void Control_ListDelegate::Install() {
  Control_ListParts parts;
  parts.header = [](Control_ListInstance& list) -> QHeaderView* { return new Control_Header(Qt::Horizontal, list); };
  parts.delegate = [](Control_ListInstance& list) -> QStyledItemDelegate* { return new Control_ListDelegate(list); };
  parts.mouseevent = [](QStyledItemDelegate& delegate, const QPoint& point, const QModelIndex& index, bool single,
                        bool right) {
    // The cast holds because this delegate factory is the one that made the list's delegate.
    return static_cast<Control_ListDelegate&>(delegate).MouseEvent(point, index, single, right);
  };
  Control_ListInstance::SetParts(parts);
}
