// The program's file actions: delete, create, create a folder, truncate,
// append and rename. Each rescans the path it changed, so the values that
// read it are recomputed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "error/errors.h"
#include "persist/lfwatch.h"
#include "persist/lowfile.h"

void LowFile::Delete(const String& text) {
  std::string path;
  if (!LowFile_Path(text, path)) return;
  if (!Files_Remove(path.c_str())) Files_RmDir(path.c_str());
  LowFile_Rescan(path.c_str());
}

void LowFile::Create(const String& text) {
  std::string path;
  if (!LowFile_Path(text, path)) return;
  int fd;
  if (!Files_Open(fd, path.c_str(), O_RDWR | O_CREAT | O_EXCL, FILES_MODE)) return;
  if (!Files_Close(fd)) AssertFail(ERROR_SYSTEMCALL, "persist/lfaction", 24);
}

void LowFile::CreateDir(const String& text) {
  std::string path;
  if (!LowFile_Path(text, path)) return;
  Files_MkDir(path.c_str(), FILES_DIRMODE);
}

void LowFile::Truncate(const String& text) {
  std::string path;
  if (!LowFile_Path(text, path)) return;
  int result = truncate(path.c_str(), 0);
  if (result != 0) WriteWarning("truncate with res=%d : %s", result, path.c_str());
  LowFile_Rescan(path.c_str());
}

void LowFile::Write(const String& text, const String& data) {
  std::string path;
  if (!LowFile_Path(text, path)) return;
  int fd;
  // Not blocking: a FIFO without a reader is a file that cannot be opened.
  if (!Files_Open(fd, path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK)) return;
  // A write error loses the program's data: it is fatal like a failed close.
  Files_CompleteWrite(fd, data.Str(), data.Length());
  if (!Files_Close(fd)) AssertFail(ERROR_SYSTEMCALL, "persist/lfaction", 49);
  LowFile_Rescan(path.c_str());
}

void LowFile::Rename(const String& text, const String& newname) {
  std::string path, name;
  if (!LowFile_Path(text, path) || !LowFile_Path(newname, name)) return;
  // The new name stays in the folder of the path: a bare name in the
  // working directory.
  size_t slash = path.rfind('/');
  std::string newpath =
      Files_Extend(slash == std::string::npos ? std::string() : path.substr(0, slash + 1), name.c_str());
  Files_Rename(path.c_str(), newpath.c_str());
  LowFile_Rescan(path.c_str());
  LowFile_Rescan(newpath.c_str());
}
