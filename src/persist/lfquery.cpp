// The program's path and file-content queries: kinds from lstat, access
// rights, names, sizes and blocks. Content queries watch their path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "error/errors.h"
#include "persist/lfwatch.h"
#include "persist/lowfile.h"
#include "util/setup.h"

namespace {

// KIND_OTHER covers both a path that does not exist and one that is a FIFO, device or socket, so
// callers such as Exists and Creatable cannot tell these apart.
enum LowFile_Kind { KIND_OTHER = 0, KIND_LINK = 1, KIND_FILE = 2, KIND_DIRECTORY = 3 };

// The kind of a path, links not followed; anything else, or a failed
// lstat, is KIND_OTHER.
LowFile_Kind Kind(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return KIND_OTHER;
  if (S_ISDIR(st.st_mode)) return KIND_DIRECTORY;
  if (S_ISREG(st.st_mode)) return KIND_FILE;
  // lstat does not follow links, so a link to a directory arrives here as KIND_LINK and never as
  // KIND_DIRECTORY.
  if (S_ISLNK(st.st_mode)) return KIND_LINK;
  return KIND_OTHER;
}

// The folder that holds path: the text before its last "/" ("/" for a path
// in the root), the working directory for a bare name.
std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  // For a bare name such as "a.txt" the parent is the real path of "."; when realpath fails that
  // is empty, and the empty path's lstat fails, giving KIND_OTHER.
  if (slash == std::string::npos) return Files_Resolve(".");
  // Example: "/etc" has its slash at 0, so its parent is "/" rather than the empty prefix; "a/b/c"
  // gives "a/b".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The parent must itself be a directory, not a link to one, because Kind does not follow links;
// access then checks write permission for the real user.
bool InWritableDirectory(const std::string& path) {
  std::string parent = Parent(path);
  return Kind(parent) == KIND_DIRECTORY && access(parent.c_str(), W_OK) == 0;
}

// The full size of a file from lstat; 0 when that fails.
uint64_t FullSize(const std::string& path) {
  struct stat st;
  // A link's size here is that of the link itself, not of its target.
  if (lstat(path.c_str(), &st) != 0 || st.st_size < 0) return 0;
  return (uint64_t)st.st_size;
}

// Example: 5,000,000,000 is above UINT32_MAX and gives 4,294,967,295.
Natural Saturated(uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : (Natural)n; }

// Block n (from 1) of blocksize bytes; the empty string when the file
// cannot be read there.
String ReadAt(const String& text, Natural n, uint32_t blocksize) {
  std::string path;
  if (!LowFile_Path(text, path)) return String();
  LowFile_Watch(path);
  int fd;
  // Not blocking: a FIFO's open would wait for a writer (its seek then fails).
  if (!Files_Open(fd, path.c_str(), O_RDONLY | O_NONBLOCK)) return String();
  // The buffer holds a whole block, but only the bytes read are returned, so the last block of a
  // file may be shorter than blocksize.
  std::string buffer(blocksize, '\0');
  ssize_t got = -1;
  // Blocks count from 1: n = 3 with 512-byte blocks gives offset 1024; the product is taken in 64
  // bits so a large n cannot wrap.
  uint64_t offset = (uint64_t)blocksize * (uint32_t)(n - 1);
  // A seek that fails, as on a FIFO, or lands elsewhere leaves got at -1.
  if (offset <= (uint64_t)INT64_MAX && Files_Seek(fd, (int64_t)offset, true) == (int64_t)offset)
    got = Files_Read(fd, buffer.data(), blocksize);
  // A failing close is reported through AssertFail instead of being returned.
  if (!Files_Close(fd)) AssertFail(ERROR_SYSTEMCALL, "persist/lfquery", 67);
  // A failed read and a block at or past the end of the file (zero bytes) both give the empty
  // string.
  if (got <= 0) return String();
  return String(buffer.data(), (uint32_t)got);
}

}  // namespace

// A null program string names the empty path and still succeeds; the stat and lstat calls on it
// then fail, so queries give false or 0.
bool LowFile_Path(const String& text, std::string& path) {
  if (text.IsNull()) {
    path.clear();
    return true;
  }
  // Example: "a\0b" has Length 3 but strlen 1, so the text is refused.
  if (strlen(text.Str()) != text.Length()) return false;
  path.assign(text.Str(), text.Length());
  return true;
}

