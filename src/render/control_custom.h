// The custom-drawn control (kinds 0, 26 and every code above 30): a plain
// widget whose whole face is the pane tree of its "Control_Content",
// built afresh for each paint, click and tool-tip request and deleted
// after it, so that it always shows the current values. Clicks go to the
// pane under the pointer; the control's other input reaches the program
// through the key protocol.
#pragma once

#include <QWidget>

#include "render/control_q.h"

class Pane;
class QShortcut;

// The widget side: its shortcut's activation.
class Control_CustomWidget : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void ShortcutActivated() = 0;
};

class Control_CustomInstance : public Control_CustomWidget, public Control_Instance {
 public:
  // transparent: areas without a background of their own stay unpainted.
  Control_CustomInstance(const Recno_Ref& record, QWidget* parent, bool transparent);
  ~Control_CustomInstance() override;

  // The pane tree of "Control_Content", read in a read step of this
  // instance (so that a change repaints); null without value. The caller
  // deletes it.
  Pane* Content();

  QWidget& Widget() override { return *this; }
  Control_CustomInstance* Custom() override { return this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  // A non-empty text shows as a tool tip at (x, y); an empty one hides the
  // tip while a tool-tip request is answered.
  void ShowToolTip(unsigned x, unsigned y, const QString& text) override;
  // The minimum size and the size policy by the weights.
  void HiddenUpdate() override;
  // A repaint; the help text in what's-this mode; enabled by
  // "Control_Enabled" (disabled without value).
  void VisibleUpdate() override;
  void AfterFlush() override;
  // A mouse key is the click of the last press, given to the pane under
  // it when press and release lie within 2 pixels; other keys go to
  // "Control_Consume".
  bool Consume(const Key& key, bool wontretry) override;
  void ShortcutActivated() override;

  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSizeHint() const override { return minimumSize(); }

  bool tooltip_mode = false;
  bool tooltip_shown = false;
  int pressedx = 0, pressedy = 0;
  bool pressed = false;
  bool transparent;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The tool-tip request at pos: true when the program showed a tip.
  bool AnswerToolTip(const QPoint& pos);
};

// The construction for the creation table (the custom flag is transparent).
Control_Instance* Control_MakeCustom(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
