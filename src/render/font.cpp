// Font descriptions: parsing and order.
#include "render/font.h"

#include <tuple>

#include "type/strings_.h"

// A null string reads as empty text, which parses to family NONE, size 0 and no style.
Font::Font(const String& description)
    : Font(std::string_view(description.Str() ? description.Str() : "", description.Length())) {}

Font::Font(std::string_view s) {
  auto has = [&s](std::string_view part) { return s.find(part) != std::string_view::npos; };
  // The tests run in this order, so "SS" wins when several family letters appear.
  family = has("SS") ? SANSSERIF : has("SE") ? SERIF : has("NP") ? NONPROPORTIONAL : NONE;
  size = 0;
  size_t at = s.find_first_of("0123456789");
  if (at != std::string_view::npos) {
    int64_t n = 0;
    for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; at++) {
      n = n * 10 + (s[at] - '0');
      // Each step clamps, so the 64-bit sum never overflows; "99999999999" gives 2147483647.
      if (n > INT32_MAX) n = INT32_MAX;
    }
    size = int32_t(n);
    // The percent sign must follow the digits at once: "12%" gives -12, "12 %" stays 12.
    if (at < s.size() && s[at] == '%') size = -size;
  }
  bold = has("B");
  underline = has("U");
  italics = has("I");
  crossed = has("C");
}

bool Font::operator==(const Font& o) const {
  return family == o.family && size == o.size && bold == o.bold && underline == o.underline &&
         italics == o.italics && crossed == o.crossed;
}

// std::tie compares in order, so family decides first, then size (percent sizes, being negative,
// sort before point sizes), then each flag with false first.
bool Font::operator<(const Font& o) const {
  return std::tie(family, size, bold, underline, italics, crossed) <
         std::tie(o.family, o.size, o.bold, o.underline, o.italics, o.crossed);
}
