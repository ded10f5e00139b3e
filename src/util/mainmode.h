// The process's mode, set once at start-up by the application object and
// read by every layer: windowless or graphical, the owning or a secondary
// instance on the working directory, and the desktop's early close.
#pragma once

// True when another instance owns the working directory and this one joined
// it as a secondary instance (it never loads an existing data file).
bool Main_IsSlave();
// Records whether this process is a secondary instance.
void Main_SetSlave(bool slave);
// Windowless mode ("BLIND" among the arguments).
bool Main_IsBlind();
void Main_SetBlind(bool blind);
// The desktop's commit request before log-out has stopped and shut the run
// down.
bool Main_InPrematureClose();
void Main_SetPrematureClose();
