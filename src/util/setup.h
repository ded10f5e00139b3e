// Settings of the run taken from the command line: working and executable
// directories, program title and the application parameters.
#pragma once

#include <string>

class Setup {
 public:
  // The working directory (absolute); empty until the command line was read.
  static std::string WorkingDirectory();
  // The program title, as it heads every log line.
  static const char* ProgramName();

  // Sets the working directory (the command line, and tests, decide it).
  static void SetWorkingDirectory(const std::string& directory);
};
