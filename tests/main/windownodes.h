// Test support for programs that open a window of their own: the holders
// of its geometry and the system methods that start, stop, grab and close
// it (start, gstart, gstop, grab, wclose), as program text after the
// holders "window", "window_string" and "natural".
#pragma once

inline const char WINDOW_NODES[] = R"(nn: BUILD_HOLDER natural natural
nnnn: BUILD_HOLDER nn nn
nnnnn: BUILD_HOLDER nnnn natural
start: BUILD_HOLDER window nnnnn
gstart: SYSTEM_METHOD start "Gui::Start"
gstop: SYSTEM_METHOD window "Gui::Stop"
grab: SYSTEM_METHOD window_string "Window::Grab"
wclose: SYSTEM_METHOD window_string "Window::Close"
)";
