// The bar controls: the progress bar (kind 15), the scroll bar (kind 22) and
// the custom popup button (kind 30), small kinds that show one value of the
// program, the scroll bar reporting the value the user scrolls to and the popup
// button showing a control of the program in its popup.
#pragma once

#include <QProgressBar>
#include <QScrollBar>

#include "render/control_common.h"
#include "render/control_q.h"
#include "render/custompo.h"

class Control_ProgressBarInstance : public Control_Leaf<QProgressBar> {
 public:
  Control_ProgressBarInstance(const Recno_Ref& record, QWidget* parent);

  void HiddenUpdate() override;
  // Range 0 to "Control_Count", value "Control_Active".
  void VisibleUpdate() override;
};

class Control_ScrollBarInstance : public Control_Leaf<QScrollBar> {
 public:
  Control_ScrollBarInstance(const Recno_Ref& record, QWidget* parent);

  // A wheel turned across the bar goes to the parent.
  bool event(QEvent* event) override;
  // The user's value, as y of a MOUSEDEPRESS key.
  virtual void ValueChanged(int value);

  void HiddenUpdate() override;
  // Page, maximum and value, while no value of the user waits.
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  Control_UserEdit edit;
};

// The popup's content is no subcontrol.
class Control_CustomPopupButtonInstance : public Control_Leaf<CustomPopupButton, true> {
 public:
  Control_CustomPopupButtonInstance(const Recno_Ref& record, QWidget* parent);

  bool event(QEvent* event) override;

  bool HasSelection() override;
  // Closes the popup.
  void ClearFormat() override;
  void HiddenUpdate() override;
  // Help, tool tip, read-only when not enabled, the text, and the popup's
  // content ("Control_Content2"), replaced when its record changes.
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  Control_Instance* PopupContent() const { return popup_content; }

 private:
  Control_Instance* popup_content = nullptr;
};
