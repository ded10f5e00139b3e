// The process's application object, and its place among the instances on one
// working directory: the single-instance region and the timer slot of the
// main loop (the mode flags it sets are util/mainmode.h's).
#pragma once

#include <string>
#include <vector>

#include "main/vyl.h"
#include "util/mainmode.h"

// The main-loop timer's slot (the run's own, Run::TimerStep).
void Main_MainStep();
// The application object's calls the run makes (see Vyl_Process).
const Vyl_Process& Main_Process();

// The process's life around entry: the long-lived pool, the arguments kept,
// Qt's own options set aside; entry gets the rest and gives the exit code.
int Main_Main(int argc, char** argv, int (*entry)(char**));

// Keeps the process's arguments (they stay alive for the whole process);
// any of them exactly "BLIND" makes the run windowless.
void Main_SetArguments(int argc, char** argv);
// The arguments as the process got them (a restart passes them on).
char** Main_OriginalArguments();
// The arguments without those Qt's application object takes for itself:
// what the command line reads, before the application object exists.
std::vector<std::string> Main_SetAsideQtOptions(int argc, char** argv);
// Makes the application object (windowless in windowless mode). Where no
// display can be opened, the process ends with a usage error (exit code 1)
// instead of aborting inside Qt.
void Main_CreateApplication();
void Main_DeleteApplication();

// Creates or attaches the single-instance region of the working directory;
// the owning graphical instance picks hand-overs up every 200 ms.
void Main_SetupSharedMessage();
// Hands the joined parameters to the instance owning the region; true when
// handed over.
bool Main_ActivateOtherInstance(const std::string& parameters);
// The region's key: a fixed prefix and the working directory.
std::string Main_RegionKey();
// Picks a waiting hand-over up (the pick-up timer calls it).
void Main_PickUp();
