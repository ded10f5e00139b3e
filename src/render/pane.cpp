// Panes: drawing with the pane's own colours and font around its widget, and
// the mouse route to the innermost pane that asks for an event.
#include "render/pane.h"

#include "render/frame.h"
#include "render/widget.h"

namespace {

// Counts each Pane constructed; it is never decremented, so Created gives the total made.
uint64_t created = 0;

// The widget first, then the pane itself when its mask has the bit.
int32_t Route(Pane& pane, Widget* content, int32_t (Widget::*process)(const String&, int32_t, int32_t),
              bool (Pane::*consume)(const String&, uint32_t, uint32_t), uint32_t bit, const String& key,
              int32_t x, int32_t y) {
  if (content) {
    int32_t answer = (content->*process)(key, x, y);
    // Any answer other than PANE_NOTTAKEN from the widget ends the route.
    if (answer != PANE_NOTTAKEN) return answer;
  }
  // Negative points are refused before the cast to unsigned, which would otherwise turn them into
  // huge coordinates.
  if ((pane.GetInputEnabled() & bit) == 0 || x < 0 || y < 0) return PANE_NOTTAKEN;
  return (pane.*consume)(key, uint32_t(x), uint32_t(y)) ? PANE_RAN : PANE_WAITED;
}

}  // namespace

Pane::Pane() { ++created; }

Pane::~Pane() { delete content; }

void Pane::SetWidget(Widget* widget) {
  // Passing the current widget again would otherwise delete it and then keep the dangling pointer.
  if (widget == content) return;
  delete content;
  content = widget;
}

int32_t Pane::ProcessMouse(const String& key, int32_t x, int32_t y) {
  return Route(*this, content, &Widget::ProcessMouse, &Pane::ConsumeMouse, PRIMARY, key, x, y);
}

int32_t Pane::ProcessMouse2(const String& key, int32_t x, int32_t y) {
  return Route(*this, content, &Widget::ProcessMouse2, &Pane::ConsumeMouse2, SECONDARY, key, x, y);
}

// Without a widget, the area is filled with the pane's own background, or with the frame's when
// the frame is not transparent. With a widget and no own colours or font, the widget draws
// directly without saving state. Otherwise the settings apply only inside SaveState and
// RestoreState, and only an own background is filled.
void Pane::Redraw(Frame& frame) {
  uint32_t width = frame.Width(), height = frame.Height();
  bool hasbackground = !background.IsEmpty();
  if (!content) {
    if (width == 0 || height == 0) return;
    if (hasbackground) {
      frame.SaveState();
      frame.SetBackground(background);
      frame.Rectangle(0, 0, width, height, 0, LINETYPE_NONE);
      frame.RestoreState();
    } else if (!frame.Transparent()) {
      frame.Rectangle(0, 0, width, height, 0, LINETYPE_NONE);
    }
    return;
  }
  bool hasforeground = !foreground.IsEmpty(), hasstyle = !style.Empty();
  if (!hasbackground && !hasforeground && !hasstyle) {
    content->Redraw(frame);
    return;
  }
  frame.SaveState();
  if (hasbackground) frame.SetBackground(background);
  if (hasforeground) frame.SetForeground(foreground);
  if (hasstyle) frame.SetStyle(style);
  if (hasbackground) frame.Rectangle(0, 0, width, height, 0, LINETYPE_NONE);
  content->Redraw(frame);
  frame.RestoreState();
}

uint32_t Pane::PageCount() { return content ? content->PageCount() : 1; }

bool Pane::ConsumeMouse(const String&, uint32_t, uint32_t) { return true; }
bool Pane::ConsumeMouse2(const String&, uint32_t, uint32_t) { return true; }
void Pane::Init(const Recno_Ref&) {}

// Allocation and freeing both go through FastMemory<0> in slot FRAME_TREESLOT and pass the size,
// so each free matches its allocation.
void* Pane::operator new(size_t size) { return FastMemory<0>::Allocate(size, FRAME_TREESLOT); }
void Pane::operator delete(void* pane, size_t size) { FastMemory<0>::Deallocate(pane, size, FRAME_TREESLOT); }
uint64_t Pane::Created() { return created; }
