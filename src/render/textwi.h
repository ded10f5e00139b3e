// TextWidget: a plain text, or the HTML of a tagged string, drawn from the
// pane's top-left corner, optionally wrapped at the pane's width and
// centred in its height. It never takes the mouse.
#pragma once

#include <QString>

#include "render/widget.h"

class TextWidget : public Widget {
 public:
  TextWidget(bool wrap, bool center) : wrap(wrap), center(center) {}

  // A string with a NUL byte is a tagged string: its HTML element is shown,
  // and every section of every image it names is read once, so that images
  // not loaded yet are asked for and a change of them repaints the reader.
  // Any other string is plain UTF-8 text.
  void SetContent(const String& text);
  const QString& Content() const { return content; }
  bool IsHtml() const { return ishtml; }

  int32_t ProcessMouse(const String&, int32_t, int32_t) override { return -1; }
  int32_t ProcessMouse2(const String&, int32_t, int32_t) override { return -1; }
  // Without wrap the text is clipped to the area; with wrap it wraps at the
  // area's width and is not clipped.
  void Redraw(Frame& frame) override;
  uint32_t PageCount() override { return 1; }

 private:
  bool wrap, center;
  QString content;
  bool ishtml = false;
};
