// The instance state of the process (see platform/main.h).
#include "platform/main.h"

namespace {
bool Main_slave = false;
}  // namespace

bool Main_IsSlave() { return Main_slave; }

void Main_SetSlave(bool slave) { Main_slave = slave; }
