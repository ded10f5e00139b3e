// StringHolder's run-time: reported as not built until the holder run-times exist.
#include "objects/stringho.h"

void StringHolder::Run() { Runnable_NotBuilt("StringHolder", *this); }
