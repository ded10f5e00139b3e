// Color: a colour as a program gives it, in percent per component, or the
// empty colour that means "not set".
#pragma once

#include <cstdint>

class QColor;

// A component in percent as 0 to 255: 255 from 100 on, else c * 255 / 100
// with the fraction dropped.
int Color_Component(uint32_t c);

class Color {
 public:
  // The empty colour.
  Color() = default;
  Color(uint32_t red, uint32_t green, uint32_t blue) : valid(true), red(red), green(green), blue(blue) {}

  bool IsEmpty() const { return !valid; }
  uint32_t Red() const { return red; }
  uint32_t Green() const { return green; }
  uint32_t Blue() const { return blue; }

  // Empty colours are equal to each other only; valid ones by components.
  bool operator==(const Color& o) const;
  // The empty colour first, then by red, green, blue.
  bool operator<(const Color& o) const;

  // The opaque Qt colour.
  QColor Q() const;

 private:
  bool valid = false;
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
};
