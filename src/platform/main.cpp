// Process entry: the run, behind the arguments' and pools' set-up. The run
// reads its command line before it makes the application object, so that
// usage texts and errors never need a display.
#include "main/vyl.h"
#include "platform/main.h"

int main(int argc, char** argv) { return Main_Main(argc, argv, [](char** args) { return Vyl_Main(args); }); }
