// The progress dialog window: a QProgressDialog whose label, value
// and maximum the program gives; its cancel reports "CLOSE" to
// "Window_CloseRequested". Qt decides when it shows, unless the flags ask
// for it at once.
#pragma once

#include <QProgressDialog>

#include "render/window_inst.h"

class QShowEvent;

// The Qt side: the slot the event loop calls.
class Window_ProgressDialog : public QProgressDialog {
  Q_OBJECT

 public:
  explicit Window_ProgressDialog(QWidget* parent) : QProgressDialog(parent, Qt::WindowFlags()) {}

 public Q_SLOTS:
  virtual void Canceled() = 0;
};

class Window_ProgressDialogInstance : public Window_ProgressDialog, public Window_Instance {
 public:
  Window_ProgressDialogInstance(const Recno_Ref& record, QWidget* parent);
  ~Window_ProgressDialogInstance() override;

  // The Cancel button, Escape or the title bar's close.
  void Canceled() override;
  QWidget* Widget() override { return this; }
  bool CanDelayClose() override { return false; }
  // "Window_Maximum"; the visibility stays with Qt.
  void HiddenUpdate() override;
  // "Window_Value", "Window_Text" and the title.
  void VisibleUpdate() override;

 protected:
  // A visible update skipped while hidden runs before the first picture.
  void showEvent(QShowEvent* event) override;
};
