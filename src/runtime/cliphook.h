// The clipboard hooks, the clipboard as the toolkit's built-ins see it:
// "Toolkit::IsClipboardFull", "Toolkit::ClipboardContent",
// "Toolkit::PutToClipboard" and "Toolkit::AppendToClipboard". The screen module
// installs the hooks in a graphical run; until then, and in windowless runs,
// the clipboard is empty and takes nothing.
#pragma once

#include <string_view>

#include "type/natural.h"
#include "type/strings_.h"
#include "util/fastmem.h"

struct SystemClipboard_Hooks {
  // The content code: 0 empty, 1 text only; with an image its page count
  // plus 1,000,000, or plus 2,000,000 when there is text as well.
  Natural (*full)() = nullptr;  // graphical
  // The part at a position: the text at 1 (no image) or 1,000,001 (with an
  // image); any other position p the image page p - 1.
  String (*content)(Natural position) = nullptr;  // graphical
  void (*put)(std::string_view bytes) = nullptr;  // graphical
  void (*append)(std::string_view bytes) = nullptr;  // graphical
};

// The hooks in force; the screen module sets and clears them.
extern SystemClipboard_Hooks SystemClipboard_hooks;

// The natives of the four built-ins.
Natural SystemClipboard_IsFull();
String SystemClipboard_Content(Natural position);
void SystemClipboard_Put(const StdString& bytes);
void SystemClipboard_Append(const StdString& bytes);
