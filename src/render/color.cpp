// Colours: comparison and the Qt colour.
#include "render/color.h"

#include <QColor>
#include <tuple>

// Example: 50 gives 50 * 255 / 100 = 127; 100 and above give 255, so a component never exceeds
// 255.
int Color_Component(uint32_t c) { return c >= 100 ? 255 : int(c * 255 / 100); }

bool Color::operator==(const Color& o) const {
  if (!valid || !o.valid) return valid == o.valid;
  return red == o.red && green == o.green && blue == o.blue;
}

bool Color::operator<(const Color& o) const {
  // Two empty colours are not less than each other, which agrees with operator==.
  if (!valid || !o.valid) return !valid && o.valid;
  return std::tie(red, green, blue) < std::tie(o.red, o.green, o.blue);
}

QColor Color::Q() const {
  return QColor(Color_Component(red), Color_Component(green), Color_Component(blue));
}
