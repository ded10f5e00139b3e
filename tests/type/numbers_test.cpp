// Number: checked arithmetic, the double-precision rule, decimal shifts,
// rounding, the canonical text and the locale text forms.
#include "type/numbers.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/locales.h"
#include "support/pools.h"

namespace {

typedef Number::Real Real;
// The raw value of Number::INVALID, checked below. A raw value counts millionths, so this marker
// prints as -1000000000000, and that text marks every INVALID result in the tables.
constexpr Real kInvalid = -1000000000000000000LL;

// Builds a Number straight from raw millionths. With the false flag any 64-bit value is kept as it
// is, and the tests below feed in the Real minimum and maximum. With the true flag, raw values
// outside ±999999999999999999 become INVALID.
Number Raw(Real r) { return Number(r, false); }

// A number from its canonical text, for readable tables ("-1.25").
Number N(const char* text) {
  bool negative = *text == '-';
  if (negative) ++text;
  Real whole = 0, fraction = 0;
  int digits = 0;
  // Digits before the point build the whole part. No character is checked, so the tables may hold
  // only digits, one leading minus and at most one point.
  for (; *text && *text != '.'; ++text) whole = whole * 10 + (*text - '0');
  if (*text == '.')
    for (++text; *text; ++text, ++digits) fraction = fraction * 10 + (*text - '0');
  // Pads the fraction to the six decimal places of a raw value. For "1.25" the fraction 25 has two
  // digits and becomes 250000, so the raw value is 1250000.
  for (; digits < 6; ++digits) fraction *= 10;
  Real r = whole * Number::ONE + fraction;
  // The sign is applied after whole and fraction are joined, so "-1.25" gives -1250000 and not
  // -1000000 + 250000.
  return Raw(negative ? -r : r);
}

std::string Text(Number a) {
  char buffer[Number::REPRESENTBUFFER];
  // RepresentTo returns how many characters it wrote, and only that many are copied out of the
  // buffer.
  return std::string(buffer, a.RepresentTo(buffer));
}

// Each result is rounded to six places, and anything outside ±999999999999.999999 is INVALID. For
// example, 1000000 × 1000000 = 10^12 is one step past the largest value. 999999.999999² =
// 999999999998.000000000001 still fits and loses its tail.
TEST(Number, CheckedSumsAndTheDoubleRule) {
  struct Case {
    char op;
    const char* a;
    const char* b;
    const char* result;
  };
  const Case cases[] = {
      {'*', "0.1", "0.1", "0.01"},
      {'/', "1", "3", "0.333333"},
      {'/', "2", "3", "0.666667"},
      {'/', "-2", "3", "-0.666667"},
      {'/', "1", "0", "-1000000000000"},
      {'/', "0", "0", "-1000000000000"},
      {'*', "-1.5", "0.000001", "-0.000002"},  // -0.0000015 rounds away from zero
      {'*', "1.5", "0.000001", "0.000002"},
      {'*', "1000000", "1000000", "-1000000000000"},
      {'*', "999999.999999", "999999.999999", "999999999998"},
      {'*', "1000000.5", "1000000", "-1000000000000"},
      {'+', "999999999999", "1", "-1000000000000"},
      {'+', "999999999999.999998", "0.000001", "999999999999.999999"},
      {'-', "-999999999999", "1", "-1000000000000"},
      {'-', "1.25", "2", "-0.75"},
  };
  // Any operator other than '*', '/' and '+' is taken as subtraction.
  for (const Case& c : cases) {
    Number a = N(c.a), b = N(c.b);
    Number r = c.op == '*'   ? Number::Mult(a, b)
               : c.op == '/' ? Number::Div(a, b)
               : c.op == '+' ? Number::Add(a, b)
                             : Number::Sub(a, b);
    EXPECT_EQ(Text(r), c.result) << c.a << " " << c.op << " " << c.b;
  }
}

// INVALID stays INVALID through negation, multiplication and division, and Neg of the raw marker
// is invalid too.
TEST(Number, InvalidNumberPropagates) {
  EXPECT_FALSE(Number::INVALID.IsValid());
  EXPECT_EQ(Number::INVALID.Raw(), kInvalid);
  for (Number r : {-Number::INVALID, Number::INVALID * Number(1), Number::INVALID / Number(1),
                   Number::Neg(Raw(kInvalid))})
    EXPECT_FALSE(r.IsValid());
  // Raw values anywhere in 64 bits (read from outside) never overflow.
  Number huge = Raw(std::numeric_limits<Real>::min());
  // Negating the Real minimum has no 64-bit result, so it must come back INVALID rather than wrap.
  EXPECT_FALSE((-huge).IsValid());
  EXPECT_FALSE((huge - Number(1)).IsValid());
  EXPECT_FALSE((Raw(std::numeric_limits<Real>::max()) + Number(1)).IsValid());
  // Ceil of the Real maximum would round past the range and must not overflow.
  EXPECT_FALSE(Number::Ceil(Raw(std::numeric_limits<Real>::max())).IsValid());
  // With the range check on, ±999999999999999999 is the widest valid raw value, while -10^18 is
  // the INVALID marker itself.
  EXPECT_FALSE(Number(std::numeric_limits<Real>::max(), true).IsValid());
  EXPECT_TRUE(Number(999999999999999999LL, true).IsValid());
  EXPECT_FALSE(Number(-1000000000000000000LL, true).IsValid());
}

// FromDouble reads its argument in raw units: 2.5 becomes raw 3 and -2.5 becomes raw -3, with
// halves going away from zero. Magnitudes from 10^18 up, NaN and both infinities give INVALID,
// while 10^17 still converts exactly.
TEST(Number, FromDoubleRoundsHalfAwayFromZero) {
  struct Case {
    double d;
    Real raw;
  };
  const Case cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {2.4999, 2},
      {-0.4999, 0},
      {0, 0},
      {1e17, 100000000000000000LL},
      {1e18, kInvalid},
      {-1e18, kInvalid},
      {1.5e18, kInvalid},
      {std::nan(""), kInvalid},
      {INFINITY, kInvalid},
      {-INFINITY, kInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(Number::FromDouble(c.d).Raw(), c.raw) << c.d;
}

// Floor rounds toward minus infinity, and Fraction is what lies above the floor, so -1.25 has
// floor -2 and fraction 0.75. In the last two rows the floor or ceiling leaves the range and is
// INVALID, while the fraction stays valid.
TEST(Number, FractionFloorAndCeiling) {
  struct Case {
    const char* a;
    const char* fraction;
    const char* floor;
    const char* ceiling;
  };
  const Case cases[] = {
      {"-1.25", "0.75", "-2", "-1"},
      {"2", "0", "2", "2"},
      {"1.5", "0.5", "1", "2"},
      {"-0.000001", "0.999999", "-1", "0"},
      {"999999999999.5", "0.5", "999999999999", "-1000000000000"},
      {"-999999999999.999999", "0.000001", "-1000000000000", "-999999999999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(Number::Fraction(N(c.a))), c.fraction) << c.a;
    EXPECT_EQ(Text(Number::Floor(N(c.a))), c.floor) << c.a;
    EXPECT_EQ(Text(Number::Ceil(N(c.a))), c.ceiling) << c.a;
  }
}

// Square root and logarithm outside their domain are INVALID. So are zero to a zero or negative
// power and a negative base with a fractional power. A negative base with a whole power works
// (-2^3 = -8), 10^12 overflows, and sqrt 2 = 1.41421356… rounds to 1.414214.
TEST(Number, Functions) {
  struct Case {
    const char* what;
    Number result;
    const char* text;
  };
  const Case cases[] = {
      {"sqrt -1", Number::Sqrt(N("-1")), "-1000000000000"},
      {"sqrt 0", Number::Sqrt(N("0")), "0"},
      {"sqrt 2", Number::Sqrt(N("2")), "1.414214"},
      {"log10 0", Number::Log10(N("0")), "-1000000000000"},
      {"log10 -1", Number::Log10(N("-1")), "-1000000000000"},
      {"log10 1000", Number::Log10(N("1000")), "3"},
      {"0 ^ 0", Number::Pow(N("0"), N("0")), "-1000000000000"},
      {"0 ^ -1", Number::Pow(N("0"), N("-1")), "-1000000000000"},
      {"0 ^ 2", Number::Pow(N("0"), N("2")), "0"},
      {"-8 ^ 0.5", Number::Pow(N("-8"), N("0.5")), "-1000000000000"},
      {"-2 ^ 3", Number::Pow(N("-2"), N("3")), "-8"},
      {"4 ^ 0.5", Number::Pow(N("4"), N("0.5")), "2"},
      {"10 ^ 12", Number::Pow(N("10"), N("12")), "-1000000000000"},
      {"2 ^ -1", Number::Pow(N("2"), N("-1")), "0.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.result), c.text) << c.what;
}

// ToNatural drops the fraction and gives 0 for negative values and for anything above 4294967295.
// So 4294967295.5 gives 4294967295, but 4294967296 gives 0.
TEST(Number, NaturalConversions) {
  struct Case {
    const char* a;
    Natural n;
  };
  const Case cases[] = {{"0.9", 0}, {"-5", 0},  {"4294967296", 0}, {"4294967295.5", 4294967295u},
                        {"1", 1},   {"-0.5", 0}};
  for (const Case& c : cases) EXPECT_EQ(N(c.a).ToNatural(), c.n) << c.a;
  // FromNatural scales by one million, so 4294967295 becomes raw 4294967295000000.
  EXPECT_EQ(Number::FromNatural(0).Raw(), 0);
  EXPECT_EQ(Number::FromNatural(4294967295u).Raw(), 4294967295000000LL);
}

// Shifting by k multiplies the raw value by 10^k. A negative k divides and truncates toward zero,
// so -1500000 shifted by -6 is -1 and by -7 is 0. A result reaching 10^18 is INVALID: 1 shifted by
// 17 fits, by 18 does not. Zero stays zero for any shift, even 40 places.
TEST(Number, DecimalShifts) {
  struct Case {
    Real raw;
    int k;
    Real result;
  };
  const Case cases[] = {
      {0, 40, 0},
      {0, -40, 0},
      {1, 19, kInvalid},
      {1, 18, kInvalid},
      {1, 17, 100000000000000000LL},
      {99999999999999999LL, 1, 999999999999999990LL},
      {100000000000000000LL, 1, kInvalid},
      {-99999999999999999LL, 1, -999999999999999990LL},
      {1500000, -1, 150000},
      {-1500000, -6, -1},
      {-1500000, -7, 0},
      {999999999999999999LL, -18, 0},
      {999999999999999999LL, -19, 0},
  };
  for (const Case& c : cases) EXPECT_EQ((Raw(c.raw) << c.k).Raw(), c.result) << c.raw << " << " << c.k;
  // >> 1 gives the same as << -1.
  EXPECT_EQ((Raw(1500000) >> 1).Raw(), 150000);
}

// Places is itself a Number and is truncated toward zero, so 1.9 acts as 1 and -0.5 as 0. Halves
// round away from zero (-1.25 to one place is -1.3). Negative places round to tens and beyond
// (123.456 at -1 is 120). Places past six change nothing, and a result that rounds up to 10^12 is
// INVALID.
TEST(Number, Round) {
  struct Case {
    const char* a;
    const char* places;
    const char* result;
  };
  const Case cases[] = {
      {"1.25", "1", "1.3"},
      {"-1.25", "1", "-1.3"},
      {"-1.24", "1", "-1.2"},
      {"123.456", "-1", "120"},
      {"2.5", "0", "3"},
      {"1.5", "-0.5", "2"},
      {"1.26", "1.9", "1.3"},
      {"1.234567", "6", "1.234567"},
      {"1.234567", "7", "1.234567"},
      {"-1.000001", "5", "-1"},
      {"999999999999.999999", "-13", "0"},
      {"600000000000", "-12", "-1000000000000"},
      {"400000000000", "-12", "0"},
      {"999999999999.999999", "0", "-1000000000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(Number::Round(N(c.a), N(c.places))), c.result) << c.a << " " << c.places;
}

// Trailing zeros and a bare point are dropped, so raw 12000000 prints as 12 and 3140000 as 3.14.
// INVALID prints like any other raw value, and the Real minimum prints in full, 21 characters.
TEST(Number, CanonicalText) {
  struct Case {
    Real raw;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {12000000, "12"},
      {-500000, "-0.5"},
      {3140000, "3.14"},
      {1, "0.000001"},
      {-1, "-0.000001"},
      {100000000, "100"},
      {1100000, "1.1"},
      {-999999999999999999LL, "-999999999999.999999"},
      {kInvalid, "-1000000000000"},
      {std::numeric_limits<Real>::min(), "-9223372036854.775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Raw(c.raw)), c.text) << c.raw;
  // REPRESENTSIZE equals the length of the longest valid text, 20 characters.
  EXPECT_EQ((int)strlen("-999999999999.999999"), Number::REPRESENTSIZE);
}

// Compare gives -1, 0 or 1, and Less is strict.
TEST(Number, Compare) {
  EXPECT_EQ(N("1").Compare(N("2")), -1);
  EXPECT_EQ(N("2").Compare(N("2")), 0);
  EXPECT_EQ(N("-1").Compare(N("-2")), 1);
  EXPECT_TRUE(N("-1").Less(N("0")));
  EXPECT_FALSE(N("0").Less(N("0")));
}

class NumberTextTest : public FrameTest {
 protected:
  // Puts the C locale back after each test, so a locale a test leaves set in the process cannot
  // reach later tests.
  void TearDown() override {
    setlocale(LC_ALL, "C");
    FrameTest::TearDown();
  }
  // Builds the std::string from the String's length, so inner zeros survive and a null String
  // gives empty text.
  static std::string S(String s) { return std::string(s.Str() ? s.Str() : "", s.Length()); }
};

// Represent gives the canonical text as a String and never a null one, even for 0.
TEST_F(NumberTextTest, RepresentIsAString) {
  EXPECT_EQ(S(N("-12.5").Represent()), "-12.5");
  EXPECT_FALSE(N("0").Represent().IsNull());
}

// Represent3 applies only the named language's decimal point, with no grouping and no added
// decimals: 1234.5 in de is 1234,5 and 12 stays 12.
TEST_F(NumberTextTest, Represent3UsesTheProcessLocalesPoint) {
  struct Case {
    const char* a;
    const char* lang;
    const char* text;
  };
  const Case cases[] = {
      {"1234.5", "de", "1234,5"},
      {"1234.5", "en", "1234.5"},
      {"-0.25", "fr", "-0,25"},
      {"12", "de", "12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(Number::Represent3(N(c.a), String(c.lang))), c.text) << c.a << " " << c.lang;
}

TEST_F(NumberTextTest, QtFormsAndParsing) {
  // Represent2 groups thousands and always shows two decimals, rounding -1234567.126 to
  // -1,234,567.13.
  EXPECT_EQ(S(Number::Represent2(N("1234.5"), String("de"))), "1.234,50");
  EXPECT_EQ(S(Number::Represent2(N("-1234567.126"), String("en"))), "-1,234,567.13");
  // RepresentDecimal takes the decimal count from the first character of the language text and the
  // locale from the rest, so "3de_DE" gives three decimals in German form.
  EXPECT_EQ(S(Number::RepresentDecimal(N("1234.5678"), String("3de_DE"))), "1.234,568");
  EXPECT_EQ(S(Number::RepresentDecimal(N("1234.5678"), String("0en"))), "1,235");
  EXPECT_EQ(S(Number::RepresentDecimal(N("1234.5678"), String("/en"))), "1,234.57");  // below '0': 2 decimals
  // An empty language text falls back to the default QLocale with two decimals.
  EXPECT_EQ(S(Number::RepresentDecimal(N("1.5"), String(""))), QLocale().toString(1.5, 'f', 2).toStdString());

  struct Case {
    const char* text;
    const char* lang;
    Real raw;
  };
  // Interpret accepts the locale's group separators. It gives INVALID for letters, empty text, a
  // second point and a value past the range.
  const Case cases[] = {
      {"1.234,5", "de", 1234500000}, {"1,234.5", "en", 1234500000}, {"0.1", "en", 100000},
      {"abc", "en", kInvalid},       {"", "en", kInvalid},          {"1.2.3", "en", kInvalid},
      {"1e30", "en", kInvalid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Number::Interpret(String(c.text), String(c.lang)).Raw(), c.raw) << c.text << " " << c.lang;
}

}  // namespace
