// The life of the process: command line, start-up, loading, the run and exit.
#pragma once

// Runs the whole process on the given argument array (null-terminated);
// returns the exit code.
int Vyl_Main(char** argv);
