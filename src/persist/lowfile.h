// Low-level file services: the thin POSIX layer every module reads and writes
// files through. Results are bools, byte counts or paths; only the two
// complete transfers treat a failure as fatal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Permission bits of files and folders the program names; the shell's own
// files pass a stricter mode.
constexpr mode_t FILES_MODE = 0664;
constexpr mode_t FILES_DIRMODE = 0774;

bool Files_Open(int& fd, const char* path, int flags, mode_t mode = FILES_MODE);
bool Files_Close(int fd);
ssize_t Files_Read(int fd, void* buffer, size_t count);
void Files_CompleteRead(int fd, void* buffer, size_t count);
ssize_t Files_Write(int fd, const void* buffer, size_t count);
void Files_CompleteWrite(int fd, const void* buffer, size_t count);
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
