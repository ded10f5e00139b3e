// NumberHolder's run-time: reported as not built until the holder run-times exist.
#include "objects/numberho.h"

void NumberHolder::Run() { Runnable_NotBuilt("NumberHolder", *this); }
