// Drop names, what a drop onto a box hands the program, read from outside data:
// the file name a virtual-file descriptor names, and the list of dropped paths
// cut to what one text key carries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The byte offset of the first file's name in a file group descriptor.
inline constexpr size_t Control_DESCRIPTORNAME = 76;

// The name field of the descriptor: the bytes from the name's offset up to
// a NUL, none when no NUL ends them inside the descriptor.
// Control_DropFileName keeps only its last path component (split at "/"
// and "\"): one component, never "." or "..", or "" for none.
std::string Control_DescriptorName(std::string_view descriptor, bool& terminated);
std::string Control_DropFileName(std::string_view descriptor);

// Paths joined by NUL bytes, cut after the last whole path within max
// bytes; false when something was cut.
bool Control_FitPaths(std::string& paths, size_t max);
