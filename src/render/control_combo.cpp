// The combo box kind: its items rewritten in place from the program's
// list, the separator kept where its row stays, the chosen item sent as a
// key, the closed box painted with the program's value text and colours,
// and the drop-down list's delegate.
#include "render/control_combo.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QTimerEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "render/control_state.h"
#include "render/key.h"
#include "render/model.h"
#include "render/screen.h"

namespace {

// Bit of flags (read by Flags() in the constructor): when set, minimumSizeHint allows only 5
// average characters of width instead of 15.
constexpr unsigned NARROW = 0x10;
// Bit of flags: when set, the constructor keeps Qt's default size adjust policy, and sizeHint then
// returns the base hint without measuring the value text.
constexpr unsigned FIRSTSHOW = 0x20;

// Shared cap of the two item counts in VisibleUpdate: Count takes up to 1500, and Count2 gets only
// what Count left, so 1000 items leave Count2 a limit of 500.
constexpr unsigned MAXITEMS = 1500;
// Rows the open list shows before it scrolls.
constexpr int MAXVISIBLE = 50;
// Minimum width in pixels of the drop-down list, kept even when the closed box is narrower.
constexpr int LISTWIDTH = 200;
// The pause after the last of a burst of resizes before a new layout.
constexpr int RELAYOUTMS = 20;

// The colour after the first key in the style text, up to the next ";";
// invalid when the key is missing or gives nothing.
QColor StyleColor(const QString& style, QLatin1String key) {
  // Example: style "color: red; background: blue" with key "color: " gives at 0, from 7, end 10
  // and the part "red"; with no ";" after the key, the rest of the text is taken.
  const qsizetype at = style.indexOf(key);
  if (at < 0) return QColor();
  const qsizetype from = at + key.size();
  const qsizetype end = style.indexOf(u';', from);
  const QString part = style.mid(from, end < 0 ? -1 : end - from);
  // An empty part, or one QColor cannot parse, gives an invalid colour, which the callers take as
  // no colour of their own.
  return part.isEmpty() ? QColor() : QColor::fromString(part);
}

}  // namespace

// ---------------------------------------------------------------- delegate

bool Control_ComboBoxDelegate::IsSeparator(const QModelIndex& index) {
  // QComboBox::insertSeparator marks its rows with this description, and Separator in
  // control_complete.cpp does the same for completer rows, so one test serves both lists.
  return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

void Control_ComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  // Ordinary rows are drawn by the base delegate; separator rows get a toolbar-style line from
  // combo's style instead of text.
  if (!IsSeparator(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOption line(1);
  line.rect = option.rect;
  // When the option belongs to an item view, the line spans the whole viewport width rather than
  // just the item's rectangle.
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
    line.rect.setWidth(view->viewport()->width());
  combo->style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &line, painter, combo);
}

QSize Control_ComboBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // A separator is squeezed to the style's frame width only when combo is a real QComboBox; the
  // completer's delegate passes its view as combo, so its separator rows keep the base size.
  if (qobject_cast<const QComboBox*>(combo) && IsSeparator(index)) {
    const int frame = combo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, combo);
    return QSize(frame, frame);
  }
  return Control_StyledDelegate::sizeHint(option, index);
}

bool Control_ComboBoxDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                         const QStyleOptionViewItem& option, const QModelIndex& index) {
  // The item's full text is shown as a tip only when its hinted width is wider than the viewport,
  // that is when the list cuts it, and never in what's-this mode.
  if (event && view && index.isValid() && event->type() == QEvent::ToolTip && !Screen::IsInWhatsThisMode() &&
      sizeHint(option, index).width() > view->viewport()->width()) {
    // The tip stays while the mouse is over the item: its rectangle is
    // given in the coordinates of the viewport, where the view lays it.
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(),
                       view->visualRect(index));
    // Accepted and true, so the base delegate shows no second tip.
    event->accept();
    return true;
  }
  return Control_StyledDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------- construction

Control_ComboBoxInstance::Control_ComboBoxInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent), flags(Flags()) {
  // activated fires only on a choice by the user, not on setCurrentIndex, so the selection made in
  // VisibleUpdate sends no key back to the program.
  connect(this, SIGNAL(activated(int)), this, SLOT(Activated(int)));
  // With AdjustToContents the box follows its items and the program's value text (see sizeHint);
  // with FIRSTSHOW set, the default policy stays.
  if (!(flags & FIRSTSHOW)) setSizeAdjustPolicy(QComboBox::AdjustToContents);
  setMaxVisibleItems(MAXVISIBLE);
  view()->setMinimumWidth(LISTWIDTH);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The separator-drawing delegate is installed only for styles whose drop-down is a plain list;
  // with a popup-style menu, the view keeps Qt's own delegate.
  if (!style()->styleHint(QStyle::SH_ComboBox_Popup, &option, this))
    view()->setItemDelegate(new Control_ComboBoxDelegate(view(), this));
}

Control_ComboBoxInstance::~Control_ComboBoxInstance() {
  BeforeDestruction();
  // A pending popup timer is killed so that it cannot fire into a destroyed box.
  if (showpopuptimer != -1) killTimer(showpopuptimer);
}

