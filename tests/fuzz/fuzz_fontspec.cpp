// Fuzzes the font-description reader: any text gives a font (a size
// within the 32-bit range, -2147483647 at the least), and the font order is
// strict and agrees with equality over the fonts of the input's two halves
// and their copies.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "render/font.h"
#include "type/strings_.h"
#include "util/autounlo.h"

namespace {

void CheckOrder(const Font& a, const Font& b) {
  FUZZ_ASSERT(!(a < a));
  FUZZ_ASSERT(a == a);
  const int relations = int(a < b) + int(b < a) + int(a == b);
  FUZZ_ASSERT(relations == 1);
  FUZZ_ASSERT((a == b) == (b == a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  AutoUnlocker<String> frame;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const Font whole{String(all.data(), uint32_t(all.size()))};
  FUZZ_ASSERT(whole.GetSize() >= -2147483647);
  // Only "1%" with nothing else that counts looks like the empty font.
  if (whole.Empty()) FUZZ_ASSERT(whole.GetFamily() == Font::NONE && whole.GetSize() == -1 && !whole.IsBold());
  // No digit gives size 0; otherwise the size's sign follows a "%".
  if (all.find_first_of("0123456789") == std::string_view::npos) FUZZ_ASSERT(whole.GetSize() == 0);
  FUZZ_ASSERT(whole.IsBold() == (all.find('B') != std::string_view::npos));
  const Font a{all.substr(0, size / 2)};
  const Font b{all.substr(size / 2)};
  CheckOrder(a, b);
  CheckOrder(a, whole);
  CheckOrder(b, Font());
  // Transitivity over the three.
  if (a < b && b < whole) FUZZ_ASSERT(a < whole);
  if (whole < a && a < b) FUZZ_ASSERT(whole < b);
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  int n = 0;
  for (const char* spec : {"SS10B", "SE120%", "NPBI", "B12U%", "", "12345678901234567890%SSE", "SS9SE10"})
    Fuzz_Seed("spec-" + std::to_string(n++), spec);
}
