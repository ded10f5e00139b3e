// Runs the real vyl executable as a child process in a directory, with
// arguments and a time limit, and collects what it left behind; and the
// windowless run that must end cleanly, with the file it wrote.
#pragma once

#include <string>
#include <vector>

struct VylRun {
  bool exited = false;     // ended by exit (exitcode is valid)
  int exitcode = -1;
  int signal = 0;          // the signal that ended it, 0 when it exited
  bool timedout = false;   // killed after the time limit
  std::string out;         // standard output
  std::string err;         // standard error
  std::string errorslog;   // "errors.log" of the directory afterwards
  std::string warningslog; // "warnings.log" of the directory afterwards
};

struct VylOptions {
  std::string directory;         // current directory of the child
  std::vector<std::string> args; // arguments after the program name
  int timeoutms = 120000;  // a ceiling: a loaded machine runs a sanitizer build slowly
  std::string argv0;             // program name given as argument 0 (default: the binary's path)
  std::string binary;            // executable to run (default: the built vyl)
  std::vector<std::string> env;  // extra "NAME=value" entries
  std::string input;             // written to standard input
};

VylRun RunVyl(const VylOptions& options);
// Shorthand: the built vyl in directory with arguments.
VylRun RunVyl(const std::string& directory, const std::vector<std::string>& args, int timeoutms = 120000);
// Shorthand: the built vyl in directory with "-current 0", graphical on
// Qt's offscreen platform, with a runtime folder of its own there.
VylRun RunVylOffscreen(const std::string& directory);
// Path of the built vyl executable.
std::string VylBinary();
// The environment entries that turn the leak checker on in a child (vyl or
// the test host), whatever the test process runs with, reading the
// third-party suppressions of tests/lsan.supp; other sanitizer options are
// kept.
std::vector<std::string> RunVyl_LeakCheckEnv();
// Runs the built vyl windowless ("-current 0 BLIND") in directory after
// removing file there; expects an exit with code 0 and an empty
// "errors.log", and returns what the run wrote to file ("<no file>" when it
// wrote none).
std::string RunBlind(const std::string& directory, const std::string& file);
