// Scripted stand-ins for loaded objects.
#include "support/fakeobj.h"

#include "objects/conholdr.h"

Holder* ScriptHolderObject() {
  static Holder* holder = new ConstantHolder();
  return holder;
}

const HolderRunTime_Base& ScriptHolder() {
  static int holder;
  return *reinterpret_cast<const HolderRunTime_Base*>(&holder);
}
