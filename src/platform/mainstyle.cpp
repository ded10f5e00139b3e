// The application style: tool-button sizes, labels and arrows, item-view
// hints and the frame of read-only line-edit controls over the base style.
#include "platform/mainstyle.h"

#include <QIcon>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QToolButton>

namespace {

// Installed by SetDarkenUneditable and read only by drawPrimitive for read-only line-edit frames.
// While it stays null, every frame goes to the base style.
Main_Style::UneditableHook darkenuneditable = nullptr;

// Tool-button width when the main window leaves the button style to us: room
// for a label under an icon of the tool-bar size.
constexpr double LABELWIDTHFACTOR = 2.4;
// The width is computed in two truncating steps. For a 24-pixel tool-bar icon, int(24 * 2.4) = 57,
// then int(57 * 1.25) = 71 pixels.
constexpr double LABELMARGINFACTOR = 1.25;

// Qt's common layout of a tool-button label: the icon area is this much
// larger than the icon, and the text under an icon starts one pixel less below.
constexpr int ICONAREAGROWTH = 4;

}  // namespace

Main_Style::Main_Style(QStyle* base) : QProxyStyle(base) {}

void Main_Style::SetDarkenUneditable(UneditableHook hook) { darkenuneditable = hook; }

int Main_Style::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returndata) const {
  // A main window whose tool-button style is Qt::ToolButtonFollowStyle takes its style from
  // SH_ToolButtonStyle. That same condition is what sizeFromContents checks before it widens a
  // button.
  switch (hint) {
    case SH_ItemView_ChangeHighlightOnFocus:
    case SH_ItemView_ShowDecorationSelected:
      return 1;
    case SH_ToolButtonStyle:
      return Qt::ToolButtonTextUnderIcon;
    default:
      return QProxyStyle::styleHint(hint, option, widget, returndata);
  }
}

QSize Main_Style::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
  // Every early return hands back the base size unchanged. Even when widened, only the width is
  // replaced and the base height stays.
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  if (type != CT_ToolButton || !widget) return result;
  const QStyleOptionToolButton* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
  // A button with no text, or one that shows only its icon, has no label to make room for.
  if (!button || button->text.isEmpty() || button->toolButtonStyle == Qt::ToolButtonIconOnly) return result;
  const QMainWindow* top = qobject_cast<const QMainWindow*>(widget->window());
  // Only buttons in a QMainWindow that defers to the style are widened. A window with its own
  // explicit button style keeps the base widths.
  if (!top || top->toolButtonStyle() != Qt::ToolButtonFollowStyle) return result;
  int icon = proxy()->pixelMetric(PM_ToolBarIconSize, option, widget);
  // The width comes from the icon metric alone, so it does not depend on the label's length.
  result.setWidth(int(int(icon * LABELWIDTHFACTOR) * LABELMARGINFACTOR));
  return result;
}

void Main_Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  // The hook's null check comes before the call. Returning here draws no frame at all.
  if (element == PE_FrameLineEdit && (option->state & State_ReadOnly) && darkenuneditable &&
      darkenuneditable(widget))
    return;
  // A tool button's down arrow is redrawn in a square of the menu-indicator size, centred on the
  // given rect. With side 12 and a 20x30 rect, that is a 12x12 square about the rect's centre. If
  // side is not smaller than both dimensions, the arrow is drawn at full size below.
  if (element == PE_IndicatorArrowDown && qobject_cast<const QToolButton*>(widget)) {
    int side = proxy()->pixelMetric(PM_MenuButtonIndicator, option, widget);
    QRect area = option->rect;
    if (side < qMin(area.width(), area.height())) {
      QRect square(0, 0, side, side);
      square.moveCenter(area.center());
      // The arrow keeps every field of the option it came with.
      auto draw = [&](auto smaller) {
        // The lambda takes its option by value, so changing rect leaves the caller's option
        // untouched.
        smaller.rect = square;
        QProxyStyle::drawPrimitive(element, &smaller, painter, widget);
      };
      // Copying as a tool-button option keeps the tool-button fields the base style may read. Any
      // other option is copied as a plain QStyleOption.
      if (const QStyleOptionToolButton* button = qstyleoption_cast<const QStyleOptionToolButton*>(option))
        draw(*button);
      else
        draw(*option);
      return;
    }
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void Main_Style::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  // Only an option that really is a tool-button option is drawn here. Every other label goes to
  // the base style.
  if (element == CE_ToolButtonLabel)
    if (const QStyleOptionToolButton* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
      DrawToolButtonLabel(button, painter, widget);
      return;
    }
  QProxyStyle::drawControl(element, option, painter, widget);
}

