// The instance state of the process and the main loop's timer slot (see
// platform/main.h).
#include "main/run.h"
#include "platform/main.h"
#include "render/gui.h"

namespace {
bool Main_slave = false;
bool Main_blind = false;
bool Main_prematureclose = false;
bool Main_in_mainstep = false;
}  // namespace

bool Main_IsSlave() { return Main_slave; }
void Main_SetSlave(bool slave) { Main_slave = slave; }
bool Main_IsBlind() { return Main_blind; }
void Main_SetBlind(bool blind) { Main_blind = blind; }
bool Main_InPrematureClose() { return Main_prematureclose; }
void Main_SetPrematureClose() { Main_prematureclose = true; }

void Main_MainStep() {
  // A consumer's nested event loop lets the timer fire: no step meanwhile.
  if (!Run::Running() || Main_in_mainstep || Gui::InConsume()) return;
  Main_in_mainstep = true;
  Run::MainStep(false);
  Main_in_mainstep = false;
}
