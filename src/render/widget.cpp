// The widget base: pool allocation and the replacement of owned panes.
#include "render/widget.h"

#include "render/frame.h"
#include "render/pane.h"

void Widget::Init(const Recno_Ref&) {}

void* Widget::operator new(size_t size) { return FastMemory<0>::Allocate(size, FRAME_TREESLOT); }
void Widget::operator delete(void* widget, size_t size) {
  FastMemory<0>::Deallocate(widget, size, FRAME_TREESLOT);
}

void Widget_Replace(Pane*& slot, Pane* pane) {
  if (slot == pane) return;
  delete slot;
  slot = pane;
}
