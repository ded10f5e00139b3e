// The progress bar (kind 15), the scroll bar (kind 22) and the custom popup
// button (kind 30): small kinds that show one value of the program, the
// scroll bar reporting the value the user scrolls to and the popup button
// showing a control of the program in its popup.
#pragma once

#include <QProgressBar>
#include <QScrollBar>

#include "render/control_q.h"
#include "render/custompo.h"

class Control_ProgressBarInstance : public QProgressBar, public Control_Instance {
 public:
  Control_ProgressBarInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_ProgressBarInstance() override;

  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  void HiddenUpdate() override;
  // Range 0 to "Control_Count", value "Control_Active".
  void VisibleUpdate() override;

 protected:
  void showEvent(QShowEvent* event) override;
};

class Control_ScrollBarInstance : public QScrollBar, public Control_Instance {
 public:
  Control_ScrollBarInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_ScrollBarInstance() override;

  // A wheel turned across the bar goes to the parent.
  bool event(QEvent* event) override;
  // The user's value, as y of a MOUSEDEPRESS key.
  virtual void ValueChanged(int value);

  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  void HiddenUpdate() override;
  // Page, maximum and value, while no value of the user waits.
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  Control_UserEdit edit;

 protected:
  void showEvent(QShowEvent* event) override;
};

class Control_CustomPopupButtonInstance : public CustomPopupButton, public Control_Instance {
 public:
  Control_CustomPopupButtonInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_CustomPopupButtonInstance() override;

  bool event(QEvent* event) override;

  QWidget& Widget() override { return *this; }
  // The popup's content is no subcontrol.
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  bool HasSelection() override;
  // Closes the popup.
  void ClearFormat() override;
  void HiddenUpdate() override;
  // Help, tool tip, read-only when not enabled, the text, and the popup's
  // content ("Control_Content2"), replaced when its record changes.
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  Control_Instance* PopupContent() const { return popup_content; }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Control_Instance* popup_content = nullptr;
};

Control_Instance* Control_MakeProgressBar(const Recno_Ref& record, bool margins, QWidget* parent,
                                          bool custom);
Control_Instance* Control_MakeScrollBar(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
Control_Instance* Control_MakeCustomPopupButton(const Recno_Ref& record, bool margins, QWidget* parent,
                                                bool custom);
