// Fuzzes the cursor file reader: any bytes give a picture within the limits
// whose every pixel is one of the four mask colours, or one of the three
// refusals with nothing decoded; the mask reader never reads past its stream.
#include <QBitArray>
#include <QByteArray>
#include <QDataStream>

#include "fuzz_support.h"
#include "render/screen_curfile.h"

namespace {

// A cursor file of w x h with the hot spot (3, 4) and count entries.
std::string Cursor(int w, int h, int count) {
  std::string b;
  auto word = [&](uint32_t v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
  auto dword = [&](uint32_t v) { word(v & 0xFFFF), word(v >> 16); };
  word(0), word(2), word(uint32_t(count));
  for (int e = 0; e < count; ++e) b += std::string(4, '\0'), word(3), word(4), dword(0), dword(0);
  dword(40), dword(uint32_t(w)), dword(uint32_t(2 * h)), word(1), word(1), dword(0);
  b += std::string(28, '\0');
  const int row = (w + 31) / 32 * 4;
  for (int i = 0; i < 2 * h * row; ++i) b += char(i * 37);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  ScreenCursor_Picture picture;
  const ScreenCursor_Fault fault = Screen_ParseCursor(bytes, picture);
  if (fault == SCREENCURSOR_OK) {
    FUZZ_ASSERT(picture.width >= 1 && picture.width <= SCREENCURSOR_MAXSIDE);
    FUZZ_ASSERT(picture.height >= 1 && picture.height <= SCREENCURSOR_MAXSIDE);
    FUZZ_ASSERT(picture.pixels.size() == size_t(picture.width) * size_t(picture.height));
    const size_t row = size_t(picture.width + 31) / 32 * 4;
    FUZZ_ASSERT(size >= 6 + 16 + 40 + 8 + 2 * row * size_t(picture.height));
    for (uint32_t p : picture.pixels)
      FUZZ_ASSERT(p == 0xFF000000u || p == 0xFFFFFFFFu || p == 0x00FFFFFFu || p == 0x7F7F7F7Fu);
  } else {
    FUZZ_ASSERT(Screen_CursorFaultText(fault) != nullptr);
    FUZZ_ASSERT(picture.pixels.empty() && picture.width == 0);
  }

  // The mask reader alone, its size from the first two bytes.
  if (size >= 2) {
    const int w = data[0] % 70, h = data[1] % 9;
    QDataStream stream(bytes.mid(2));
    const QBitArray bits = Screen_ReadBitmap(w, h, stream);
    const size_t needed = size_t(w + 31) / 32 * 4 * size_t(h);
    if (w > 0 && h > 0) {
      FUZZ_ASSERT(bits.size() == qsizetype(w) * h);
      FUZZ_ASSERT((stream.status() == QDataStream::Ok) == (size - 2 >= needed));
    }
  }
  return 0;
}

void Fuzz_MakeSeeds() {
  Fuzz_Seed("square32", Cursor(32, 32, 1));
  Fuzz_Seed("wide20count2", Cursor(20, 8, 2));
  Fuzz_Seed("largest", Cursor(256, 256, 1));
}
