// The process's place among the instances on one working directory: the
// state the single-instance hand-over leaves for the other modules.
#pragma once

// True when another instance owns the working directory and this one joined
// it as a secondary instance (it never loads an existing data file).
bool Main_IsSlave();
// Records whether this process is a secondary instance.
void Main_SetSlave(bool slave);
