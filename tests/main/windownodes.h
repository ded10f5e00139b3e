// Test support for programs on the real vyl that open one window of their
// own "Window" holder: the nodes that start it at a size, stop it, grab it
// to a PNG, close it by name and end the run. They follow OUT_WRITER
// (outwriter.h) and need the number holder and the string_string build.
#pragma once

#include <string>

// nn, nnnn, nnnnn and start (the geometry's builds), gstart, gstop, grab,
// wclose, leave (ends the run), geometry (far off screen, width x height,
// state 1: a normal window) and open (starts the window record).
inline std::string WindowNodes(int width, int height) {
  return R"(nn: BUILD_HOLDER natural natural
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
