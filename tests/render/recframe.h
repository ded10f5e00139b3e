// Test support for the drawing trees: a frame that records every operation
// as a line of text and keeps the state the drawers read (size, page,
// transparency) with its save stack, and panes that record the mouse
// events and pages they get.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/frame.h"
#include "render/pane.h"

class RecordingFrame : public Frame {
 public:
  RecordingFrame(uint32_t width, uint32_t height, bool interactive = true, bool transparent = false,
                 uint32_t page = 0);

  std::vector<std::string> calls;

  bool Interactive() override { return interactive; }
  bool Transparent() override { return state.transparent; }
  uint32_t Width() override { return state.width; }
  uint32_t Height() override { return state.height; }
  uint32_t Page() override { return uint32_t(int64_t(page) + state.pageoffset); }
  void NextPage() override;
  void RenumberPage(int32_t delta) override;
  void SetForeground(const Color& color) override;
  void SetBackground(const Color& color) override;
  void SetStyle(const Font& font) override;
  void SetTransparent(bool transparent) override;
  void Reposition(int32_t dx, int32_t dy, uint32_t width, uint32_t height) override;
  void ClipToRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       const Frame_Points& xs = Frame_NoPoints(),
                       const Frame_Points& ys = Frame_NoPoints()) override;
  void ClipOutRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const Frame_Points& xs = Frame_NoPoints(),
                        const Frame_Points& ys = Frame_NoPoints()) override;
  void Rectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t thickness,
                 LineType line) override;
  void Poly(const Frame_Points& xs, const Frame_Points& ys, uint32_t thickness, uint32_t kind) override;
  void Line(uint32_t x, uint32_t y, uint32_t width, uint32_t height, LineType line,
            LineSection section) override;
  void Print(bool html, uint32_t x, uint32_t y, int32_t wrapwidth, int32_t centerheight,
             const QString& text) override;
  void Image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const QPixmap& pixmap) override;
  void SaveState() override;
  void RestoreState() override;

 private:
  struct State {
    uint32_t width, height;
    bool transparent;
    int32_t pageoffset;
  };
  bool interactive;
  uint32_t page;
  State state;
  std::vector<State> saved;
};

// A pane that records what reaches it ("Mouse key x y", "Mouse2 ...",
// "Drawn page p") into a shared log and answers ran (or waited).
class LogPane : public Pane {
 public:
  LogPane(std::vector<std::string>& log, std::string name, uint32_t mask = PRIMARY | SECONDARY);
  bool ConsumeMouse(const String& key, uint32_t x, uint32_t y) override;
  bool ConsumeMouse2(const String& key, uint32_t x, uint32_t y) override;
  bool ran = true;

 private:
  std::vector<std::string>& log;
  std::string name;
};

// A pane of that many pages whose widget draws itself as one recorded call
// "<name> page <p> <w>x<h>" on a recording frame.
Pane* MarkPane(const std::string& name, uint32_t pages = 1);
