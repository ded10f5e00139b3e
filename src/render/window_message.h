// The message box window: a QMessageBox whose icon and buttons come
// from "Window_Flags", whose texts and button labels the program gives,
// and whose buttons and close report their keys to "Window_CloseRequested".
#pragma once

#include <QMessageBox>

#include "render/window_inst.h"

class ColumnRunTime_Base;

class QAbstractButton;
class QCloseEvent;

// The Qt side: the slots the event loop calls.
class Window_MessageBox : public QMessageBox {
  Q_OBJECT

 public:
  explicit Window_MessageBox(QWidget* parent) : QMessageBox(parent) {}

 public Q_SLOTS:
  void buttonClickEvent(QAbstractButton* button) { ButtonClicked(button); }
  virtual void TimeOut() = 0;

 protected:
  virtual void ButtonClicked(QAbstractButton* button) = 0;
};

class Window_MessageBoxInstance : public Window_MessageBox, public Window_Instance {
 public:
  // The opening time-out: a child timer of this name, so that it goes with
  // the box.
  static constexpr const char* TIMEOUTNAME = "timeout";
  static constexpr int TIMEOUT = 16000;  // ms

  Window_MessageBoxInstance(const Recno_Ref& record, QWidget* parent);
  ~Window_MessageBoxInstance() override;

  void ButtonClicked(QAbstractButton* button) override;
  void TimeOut() override;
  QWidget* Widget() override { return this; }
  bool CanDelayClose() override { return false; }
  // Shown or hidden by "Window_Hidden": a box has no content to wait for.
  void HiddenUpdate() override { UpdateVisibility(); }
  // The texts and button labels, all of them or, when a read is cut short,
  // none.
  void VisibleUpdate() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool ReadText(ColumnRunTime_Base& column, const Recno_Ref& record, QString& text);
};
