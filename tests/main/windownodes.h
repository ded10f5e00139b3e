// Test support for programs that open a window on the real vyl: the nodes
// that open one of a size in the Window holder (main makes the record), stop
// it, grab it to a file and close it by name; and a program of one such
// window that grabs itself once.
#pragma once

#include <string>

#include "outwriter.h"
#include "support/program.h"

// The file writer of outwriter.h, the window's geometry holders (start: the
// window and its position, size and state) and the window's built-ins
// gstart, gstop, grab and wclose; leave ends the run, and open, a method of
// the window, opens it at the screen's choice of place, width x height, as
// a normal window (state 1: a natural is never 0, and a build with a missing
// part is no record at all).
inline std::string WindowNodes(int width, int height) {
  return std::string("number: NUMBER_HOLDER\nstring_string: BUILD_HOLDER string string\n") + OUT_WRITER +
         R"(nn: BUILD_HOLDER natural natural
nnnn: BUILD_HOLDER nn nn
nnnnn: BUILD_HOLDER nnnn natural
start: BUILD_HOLDER window nnnnn
gstart: SYSTEM_METHOD start "Gui::Start"
gstop: SYSTEM_METHOD window "Gui::Stop"
grab: SYSTEM_METHOD window_string "Window::Grab"
wclose: SYSTEM_METHOD window_string "Window::Close"
leave: DEREFERENCE_METHOD (SINGLETON_COLUMN window global) exit
geometry: SELECT_COLUMN nnnnn (SELECT_COLUMN nnnn (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL window natural 1000000) (CONSTANT_COLUMN_NATURAL window natural 1000000)) (SELECT_COLUMN nn (CONSTANT_COLUMN_NATURAL window natural )" +
         std::to_string(width) + ") (CONSTANT_COLUMN_NATURAL window natural " + std::to_string(height) +
         R"())) (CONSTANT_COLUMN_NATURAL window natural 1)
open: DEREFERENCE_METHOD (SELECT_COLUMN start (SELF_COLUMN window) geometry) gstart
)";
}

// The launcher with a window of width x height that main opens, holding
// control `content` (the Control holder made a natural holder, so the
// control's "Control_Type" can be its own number). At its first idle tick
// the window grabs itself to `png` and asks to close, which stops it and
// ends the run. `nodes` come after the window's.
inline std::string WindowGrabProgram(int width, int height, int content, const std::string& png,
                                     const std::string& nodes = "") {
  std::string text = LauncherProgram(
      13,
      WindowNodes(width, height) +
          R"(tick: DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_natural) (SEQUENCE_METHOD [(DEREFERENCE_METHOD (SELECT_COLUMN window_string (SELF_COLUMN window) (CONSTANT_COLUMN_STRING window string ")" +
          png + R"(")) grab) (DEREFERENCE_METHOD (SELECT_COLUMN window_string (SELF_COLUMN window) (CONSTANT_COLUMN_STRING window string "CLOSE")) wclose)])
closed: DEREFERENCE_METHOD (KEY_COLUMN_LEFT window_string) (SEQUENCE_METHOD [gstop leave])
)" + nodes,
      "(SEQUENCE_METHOD [(DEREFERENCE_METHOD name create) (NEW_DEREFERENCE_METHOD global window open)])");
  ReplaceOnce(text, "control: FREE_HOLDER \"Control\"", "control: NATURAL_HOLDER");
  Rebind(text, "Window_Flags", "(CONSTANT_COLUMN_NATURAL window natural 5)");
  Rebind(text, "Window_IdleSteps", "(CONSTANT_COLUMN_NATURAL window natural 1)");
  Rebind(text, "Window_Content", "(CONSTANT_COLUMN_NATURAL window control " + std::to_string(content) + ")");
  RebindLast(text, "Window_Idle", "tick");
  RebindLast(text, "Window_CloseRequested", "closed");
  Rebind(text, "Control_Type", "(SELF_COLUMN control)");
  return text;
}
