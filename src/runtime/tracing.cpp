// The protocol tracing hook of the run-times.
#include "runtime/tracing.h"

namespace {
bool Off() { return false; }
}  // namespace

bool (*RunTime_ProtocolVerbose)() = Off;