bool LowFile_Regular(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a regular file counts here, unlike in Kind.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LowFile_Target(const std::string& path) {
  struct stat st;
  // An existing path is accepted only when it is, or links to, a regular file; a folder, FIFO or
  // device is refused.
  if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
  // Only a missing path is created; any other stat error, such as EACCES on a folder on the way,
  // refuses.
  if (errno != ENOENT) return false;
  int fd;
  // Without O_TRUNC a file that appeared meanwhile keeps its content; with O_NONBLOCK a FIFO that
  // appeared meanwhile fails at once instead of waiting for a reader.
  if (!Files_Open(fd, path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, FILES_MODE)) return false;
  // The file is left closed, and empty if it was just made; the caller's writer opens it again.
  return Files_Close(fd);
}

String LowFile_Text(const std::string& text) {
  if (text.empty()) return String();
  return String(text.data(), (uint32_t)text.size());
}

bool LowFile::ValidPath(const String& path) { return !path.IsEmpty(); }

bool LowFile::Exists(const String& text) {
  std::string path;
  return LowFile_Path(text, path) && Kind(path) != KIND_OTHER;
}

bool LowFile::IsDirectory(const String& text) {
  std::string path;
  return LowFile_Path(text, path) && Kind(path) == KIND_DIRECTORY;
}

bool LowFile::Readable(const String& text) {
  std::string path;
  return LowFile_Path(text, path) && Kind(path) == KIND_FILE && access(path.c_str(), R_OK) == 0;
}

bool LowFile::Writable(const String& text) {
  std::string path;
  // Unlike Readable, any kind of path counts here, a directory included, and access follows links.
  return LowFile_Path(text, path) && access(path.c_str(), W_OK) == 0;
}

bool LowFile::Creatable(const String& text) {
  std::string path;
  // A FIFO or device counts as absent in Kind, so it is reported creatable and, below, not
  // deletable.
  return LowFile_Path(text, path) && Kind(path) == KIND_OTHER && InWritableDirectory(path);
}

bool LowFile::Deletable(const String& text) {
  std::string path;
  return LowFile_Path(text, path) && Kind(path) != KIND_OTHER && InWritableDirectory(path);
}

bool LowFile::ValidName(const String& name) {
  if (!ValidPath(name)) return false;
  // Both tests are needed: strpbrk only looks up to the first NUL, and the length comparison
  // refuses any NUL inside the name.
  return strpbrk(name.Str(), "<>:\"/\\|") == nullptr && strlen(name.Str()) == name.Length();
}

bool LowFile::IsDriveAvailable(const String&) { return false; }

String LowFile::Resolve(const String& text) {
  std::string path;
  if (!LowFile_Path(text, path)) return String();
  // realpath fails on a missing path, and its empty result becomes the null string.
  return LowFile_Text(Files_Resolve(path.c_str()));
}

String LowFile::StripName(const String& text) {
  std::string path;
  if (!LowFile_Path(text, path)) return String();
  return LowFile_Text(Files_FileName(path.c_str()));
}

// Resolved afresh on every call, so a Files_ChangeDir made elsewhere moves it.
String LowFile::Home() { return LowFile_Text(Files_Resolve(".")); }

String LowFile::DirectoryExtend(const String& directory, const String& name) {
  std::string d, n;
  if (!LowFile_Path(directory, d) || !LowFile_Path(name, n)) return String();
  // A null directory names the empty text, so the result is the name alone.
  return LowFile_Text(Files_Extend(d, n.c_str()));
}

String LowFile::TemporaryDir(Natural kind) {
  switch (kind) {
    case 1:
      return String(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    case 2:
      return LowFile_Text(Setup::BinaryDirectory());
    case 3:
      return LowFile_Text(Setup::WorkingDirectory());
    default:
      return String();
  }
}

String LowFile::GetHostByName(const String& host) { return host; }

Natural LowFile::Size(const String& text) {
  std::string path;
  if (!LowFile_Path(text, path)) return 0;
  LowFile_Watch(path);
  return Saturated(FullSize(path));
}

Natural LowFile::BlockSize(const String& text) {
  std::string path;
  if (!LowFile_Path(text, path)) return 0;
  LowFile_Watch(path);
  uint64_t size = FullSize(path);
  // Rounds up without overflow: sizes 1 and 512 give 1 block, 513 gives 2, and the empty file has
  // none.
  return size == 0 ? 0 : Saturated((size - 1) / 512 + 1);
}

String LowFile::ReadBlock(const String& path, Natural n) { return ReadAt(path, n, 512); }
String LowFile::ReadLargeBlock(const String& path, Natural n) { return ReadAt(path, n, 32768); }
