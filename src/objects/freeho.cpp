// FreeHolder's run-time: reported as not built until the holder run-times exist.
#include "objects/freeho.h"

void FreeHolder::Run() { Runnable_NotBuilt("FreeHolder", *this); }
