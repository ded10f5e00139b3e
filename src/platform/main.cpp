// Process entry: the control kinds that live outside the core library, then
// the run, behind the arguments' and pools' set-up. The run reads its
// command line before it makes the application object, so that usage texts
// and errors never need a display.
#include "main/vyl.h"
#include "platform/main.h"
#include "webview/control_web.h"

int main(int argc, char** argv) {
  Control_WebInstall();
  return Main_Main(argc, argv, [](char** args) { return Vyl_Main(args, Main_Process()); });
}
