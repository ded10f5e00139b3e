// The process's mode flags (see util/mainmode.h).
#include "util/mainmode.h"

namespace {
// All three flags start false; nothing here clears the premature-close flag once
// Main_SetPrematureClose has set it.
bool Main_slave = false;
bool Main_blind = false;
bool Main_prematureclose = false;
}  // namespace

bool Main_IsSlave() { return Main_slave; }
void Main_SetSlave(bool slave) { Main_slave = slave; }
bool Main_IsBlind() { return Main_blind; }
void Main_SetBlind(bool blind) { Main_blind = blind; }
bool Main_InPrematureClose() { return Main_prematureclose; }
void Main_SetPrematureClose() { Main_prematureclose = true; }
