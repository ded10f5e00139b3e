// The group box control (kind 5), which frames one child control under a title
// and may be checked by the user, and the space (kind 6), an empty widget that
// takes the room its parent's layout has left in one direction.
#pragma once

#include <QGroupBox>
#include <QWidget>

#include "render/control_common.h"
#include "render/control_q.h"

class Control_GroupInstance : public QGroupBox, public Control_Instance {
 public:
  Control_GroupInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_GroupInstance() override;

  bool event(QEvent* event) override;
  // The user checked or unchecked the box: x = 0 after a check, 1 after an
  // uncheck.
  virtual void Clicked(bool checked);

  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 1; }
  Control_Instance* SubcontrolAt(unsigned index) override { return index == 0 ? control : nullptr; }
  bool FixCaptions() override { return true; }
  // The title, the child (replaced when its record changes), the stretch.
  void HiddenUpdate() override;
  // The help text; the check state while no click waits.
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;
  // The box's policy with the child's stretch factors (0 without child).
  void UpdateSizePolicy();

  Control_UserEdit edit;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Control_Instance* control = nullptr;
};

class Control_SpaceInstance : public Control_Leaf<QWidget> {
 public:
  Control_SpaceInstance(const Recno_Ref& record, QWidget* parent);

  void HiddenUpdate() override {}
  void VisibleUpdate() override {}
};
