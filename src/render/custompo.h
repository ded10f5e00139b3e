// The custom popup button: a widget that looks like a non-editable combo
// box, showing a read-only text, and that opens a popup window holding any
// widget its owner supplies when its arrow is pressed. It is a spin box for
// its frame and line edit, drawn by the style as a combo box. The control
// module's popup-button control derives from it.
#pragma once

#include <QAbstractSpinBox>
#include <QPointer>
#include <QRect>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

class CustomPopupButton_Popup;

class CustomPopupButton : public QAbstractSpinBox {
 public:
  explicit CustomPopupButton(QWidget* parent);

  // The shown text, set without any edit signal of the line edit.
  void setText(const QString& text);
  // The popup's content (owned; the previous one is deleted) gets the
  // focus. The popup is made on the first call; a null widget leaves an
  // existing popup as it is.
  void setPopupWidget(QWidget* widget);
  void closePopup();
  // Stores a changed state (0 or sunken) and repaints.
  void updateState(QStyle::StateFlag state);
  QSize sizeHint() const override;

  // The combo-box option of the button (editable, every sub-control), for
  // hit tests and sub-control rectangles.
  QStyleOptionComboBox ComboOption() const;

  CustomPopupButton_Popup* popup = nullptr;  // a child of the button
  QStyle::StateFlag state = QStyle::State_None;
  QRect hoverRect;
  QStyle::SubControl hoverControl = QStyle::SC_None;

 protected:
  void initStyleOption(QStyleOptionSpinBox* option) const override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateEditFieldGeometry();
  void showPopup();
};

// The popup window: one content widget.
class CustomPopupButton_Popup : public QWidget {
 public:
  explicit CustomPopupButton_Popup(CustomPopupButton& button);

  QPointer<QWidget> widget;  // owned

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  CustomPopupButton& button;
};
