// Fatal-error and warning reporting: formats reports, writes the log lines of
// "errors.log" and "warnings.log" and ends the process on a fatal report.
#include "error/errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr size_t ERROR_BUFFER = 500;
constexpr size_t WARNING_BUFFER = 5000;
constexpr size_t ASSERT_BUFFER = 200;
constexpr mode_t LOG_MODE = 0600;

bool errorreported = false;

// The program's name at the head of every line (the title until the command
// line is read); a plain buffer, which no destructor takes away.
char programname[PATH_MAX] = "Tenvale";
// Returns the process to its local time zone before a line reads the clock
// (the clock installs it once zones can switch).
void (*localzone)() = nullptr;

// The path lives in a plain buffer, which no destructor takes away.
struct LogFile {
  const char* name;
  bool known = false;
  char path[PATH_MAX] = {};
};

LogFile errorlog{"errors.log", false, {}};
LogFile warninglog{"warnings.log", false, {}};

void SetPath(LogFile& log, const std::string& directory) {
  std::string path = log.name;
  if (!directory.empty()) path = directory + (directory.back() == '/' ? "" : "/") + log.name;
  // A path too long for the buffer: the bare name in the current directory.
  log.path[0] = 0;
  if (path.size() < sizeof log.path) memcpy(log.path, path.c_str(), path.size() + 1);
  log.known = true;
}

// Opens a file for appending, retried while interrupted; null when it fails.
FILE* Append(const char* path) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_APPEND, LOG_MODE);
  } while (fd == -1 && (errno == EINTR || errno == EAGAIN));
  if (fd == -1) return nullptr;
  FILE* f = fdopen(fd, "a");
  if (!f) close(fd);
  return f;
}

// Opens the log for appending: the working directory's file first (the
// bare name in the current directory until the directory is known), else
// the bare name. Null when neither can be opened.
FILE* OpenLog(LogFile& log) {
  if (!log.known) SetPath(log, std::string());
  FILE* f = log.path[0] ? Append(log.path) : nullptr;
  return f ? f : Append(log.name);
}

void WriteLine(LogFile& log, const char* message) {
  FILE* f = OpenLog(log);
  if (localzone) localzone();
  time_t now = time(nullptr);
  if (now == (time_t)-1) {
    if (f) fclose(f);
    AssertFail(ERROR_SYSTEMCALL, "error/errors", 96);
  }
  char timetext[64];
  if (!ctime_r(&now, timetext)) timetext[0] = 0;
  timetext[24] = 0;
  FILE* out = f ? f : stderr;
  fprintf(out, "%s (pid=%d) %s : %s\n", programname, (int)getpid(), timetext, message);
  if (f) fclose(f);
}

void ReportError(bool silent, bool fatal, const char* format, va_list args) {
  if (errorreported) return;
  // A silent report is a statistics line and leaves the first real report to come.
  if (!silent) errorreported = true;
  char message[ERROR_BUFFER];
  vsnprintf(message, sizeof message, format, args);
  WriteLine(errorlog, message);
  if (!silent || fatal) fprintf(stderr, "\n%s\n\n", message);
}

}  // namespace

void doExit() { abort(); }

bool Errors_Reported() { return errorreported; }

void Errors_SetDirectory(const std::string& directory) {
  SetPath(errorlog, directory);
  SetPath(warninglog, directory);
}

void Errors_SetProgramName(const char* name) { snprintf(programname, sizeof programname, "%s", name); }

void Errors_SetLocalZone(void (*restore)()) { localzone = restore; }

void WriteError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportError(false, true, format, args);
  va_end(args);
  doExit();
}

void DoWriteError(bool silent, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportError(silent, false, format, args);
  va_end(args);
}

void AssertFail(int reason, const char* file, int line) {
  const char* name = strrchr(file, '\\');
  if (!name) name = strrchr(file, '/');
  name = name ? name + 1 : file;
  char text[ASSERT_BUFFER];
  snprintf(text, sizeof text, "Error #%d%2.2s%d", reason, name, line);
  WriteError("%s", text);
}

void VWriteWarning(const char* format, va_list args) {
  char message[WARNING_BUFFER];
  vsnprintf(message, sizeof message, format, args);
  WriteLine(warninglog, message);
}

void WriteWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWriteWarning(format, args);
  va_end(args);
}

void UnprotectedWriteWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWriteWarning(format, args);
  va_end(args);
}
