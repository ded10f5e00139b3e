// Number: the language's fixed-point number, one signed 64-bit integer holding
// the value times 1,000,000; valid within +-(10^18 - 1); -10^18 is the invalid
// number that every failed operation gives.
#pragma once

#include <cstdint>

#include "type/natural.h"
#include "type/strings_.h"

class Readable;
class Writable;

class Number {
 public:
  typedef int64_t Real;

  static constexpr Real ONE = 1000000;                 // the raw value of 1
  static constexpr Real LIMIT = 999999999999999999LL;  // largest valid raw value
  static constexpr Real INVALIDRAW = -1000000000000000000LL;
  static const Number INVALID;
  // The longest canonical text of a valid number, and the buffer RepresentTo
  // needs for any raw value.
  static constexpr int REPRESENTSIZE = 20;
  static constexpr int REPRESENTBUFFER = 24;

  constexpr Number() : number(0) {}
  // The raw value r; when check is set, out-of-range values give the invalid number.
  constexpr Number(Real r, bool check) : number(check && !InRange(r) ? INVALIDRAW : r) {}
  constexpr Number(int i) : number((Real)i * ONE) {}
  constexpr Number(unsigned i) : number((Real)i * ONE) {}
  // Reads the raw value; an out-of-range one marks the stream not ok and is kept.
  explicit Number(Readable& in);

  void Write(Writable& out) const;
  static constexpr int DiskSize0() { return 8; }

  Real Raw() const { return number; }
  bool IsValid() const { return InRange(number); }
  int Compare(const Number& b) const { return number < b.number ? -1 : number > b.number ? 1 : 0; }
  bool Less(const Number& b) const { return number < b.number; }
  bool operator==(const Number& b) const { return number == b.number; }
  bool operator<(const Number& b) const { return number < b.number; }

  Number operator-() const;
  Number operator+(const Number& b) const;
  Number operator-(const Number& b) const;
  Number operator*(const Number& b) const;
  Number operator/(const Number& b) const;
  // Decimal shifts: the raw value times 10^k (divided by 10^-k for negative k).
  Number operator<<(int k) const;
  Number operator>>(int k) const { return *this << -k; }

  static Number Neg(Number a) { return -a; }
  static Number Add(Number a, Number b) { return a + b; }
  static Number Sub(Number a, Number b) { return a - b; }
  static Number Mult(Number a, Number b) { return a * b; }
  static Number Div(Number a, Number b) { return a / b; }
  static Number Floor(Number a);
  static Number Fraction(Number a);  // 0 <= result < 1
  static Number Ceil(Number a);
  static Number Round(Number a, Number places);
  static Number Sqrt(Number a);
  static Number Log10(Number a);
  static Number Pow(Number a, Number e);

  static Number FromNatural(Natural n) { return Number(n); }
  Natural ToNatural() const;  // the whole part when it is a natural other than 0, else 0
  // d is a raw value (already times 10^6): rounded half away from zero, checked.
  static Number FromDouble(double d);

  // The canonical text: no exponent, no group separators, trailing zeros of the
  // fraction dropped ("0", "-0.5", "3.14"). RepresentTo writes it into a buffer
  // of REPRESENTBUFFER bytes and returns its length.
  int RepresentTo(char* buffer) const;
  String Represent() const;
  // The canonical text with the decimal point of the language's process locale.
  static String Represent3(Number a, String lang);
  // Formatted by the language's Qt locale with 2 decimals.
  static String Represent2(Number a, String lang);
  // format: a digit giving the decimals, then the locale word ("3de_DE").
  static String RepresentDecimal(Number a, String format);
  // Parses text with the language's Qt locale; the invalid number when it fails.
  static Number Interpret(String text, String lang);

 private:
  static constexpr bool InRange(Real r) { return r >= -LIMIT && r <= LIMIT; }

  Real number;
};
