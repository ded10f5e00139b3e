// GlobalHolder's run-time.
#include "objects/gloholdr.h"

// GlobalHolder::Run is defined with the run-time (runtime/gloholdr).
