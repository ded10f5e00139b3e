// Operating-system services: memory figures of the process file system, the
// desktop's default handler for documents and addresses, the last system
// error code the program reads, and the splash screen (without a window,
// the program's banner on standard error).
#pragma once

#include <cstdint>
#include <string>

#include "type/natural.h"

// The figure the scan pattern (one integer conversion, in kB) finds in file,
// in bytes, at most 2 GiB. A missing file or figure, or one that is not
// positive, ends the process.
uint64_t System_ExtractMem(const char* file, const char* pattern);
// The machine's total memory in bytes, at most 2 GiB.
uint64_t System_TotalMemory();
// Opens a document or address with the desktop's default handler; the last
// error code becomes 0, or 997 when nothing could open it.
void System_Execute(const std::string& text);
void System_FollowLink(const std::string& text);
Natural System_LastErrorCode();
void System_SetLastErrorCode(Natural code);

// Shows the splash screen (without a window: writes the banner to standard
// error) and takes it away again.
void SplashScreen_Start();
void SplashScreen_Stop();
bool SplashScreen_Shown();
