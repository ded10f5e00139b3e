// The cursor file reader: directory, bitmap header and masks.
#include "render/screen_curfile.h"

namespace {

// Byte sizes of the directory head, each directory entry, the bitmap header and the skipped colour
// table.
constexpr qsizetype DIRECTORYHEAD = 6;
constexpr qsizetype DIRECTORYENTRY = 16;
constexpr qsizetype HEADERSIZE = 40;
constexpr qsizetype COLOURTABLE = 8;

// Little-endian reads of 16 and 32 bits.
uint16_t Word(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t Long(const char* p) { return uint32_t(Word(p)) | uint32_t(Word(p + 2)) << 16; }

// The bytes of one mask row: whole 32-bit words.
qsizetype RowBytes(int width) { return qsizetype((width + 31) / 32) * 4; }

}  // namespace

const char* Screen_CursorFaultText(ScreenCursor_Fault fault) {
  switch (fault) {
    case SCREENCURSOR_ICONDIR:
      return "Cursor ICONDIR wrong!";
    case SCREENCURSOR_HEADER:
      return "Cursor BITMAPINFOHEADER wrong!";
    case SCREENCURSOR_BITMAPS:
      return "Cursor - cannot read bitmaps";
    case SCREENCURSOR_OK:
      break;
  }
  return nullptr;
}

QBitArray Screen_ReadBitmap(int width, int height, QDataStream& stream) {
  // A non-positive size reads nothing and gives an empty array.
  if (width <= 0 || height <= 0) return QBitArray();
  QBitArray bits(qsizetype(width) * height);
  const qsizetype rowbytes = RowBytes(width);
  std::vector<char> row(size_t(rowbytes), 0);
  // Rows come bottom first, so the first row read fills the last row of bits. With width 40 a row
  // is 8 bytes; pixel 33 lies in the second word under mask 0x40000000.
  for (int r = height - 1; r >= 0; --r) {
    if (stream.readRawData(row.data(), int(rowbytes)) != int(rowbytes)) {
      // A short read marks the stream and returns the rows filled so far; callers check the
      // status.
      stream.setStatus(QDataStream::ReadPastEnd);
      return bits;
    }
    for (int x = 0; x < width; ++x) {
      const char* word = row.data() + (x / 32) * 4;
      uint32_t value = uint32_t(uint8_t(word[0])) << 24 | uint32_t(uint8_t(word[1])) << 16 |
                       uint32_t(uint8_t(word[2])) << 8 | uint32_t(uint8_t(word[3]));
      if (value & (0x80000000u >> (x % 32))) bits.setBit(qsizetype(r) * width + x);
    }
  }
  return bits;
}

ScreenCursor_Fault Screen_ParseCursor(const QByteArray& bytes, ScreenCursor_Picture& picture) {
  // Reset first, so a refused file leaves an empty picture.
  picture = ScreenCursor_Picture();
  const char* p = bytes.constData();
  const qsizetype size = bytes.size();

  // The directory: reserved 0, type 2, at least one entry, all present.
  if (size < DIRECTORYHEAD + DIRECTORYENTRY) return SCREENCURSOR_ICONDIR;
  const uint16_t count = Word(p + 4);
  if (Word(p) != 0 || Word(p + 2) != 2 || count < 1) return SCREENCURSOR_ICONDIR;
  // Every directory entry must be present: 6 + 16 * count bytes.
  const qsizetype header = DIRECTORYHEAD + DIRECTORYENTRY * count;
  if (size < header) return SCREENCURSOR_ICONDIR;

  // The first image's header, right after the directory.
  if (size < header + HEADERSIZE) return SCREENCURSOR_HEADER;
  const char* h = p + header;
  const int32_t width = int32_t(Long(h + 4));
  const int32_t doubled = int32_t(Long(h + 8));
  // The header must give size 40, one plane, one bit per pixel and no compression.
  if (Long(h) != uint32_t(HEADERSIZE) || Word(h + 12) != 1 || Word(h + 14) != 1 || Long(h + 16) != 0)
    return SCREENCURSOR_HEADER;
  if (width < 1 || width > SCREENCURSOR_MAXSIDE || doubled < 2 || doubled > 2 * SCREENCURSOR_MAXSIDE ||
      doubled % 2 != 0)
    return SCREENCURSOR_HEADER;
  // The height field counts both masks: 64 gives 32 rows.
  const int height = doubled / 2;

  // The colour table is skipped; the two masks follow it.
  const qsizetype masks = header + HEADERSIZE + COLOURTABLE;
  // Both masks are checked to fit before reading; 32 x 32 needs 2 * 4 * 32 = 256 bytes.
  if (size < masks + 2 * RowBytes(width) * height) return SCREENCURSOR_BITMAPS;
  QDataStream stream(bytes);
  stream.skipRawData(int(masks));
  // The XOR mask comes first in the file, then the AND mask.
  const QBitArray xorbits = Screen_ReadBitmap(width, height, stream);
  const QBitArray andbits = Screen_ReadBitmap(width, height, stream);
  if (stream.status() != QDataStream::Ok) return SCREENCURSOR_BITMAPS;

  picture.width = width;
  picture.height = height;
  // The hot spot comes from the first directory entry, at file offsets 10 and 12.
  picture.hotx = Word(p + 10);
  picture.hoty = Word(p + 12);
  picture.pixels.resize(size_t(width) * size_t(height));
  // Mask bits and pixels share the same top-first, row-major index.
  for (qsizetype i = 0; i < qsizetype(picture.pixels.size()); ++i) {
    const bool a = andbits.testBit(i), x = xorbits.testBit(i);
    picture.pixels[size_t(i)] = a ? (x ? 0x7F7F7F7Fu : 0x00FFFFFFu) : (x ? 0xFFFFFFFFu : 0xFF000000u);
  }
  return SCREENCURSOR_OK;
}
