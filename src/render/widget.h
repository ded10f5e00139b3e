// Widget: what fills a pane (a table of sub-panes, pages, a scrolled or
// framed sub-pane, a text, overlays or an image). A widget owns the panes
// it holds; the toolkit's subclasses read the program's columns in Init.
#pragma once

#include <cstddef>
#include <cstdint>

#include "type/recno.h"
#include "type/strings_.h"
#include "util/distinct.h"

class Frame;
class Pane;

class Widget : public Distinct {
 public:
  // The mouse answers of a tree (render/pane.h) for a point relative to the
  // widget's pane.
  virtual int32_t ProcessMouse(const String& key, int32_t x, int32_t y) = 0;
  virtual int32_t ProcessMouse2(const String& key, int32_t x, int32_t y) = 0;
  // Draws over the frame's whole area.
  virtual void Redraw(Frame& frame) = 0;
  // Fills the widget from the pane's record (the toolkit's kinds).
  virtual void Init(const Recno_Ref& record);
  virtual uint32_t PageCount() = 0;

  static void* operator new(size_t size);
  static void operator delete(void* widget, size_t size);
};

// Replaces an owned pane: the old one is deleted.
void Widget_Replace(Pane*& slot, Pane* pane);
