// Font: the font description a program gives as a short text (family
// letters, a size in points or percent, style letters), with the order the
// font caches use.
#pragma once

#include <cstdint>
#include <string_view>

class String;

class Font {
 public:
  enum Family { NONE = 0, NONPROPORTIONAL = 1, SANSSERIF = 2, SERIF = 3 };

  // The empty font: family NONE, size -1, no style.
  Font() = default;
  // A description: "SS" sans-serif, else "SE" serif, else "NP"
  // non-proportional; the first run of digits is the size in points, or in
  // percent of the base size (negative) when "%" follows it, 0 without
  // digits (a run past 2147483647 counts as that); "B", "U", "I", "C" bold,
  // underline, italics, crossed. Every test is case-sensitive.
  explicit Font(const String& description);
  explicit Font(std::string_view description);

  bool Empty() const { return family == NONE && size == -1 && !bold && !underline && !italics && !crossed; }
  Family GetFamily() const { return family; }
  int32_t GetSize() const { return size; }
  bool IsBold() const { return bold; }
  bool IsUnderline() const { return underline; }
  bool IsItalics() const { return italics; }
  bool IsCrossed() const { return crossed; }

  bool operator==(const Font& o) const;
  // By family, size, bold, underline, italics, crossed (false first).
  bool operator<(const Font& o) const;

 private:
  Family family = NONE;
  int32_t size = -1;
  bool bold = false;
  bool underline = false;
  bool italics = false;
  bool crossed = false;
};
