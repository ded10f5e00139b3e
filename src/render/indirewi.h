// IndirectWidget: one sub-pane inside margins, optionally framed by a line
// drawn in the margins.
#pragma once

#include "render/linetype.h"
#include "render/widget.h"

class IndirectWidget : public Widget {
 public:
  ~IndirectWidget() override;

  // Deletes the previous sub-pane.
  void SetContent(Pane* pane);
  void SetColumnSpace(uint32_t pixels) { columnspace = pixels; }
  void SetRowSpace(uint32_t pixels) { rowspace = pixels; }
  void SetLine(LineType type) { line = type; }
  // There are margins: the line style matters.
  bool NeedsLine() const { return columnspace != 0 || rowspace != 0; }
  Pane* Content() const { return content; }

  // A point inside the left and top margins goes to the sub-pane, moved by
  // them.
  int32_t ProcessMouse(const String& key, int32_t x, int32_t y) override;
  int32_t ProcessMouse2(const String& key, int32_t x, int32_t y) override;
  void Redraw(Frame& frame) override;
  uint32_t PageCount() override;

 private:
  Pane* content = nullptr;
  uint32_t columnspace = 0, rowspace = 0;
  LineType line = LINETYPE_NONE;
};