void Control_ComboBoxInstance::StartPopupTimer() {
  // Killing the earlier timer keeps only one open pending at a time; a 0 ms timer fires on the
  // event loop's next pass.
  if (showpopuptimer != -1) killTimer(showpopuptimer);
  showpopuptimer = startTimer(0);
}

// ---------------------------------------------------------------- updates

void Control_ComboBoxInstance::HiddenUpdate() {
  SetFont();
  const QString style = Control_EvalText(*this, Control_state.style);
  // Only the first "color: " and "background: " entries of the program's style text count;
  // paintEvent uses them for the closed box's label.
  const QColor color = StyleColor(style, QLatin1String("color: "));
  const QColor background = StyleColor(style, QLatin1String("background: "));
  // Invalid colours compare equal, so a style without colours never causes a repaint.
  if (color != labelcolor || background != labelbackground) {
    labelcolor = color;
    labelbackground = background;
    update();
  }
}

void Control_ComboBoxInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  tooltip = Control_EvalText(*this, s.tooltip);
  // n is the item count; S, from Count2, is the row where the separator goes, and a separator is
  // wanted only strictly between two items.
  const unsigned n = Count(MAXITEMS, false);
  // Above 750 items the limit moves the separator up.
  unsigned S = Count2(MAXITEMS - n, false);
  const bool wanted = 0 < S && S < n;
  // A separator that is no longer wanted or has moved is removed first, so the item rows below are
  // counted and addressed without it.
  if (separator != 0 && (S >= n || separator != S)) {
    removeItem(int(separator));
    separator = 0;
  }
  if (S >= n) S = 0;
  // m counts the item rows the box has now, leaving the separator out.
  unsigned m = unsigned(count()) - (separator != 0 ? 1 : 0);
  for (unsigned i = 0; i < n; i++) {
    const Recno_Ref at = At(i + 1);
    const QString text = Control_QString(EvalFor(s.labelat, at).GetStringOrEmpty());
    const Recno_Ref image = EvalFor(s.helpat, at);
    const QVariant name = image ? QVariant(Control_QString(image.GetStringOrEmpty())) : QVariant();
    // Items from the separator on sit one row lower: with the separator at 3, item 3 is at row 4.
    const int row = int(separator == 0 || i < separator ? i : i + 1);
    // Existing rows are rewritten only where the text or image name differs; the icon is reloaded
    // only when the image name recorded in UserRole changes.
    if (i < m) {
      if (itemText(row) != text) setItemText(row, text);
      if (itemData(row, Qt::UserRole) != name) {
        setItemData(row, name, Qt::UserRole);
        setItemIcon(row, image ? QIcon(Screen_GetImage(image.GetStringOrEmpty())) : QIcon());
      }
    } else {
      // With its image name, so that the next update keeps the icon.
      insertItem(count(), image ? QIcon(Screen_GetImage(image.GetStringOrEmpty())) : QIcon(), text, name);
    }
    // A nonzero colour switches swatches on for the rest of the box's life; the swatch goes to the
    // decoration role, the same role setItemIcon writes, so it takes the icon's place.
    const Natural c = EvalFor(s.sizehintat, at).GetNaturalOrZero();
    if (c != 0 && !setcolors) {
      // The items before the first colour get their black swatches too.
      setcolors = true;
      for (unsigned k = 0; k < i; k++) {
        const int before = int(separator == 0 || k < separator ? k : k + 1);
        model()->setData(model()->index(before, 0), Model::ParseColor(0), Qt::DecorationRole);
      }
    }
    if (setcolors) model()->setData(model()->index(row, 0), Model::ParseColor(c), Qt::DecorationRole);
  }
  // Surplus rows are removed from the end: with a separator, the last item sits at row m; without
  // one, at m - 1.
  for (; m > n; m--) removeItem(int(separator != 0 ? m : m - 1));
  // The separator goes in after the items are in place, so rows from S on move down one, as the
  // row formula expects on the next update.
  if (separator == 0 && wanted) {
    insertSeparator(int(S));
    separator = S;
  }
  // The current item and the value text are taken from the program only while edit is settled.
  if (edit.Settled()) {
    const Natural a = Eval(s.active).GetNaturalOrZero();
    int index = -1;
    // a is a 1-based item number: with the separator at 3, a = 4 gives index 3, which is moved
    // past the separator to row 4; a = 0 gives no current item.
    if (a != 0 && a <= Natural(count())) {
      index = int(a - 1);
      if (separator != 0 && separator <= unsigned(index)) index++;
    }
    // a is checked against count(), which includes the separator row, so after the shift the index
    // can reach count(): with 6 rows, the separator at 3 and a = 6, index becomes 6 and -1 is set.
    setCurrentIndex(index < count() ? index : -1);
    const Recno_Ref label = Eval(s.label);
    const bool nowdefault = !label;
    const QString nowtext = label ? Control_QString(label.GetStringOrEmpty()) : QString();
    // Without a label value, the box shows its current item's text; geometry is updated only under
    // AdjustToContents, the one case where sizeHint measures valuetext.
    if (nowdefault != defaultvaluetext || nowtext != valuetext) {
      defaultvaluetext = nowdefault;
      valuetext = nowtext;
      if (sizeAdjustPolicy() == QComboBox::AdjustToContents) updateGeometry();
      update();
    }
  }
  setEnabled(Eval(s.enabled).GetBoolOrFalse());
  if (Screen::IsInWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
}

