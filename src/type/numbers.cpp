// Number arithmetic: checked sums, the double-precision rule of products,
// quotients and functions, decimal shifts and rounding, and the text forms.
#include "type/numbers.h"

#include <langinfo.h>

#include <QLocale>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstring>

#include "persist/rw.h"
#include "platform/locales.h"

// Built unchecked, so the raw value stays INVALIDRAW and is not turned into the invalid number by
// the range check.
const Number Number::INVALID(Number::INVALIDRAW, false);

namespace {

constexpr double kOne = 1000000.0;
// Any magnitude up to this limit times 10 is at most 10^18 - 10, so each step of a left shift
// stays in range and cannot overflow 64 bits.
constexpr Number::Real kShiftLimit = 99999999999999999LL;  // 10^17 - 1

}  // namespace

Number::Number(Readable& in) : number(0) {
  LongInt raw = 0;
  in.ReadLL(raw);
  number = raw;
  if (!InRange(number)) in.SetNotOk();
}

void Number::Write(Writable& out) const { out.WriteLL(number); }

// Raw values read from outside may lie anywhere in 64 bits: overflow is invalid.
Number Number::operator-() const {
  // Negating the lowest 64-bit value would overflow, so out-of-range values are refused before
  // negation.
  if (!InRange(number)) return INVALID;
  return Number(-number, true);
}

Number Number::operator+(const Number& b) const {
  Real sum;
  // Only 64-bit overflow is caught here; sums past LIMIT that still fit in 64 bits become invalid
  // in the checked constructor.
  if (__builtin_add_overflow(number, b.number, &sum)) return INVALID;
  return Number(sum, true);
}

Number Number::operator-(const Number& b) const {
  Real difference;
  if (__builtin_sub_overflow(number, b.number, &difference)) return INVALID;
  return Number(difference, true);
}

Number Number::operator*(const Number& b) const {
  // The real value of b times a's raw value is the raw product, e.g. 4 * 2.5 gives 4.0 * 2,500,000
  // = 10,000,000, that is 10.
  return FromDouble(((double)b.number / kOne) * (double)number);
}

Number Number::operator/(const Number& b) const {
  if (b.number == 0) return INVALID;
  // Raw a over the real value of b is the raw quotient, e.g. 1 / 4 gives 1,000,000 / 4.0 =
  // 250,000, that is 0.25.
  return FromDouble((double)number / ((double)b.number / kOne));
}

Number Number::operator<<(int k) const {
  if (number == 0) return *this;
  if (k > 18) return INVALID;
  // Any 64-bit magnitude divided by 10^19 truncates to 0.
  if (k < -18) return Number();
  Real r = number;
  for (; k > 0; --k) {
    if (r > kShiftLimit || r < -kShiftLimit) return INVALID;
    r *= 10;
  }
  // Integer division truncates toward zero, for both signs.
  for (; k < 0; ++k) r /= 10;
  return Number(r, true);
}

Number Number::FromDouble(double d) {
  // The bounds keep the later cast to 64 bits defined; exactly 1e18 still fails the checked
  // constructor.
  if (!std::isfinite(d) || d < -1e18 || d > 1e18) return INVALID;
  // Adding half before the truncating cast rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
  d += d >= 0 ? 0.5 : -0.5;
  return Number((Real)d, true);
}

Number Number::Fraction(Number a) {
  Real r = a.number % ONE;
  // C++ remainders take the dividend's sign: -1.5 gives -500,000, raised to 500,000, so
  // Floor(-1.5) is -2.
  if (r < 0) r += ONE;
  return Number(r, false);
}

Number Number::Floor(Number a) { return a - Fraction(a); }

Number Number::Ceil(Number a) {
  Number fraction = Fraction(a);
  if (fraction.number == 0) return a;
  Real up = ONE - fraction.number;  // 1 to 999,999
  Real r;
  if (__builtin_add_overflow(a.number, up, &r)) return INVALID;
  return Number(r, true);
}

Number Number::Round(Number a, Number places) {
  if (a.number < INVALIDRAW || a.number > -INVALIDRAW) return INVALID;
  Real p = places.number / ONE;
  if (p >= 6) return a;
  // k digits of the raw value are dropped; for 3.145 with 2 places k is 4, 3,145,000 >> 3 is 3145,
  // adding 5 and shifting once gives 315, and << 4 gives 3.15.
  Real k = 6 - p;
  if (k > 18) return Number();
  Number t = Number(a.number < 0 ? -a.number : a.number, false) >> (int)(k - 1);
  t = Number(t.number + 5, false) >> 1;
  t = t << (int)k;
  return a.number < 0 ? -t : t;
}

