// The spin box control (kind 16): a whole number from 1 up to the program's
// maximum, extended downwards by the program's named special values (0 the
// first, -1 the second, ...). A number chosen goes to "Control_ActiveChanged",
// a special value to "Control_Consume" as the character key of its first
// letter; text typed but not yet committed keeps the field dirty.
#pragma once

#include <QSpinBox>
#include <QStringList>

#include "render/control_q.h"

class QContextMenuEvent;
class QWheelEvent;

// The kind's meta-object glue.
class Control_SpinBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit Control_SpinBox(QWidget* parent) : QSpinBox(parent) {}

 public Q_SLOTS:
  virtual void ValueChanged(int value) = 0;
  virtual void TextChanged(const QString& text) = 0;
  virtual void EditSelectionChanged() = 0;
};

class Control_SpinBoxInstance : public Control_SpinBox, public Control_DirtyInstance {
 public:
  // Keyboard tracking off; the range 1 ... 1, reported to nobody.
  Control_SpinBoxInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_SpinBoxInstance() override;

  void ValueChanged(int value) override;
  void TextChanged(const QString& text) override;
  void EditSelectionChanged() override;

  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  bool HasSelection() override;
  void HiddenUpdate() override {}
  // The special values, the range and, unless an edit waits, the
  // program's value; the common columns.
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  Control_UserEdit edit;
  QStringList specialvalues;

 protected:
  bool event(QEvent* event) override;
  // The wheel neither changes the value nor scrolls the surroundings.
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  QValidator::State validate(QString& text, int& pos) const override;
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;

 private:
  // The index of a special value written as text (upper-cased), or -1.
  int SpecialIndex(const QString& text) const;
};
