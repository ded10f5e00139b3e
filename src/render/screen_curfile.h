// The cursor file reader (the Windows cursor format, little-endian):
// the directory, the first image's bitmap header and its two 1-bit masks,
// turned into 32-bit pixels. Bytes only: no QtGui, so that the fuzz harness
// links it alone. Every size is checked before anything is allocated.
#pragma once

#include <QBitArray>
#include <QByteArray>
#include <QDataStream>
#include <cstdint>
#include <vector>

// What a cursor file gave: the picture, or the fault that refused it.
enum ScreenCursor_Fault {
  SCREENCURSOR_OK = 0,
  SCREENCURSOR_ICONDIR,  // "Cursor ICONDIR wrong!"
  SCREENCURSOR_HEADER,   // "Cursor BITMAPINFOHEADER wrong!"
  SCREENCURSOR_BITMAPS,  // "Cursor - cannot read bitmaps"
};

// A decoded cursor: width x height pixels (0xAARRGGBB, not premultiplied),
// row by row from the top, and the hot spot of the first directory entry.
struct ScreenCursor_Picture {
  int width = 0;
  int height = 0;
  int hotx = 0;
  int hoty = 0;
  std::vector<uint32_t> pixels;
};

// The limits of a cursor picture: 1 to 256 pixels a side (the height field
// counts both masks, so it is even and 2 to 512).
constexpr int SCREENCURSOR_MAXSIDE = 256;

// Decodes a whole cursor file. The pixel of (AND bit, XOR bit): (0, 0) opaque
// black, (0, 1) opaque white, (1, 0) transparent, (1, 1) half-transparent
// grey (the screen inversion shown as a grey).
ScreenCursor_Fault Screen_ParseCursor(const QByteArray& bytes, ScreenCursor_Picture& picture);

// The warning of a fault (null for SCREENCURSOR_OK).
const char* Screen_CursorFaultText(ScreenCursor_Fault fault);

// One 1-bit mask of width x height: rows bottom first, each read 32 pixels
// at a time as a word whose first byte is the most significant, its top bit
// the leftmost pixel, the rest of a row's last word padding. The bits are
// row-major from the top row. A stream that runs out leaves it in the
// ReadPastEnd state.
QBitArray Screen_ReadBitmap(int width, int height, QDataStream& stream);
