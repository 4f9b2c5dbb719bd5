// Numbers: display attributes, arithmetic, comparison, formatting and STR.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "services/value.h"

namespace wos {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

constexpr int kSignificantDigitsForTest = 16;

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

using std::string_literals::operator""s;

Number F(double v) { return Number::Float(v, 0); }
Number I(int64_t v) { return Number::Int(v); }

// ---------------------------------------------------------------------------
// FormatNumber

struct FormatCase {
  const char* label;
  Number x;
  int size;
  int decimals;
  std::string text;
};

TEST(FormatNumberTest, LaysOutRoundsAndOverflows) {
  const FormatCase cases[] = {
      {"0.333", F(0.333), 6, 3, " 0.333"},
      {"0.666", F(0.666), 6, 3, " 0.666"},
      {"0.999", F(0.999), 6, 3, " 0.999"},
      {"1.002", F(1.002), 6, 3, " 1.002"},
      {"1/3 at 6", F(1.0 / 3.0), 10, 6, "  0.333333"},
      {"2/3 at 6", F(2.0 / 3.0), 10, 6, "  0.666667"},
      {"-0.25", F(-0.25), 6, 3, "-0.250"},
      {"0.9996 carries", F(0.9996), 6, 3, " 1.000"},
      {"99.9996 carries out", F(99.9996), 6, 3, "******"},
      {"123.5 too wide", F(123.5), 6, 3, "******"},
      {"0.125 half up", F(0.125), 5, 2, " 0.13"},
      {"2.5 half up", F(2.5), 3, 0, "  3"},
      {"-2.5 away from zero", F(-2.5), 3, 0, " -3"},
      {"-0.0004 no sign", F(-0.0004), 6, 3, " 0.000"},
      {"negative zero", F(-0.0), 6, 3, " 0.000"},
      {"-0.4 at 0 decimals", F(-0.4), 3, 0, "  0"},
      {"8.995 is 8.99499..9 at 16 digits", F(8.995), 5, 2, " 9.00"},
      {"1.005 is 1.00499..9 at 16 digits", F(1.005), 5, 2, " 1.01"},
      {"2.675 is 2.67499..9 at 16 digits", F(2.675), 5, 2, " 2.68"},
      {"0.35 is 0.34999..9 at 16 digits", F(0.35), 4, 1, " 0.4"},
      {"0.045 is 0.04499..9 at 16 digits", F(0.045), 5, 2, " 0.05"},
      {"0.0045: remainder 44.. is below a half", F(0.0045), 5, 2, " 0.00"},
      {"0.05 rounds up", F(0.05), 3, 1, "0.1"},
      {"1e15", F(1e15), 20, 2, " 1000000000000000.00"},
      {"1e15 exactly fits", F(1e15), 16, 0, "1000000000000000"},
      {"1e15 one short", F(1e15), 15, 0, "***************"},
      {"1e22 exact", F(1e22), 25, 0, "  10000000000000000000000"},
      {"digits past 16 count as 0", F(123456789012345678.0), 20, 0, "  123456789012345600"},
      {"1/3 past 16 digits", F(1.0 / 3.0), 25, 20, "   0.33333333333333330000"},
      {"0.1+0.2", F(0.1 + 0.2), 20, 17, " 0.30000000000000000"},
      {"many decimals", F(1.0 / 3.0), 200, 170,
       Blanks(28) + "0." + std::string(16, '3') + std::string(154, '0')},
      {"many decimals carry", F(-9.9999999999), 200, 5, Blanks(191) + "-10.00000"},
      {"tiny", F(1e-20), 10, 6, "  0.000000"},
      {"subnormal", F(5e-324), 10, 6, "  0.000000"},
      {"-1234.5", F(-1234.5), 8, 1, " -1234.5"},
      {"-1234.5 sign does not fit", F(-1234.5), 6, 1, "******"},
      {"-0.5 fits", F(-0.5), 4, 1, "-0.5"},
      {"-0.5 sign does not fit", F(-0.5), 3, 1, "***"},
      {"0.5 to 1", F(0.5), 1, 0, "1"},
      {"-0.5 to -1", F(-0.5), 2, 0, "-1"},
      {"0.4 to 0", F(0.4), 1, 0, "0"},
      {"9.5 carries out of 1", F(9.5), 1, 0, "*"},
      {"999.9999999 carries into 1000", F(999.9999999), 8, 3, "1000.000"},
      {"999.9999999 carry too wide", F(999.9999999), 7, 3, "*******"},
      {"no room for the 0", F(0.5), 4, 3, "****"},
      {"decimals wider than size", F(1.0), 3, 5, "***"},
      {"infinity", F(kInf), 5, 2, "*****"},
      {"minus infinity", F(-kInf), 4, 0, "****"},
      {"NaN", F(kNaN), 3, 0, "***"},
      {"1e300", F(1e300), 10, 0, "**********"},
      {"int 7", I(7), 10, 0, "         7"},
      {"int with decimals", I(123), 8, 2, "  123.00"},
      {"int -5", I(-5), 2, 0, "-5"},
      {"int -5 too wide", I(-5), 1, 0, "*"},
      {"int zero", I(0), 3, 0, "  0"},
      {"int64 max", I(kMax), 19, 0, "9223372036854775807"},
      {"int64 min", I(kMin), 20, 0, "-9223372036854775808"},
      {"negative decimals mean 0", F(2.5), 3, -2, "  3"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.label);
    bool fits = false;
    const std::string text = FormatNumber(c.x, c.size, c.decimals, &fits);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(fits, c.text.find('*') == std::string::npos);
  }
}

// An integer is laid out as the same value held as a double is (exact
// below 10^15): digits, sign, zero, the decimals and the overflow.
TEST(FormatNumberTest, IntegersLayOutAsTheirDoubles) {
  std::vector<int64_t> values = {0, 1, -1, 9, -9, 10, -10, 99, 100, 12345, -12345, 999999999999999};
  for (int64_t v = 1; v < 1000000000000000; v = v * 7 + 3) {
    values.push_back(v);
    values.push_back(-v);
  }
  for (int64_t v : values) {
    for (int size = 1; size <= 20; ++size) {
      for (int decimals = 0; decimals <= 4; ++decimals) {
        bool int_fits = false;
        bool double_fits = true;
        const std::string as_int = FormatNumber(I(v), size, decimals, &int_fits);
        const std::string as_double =
            FormatNumber(F(static_cast<double>(v)), size, decimals, &double_fits);
        ASSERT_EQ(as_int, as_double) << v << " " << size << " " << decimals;
        ASSERT_EQ(int_fits, double_fits) << v << " " << size << " " << decimals;
      }
    }
  }
}

TEST(FormatNumberTest, NonPositiveSizeGivesNothing) {
  bool fits = true;
  EXPECT_EQ(FormatNumber(I(1), 0, 0, &fits), "");
  EXPECT_FALSE(fits);
  EXPECT_EQ(FormatNumber(F(1.5), -4, 2, &fits), "");
  EXPECT_FALSE(fits);
}

// Away from the two places where the rules differ from the C library's
// correctly rounded "%.*f" (digits past the 16th significant one, and a
// remainder close to a half, where the library rounds ties to even and
// rounds 0.4999... down), both must give the same digits.
TEST(FormatNumberTest, AgreesWithCorrectRoundingAwayFromHalves) {
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-8, 12);
  std::uniform_int_distribution<int> places(0, 9);
  int compared = 0;
  for (int k = 0; k < 20000; ++k) {
    const int e = exponent(gen);
    const double v = mantissa(gen) * std::pow(10.0, e);
    const int decimals = places(gen);
    if (e + 1 + decimals > 15) continue;  // would show digits past the 16th
    char longer[128];
    std::snprintf(longer, sizeof longer, "%.*f", decimals + 30, v);
    const std::string tail(std::strchr(longer, '.') + 1 + decimals);
    if (tail.rfind("49", 0) == 0 || tail.rfind("50", 0) == 0) continue;
    char expected[128];
    std::snprintf(expected, sizeof expected, "%*.*f", 40, decimals, v);
    SCOPED_TRACE(std::string(longer) + " at " + std::to_string(decimals));
    ASSERT_EQ(FormatNumber(F(v), 40, decimals), expected);
    ++compared;
  }
  EXPECT_GT(compared, 10000);
}