// ---------------------------------------------------------------- user input

void Control_ComboBoxInstance::Activated(int index) {
  // Turns the row into a 0-based item index: rows after the separator move up one, so with the
  // separator at 3, row 5 is item 4; the index travels as the key's x.
  const int x = separator != 0 && index >= int(separator) ? index - 1 : index;
  edit.Send(*this, Key(Key::MOUSEDEPRESS, x, 0, false, false, false, 0));
}

bool Control_ComboBoxInstance::Consume(const Key& key, bool wontretry) {
  // Every key goes to the foundry; only a MOUSEDEPRESS, the user's choice, is then answered
  // through edit together with the retry flag.
  const bool consumed = Control_state.foundry->ComboBoxBlindConsume(GetRecno(), key);
  if (!key.Equal(Key::MOUSEDEPRESS)) return consumed;
  return edit.Answer(*this, consumed, wontretry);
}

bool Control_ComboBoxInstance::event(QEvent* event) {
  // What's-this link clicks are handled first and consume the event.
  return Control_WhatsThisClicked(event) || Control_ComboBox::event(event);
}

// Taken, so that it scrolls nothing around the box either.
void Control_ComboBoxInstance::wheelEvent(QWheelEvent* event) { event->accept(); }

void Control_ComboBoxInstance::resizeEvent(QResizeEvent* event) {
  Control_ComboBox::resizeEvent(event);
  // Each resize restarts a coarse 20 ms timer, so a burst of resizes ends in a single
  // updateGeometry.
  if (updategeomtimer != -1) killTimer(updategeomtimer);
  updategeomtimer = startTimer(RELAYOUTMS, Qt::CoarseTimer);
}

void Control_ComboBoxInstance::timerEvent(QTimerEvent* event) {
  // Timer ids are never -1, so an unset timer matches nothing; each timer is killed when it fires,
  // because Qt timers repeat.
  if (event->timerId() == showpopuptimer) {
    killTimer(showpopuptimer);
    showpopuptimer = -1;
    showPopup();
  } else if (event->timerId() == updategeomtimer) {
    killTimer(updategeomtimer);
    updategeomtimer = -1;
    updateGeometry();
  } else {
    Control_ComboBox::timerEvent(event);
  }
}

// ---------------------------------------------------------------- look

void Control_ComboBoxInstance::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The frame and arrow are drawn with the program's value text in the option, unless there is
  // none; the label is drawn separately afterwards.
  if (!defaultvaluetext) option.currentText = valuetext;
  style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
  const QRect r = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const QString text = option.currentText;
  // Text that does not fit the edit field, less 2 pixels, ends in an ellipsis.
  const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, r.width() - 2);
  // A cut text is added to the tool tip: tip "Size" with cut text "Extra large" gives "Size: Extra
  // large"; with no tip, the text stands alone.
  if (shown == text)
    setToolTip(tooltip);
  else
    setToolTip(tooltip.isEmpty() ? text : tooltip + QStringLiteral(": ") + text);
  option.currentText = shown;
  if (labelcolor.isValid()) {
    painter.setPen(labelcolor);
    // Styles that draw the label in the palette's text colour take it from
    // there.
    option.palette.setColor(QPalette::ButtonText, labelcolor);
    option.palette.setColor(QPalette::Text, labelcolor);
  }
  // The background fills only the edit field, before the label is drawn over it.
  if (labelbackground.isValid()) painter.fillRect(r, labelbackground);
  style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
}

QSize Control_ComboBoxInstance::sizeHint() const {
  const QSize base = Control_ComboBox::sizeHint();
  // Only a program value text under AdjustToContents is measured; otherwise Qt's item-based hint
  // stands.
  if (defaultvaluetext || sizeAdjustPolicy() != QComboBox::AdjustToContents) return base;
  // Example: an 80 px text and a 16 px icon give w = 101 (80 + 1 + 16 + 4); a 13.2 px font height
  // gives h = 16, a floor of 14 plus 2.
  int w = fontMetrics().boundingRect(valuetext).width() + 1;
  if (!itemIcon(currentIndex()).isNull()) w += iconSize().width() + 4;
  const int h = std::max(int(std::ceil(QFontMetricsF(font()).height())), 14) + 2;
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QSize hint = style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(w, h), this);
  // The result is never smaller than Qt's own hint.
  return hint.expandedTo(base);
}

QSize Control_ComboBoxInstance::minimumSizeHint() const {
  QSize hint = Control_ComboBox::minimumSizeHint();
  const int columns = flags & NARROW ? 5 : 15;
  // The minimum width is capped at 5 or 15 average characters: 7 px and 15 columns give at most
  // 105 px, so the box may shrink below its longest item.
  hint.setWidth(std::min(hint.width(), fontMetrics().averageCharWidth() * columns));
  return hint;
}
