// The box control (kind 2): the program's main container. A frame that lays
// out the controls its record lists in a row, a column, a row of equal
// cells or a wrapping flow, reconciles them with the list on every update,
// derives its size policy from theirs, can present a line edit with its
// companions as one field, hands Return and Enter to a default push button
// inside it, and takes local files dropped onto it as one text key.
#pragma once

#include <QFrame>
#include <QMetaObject>
#include <vector>

#include "render/control_q.h"

class Control_BoxLayout;
class Control_FlowLayout;
class Control_HlEqLayout;
class QLineEdit;

class Control_BoxInstance : public QFrame, public Control_Instance {
 public:
  // margins: the box is a window's content (it keeps the style's margins
  // unless its flags say otherwise).
  Control_BoxInstance(const Recno_Ref& record, bool margins, QWidget* parent);
  ~Control_BoxInstance() override;

  bool FixCaptions() override;
  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return unsigned(controls.size()); }
  Control_Instance* SubcontrolAt(unsigned index) override { return controls[index]; }
  void HiddenUpdate() override;
  void VisibleUpdate() override;

  // Line-edit look: the box repaints when the focus enters or leaves its
  // direct children.
  using Control_Instance::FocusChanged;
  void FocusChanged(QWidget* previous, QWidget* next);

  // The first descendant line edit, depth first (null for none).
  QLineEdit* FirstLineEdit() const;
  bool Dragging() const { return dragging; }

  // The line edit kind's full completion popup, opened by a left click on a
  // box with flag 0x400.
  static void (*showfullpopup)(QLineEdit& edit);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Merge;
  // Inserts a child's widget into the layout at index.
  void Insert(int index, QWidget& widget, Qt::Alignment alignment);
  bool Vertical() const;

  std::vector<Control_Instance*> controls;
  bool dragging = false;
  const unsigned flags;
  Control_BoxLayout* boxlayout = nullptr;
  Control_HlEqLayout* hleqlayout = nullptr;
  Control_FlowLayout* flowlayout = nullptr;
  QMetaObject::Connection focusconnection;
};

// The kind's construction in the creation table.
Control_Instance* Control_MakeBox(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