// Shown with exactly 16 significant digits (nothing left to round), the text
// holds the first 16 digits of the exact decimal expansion, which the C
// library prints exactly when asked for enough digits.
TEST(FormatNumberTest, KeepsSixteenDigitsOfTheExactExpansion) {
  std::mt19937_64 gen(99);
  std::uniform_int_distribution<int> binary_exponent(-100, 45);
  for (int k = 0; k < 20000; ++k) {
    double v = 0;
    if (k % 4 == 0) {  // short binary fractions, whose expansions end early
      v = std::ldexp(static_cast<double>(gen() % 100000 + 1), -static_cast<int>(gen() % 40));
    } else {
      v = std::ldexp(1.0 + static_cast<double>(gen() >> 12) * 0x1p-52, binary_exponent(gen));
    }
    if (v >= 1e15) continue;
    char exact[900];
    std::snprintf(exact, sizeof exact, "%.800e", v);
    const std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 15);
    const int pos = std::atoi(std::strchr(exact, 'e') + 1) + 1;  // digits before the point
    const int decimals = kSignificantDigitsForTest - pos;
    std::string expected;
    if (pos <= 0) {
      expected = "0." + std::string(static_cast<size_t>(-pos), '0') + digits;
    } else {
      expected = digits.substr(0, static_cast<size_t>(pos));
      if (decimals > 0) expected += "." + digits.substr(static_cast<size_t>(pos));
    }
    SCOPED_TRACE(exact);
    ASSERT_EQ(LTRIM(FormatNumber(F(v), decimals + 20, decimals)), expected);
  }
}

