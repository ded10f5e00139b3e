// The file services' directory listings, kept until the next commit or
// rescan.
#pragma once

#include <string>
#include <vector>

// The entry names of a directory but "." and "..", in the order read; empty
// when it cannot be opened. The first listing after a flush is kept.
const std::vector<std::string>& LowFile_GetDirectory(const std::string& directory);
void LowFile_DropDirectories();
