// Pane: a node of a retained drawing tree. It has colours, a font and an
// input mask for its subtree and at most one widget that decides how its
// area is used; it draws itself on a frame and routes a mouse event to the
// innermost pane under the point that asks for it. The toolkit's pane
// (render/toolkit) implements the hooks that reach the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/color.h"
#include "render/font.h"
#include "type/recno.h"
#include "type/strings_.h"
#include "util/distinct.h"

class Frame;
class Widget;

// Mouse answers throughout a tree: no pane took the event, a pane took it
// but its method had to wait, a pane took it and its method ran.
constexpr int32_t PANE_NOTTAKEN = -1;
constexpr int32_t PANE_WAITED = 0;
constexpr int32_t PANE_RAN = 1;

class Pane : public Distinct {
 public:
  // Input mask bits: primary (click) and secondary (tool-tip) events.
  static constexpr uint32_t PRIMARY = 1;
  static constexpr uint32_t SECONDARY = 2;

  Pane();
  // Deletes the widget and with it the whole subtree.
  ~Pane() override;
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  // An empty colour inherits the frame's pen, or has no own background; an
  // empty font inherits the frame's.
  void SetForeground(const Color& color) { foreground = color; }
  void SetBackground(const Color& color) { background = color; }
  void SetStyle(const Font& font) { style = font; }
  void SetInputEnabled(uint32_t mask) { inputenabled = mask; }
  const Color& GetForeground() const { return foreground; }
  const Color& GetBackground() const { return background; }
  const Font& GetStyle() const { return style; }
  uint32_t GetInputEnabled() const { return inputenabled; }
  // Deletes the current widget and keeps the new one (null allowed).
  void SetWidget(Widget* widget);
  Widget* GetWidget() const { return content; }

  // The widget answers first; then the pane itself when its mask asks for
  // the event: 1 when its method ran, 0 when it had to wait. A point left of
  // or above the pane is not taken.
  int32_t ProcessMouse(const String& key, int32_t x, int32_t y);
  int32_t ProcessMouse2(const String& key, int32_t x, int32_t y);
  // Draws the pane over the frame's whole area.
  void Redraw(Frame& frame);
  // The widget's pages, 1 without one.
  uint32_t PageCount();

  // The program's side: run the pane's primary or secondary mouse method
  // (false: it has to wait, the event is tried again), and read the pane's
  // record. A plain pane runs nothing and reads nothing.
  virtual bool ConsumeMouse(const String& key, uint32_t x, uint32_t y);
  virtual bool ConsumeMouse2(const String& key, uint32_t x, uint32_t y);
  virtual void Init(const Recno_Ref& record);

  // Panes come from the general pool; so many as were made are counted.
  static void* operator new(size_t size);
  static void operator delete(void* pane, size_t size);
  static uint64_t Created();

 private:
  Color foreground;
  Color background;
  Font style;
  uint32_t inputenabled = 0;
  Widget* content = nullptr;
};