// A numeric field N(w, d) read back formats to the same text it was written
// from, for every value the field can hold at a few widths.
TEST(FormatNumberTest, FieldTextRoundTripsThroughVal) {
  std::mt19937_64 gen(7);
  const struct {
    int width, decimals;
  } fields[] = {{12, 6}, {10, 6}, {12, 3}, {6, 3}, {8, 0}, {17, 8}};
  for (const auto& f : fields) {
    // One position stays free for the sign; at most 15 significant digits.
    const int digits = f.width - (f.decimals > 0 ? 2 : 1);
    const uint64_t range = static_cast<uint64_t>(std::pow(10.0, digits));
    const double unit = std::pow(10.0, -f.decimals);
    for (int k = 0; k < 2000; ++k) {
      const double v = (k % 2 ? -1.0 : 1.0) * static_cast<double>(gen() % range) * unit;
      bool fits = false;
      const std::string text = FormatNumber(F(v), f.width, f.decimals, &fits);
      ASSERT_TRUE(fits) << v;
      const Number back = Number::FromField(VAL(text).AsDouble(), f.width, f.decimals);
      ASSERT_EQ(FormatNumber(back, f.width, f.decimals), text) << v;
    }
  }
}

// ---------------------------------------------------------------------------
// STR

struct StrCase {
  const char* label;
  std::string text;
  std::string expected;
};

