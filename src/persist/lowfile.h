// File services: the thin POSIX layer every module reads and writes files
// through (Files_*: results are bools, byte counts or paths; only the two
// complete transfers treat a failure as fatal), and LowFile, the program's
// file, image, remote-file and watch built-ins.
#pragma once

#include <sys/types.h>

#include <QtContainerFwd>
#include <cstddef>
#include <cstdint>
#include <string>

#include "type/natural.h"
#include "type/segment.h"
#include "type/strings_.h"

class QNetworkReply;
class QSslError;

// Permission bits of files and folders the program names; the shell's own
// files pass a stricter mode.
constexpr mode_t FILES_MODE = 0664;
constexpr mode_t FILES_DIRMODE = 0774;

bool Files_Open(int& fd, const char* path, int flags, mode_t mode = FILES_MODE);
bool Files_Close(int fd);
ssize_t Files_Read(int fd, void* buffer, size_t count);
void Files_CompleteRead(int fd, void* buffer, size_t count);
// Exactly size bytes at offset, whatever the file position; false when the
// file ends before them or the read fails.
bool Files_ReadAt(int fd, void* buffer, uint64_t size, uint64_t offset);
ssize_t Files_Write(int fd, const void* buffer, size_t count);
void Files_CompleteWrite(int fd, const void* buffer, size_t count);
// Exactly size bytes at offset, whatever the file position; false when a
// write fails.
bool Files_WriteAt(int fd, const void* buffer, uint64_t size, uint64_t offset);
// The file's data on the disk (fdatasync), or its data and metadata (fsync,
// also for a folder's entries).
bool Files_Sync(int fd, bool metadata = false);
int64_t Files_Seek(int fd, int64_t offset, bool fromstart);
bool Files_Truncate(int fd, int64_t length);
bool Files_Remove(const char* path);
bool Files_RmDir(const char* path);
bool Files_MkDir(const char* path, mode_t mode = FILES_DIRMODE);
bool Files_ChangeDir(const char* path);
bool Files_Rename(const char* oldpath, const char* newpath);
std::string Files_FileName(const char* path);
std::string Files_Resolve(const char* path);
std::string Files_Extend(const std::string& directory, const char* name);
std::string Files_ApplicationDataFolder(const char* name);

// Moments of durability that are no single file call: the journal's lines
// of one action written, an all-or-nothing write of the data file begun, a
// queued message handed to its channel, one part of a journal's replay read.
enum Files_Point { FILES_JOURNAL, FILES_DATAFILE, FILES_SEND, FILES_REPLAY, FILES_POINTS };
// Test builds: whether the file-fault seam fails this moment (errno set);
// it may also end the process here. False in every other build.
bool Files_Fault(Files_Point point);

// The program's file built-ins. Queries never fail: a missing or unreadable
// file gives false, 0 or the empty string. The queries that read a file's
// contents watch it under the data segment of the value being computed, so
// a change of the file recomputes that value; they must be called while a
// system value computes (its segment read last). Remote files (http and
// https only) are fetched once per run into a memory cache. Main thread only.
class LowFile {
 public:
  // Path queries (no watch).
  static bool ValidPath(const String& path);
  static bool Exists(const String& path);  // any kind but a FIFO, device or socket; links not followed
  static bool Creatable(const String& path);
  static bool Deletable(const String& path);
  static bool IsDirectory(const String& path);  // a link to a directory is not one
  static bool Readable(const String& path);     // a regular file that may be read
  static bool Writable(const String& path);
  static bool ValidName(const String& name);         // none of < > : " / \ |
  static bool IsDriveAvailable(const String& path);  // always false
  static String Resolve(const String& path);         // absolute, links resolved; empty when missing
  static String StripName(const String& path);       // the last component
  static String Home();                              // the working directory
  static String DirectoryExtend(const String& directory, const String& name);
  // 1 the temporary directory, 2 the executable's, 3 the working directory.
  static String TemporaryDir(Natural kind);
  static String GetHostByName(const String& host);  // the name itself

  // File contents (the path is watched).
  static Natural Size(const String& path);       // saturates at 4,294,967,295
  static Natural BlockSize(const String& path);  // 512-byte blocks, rounded up
  // Block n, counted from 1, of 512 and of 32,768 bytes; empty beyond the end.
  static String ReadBlock(const String& path, Natural n);
  static String ReadLargeBlock(const String& path, Natural n);
  static Natural ImageWidth(const String& path);
  static Natural ImageHeight(const String& path);
  static String ImageFormat(const String& path);
  // The same for encoded image bytes held in the string (nothing watched).
  static Natural ImageWidth2(const String& data);
  static Natural ImageHeight2(const String& data);
  static String ImageFormat2(const String& data);

  // Directory listings, kept until the next commit or rescan.
  static Natural DirectorySize(const String& directory);
  // Entry n, counted from 1, in the order the system lists them.
  static String DirectoryItemAlias(const String& directory, Natural n);
  static String DirectoryItemDestination(const String& directory, Natural n);

  // Remote files: 0 or empty until the reply is in; the first call requests.
  static Natural RemoteSize(const String& url);
  static String GetRemoteLargeBlock(const String& url, Natural n);

  // Actions of the program's system methods.
  static void Delete(const String& path);
  static void Create(const String& path);     // exclusive, mode 0664
  static void CreateDir(const String& path);  // mode 0774
  static void Truncate(const String& path);
  static void Write(const String& path, const String& data);      // appends to an existing file
  static void Rename(const String& path, const String& newname);  // newname within the same folder
  // Scales the source image into a width x height box by mode (1 stretch,
  // 2-4 cover, 5-7 fit) and writes it in the source's format.
  static void TransformImage(const String& source, const String& destination, Natural width, Natural height,
                             Natural mode);
  // Prints an HTML file to a PDF page of width x height points (graphical
  // runs only); the last argument is not used.
  static void PrintHtmlToPdf(const String& source, const String& destination, Natural width, Natural height,
                             Natural unused);
  // Drops every watch and listing and restarts every system value.
  static void Rescan();

  // The shell's hooks: the step (no work), the flush of every commit and of
  // the stop, and the clients' connect.
  static bool Step();
  static void Flush();
  static void ResetHostCache();
  // The dependency engine's calls the watch makes, installed by the engine
  // at its set-up: the segment of the value being computed, and the mark of
  // a segment whose file changed.
  static void SetWatchHooks(Depend_PrimarySegment (*segmentread)(),
                            void (*changed)(Depend_PrimarySegment segment));
  // The application object's slots.
  static void RescanOnly(const QString& path);
  static void NetworkReplyFinished(QNetworkReply* reply);
  static void NetworkReplySslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
};

// Rescans a path the system itself changed, when anything is watched.
void LowFile_Rescan(const char* path);