// The common style's label, with the text never shortened: a label under an
// icon is as wide as sizeFromContents made the button.
void Main_Style::DrawToolButtonLabel(const QStyleOptionToolButton* button, QPainter* painter,
                                     const QWidget* widget) const {
  QRect rect = button->rect;
  int shiftx = 0;
  int shifty = 0;
  // A pressed or checked button moves its contents by the style's shift metrics. The icon, arrow
  // and text areas are all translated by the same amounts below.
  if (button->state & (State_Sunken | State_On)) {
    shiftx = proxy()->pixelMetric(PM_ButtonShiftHorizontal, button, widget);
    shifty = proxy()->pixelMetric(PM_ButtonShiftVertical, button, widget);
  }
  bool arrow = button->features & QStyleOptionToolButton::Arrow;
  bool enabled = button->state & State_Enabled;
  int mnemonic = Qt::TextShowMnemonic;
  // The mnemonic is always processed. It is only hidden when the style declines to underline
  // shortcuts.
  if (!proxy()->styleHint(SH_UnderlineShortcut, button, widget)) mnemonic |= Qt::TextHideMnemonic;

  auto drawarrow = [&](const QRect& area) {
    PrimitiveElement pe;
    switch (button->arrowType) {
      case Qt::LeftArrow:
        pe = PE_IndicatorArrowLeft;
        break;
      case Qt::RightArrow:
        pe = PE_IndicatorArrowRight;
        break;
      case Qt::UpArrow:
        pe = PE_IndicatorArrowUp;
        break;
      case Qt::DownArrow:
        pe = PE_IndicatorArrowDown;
        break;
      // With no arrow type (Qt::NoArrow), nothing is drawn.
      default:
        return;
    }
    QStyleOptionToolButton arrowoption = *button;
    arrowoption.rect = area;
    proxy()->drawPrimitive(pe, &arrowoption, painter, widget);
  };

  // This is the text-only path: either the button asks for text only, or it has text with neither
  // arrow nor icon.
  if ((!arrow && button->icon.isNull() && !button->text.isEmpty()) ||
      button->toolButtonStyle == Qt::ToolButtonTextOnly) {
    rect.translate(shiftx, shifty);
    painter->setFont(button->font);
    proxy()->drawItemText(painter, rect, Qt::AlignCenter | mnemonic, button->palette, enabled, button->text,
                          QPalette::ButtonText);
    return;
  }

  QPixmap pixmap;
  QSize iconsize = button->iconSize;
  if (!button->icon.isNull()) {
    QIcon::State state = button->state & State_On ? QIcon::On : QIcon::Off;
    QIcon::Mode mode = QIcon::Normal;
    if (!enabled)
      mode = QIcon::Disabled;
    else if ((button->state & State_MouseOver) && (button->state & State_AutoRaise))
      mode = QIcon::Active;
    // The pixmap is requested at the smaller of the button and icon sizes, at the device's pixel
    // ratio. A 32x32 iconSize in a 24x40 button asks for 24x32. iconsize then takes the pixmap's
    // logical size, which can be smaller than iconSize.
    pixmap = button->icon.pixmap(button->rect.size().boundedTo(button->iconSize),
                                 painter->device()->devicePixelRatio(), mode, state);
    iconsize = pixmap.size() / pixmap.devicePixelRatio();
  }

  // In icon-only mode, an arrow takes the icon's place.
  if (button->toolButtonStyle == Qt::ToolButtonIconOnly) {
    rect.translate(shiftx, shifty);
    if (arrow)
      drawarrow(rect);
    else
      proxy()->drawItemPixmap(painter, rect, Qt::AlignCenter, pixmap);
    return;
  }

  painter->setFont(button->font);
  QRect iconarea = rect;
  QRect textarea = rect;
  int alignment = mnemonic;
  if (button->toolButtonStyle == Qt::ToolButtonTextUnderIcon) {
    // For a 24-pixel-high icon, the icon area is 28 high. The text area then runs from 27 pixels
    // below the top to one pixel above the bottom.
    iconarea.setHeight(iconsize.height() + ICONAREAGROWTH);
    textarea.adjust(0, iconarea.height() - 1, 0, -1);
    iconarea.translate(shiftx, shifty);
    if (arrow)
      drawarrow(iconarea);
    else
      proxy()->drawItemPixmap(painter, iconarea, Qt::AlignCenter, pixmap);
    alignment |= Qt::AlignCenter;
  } else {
    // The icon sits beside the text: the icon area is the icon's width plus 4, and the text takes
    // the rest.
    iconarea.setWidth(iconsize.width() + ICONAREAGROWTH);
    textarea.adjust(iconarea.width(), 0, 0, 0);
    iconarea.translate(shiftx, shifty);
    if (arrow)
      drawarrow(iconarea);
    else
      proxy()->drawItemPixmap(painter, visualRect(button->direction, rect, iconarea), Qt::AlignCenter,
                              pixmap);
    alignment |= Qt::AlignLeft | Qt::AlignVCenter;
  }
  textarea.translate(shiftx, shifty);
  // The full text is passed with no elision, so it relies on the width sizeFromContents gave the
  // button.
  proxy()->drawItemText(painter, visualRect(button->direction, rect, textarea), alignment, button->palette,
                        enabled, button->text, QPalette::ButtonText);
}
