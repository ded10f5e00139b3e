// The button controls: check box (14), radio button (17), push
// button (18), button box (19) and tool button (20). Each is its Qt button
// and its control instance in one object; clicks and state changes reach
// the program through the key protocol, and the check box and radio button
// keep the program's value out of the widget while a change of the user
// waits to be answered.
#pragma once

#include <QByteArray>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <vector>

#include "render/control_common.h"
#include "render/control_q.h"

class Control_CheckBoxInstance : public Control_Leaf<QCheckBox, true> {
 public:
  Control_CheckBoxInstance(const Recno_Ref& record, QWidget* parent);

  bool event(QEvent* event) override;
  // Never below its natural size.
  QSize minimumSizeHint() const override;
  // The user's change of state, as x of a MOUSEDEPRESS key.
  virtual void StateChanged(int state);

  void HiddenUpdate() override;
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  Control_UserEdit edit;
};

class Control_RadioButtonInstance : public Control_Leaf<QRadioButton, true> {
 public:
  Control_RadioButtonInstance(const Recno_Ref& record, QWidget* parent);

  bool event(QEvent* event) override;
  // A click of the user: Space.
  virtual void Clicked();

  void HiddenUpdate() override;
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  // Only its pending count is used: the check state is written unguarded,
  // since only clicks are listened to.
  Control_UserEdit edit;
};

class Control_PushButtonInstance : public Control_Leaf<QPushButton> {
 public:
  Control_PushButtonInstance(const Recno_Ref& record, QWidget* parent);

  bool event(QEvent* event) override;
  // Space without moving the focus: the box's default button on Enter.
  virtual void SilentClick();
  // A click of the user: the focus widget loses and regains the focus
  // first, so that an editor hands over what it holds, then Space.
  virtual void Clicked();

  // The label; the shortcut again only when the label changes (a text
  // with a mnemonic replaces the shortcut).
  void HiddenUpdate() override;
  void VisibleUpdate() override;

 private:
  QByteArray icon;  // the image the icon was made of
};

class Control_ToolButtonInstance : public Control_Leaf<QToolButton> {
 public:
  Control_ToolButtonInstance(const Recno_Ref& record, QWidget* parent);

  bool event(QEvent* event) override;
  // As the push button's.
  virtual void Clicked();

  // The label as text (flag 0x20) or as the image of the icon.
  void HiddenUpdate() override;
  // Menu 1 of the control; checkable while "Control_Active" is not 0,
  // checked at 2.
  void VisibleUpdate() override;

 private:
  QByteArray icon;
};

// Push buttons of the program's list, by role: those of other kinds, of
// a role outside Qt's (above 8) and repeated ones are left out.
class Control_ButtonBoxInstance : public QDialogButtonBox, public Control_Instance {
 public:
  Control_ButtonBoxInstance(const Recno_Ref& record, QWidget* parent);
  // Its buttons go before the box's instance part does.
  ~Control_ButtonBoxInstance() override;

  // Shown as a plain widget: the box picks no default button itself.
  bool event(QEvent* event) override;

  QWidget& Widget() override { return *this; }
  // Its buttons are no subcontrols.
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  void HiddenUpdate() override;
  void VisibleUpdate() override {}

  const std::vector<Control_PushButtonInstance*>& Buttons() const { return controls; }

 private:
  std::vector<Control_PushButtonInstance*> controls;
};
