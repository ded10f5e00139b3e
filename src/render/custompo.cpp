// The custom popup button: its combo-box look, its text, and the popup it
// opens below (or above) itself, kept on the screen.
#include "render/custompo.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The widest text the button is sized for.
const char SAMPLE[] = "00/00/00 - 00/00/00";

}  // namespace

// The field is read-only, so its text changes only through setText; the edit field is placed
// before the first resize so it sits inside the combo-box frame from the start.
CustomPopupButton::CustomPopupButton(QWidget* parent) : QAbstractSpinBox(parent) {
  lineEdit()->setReadOnly(true);
  lineEdit()->setAttribute(Qt::WA_MacShowFocusRect, false);
  updateEditFieldGeometry();
}

void CustomPopupButton::setText(const QString& text) {
  // Signals the line edit would emit for this programmatic change are held back until the blocker
  // goes out of scope.
  const QSignalBlocker blocker(lineEdit());
  setSpecialValueText(text);
  lineEdit()->setText(text);
  // Its beginning shows when it is wider than the field.
  lineEdit()->setCursorPosition(0);
}

// The popup is created on the first call, even with a null widget; a later widget replaces the
// earlier one in the same popup.
void CustomPopupButton::setPopupWidget(QWidget* widget) {
  if (!popup) popup = new CustomPopupButton_Popup(*this);
  if (!widget) return;
  auto* layout = static_cast<QVBoxLayout*>(popup->layout());
  // The layout is made once, with no margins or spacing, so the widget fills the popup.
  if (!layout) {
    layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  QWidget* previous = popup->widget;
  layout->addWidget(widget);
  popup->widget = widget;
  // The earlier widget is deleted only after the new one has taken its place, and never when the
  // same widget is passed again.
  if (previous && previous != widget) delete previous;
  widget->setFocus(Qt::OtherFocusReason);
}

// Hiding also triggers the popup's hideEvent, which repeats this reset; updateState ignores the
// repeat because the state is unchanged.
void CustomPopupButton::closePopup() {
  if (popup) popup->hide();
  updateState(QStyle::State_None);
}

// Repaints only on a real change; returning to State_None also drops the hovered sub-control back
// to the frame.
void CustomPopupButton::updateState(QStyle::StateFlag newstate) {
  if (newstate == state) return;
  state = newstate;
  if (state == QStyle::State_None) hoverControl = QStyle::SC_ComboBoxFrame;
  update();
}

// An editable combo-box option with every sub-control. Hit tests and arrow rectangles here and in
// the popup use it, so both agree on where the arrow is.
QStyleOptionComboBox CustomPopupButton::ComboOption() const {
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  option.subControls = QStyle::SC_All;
  return option;
}

// Called from the constructor and after each resize, so the field always matches the style's
// edit-field rectangle.
void CustomPopupButton::updateEditFieldGeometry() {
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  option.subControls = QStyle::SC_ComboBoxEditField;
  lineEdit()->setGeometry(
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this));
}

void CustomPopupButton::initStyleOption(QStyleOptionSpinBox* option) const {
  QAbstractSpinBox::initStyleOption(option);
  // Copied bit for bit into a combo-box option these are its frame, edit
  // field and arrow.
  option->subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
  // Sunken is shown only while the popup is open, as set by the arrow press and cleared when the
  // popup hides.
  if (state == QStyle::State_Sunken)
    option->state |= QStyle::State_Sunken;
  else
    option->state &= ~QStyle::State_Sunken;
}

// The spin-box option supplies frame, state and active parts, which are then drawn through the
// combo-box style.
void CustomPopupButton::paintEvent(QPaintEvent*) {
  QStyleOptionSpinBox spin;
  initStyleOption(&spin);
  QStyleOptionComboBox combo;
  combo.initFrom(this);
  combo.editable = true;
  combo.frame = spin.frame;
  combo.subControls = QStyle::SubControls(int(spin.subControls));
  combo.activeSubControls = QStyle::SubControls(int(spin.activeSubControls));
  combo.state = spin.state;
  QStylePainter painter(this);
  painter.drawComplexControl(QStyle::CC_ComboBox, combo);
}

QSize CustomPopupButton::sizeHint() const {
  ensurePolished();
  const int height = lineEdit()->sizeHint().height();
  // The sample text plus 2 pixels of width; the style adds its frame and arrow space around it.
  const int width = fontMetrics().horizontalAdvance(QString::fromLatin1(SAMPLE)) + 2;
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(width, height), this);
}

void CustomPopupButton::resizeEvent(QResizeEvent* event) {
  QAbstractSpinBox::resizeEvent(event);
  updateEditFieldGeometry();
}

void CustomPopupButton::mousePressEvent(QMouseEvent* event) {
  const QStyleOptionComboBox option = ComboOption();
  const QPoint at = event->position().toPoint();
  const QStyle::SubControl control = style()->hitTestComplexControl(QStyle::CC_ComboBox, &option, at, this);
  const QRect rect = style()->subControlRect(QStyle::CC_ComboBox, &option, control, this);
  // The old and new hover rectangles are repainted only when the hovered part changes and hover
  // tracking is on.
  if (control != hoverControl && testAttribute(Qt::WA_Hover)) {
    update(hoverRect);
    update(rect);
  }
  hoverControl = control;
  hoverRect = rect;
  // An arrow press opens the popup and is not passed on to the spin box; any other press is
  // handled by the base class.
  if (control == QStyle::SC_ComboBoxArrow && popup) {
    event->accept();
    updateState(QStyle::State_Sunken);
    showPopup();
    return;
  }
  QAbstractSpinBox::mousePressEvent(event);
}

void CustomPopupButton::showPopup() {
  const QSize size = popup->sizeHint();
  QPoint at = isRightToLeft() ? mapToGlobal(QPoint(width(), height())) - QPoint(size.width(), 0)
                              : mapToGlobal(QPoint(0, height()));
  const QScreen* screen = this->screen();
  // Without a screen, the popup's own rectangle stands in for the available area, so the clamps
  // below leave the position as it is.
  const QRect available = screen ? screen->availableGeometry() : QRect(at, size);
  const int right = available.x() + available.width();
  const int bottom = available.y() + available.height();
  at.setX(std::max(std::min(at.x(), right - size.width()), available.x()));
  // Above the button when it does not fit below it.
  if (at.y() + size.height() > bottom) at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
  at.setY(std::max(std::min(at.y(), bottom - size.height()), available.y()));
  popup->resize(size);
  popup->move(at);
  popup->show();
}

// ---------------------------------------------------------------- popup

CustomPopupButton_Popup::CustomPopupButton_Popup(CustomPopupButton& button)
    : QWidget(&button, Qt::Popup), button(button) {
  // It takes the button's font and palette.
  setAttribute(Qt::WA_WindowPropagation);
}

void CustomPopupButton_Popup::mousePressEvent(QMouseEvent* event) {
  // A press on the arrow that closes the popup must not open it again.
  const QStyleOptionComboBox option = button.ComboOption();
  QRect arrow =
      button.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &button);
  // The arrow is compared in global coordinates because the press arrives at the popup, not at the
  // button.
  arrow.moveTopLeft(button.mapToGlobal(arrow.topLeft()));
  if (arrow.contains(event->globalPosition().toPoint()) || rect().contains(event->position().toPoint()))
    setAttribute(Qt::WA_NoMouseReplay);
  QWidget::mousePressEvent(event);
}

// The button returns to its normal state however the popup was hidden, including a click outside
// it.
void CustomPopupButton_Popup::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  button.updateState(QStyle::State_None);
}
