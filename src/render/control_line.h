// The line edit control (kind 23): a one-line field whose text the program
// gives and which reports every change while it is typed, with a password echo,
// a clear button with a search action, right alignment while unfocused, a
// completer whose items the program computes from the typed text, side widgets
// inside the field, and a chooser mode without typed input. Also the editing
// keys and the context menu every line edit of the controls shares, and what
// the main window's link prompt and the application style ask of a line edit.
#pragma once

#include <QByteArray>
#include <QLineEdit>
#include <vector>

#include "render/control_common.h"
#include "render/control_q.h"

class Control_FlowLayout;
class QContextMenuEvent;
class QHelpEvent;
class QSpacerItem;
class QStandardItemModel;

// The line edit as others see it: the link prompt casts the focus widget to
// it, the application style reads its mark.
class Control_LineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit Control_LineEdit(QWidget* parent) : QLineEdit(parent) {}

  // Flag 0x400: no frame is drawn while it is read-only.
  bool darkenuneditable = false;

  // The field has a completer (flag 0x1000), so an entered link is its own.
  virtual bool HasCompleter() = 0;
  // A link the prompt entered reaches the program as the field's value.
  virtual void UrlEntered(const QByteArray& bytes) = 0;

 public Q_SLOTS:
  virtual void TextEdited(const QString& text) = 0;
  virtual void EditSelectionChanged() = 0;
  virtual void CompleterActivated(const QModelIndex& index) = 0;
};

// The application style draws no frame for the widget: a read-only line
// edit of the controls with its darkenuneditable mark.
bool Control_LineEditHidesFrame(const QWidget* widget);

class Control_LineEditInstance : public Control_Leaf<Control_LineEdit, true> {
 public:
  Control_LineEditInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_LineEditInstance() override;

  bool event(QEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  bool HasCompleter() override;
  void UrlEntered(const QByteArray& bytes) override;
  void TextEdited(const QString& text) override;
  void EditSelectionChanged() override;
  void CompleterActivated(const QModelIndex& index) override;

  bool HasSelection() override { return hasSelectedText(); }
  void HiddenUpdate() override;
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  // The typing area between the side widgets, sized by the placeholder
  // and the wanted width.
  void UpdateSpacer();
  // "Control_CustomTab": no typed input.
  bool NoInput();
  // Opens the popup: the full-width list of a chooser, else the completer's.
  void Complete();

  Control_UserEdit edit;
  unsigned minsize = 0;
  QStandardItemModel* popup = nullptr;
  unsigned specials = 0;
  Control_FlowLayout* sidewidgetflowlayout = nullptr;
  std::vector<Control_Instance*> sidewidgetcontrols;
  QSpacerItem* spacer = nullptr;
  bool valueat_supported = false;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // A column of the record read in a read step of its own.
  bool ReadBool(ColumnRunTime_Base* column);
  void ToolTipEvent(QHelpEvent& event);
  void SideWidgets();
  void FillCompleter();

  unsigned flags;
};

// An editing key posted to a line edit takes effect in it: cut, copy,
// paste, select all, end, a character. False (nothing done) for others.
bool Control_LineEditConsume(QLineEdit& edit, const Key& key);
// The standard context menu, without undo and redo in an editable field.
void Control_LineEditContextMenuEvent(QLineEdit& edit, const QContextMenuEvent& event);
// The completer's choice reaches the edit's "CompleterActivated" queued;
// once, however often it is called.
void Control_LineEditConnectCompleter(const QLineEdit* edit);
// The completer's popup below the edit's parent widget and as wide;
// nothing without a completer.
void Control_LineEditShowFullPopup(const QLineEdit* edit);