TEST(StrTest, ExamplesWithDecimalsSetting6) {
  const int dec = 6;
  const StrCase cases[] = {
      {"STR(7)", STR(I(7)), Blanks(9) + "7"},
      {"STR(1/3)", STR(Div(I(1), I(3), dec)), Blanks(9) + "0.333333"},
      {"STR(2/3)", STR(Div(I(2), I(3), dec)), Blanks(9) + "0.666667"},
      {"STR(-1/2)", STR(Div(I(-1), I(2), dec)), Blanks(8) + "-0.500000"},
      {"STR(LOG(10))", STR(Log(I(10), dec)), Blanks(9) + "2.302585"},
      {"STR(LOG(0))", STR(Log(I(0), dec)), std::string(27, '*')},
      {"STR(LOG(-3))", STR(Log(I(-3), dec)), std::string(27, '*')},
      {"STR(SQRT(-4))", STR(Sqrt(I(-4), dec)), Blanks(9) + "0.000000"},
      {"STR(SQRT(2))", STR(Sqrt(I(2), dec)), Blanks(9) + "1.414214"},
      {"STR(2^10)", STR(Pow(I(2), I(10), dec)), Blanks(6) + "1024.000000"},
      {"STR(5/0)", STR(Div(I(5), I(0), dec)), Blanks(9) + "0"},
      {"N(12,3) holding 2", STR(Number::FromField(2, 12, 3)), Blanks(7) + "2.000"},
      {"N(12,6) holding 0.5", STR(Number::FromField(0.5, 12, 6)), Blanks(4) + "0.500000"},
      {"N(10,6) holding 1/3", STR(Number::FromField(1.0 / 3, 10, 6)), Blanks(2) + "0.333333"},
      {"N(5,0) holding 42", STR(Number::FromField(42, 5, 0)), Blanks(3) + "42"},
      {"STR(0.1234,6,3)", STR(F(0.1234), 6, 3), " 0.123"},
      {"STR(-0.25,6,3)", STR(F(-0.25), 6, 3), "-0.250"},
      {"STR(0.9996,6,3)", STR(F(0.9996), 6, 3), " 1.000"},
      {"STR(123.5,6,3)", STR(F(123.5), 6, 3), "******"},
      {"STR(99.9996,6,3)", STR(F(99.9996), 6, 3), "******"},
      {"STR(5,6,3)", STR(I(5), 6, 3), " 5.000"},
      {"STR(0.125,5,2)", STR(F(0.125), 5, 2), " 0.13"},
      {"STR(2.5,3)", STR(F(2.5), 3), "  3"},
      {"STR(-0.0004,6,3)", STR(F(-0.0004), 6, 3), " 0.000"},
      {"STR(1/3,4) drops decimals", STR(Div(I(1), I(3), dec), 4), "   0"},
      {"STR(x,0) is width 10", STR(I(12), 0), Blanks(8) + "12"},
      {"STR(x,-5) is width 10", STR(I(12), -5), Blanks(8) + "12"},
      {"STR(x,6,-2) has no decimals", STR(F(2.5), 6, -2), Blanks(5) + "3"},
      {"STR(x,1,3) ignores decimals", STR(F(7.6), 1, 3), "8"},
      {"STR(x,0,2) is width 10", STR(F(2.5), 0, 2), Blanks(6) + "2.50"},
  };
  for (const StrCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(StrTest, DecimalsSetting2) {
  const std::string third = STR(Div(I(1), I(3), 2));
  EXPECT_EQ(third, Blanks(9) + "0.33");
  EXPECT_EQ(STR(Div(I(2), I(3), 2)), Blanks(9) + "0.67");
  EXPECT_EQ(STR(Log(I(0), 2)), std::string(23, '*'));
}

TEST(StrTest, CounterPast999999999WidensTo20) {
  const Number before = I(999999999);
  const Number after = Add(before, I(1));
  EXPECT_EQ(STR(before), " 999999999");
  EXPECT_EQ(STR(after), Blanks(10) + "1000000000");
  EXPECT_EQ(STR(Sub(I(-999999999), I(1))), Blanks(9) + "-1000000000");
  EXPECT_EQ(LTRIM(STR(I(42))), "42");
}

// ---------------------------------------------------------------------------
// Attributes and arithmetic

struct AttrCase {
  const char* label;
  Number n;
  bool is_int;
  double value;
  int width;
  int decimals;
};

void ExpectAttributes(const AttrCase& c) {
  SCOPED_TRACE(c.label);
  EXPECT_EQ(c.n.is_int, c.is_int);
  if (std::isinf(c.value)) {
    EXPECT_EQ(c.n.AsDouble(), c.value);
  } else {
    EXPECT_DOUBLE_EQ(c.n.AsDouble(), c.value);
  }
  EXPECT_EQ(c.n.width, c.width);
  EXPECT_EQ(c.n.decimals, c.decimals);
}

TEST(NumberTest, SourcesCarryWidthAndDecimals) {
  const AttrCase cases[] = {
      {"literal", I(7), true, 7, 10, 0},
      {"int 999999999", I(999999999), true, 999999999, 10, 0},
      {"int 1000000000", I(1000000000), true, 1e9, 20, 0},
      {"int -999999999", I(-999999999), true, -999999999, 10, 0},
      {"int -1000000000", I(-1000000000), true, -1e9, 20, 0},
      {"float 9999999999", Number::Float(9999999999.0, 6), false, 9999999999.0, 10, 6},
      {"float above 9999999999", Number::Float(9999999999.5, 6), false, 9999999999.5, 20, 6},
      {"float -999999999", Number::Float(-999999999.0, 2), false, -999999999.0, 10, 2},
      {"float below -999999999", Number::Float(-999999999.5, 2), false, -999999999.5, 20, 2},
      {"float minus infinity", Number::Float(-kInf, 6), false, -kInf, 20, 6},
      {"N(12,3)", Number::FromField(2, 12, 3), false, 2, 8, 3},
      {"N(10,6)", Number::FromField(0.25, 10, 6), false, 0.25, 3, 6},
      {"N(5,0)", Number::FromField(42, 5, 0), true, 42, 5, 0},
      {"N(3,0) negative", Number::FromField(-99, 3, 0), true, -99, 3, 0},
      {"N(5,0) holding a fraction", Number::FromField(1.5, 5, 0), false, 1.5, 5, 0},
      {"N(3,5) malformed", Number::FromField(1, 3, 5), false, 1, 0, 5},
  };
  for (const AttrCase& c : cases) ExpectAttributes(c);
}

TEST(NumberTest, ArithmeticResultAttributes) {
  const Number n12_3 = Number::FromField(2.5, 12, 3);
  const Number n12_6 = Number::FromField(0.5, 12, 6);
  const AttrCase cases[] = {
      {"int + int", Add(I(2), I(3)), true, 5, 10, 0},
      {"int - int", Sub(I(2), I(3)), true, -1, 10, 0},
      {"int * int", Mul(I(4), I(3)), true, 12, 10, 0},
      {"wide int sum", Add(I(999999999), I(1)), true, 1e9, 20, 0},
      {"field N(w,0) + int", Add(Number::FromField(4, 3, 0), I(1)), true, 5, 10, 0},
      {"int + overflows", Add(I(kMax), I(1)), false, 9223372036854775808.0, 20, 0},
      {"int - overflows", Sub(I(kMin), I(1)), false, -9223372036854775808.0, 20, 0},
      {"int * overflows", Mul(I(kMax), I(2)), false, 2.0 * 9223372036854775807.0, 20, 0},
      {"N(12,3) + int keeps 3", Add(n12_3, I(1)), false, 3.5, 10, 3},
      {"int - N(12,3) keeps 3", Sub(I(1), n12_3), false, -1.5, 10, 3},
      {"N(12,3) + N(12,6) keeps 6", Add(n12_3, n12_6), false, 3.0, 10, 6},
      {"N(12,3) * N(12,3) carries 6", Mul(n12_3, n12_3), false, 6.25, 10, 6},
      {"N(12,3) * int carries 3", Mul(n12_3, I(2)), false, 5.0, 10, 3},
      {"N(12,3) * N(12,6) carries 9", Mul(n12_3, n12_6), false, 1.25, 10, 9},
      {"wide float sum", Add(Number::Float(9999999999.0, 2), I(1)), false, 1e10, 20, 2},
      {"1/3", Div(I(1), I(3), 6), false, 1.0 / 3.0, 10, 6},
      {"int / int exact", Div(I(6), I(3), 6), false, 2, 10, 6},
      {"wide quotient", Div(I(-2000000000), I(1), 6), false, -2e9, 20, 6},
      {"division by int 0", Div(n12_3, I(0), 6), true, 0, 10, 0},
      {"division by 0.0", Div(I(5), F(0.0), 6), true, 0, 10, 0},
      {"division by -0.0", Div(I(5), F(-0.0), 6), true, 0, 10, 0},
      {"power", Pow(I(2), I(10), 6), false, 1024, 10, 6},
      {"sqrt", Sqrt(I(16), 6), false, 4, 10, 6},
      {"sqrt of 0", Sqrt(I(0), 6), false, 0, 10, 6},
      {"sqrt of negative", Sqrt(F(-4), 2), false, 0, 10, 2},
      {"log(e^2)", Log(F(std::exp(2.0)), 6), false, 2, 10, 6},
      {"log(0)", Log(I(0), 6), false, -kInf, 20, 6},
      {"log(negative)", Log(I(-1), 6), false, -kInf, 20, 6},
  };
  for (const AttrCase& c : cases) ExpectAttributes(c);
}

TEST(NumberTest, RepeatedProductsKeepABoundedDecimalCount) {
  Number x = Number::FromField(1.5, 12, 6);
  for (int k = 0; k < 40; ++k) x = Mul(x, x);  // decimals would double each time
  EXPECT_EQ(x.decimals, 255);
  EXPECT_EQ(STR(x), std::string(20 + 255 + 1, '*'));  // 1.5^(2^40) is infinite
  EXPECT_EQ(Number::Float(1, 100000).decimals, 255);
  EXPECT_EQ(Number::Float(1, -3).decimals, 0);
}

TEST(NumberTest, MinReturnsTheOperandAsItIs) {
  const Number field = Number::FromField(2, 12, 3);
  const struct {
    const char* label;
    Number a, b;
    int width, decimals;
    double value;
  } cases[] = {
      {"b smaller", I(5), field, 8, 3, 2},
      {"a smaller", field, I(5), 8, 3, 2},
      {"tie gives a (field)", field, I(2), 8, 3, 2},
      {"tie gives a (int)", I(2), field, 10, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Number m = Min(c.a, c.b);
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.decimals, c.decimals);
    EXPECT_EQ(m.AsDouble(), c.value);
  }
}

TEST(NumberTest, ComparesByValue) {
  const struct {
    const char* label;
    Number a, b;
    bool eq, lt, gt;
  } cases[] = {
      {"int = float", I(2), Number::FromField(2, 12, 3), true, false, false},
      {"int < float", I(2), F(2.5), false, true, false},
      {"float > int", F(2.5), I(2), false, false, true},
      {"large ints exactly", I(kMax - 1), I(kMax), false, true, false},
      {"attributes do not matter", Number::FromField(7, 3, 0), I(7), true, false, false},
      {"NaN is unordered", F(kNaN), F(kNaN), false, false, false},
      {"minus infinity", Log(I(0), 6), I(kMin), false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(NumEq(c.a, c.b), c.eq);
    EXPECT_EQ(NumLt(c.a, c.b), c.lt);
    EXPECT_EQ(NumGt(c.a, c.b), c.gt);
  }
}

// ---------------------------------------------------------------------------
// VAL

TEST(ValTest, ReadsTheNumberAtTheStart) {
  const struct {
    std::string text;
    bool is_int;
    double value;
  } cases[] = {
      {"", true, 0},
      {"-3.5", false, -3.5},
      {"1.2.3", false, 1.2},
      {"2009abc", true, 2009},
      {"abc", true, 0},
      {" 12.50", false, 12.5},
      {"\t\r\n+7", true, 7},
      {"007", true, 7},
      {"-", true, 0},
      {".", true, 0},
      {"- 5", true, 0},
      {".5", false, 0.5},
      {"-.5x", false, -0.5},
      {"5.", false, 5},
      {"1e5", true, 1},
      {"12 34", true, 12},
      {"  -0", true, 0},
      {"-9223372036854775808", true, -9223372036854775808.0},
      {"9223372036854775808", false, 9223372036854775808.0},
      {"99999999999999999999", false, 1e20},
      {"4\0002"s, true, 4},  // NUL, then 2
      {std::string(5000, '9'), false, kInf},
      {"-" + std::string(400, '9') + ".5", false, -kInf},
      {"0." + std::string(400, '0') + "1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("VAL of \"" + c.text.substr(0, 30) + "\"");
    const Number n = VAL(c.text);
    EXPECT_EQ(n.is_int, c.is_int);
    if (c.value == 0 || std::isinf(c.value)) {
      EXPECT_EQ(n.AsDouble(), c.value);
    } else {
      EXPECT_DOUBLE_EQ(n.AsDouble(), c.value);
    }
  }
}

TEST(ValTest, IntegerLimitsAreExact) {
  EXPECT_EQ(VAL("9223372036854775807").i, kMax);
  EXPECT_EQ(VAL("-9223372036854775808").i, kMin);
}

}  // namespace
}  // namespace wos
