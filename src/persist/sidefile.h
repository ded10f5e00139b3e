// The side file, which makes a write of the data file all-or-nothing: before a
// commit writes pages in place, the pages go to a file beside the data file
// with their offsets, the file's length and a checksum, and are synced; the
// side file goes once the data file is written and synced. A complete side
// file found when the data file is loaded is written into it first (the
// write it stood for was cut off); an incomplete one is dropped (the data
// file was not touched yet).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A run of pages [first, end) of the image.
struct SideFile_Run {
  uint64_t first;
  uint64_t end;
};

// The side file of a data file (named by its plain name).
std::string SideFile_Name(const std::string& datafile);

// Writes the runs of the image and the file length to a new side file and
// syncs it and its folder. after is called after every write (may be null).
void SideFile_Write(const std::string& name, uint64_t filelength, const std::vector<SideFile_Run>& runs,
                    const char* image, void (*after)());

// Completes the data file open as fd from a complete side file (its length,
// then its pages, synced) and removes the side file; an incomplete side file
// is removed. True when pages were written; false also when there is none.
bool SideFile_Apply(const std::string& name, int fd);

// Removes the side file once the data file holds its pages.
void SideFile_Remove(const std::string& name);

// The checksum of the side file's bytes (64 bits, eight bytes at a time).
uint64_t SideFile_Checksum(uint64_t seed, const void* bytes, size_t size);
