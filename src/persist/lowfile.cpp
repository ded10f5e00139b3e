// Low-level file services over POSIX calls; open, close, read and write are
// retried while they fail with EINTR or EAGAIN.
#include "persist/lowfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error/errors.h"

namespace {
bool Retry() { return errno == EINTR || errno == EAGAIN; }
}  // namespace

bool Files_Open(int& fd, const char* path, int flags, mode_t mode) {
  do {
    fd = open(path, flags, mode);
  } while (fd == -1 && Retry());
  return fd != -1;
}

bool Files_Close(int fd) {
  int r;
  do {
    r = close(fd);
  } while (r == -1 && Retry());
  return r == 0;
}

ssize_t Files_Read(int fd, void* buffer, size_t count) {
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t r = read(fd, p + done, count - done);
    if (r == -1) {
      if (Retry()) continue;
      return -1;
    }
    if (r == 0) break;
    done += (size_t)r;
  }
  return (ssize_t)done;
}

void Files_CompleteRead(int fd, void* buffer, size_t count) {
  ssize_t r = Files_Read(fd, buffer, count);
  if (r < 0 || (size_t)r != count) AssertFail(ERROR_SYSTEMCALL, "persist/lowfile", 74);
}

bool Files_ReadAt(int fd, void* buffer, uint64_t size, uint64_t offset) {
  char* p = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t r = pread(fd, p, size, (off_t)offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    size -= (uint64_t)r;
    offset += (uint64_t)r;
  }
  return true;
}

ssize_t Files_Write(int fd, const void* buffer, size_t count) {
  ssize_t r;
  do {
    r = write(fd, buffer, count);
  } while (r == -1 && Retry());
  return r;
}

void Files_CompleteWrite(int fd, const void* buffer, size_t count) {
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t r = Files_Write(fd, p, count);
    if (r < 0 || (size_t)r > count) AssertFail(ERROR_SYSTEMCALL, "persist/lowfile", 95);
    p += r;
    count -= (size_t)r;
  }
}

int64_t Files_Seek(int fd, int64_t offset, bool fromstart) {
  return lseek(fd, offset, fromstart ? SEEK_SET : SEEK_END);
}

bool Files_Truncate(int fd, int64_t length) { return ftruncate(fd, length) == 0; }
bool Files_Remove(const char* path) { return remove(path) == 0; }
bool Files_RmDir(const char* path) { return rmdir(path) == 0; }
bool Files_MkDir(const char* path, mode_t mode) { return mkdir(path, mode) == 0; }
bool Files_ChangeDir(const char* path) { return chdir(path) == 0; }
bool Files_Rename(const char* oldpath, const char* newpath) { return rename(oldpath, newpath) == 0; }

std::string Files_FileName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? std::string(slash + 1) : std::string(path);
}

std::string Files_Resolve(const char* path) {
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) return std::string();
  return std::string(resolved);
}

std::string Files_Extend(const std::string& directory, const char* name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string Files_ApplicationDataFolder(const char* name) {
  QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
  QCoreApplication::setApplicationName(name ? QString::fromUtf8(name) : QString());
  QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation);
  QString folder = locations.isEmpty() ? QString() : locations.first();
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    // The shell's data folder holds the user's data: keep it private.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return QDir::toNativeSeparators(folder).toUtf8().toStdString();
}
