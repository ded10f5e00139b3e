// The life of the process: command line, start-up, loading, the run and exit.
#pragma once

#include <string>

// What the process's top gives the run: its application object (made once
// the command line is read), the single-instance region with its hand-over,
// and the arguments a restart passes on.
struct Vyl_Process {
  void (*createapplication)();
  void (*setupsharedmessage)();
  bool (*activateotherinstance)(const std::string& parameters);
  char** (*originalarguments)();
};

// A module run beside the shell's own (a test host's): loaded is called once
// the program is loaded, setup once the run-times exist (before they
// start), shutdown at shut-down before the run-times go.
struct Vyl_Module {
  void (*loaded)() = nullptr;
  void (*setup)() = nullptr;
  void (*shutdown)() = nullptr;
};

// Runs the whole process on the given argument array (null-terminated);
// returns the exit code.
int Vyl_Main(char** argv, const Vyl_Process& process, const Vyl_Module* module = nullptr);
