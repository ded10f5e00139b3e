// The run's settings, taken from the command line: working and executable
// directories, bytecode file names, memory limit and growth step, preferred
// backend, application parameters, program title and message catalogues.
#pragma once

#include <cstdint>
#include <string>

#include "type/natural.h"
#include "type/strings_.h"

class Setup {
 public:
  // Parses the argument array (null-terminated, the executable first). False
  // means the usage text was printed and the process must exit with 1.
  // Usage errors in the memory limit or growth step end the process.
  static bool Initialize(char** argv);

  // The working directory (absolute); every data, log, journal and lock
  // file lives there. Empty until the command line was read.
  static std::string WorkingDirectory();
  // The executable's directory (ending with "/") and its full path.
  static std::string BinaryDirectory();
  static std::string BinaryPath();
  // The executable directory's "DEFAULT.tier", and the working directory's
  // when it could be opened at start (else empty).
  static std::string ByteCodeFileName();
  static std::string UpdatedByteCodeFileName();
  // The restore journal of the working directory.
  static std::string RestoreFileName();
  // The program title, as it heads every log line.
  static const char* ProgramName();

  // Application parameters: their number, parameter n counted from 1 (the
  // string without text when n is 0 or beyond the count), and every
  // parameter followed by a NUL byte, then one more NUL byte.
  static Natural ParamCount();
  static String ParamString(Natural n);
  static std::string AllParameters();

  // Memory limit in MB (the automatic figure when none was given), the
  // growth step of the data file, and whether the limit is automatic.
  static Natural MemoryLimit();
  static Natural MemoryChunk();
  static bool IsMemoryLimitFlexible();
  // 0 for none, 1 to 26 for the backend letters "A" to "Z".
  static uint8_t PreferredBackend();
  static bool Join();
  // True when the restore journal exists in the working directory.
  static bool Restore();

  static void SetByteCodeVersion(int32_t version);
  static int32_t GetByteCodeVersion();
  // The program version (the bytecode's checksum plus 36), which names the
  // data file and the message id marks; set once the program is loaded.
  static void SetProgramVersion(Natural version);
  static Natural ProgramVersion();

  // A language word may name a catalogue file: letters, digits, "_" and "-"
  // only, so that it cannot name anything else.
  static bool IsLanguageWord(const std::string& word);
  // Line n (from 1) of the message catalogue of a language word; empty when
  // the catalogue, the line or a usable word is missing.
  static std::string GetMessage(const std::string& word, Natural n);
  // The run's capability word.
  static Natural VvmClone();
  // What VvmClone tells of this start, from the modules that know it: the
  // store installs its answers at its set-up, the shell its own at start-up;
  // a missing answer counts as false.
  static void SetStoreStart(bool (*startedempty)(), bool (*startedaftercrash)());
  static void SetWorkingBytecodeFailed(bool (*failed)());
  static void Halt() {}

  // Sets the working directory (the command line, and tests, decide it).
  static void SetWorkingDirectory(const std::string& directory);
};
