// The print preview's request for its pages, served from inside the preview
// dialog: the screen begins the pages on the dialog's printer, then
// main-loop steps run until the program has drawn them and gone back to
// screen mode. An exit request (a signal, or the program's own) ends the
// wait and printer mode with it: the loop never spins for ever.
#include "main/run.h"
#include "main/runstate.h"
#include "util/timer.h"

namespace {

bool completed = false;

}  // namespace

void Run::PreviewRequested(QPrinter* printer) {
  const GuiShell_PreviewHooks& hooks = GuiShell_previewhooks;
  if (!hooks.begin) return;
  completed = false;
  hooks.begin(printer);
  while (!completed) {
    if (ExitRequested()) {
      if (hooks.end) hooks.end();
      break;
    }
    if (hooks.step)
      hooks.step();
    else
      MainStep(false);
    if (!completed && !FastMode()) MilliWait();
  }
}

void Run::PreviewCompleted() { completed = true; }

void Run::PreviewFinished() {
  if (GuiShell_previewhooks.finished) GuiShell_previewhooks.finished();
}
