// BoolHolder's run-time.
#include "objects/boolho.h"

// BoolHolder::Run is defined with the run-time (runtime/boolho).
