// The progress dialog: its construction, the maximum, value and label it
// reads, and its cancel.
#include "render/window_progress.h"

#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "render/control_q.h"
#include "render/key.h"
#include "render/window_dialog.h"
#include "render/window_state.h"
#include "util/autounlo.h"
#include "util/timer.h"

namespace {

// Qt's progress values are ints.
int ProgressInt(Natural n) { return int(std::min<Natural>(n, INT_MAX)); }

}  // namespace

Window_ProgressDialogInstance::Window_ProgressDialogInstance(const Recno_Ref& record, QWidget* parent)
    : Window_ProgressDialog(parent), Window_Instance(record) {
  connect(this, &QProgressDialog::canceled, this, &Window_ProgressDialog::Canceled);
  // Modality is set only when there is a parent window.
  if (parent) setWindowModality(Qt::WindowModal);
  setValue(0);
  // forceShow is deferred through a zero-time single shot, so it runs from the event loop after
  // construction has finished.
  if (Window_Flags(record) & WINDOW_SHOWNOW) QTimer::singleShot(0, this, [this] { forceShow(); });
}

Window_ProgressDialogInstance::~Window_ProgressDialogInstance() { Window_AboutToBeDestroyed(this); }

// Cancel, Escape and the title bar's close all send the same CLOSE key.
void Window_ProgressDialogInstance::Canceled() { RequestClose(Key(Key::CLOSE, false, false, false)); }

// The read happens before the time-slice check; when the slice went off, the maximum stays as it
// was. Values above INT_MAX clamp to INT_MAX.
void Window_ProgressDialogInstance::HiddenUpdate() {
  const Natural maximum = Get(*Window_state.maximum).GetNaturalOrZero();
  if (Timer::IsOff()) return;
  setMaximum(ProgressInt(maximum));
}

// Both reads come before the time-slice check, so the value and the label change together or not
// at all.
void Window_ProgressDialogInstance::VisibleUpdate() {
  Window_State& s = Window_state;
  const String text = Get(*s.text).GetStringOrEmpty();
  const Natural value = Get(*s.value).GetNaturalOrZero();
  if (Timer::IsOff()) return;
  setValue(ProgressInt(value));
  setLabelText(Control_QString(text));
  UpdateTitle();
}

void Window_ProgressDialogInstance::showEvent(QShowEvent* event) {
  // The flag is cleared first so that the skipped update runs once. It runs before the base
  // handler, so the first picture shows the current value and label.
  if (needsupdate) {
    needsupdate = false;
    AutoUnlocker<String> frame;
    Start();
    VisibleUpdate();
    Stop();
  }
  QProgressDialog::showEvent(event);
}

Window_Instance* Window_CreateProgressDialog(const Recno_Ref& window, QWidget* parent) {
  return new Window_ProgressDialogInstance(window, parent);
}
