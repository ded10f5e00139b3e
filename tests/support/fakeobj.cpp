// Scripted stand-ins for loaded objects.
#include "support/fakeobj.h"

#include "objects/conholdr.h"

namespace {
Holder* scriptholder = nullptr;
}  // namespace

Holder* ScriptHolderObject() {
  if (!scriptholder) scriptholder = new ConstantHolder();
  return scriptholder;
}

void ScriptHolderObject_Release() {
  if (!scriptholder) return;
  // The run-times go before the holder they belong to; resetting the pointer lets the next test
  // make a fresh holder.
  scriptholder->ForEachRunTime([](HolderRunTime* r) { delete r; });
  delete scriptholder;
  scriptholder = nullptr;
}

const HolderRunTime_Base& ScriptHolder() {
  static int holder;
  return *reinterpret_cast<const HolderRunTime_Base*>(&holder);
}