Number Number::Sqrt(Number a) {
  if (a.number < 0) return INVALID;
  return FromDouble(std::sqrt((double)a.number / kOne) * kOne);
}

Number Number::Log10(Number a) {
  if (a.number <= 0) return INVALID;
  return FromDouble(std::log10((double)a.number / kOne) * kOne);
}

Number Number::Pow(Number a, Number e) {
  bool whole = e.number % ONE == 0;
  // A negative base needs a whole exponent and a zero base a positive one.
  if (!(a.number > 0 || (a.number < 0 && whole) || (a.number == 0 && e.number > 0))) return INVALID;
  return FromDouble(std::pow((double)a.number / kOne, (double)e.number / kOne) * kOne);
}

Natural Number::ToNatural() const {
  Real t = number / ONE;
  // The whole part truncates toward zero, so 0.5 and every negative give 0.
  return t >= 1 && t <= 4294967295LL ? (Natural)t : 0;
}

int Number::RepresentTo(char* buffer) const {
  // Digits come from the unsigned magnitude, so any raw value prints.
  uint64_t magnitude = number < 0 ? 0 - (uint64_t)number : (uint64_t)number;
  uint32_t fraction = (uint32_t)(magnitude % ONE);
  char* out = buffer;
  if (number < 0) *out++ = '-';
  out = std::to_chars(out, buffer + REPRESENTBUFFER, magnitude / ONE).ptr;
  if (fraction) {
    *out++ = '.';
    int width = 6;
    // Trailing zeros are stripped and the rest written backwards in width digits: 0.05 has
    // fraction 50,000, kept as 5 with width 2, giving "0.05".
    while (fraction % 10 == 0) {
      fraction /= 10;
      --width;
    }
    for (int i = width - 1; i >= 0; --i) {
      out[i] = (char)('0' + fraction % 10);
      fraction /= 10;
    }
    out += width;
  }
  return (int)(out - buffer);
}

String Number::Represent() const {
  char buffer[REPRESENTBUFFER];
  return String(buffer, (uint32_t)RepresentTo(buffer));
}

String Number::Represent3(Number a, String lang) {
  char buffer[REPRESENTBUFFER];
  int length = a.RepresentTo(buffer);
  char* point = (char*)memchr(buffer, '.', length);
  // Whole numbers skip the locale switch entirely.
  if (!point) return String(buffer, (uint32_t)length);
  Locales_Set(lang.Str());
  const char* radix = nl_langinfo(RADIXCHAR);
  // At most 4 radix bytes, matching the 4 spare bytes of text.
  size_t radixlength = radix ? strnlen(radix, 4) : 0;
  char text[REPRESENTBUFFER + 4];
  size_t head = point - buffer;
  memcpy(text, buffer, head);
  memcpy(text + head, radix, radixlength);
  size_t tail = length - head - 1;
  memcpy(text + head + radixlength, point + 1, tail);
  return String(text, (uint32_t)(head + radixlength + tail));
}

namespace {

String FormatFixed(Number a, int decimals, const char* word) {
  QLocale locale = Locale_Qt(word);
  return String(locale.toString((double)a.Raw() / kOne, 'f', decimals));
}

}  // namespace

String Number::Represent2(Number a, String lang) { return FormatFixed(a, 2, lang.Str()); }

String Number::RepresentDecimal(Number a, String format) {
  if (format.Length() == 0) return FormatFixed(a, 2, nullptr);
  // The first byte is always taken as the decimals digit; one below '0' falls back to 2.
  int decimals = (unsigned char)format.Str()[0] - '0';
  if (decimals < 0) decimals = 2;
  return FormatFixed(a, decimals, format.Str() + 1);
}

Number Number::Interpret(String text, String lang) {
  if (text.Length() == 0) return INVALID;
  QLocale locale = Locale_Qt(lang.Str());
  bool ok = false;
  double d = locale.toDouble(text.Q(), &ok);
  if (!ok) return INVALID;
  // The parsed real value is scaled to a raw value and rounded by FromDouble.
  return FromDouble(d * kOne);
}
