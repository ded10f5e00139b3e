// The main loop's timer slot and the process's calls the run makes (see
// platform/main.h).
#include "main/run.h"
#include "platform/main.h"

void Main_MainStep() { Run::TimerStep(); }

const Vyl_Process& Main_Process() {
  static const Vyl_Process process = {Main_CreateApplication, Main_SetupSharedMessage,
                                      Main_ActivateOtherInstance, Main_OriginalArguments};
  return process;
}
