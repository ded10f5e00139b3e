// BoolHolder's run-time: reported as not built until the holder run-times exist.
#include "objects/boolho.h"

void BoolHolder::Run() { Runnable_NotBuilt("BoolHolder", *this); }
