// Settings of the run taken from the command line: working and executable
// directories, program title and the application parameters.
#pragma once

#include <cstdint>
#include <string>

class Setup {
 public:
  // The working directory (absolute); empty until the command line was read.
  static std::string WorkingDirectory();
  // The program title, as it heads every log line.
  static const char* ProgramName();

  // Growth step of the data file in MB (0 when neither a step nor a memory
  // limit was given).
  static uint32_t MemoryChunk();
  // Line n (counted from 1) of the message catalogue of a language; empty
  // when the catalogue or the line is missing.
  static std::string GetMessage(const char* language, int n);

  // Sets the working directory (the command line, and tests, decide it).
  static void SetWorkingDirectory(const std::string& directory);
};
