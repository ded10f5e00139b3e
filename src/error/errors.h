// Fatal-error and warning reporting: the one fatal path of the process and
// the warning log. Both logs live in the working directory.
#pragma once

#include <cstdarg>
#include <string>

// Reason codes of fatal reports.
enum ErrorReason {
  ERROR_SYSTEMCALL = 3,  // a system or library call failed
  ERROR_EXIMTYPE = 5,    // an import or export value of the wrong type
  ERROR_MISMATCH = 6,    // the program does not fit the native layer, or a fixed resource ran out
  ERROR_INTERNAL = 7,    // an internal consistency check failed
};

// Reports "Error #<reason><first two letters of file's name><line>" and ends the process.
// Callers pass a fixed source tag and a fixed report number as the line, never
// __FILE__/__LINE__: the number tells the reports of one tag apart and is no
// line of the file, so a report reads the same however the code moves.
// src/error/README.md leads from each report to the code that raises it.
[[noreturn]] void AssertFail(int reason, const char* file, int line);

// Fatal report of a printf-style message; ends the process.
[[noreturn]] void WriteError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same report without ending the process; silent prints nothing on standard error.
// A silent report is a statistics line: it does not count as the run's error report.
void DoWriteError(bool silent, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends one line to "warnings.log".
void WriteWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void UnprotectedWriteWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VWriteWarning(const char* format, va_list args);

// Ends the process at once, without clean-up.
[[noreturn]] void doExit();

// True once the run's first error report was written.
bool Errors_Reported();
// The folder "errors.log" and "warnings.log" go to from now on. Set with the
// working directory, so that a report made while the process exits, after
// the statics' destructors ran, still names the right files.
void Errors_SetDirectory(const std::string& directory);
// The program's name that heads every log line (set with the command line).
void Errors_SetProgramName(const char* name);
// What returns the process to its local time zone before a log line reads
// the clock: the clock installs it once time zones can switch.
void Errors_SetLocalZone(void (*restore)());
