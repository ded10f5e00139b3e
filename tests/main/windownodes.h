// Test support for programs that open a window on the real vyl: the nodes
// that open one of a size in the Window holder (main makes the record), stop
// it, grab it to a file and close it by name.
#pragma once

#include <string>

#include "outwriter.h"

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
