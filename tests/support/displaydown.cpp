// Test support: display fixtures torn down in the framework's order.
#include "support/displaydown.h"

#include <QCoreApplication>
#include <QEvent>

#include "render/visual.h"
#include "type/strings_.h"
#include "util/autounlo.h"

namespace {

// The instance registered last among every foundry's, or null.
Visual_Instance* LastRegistered(const std::vector<Visual_Foundry*>& foundries) {
  Visual_Instance* last = nullptr;
  for (Visual_Foundry* foundry : foundries)
    for (Visual_Instance* instance : foundry->All())
      if (!last || instance->Address() > last->Address()) last = instance;
  return last;
}

}  // namespace

void Display_TearDown(std::vector<Visual_Foundry*>& foundries, const std::function<void()>& drop) {
  AutoUnlocker<String> frame;
  if (drop) drop();
  // Widgets deleted later by Qt would unregister from deleted foundries.
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  while (Visual_Instance* instance = LastRegistered(foundries)) delete instance;
  for (Visual_Foundry* foundry : foundries) {
    foundry->BeforeFlush();
    delete foundry;
  }
  foundries.clear();
}
