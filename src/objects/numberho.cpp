// NumberHolder's run-time.
#include "objects/numberho.h"

// NumberHolder::Run is defined with the run-time (runtime/numberho).
