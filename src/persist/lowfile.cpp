// Low-level file services over POSIX calls; open, close, read and write are
// retried while they fail with EINTR or EAGAIN. Test builds can make a
// chosen write, sync or rename fail (VYL_FILE_FAULTS).
#include "persist/lowfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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

// Both EINTR and EAGAIN make the callers' loops try the same call again at once.
bool Retry() { return errno == EINTR || errno == EAGAIN; }

// The calls a test build can make fail, then the points of Files_Fault.
enum FaultKind {
  FAULT_WRITE,
  FAULT_SYNC,
  FAULT_RENAME,
  FAULT_POINTS,
  // The three call kinds come first, then one kind per Files_Point, so point p maps to
  // FAULT_POINTS + p; with four points that makes seven kinds, matching the seven names parsed
  // below.
  FAULT_KINDS = FAULT_POINTS + FILES_POINTS
};

#ifdef VYL_FILE_FAULTS
// Test builds only: VYL_FILE_FAULT="KIND:N:ERROR" (KIND write, sync or
// rename, or a point of Files_Fault: journal, datafile, send or replay;
// ERROR ENOSPC or EIO) makes the Nth call of that kind in this process fail
// with that error, and says so on standard error; with ERROR KILL the
// process kills itself (SIGKILL) just before that call instead.
struct FileFault {
  int kind = -1;
  unsigned long n = 0;
  int error = 0;
  // Only the chosen kind's counter ever advances, because Faulted returns before counting any
  // other kind.
  unsigned long calls[FAULT_KINDS] = {};
};

FileFault& TheFault() {
  // Parsed once, by a static initializer on the first Faulted call; the environment is not read
  // again in this process.
  static FileFault fault = [] {
    FileFault f;
    const char* text = getenv("VYL_FILE_FAULT");
    if (!text) return f;
    char kind[16] = {}, error[16] = {};
    unsigned long n = 0;
    // Text that does not match all three fields leaves kind at -1, so no call fails.
    if (sscanf(text, "%15[a-z]:%lu:%15[A-Z]", kind, &n, error) != 3) return f;
    const char* kinds[] = {"write", "sync", "rename", "journal", "datafile", "send", "replay"};
    static_assert(sizeof kinds / sizeof kinds[0] == FAULT_KINDS);
    for (int k = 0; k < FAULT_KINDS; k++)
      if (strcmp(kind, kinds[k]) == 0) f.kind = k;
    f.n = n;
    // Any error name other than EIO or KILL gives ENOSPC.
    f.error = strcmp(error, "EIO") == 0 ? EIO : strcmp(error, "KILL") == 0 ? -1 : ENOSPC;
    return f;
  }();
  return fault;
}

bool Faulted(FaultKind kind) {
  FileFault& f = TheFault();
  // Example: "write:3:EIO" lets the first two Files_Write or Files_WriteAt calls through and fails
  // the third; later calls pass again because the count has moved past n.
  if (f.kind != kind || ++f.calls[kind] != f.n) return false;
  if (f.error == -1) raise(SIGKILL);
  static const char text[] = "vyl: injected file fault\n";
  // Calls write directly, not Files_Write, so the message neither counts as a write call nor can
  // itself be faulted.
  ssize_t said = write(2, text, sizeof text - 1);
  (void)said;
  // errno is set last so the write above cannot overwrite it.
  errno = f.error;
  return true;
}
#else
constexpr bool Faulted(FaultKind) { return false; }
#endif

}  // namespace

bool Files_Open(int& fd, const char* path, int flags, mode_t mode) {
  do {
    // The mode matters only with O_CREAT; it defaults to FILES_MODE, further narrowed by the
    // process umask.
    fd = open(path, flags, mode);
  } while (fd == -1 && Retry());
  return fd != -1;
}

bool Files_Fault(Files_Point point) { return Faulted(FaultKind(FAULT_POINTS + point)); }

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
  // Keeps reading until count bytes or end of file, so a short result means the file ended.
  while (done < count) {
    ssize_t r = read(fd, p + done, count - done);
    if (r == -1) {
      if (Retry()) continue;
      // Bytes read before the error are not reported; the caller gets -1.
      return -1;
    }
    if (r == 0) break;
    done += (size_t)r;
  }
  return (ssize_t)done;
}

