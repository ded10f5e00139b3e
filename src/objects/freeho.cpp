// FreeHolder's run-time.
#include "objects/freeho.h"

// FreeHolder::Run is defined with the run-time (runtime/freeho).
