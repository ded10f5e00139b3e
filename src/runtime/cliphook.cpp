// The clipboard built-ins' natives: each asks the installed hook, or answers
// as an empty clipboard.
#include "runtime/cliphook.h"

SystemClipboard_Hooks SystemClipboard_hooks;

Natural SystemClipboard_IsFull() { return SystemClipboard_hooks.full ? SystemClipboard_hooks.full() : 0; }

String SystemClipboard_Content(Natural position) {
  return SystemClipboard_hooks.content ? SystemClipboard_hooks.content(position) : String();
}

void SystemClipboard_Put(const StdString& bytes) {
  if (SystemClipboard_hooks.put) SystemClipboard_hooks.put(std::string_view(bytes.data(), bytes.size()));
}

void SystemClipboard_Append(const StdString& bytes) {
  if (SystemClipboard_hooks.append)
    SystemClipboard_hooks.append(std::string_view(bytes.data(), bytes.size()));
}