void Files_CompleteRead(int fd, void* buffer, size_t count) {
  ssize_t r = Files_Read(fd, buffer, count);
  // A file that ends before count bytes is treated here like a failing read.
  if (r < 0 || (size_t)r != count) AssertFail(ERROR_SYSTEMCALL, "persist/lowfile", 74);
}

bool Files_ReadAt(int fd, void* buffer, uint64_t size, uint64_t offset) {
  char* p = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t r = pread(fd, p, size, (off_t)offset);
    // Only EINTR is retried here, unlike Files_Read and Files_WriteAt.
    if (r < 0 && errno == EINTR) continue;
    // A zero return means the file ends before offset + size, reported as false.
    if (r <= 0) return false;
    p += r;
    size -= (uint64_t)r;
    offset += (uint64_t)r;
  }
  return true;
}

ssize_t Files_Write(int fd, const void* buffer, size_t count) {
  // The fault check comes before any byte is written, so a faulted write leaves the file
  // untouched.
  if (Faulted(FAULT_WRITE)) return -1;
  ssize_t r;
  do {
    r = write(fd, buffer, count);
  } while (r == -1 && Retry());
  return r;
}

bool Files_WriteAt(int fd, const void* buffer, uint64_t size, uint64_t offset) {
  if (Faulted(FAULT_WRITE)) return false;
  const char* p = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t r = pwrite(fd, p, size, (off_t)offset);
    if (r < 0 && Retry()) continue;
    if (r <= 0) return false;
    p += r;
    size -= (uint64_t)r;
    offset += (uint64_t)r;
  }
  return true;
}

bool Files_Sync(int fd, bool metadata) {
  if (Faulted(FAULT_SYNC)) return false;
  // fdatasync leaves out metadata that reading the data back does not need, such as the
  // modification time.
  return (metadata ? fsync(fd) : fdatasync(fd)) == 0;
}

void Files_CompleteWrite(int fd, const void* buffer, size_t count) {
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t r = Files_Write(fd, p, count);
    // Files_Write already retries EINTR and EAGAIN, so any error left here is fatal; a partial
    // write loops for the rest.
    if (r < 0 || (size_t)r > count) AssertFail(ERROR_SYSTEMCALL, "persist/lowfile", 95);
    p += r;
    count -= (size_t)r;
  }
}

int64_t Files_Seek(int fd, int64_t offset, bool fromstart) {
  // With fromstart false the offset is taken from the end, so offset 0 returns the file's size.
  return lseek(fd, offset, fromstart ? SEEK_SET : SEEK_END);
}

bool Files_Truncate(int fd, int64_t length) { return ftruncate(fd, length) == 0; }
// remove deletes a file or an empty folder alike.
bool Files_Remove(const char* path) { return remove(path) == 0; }
bool Files_RmDir(const char* path) { return rmdir(path) == 0; }
bool Files_MkDir(const char* path, mode_t mode) { return mkdir(path, mode) == 0; }
bool Files_ChangeDir(const char* path) { return chdir(path) == 0; }
bool Files_Rename(const char* oldpath, const char* newpath) {
  return !Faulted(FAULT_RENAME) && rename(oldpath, newpath) == 0;
}

std::string Files_FileName(const char* path) {
  const char* slash = strrchr(path, '/');
  // Example: "a/b/c.txt" gives "c.txt"; a path ending in "/" gives the empty name.
  return slash ? std::string(slash + 1) : std::string(path);
}

std::string Files_Resolve(const char* path) {
  char resolved[PATH_MAX];
  // realpath needs the path to exist; a missing one gives the empty string.
  if (!realpath(path, resolved)) return std::string();
  return std::string(resolved);
}

std::string Files_Extend(const std::string& directory, const char* name) {
  if (directory.empty()) return std::string(name);
  // Avoids a doubled slash: "/tmp/" and "/tmp" both extend with "x" to "/tmp/x".
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string Files_ApplicationDataFolder(const char* name) {
  QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
  // The names set here decide the folder QStandardPaths reports, so they must come before the
  // lookup; a null name clears the application name.
  QCoreApplication::setApplicationName(name ? QString::fromUtf8(name) : QString());
  QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation);
  QString folder = locations.isEmpty() ? QString() : locations.first();
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    // The shell's data folder holds the user's data: keep it private.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // When no location is known the folder is empty and so is the returned path.
  return QDir::toNativeSeparators(folder).toUtf8().toStdString();
}
