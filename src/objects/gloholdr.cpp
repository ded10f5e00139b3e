// GlobalHolder's run-time: reported as not built until the holder run-times exist.
#include "objects/gloholdr.h"

void GlobalHolder::Run() { Runnable_NotBuilt("GlobalHolder", *this); }
