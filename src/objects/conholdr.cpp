// ConstantHolder's run-time: reported as not built until the holder run-times exist.
#include "objects/conholdr.h"

void ConstantHolder::Run() { Runnable_NotBuilt("ConstantHolder", *this); }
