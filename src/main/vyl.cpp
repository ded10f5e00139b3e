// The life of the process: command line, start-up, loading, the run and exit.
#include "main/vyl.h"

int Vyl_Main(char** argv) {
  (void)argv;
  return 0;
}
