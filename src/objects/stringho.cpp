// StringHolder's run-time.
#include "objects/stringho.h"

// StringHolder::Run is defined with the run-time (runtime/stringho).
