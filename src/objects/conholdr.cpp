// ConstantHolder's run-time.
#include "objects/conholdr.h"

// ConstantHolder::Run is defined with the run-time (runtime/conholdr).
