// Value rules: number attributes and arithmetic, the number formatting shared
// by STR and numeric table fields, VAL, and the string primitives.
//
// Number formatting works on decimal digits, never on binary arithmetic, so
// that a field value and its STR text always agree:
//
//   1. The magnitude becomes a digit string with the position of its decimal
//      point. An integer gives its exact digits. A floating value gives the
//      first 16 significant digits of its exact decimal expansion; every
//      digit beyond the sixteenth counts as 0 (truncation, not rounding).
//   2. The digits are laid out from the highest integer power down to the
//      last decimal shown. The digits after the last shown one, through the
//      sixteenth significant digit, are the remainder R.
//   3. The last shown digit is rounded up (away from zero) when R begins with
//      5 to 9, or when R is a 4 followed by one or more 9s that run up to and
//      including the sixteenth significant digit. The second case catches
//      values like 8.995, whose double is 8.99499999999999921...: truncated
//      to 16 digits it is 8.994999999999999, R at 2 decimals is
//      4999999999999 and the text is 9.00. A lone 4 as the sixteenth digit
//      is not a half.
//   4. The carry runs through nines into the integer part. A value that is
//      all zeros after rounding has no sign; otherwise a negative value puts
//      "-" directly before its first integer digit (the single 0 of a value
//      below 1). When sign and integer digits do not fit before the point,
//      the text is all asterisks.
#include "services/value.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "services/ascii.h"

namespace wos {
namespace {

constexpr int kSignificantDigits = 16;
// Decimals a computed value can carry: repeated products add up their
// decimals, and the count must stay a sane text size (and an int).
constexpr int kMaxDecimals = 255;

int ClampDecimals(int64_t decimals) {
  return static_cast<int>(std::clamp<int64_t>(decimals, 0, kMaxDecimals));
}

bool IsIntWide(int64_t v) { return v >= 1000000000 || v <= -1000000000; }
bool IsFloatWide(double v) { return v > 9999999999.0 || v < -999999999.0; }

// The magnitude of a number as significant digits: value = 0.sig * 10^pos.
// n is 0 for zero.
struct Digits {
  char sig[24];
  int n = 0;
  int pos = 0;
  bool negative = false;
};

// With mag = m * 2^e for an odd m of b bits, the exact decimal expansion has
// at most floor((b + e) * log10 2) + 1 significant digits when e >= 0, and at
// most floor(b * log10 2 + -e * log10 5) + 1 when e < 0. Asking to_chars for
// that many digits makes it print the exact expansion.
int ExactPrecision(double mag) {
  int exp2 = 0;
  const double fraction = std::frexp(mag, &exp2);  // mag = fraction * 2^exp2
  auto m = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int e = exp2 - 53;
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  e += zeros;
  const int bits = std::bit_width(m);
  const int digits =
      e >= 0 ? (bits + e) * 30103 / 100000 + 1 : (bits * 30103 + -e * 69898) / 100000 + 2;
  return std::max(digits, kSignificantDigits);  // digits after the first
}

// Reads the significant digits and exponent of to_chars' scientific text.
int ReadScientific(const char* p, const char* end, char* digits, int max_digits, int* exp10) {
  int n = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.' && n < max_digits) digits[n++] = *p;
  }
  *exp10 = 0;
  if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, *exp10);
  return n;
}

Digits FloatDigits(double v) {
  Digits d;
  d.negative = std::signbit(v);
  const double mag = std::fabs(v);
  if (mag == 0.0) return d;
  // Fast path: 25 correctly rounded digits. A carry of that rounding can only
  // have reached the first 16 digits when it left digits 17 to 25 all 0; any
  // other pattern means the first 16 are those of the exact expansion.
  constexpr int kProbe = 25;
  char buf[1100];
  auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, kProbe - 1);
  char probe[kProbe];
  int exp10 = 0;
  ReadScientific(buf, res.ptr, probe, kProbe, &exp10);
  bool settled = false;
  for (int k = kSignificantDigits; k < kProbe && !settled; ++k) settled = probe[k] != '0';
  if (settled) {
    std::memcpy(d.sig, probe, kSignificantDigits);
  } else {
    res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific,
                        ExactPrecision(mag));
    ReadScientific(buf, res.ptr, d.sig, kSignificantDigits, &exp10);
  }
  d.n = kSignificantDigits;
  d.pos = exp10 + 1;
  return d;
}

// The digit of power 10^power (0 outside the kept digits).
int DigitAt(const Digits& d, int power) {
  const int i = d.pos - 1 - power;
  return (i >= 0 && i < d.n) ? d.sig[i] - '0' : 0;
}

// Whether the last shown digit (power -decimals) rounds up; see step 3 above.
bool RoundsUp(const Digits& d, int decimals) {
  if (d.n == 0) return false;
  const int first = -decimals - 1;  // power of the first digit not shown
  const int last = d.pos - d.n;     // power of the last kept digit
  if (first < last) return false;
  const int lead = DigitAt(d, first);
  if (lead >= 5) return true;
  if (lead != 4 || first == last) return false;
  for (int p = first - 1; p >= last; --p) {
    if (DigitAt(d, p) != 9) return false;
  }
  return true;
}

std::string Stars(int size, bool* fits) {
  if (fits) *fits = false;
  return std::string(static_cast<size_t>(std::max(size, 0)), '*');
}

std::string Layout(const Digits& d, int size, int decimals, bool* fits) {
  const int before_point = decimals > 0 ? size - decimals - 1 : size;
  const int high = std::max(d.pos - 1, 0);  // highest integer power shown
  if (before_point < 1 || high + 1 > before_point) return Stars(size, fits);
  // shown[0] takes a carry; shown[1 + k] holds the digit of power high - k.
  const int count = high + 1 + decimals;
  char small[160];
  std::unique_ptr<char[]> large;
  char* shown = small;
  if (count + 1 > static_cast<int>(sizeof small)) {
    large = std::make_unique<char[]>(static_cast<size_t>(count) + 1);
    shown = large.get();
  }
  shown[0] = '0';
  for (int k = 0; k < count; ++k) shown[k + 1] = static_cast<char>('0' + DigitAt(d, high - k));
  if (RoundsUp(d, decimals)) {
    int k = count;
    while (shown[k] == '9') shown[k--] = '0';
    ++shown[k];
  }
  int start = 0;
  while (start < high + 1 && shown[start] == '0') ++start;  // keep the units digit
  const int int_len = high + 2 - start;
  bool zero = true;
  for (int k = start; k <= count && zero; ++k) zero = shown[k] == '0';
  const int sign = d.negative && !zero ? 1 : 0;
  if (int_len + sign > before_point) return Stars(size, fits);
  std::string out(static_cast<size_t>(size), ' ');
  char* o = out.data() + (before_point - int_len - sign);
  if (sign) *o++ = '-';
  std::memcpy(o, shown + start, static_cast<size_t>(int_len));
  if (decimals > 0) {
    o += int_len;
    *o++ = '.';
    std::memcpy(o, shown + high + 2, static_cast<size_t>(decimals));
  }
  if (fits) *fits = true;
  return out;
}

// Layout of an integer, which has no digit to round: the digits (one 0 for
// zero) right-aligned before the point, the decimals all 0.
std::string IntLayout(int64_t v, int size, int decimals, bool* fits) {
  const int before_point = decimals > 0 ? size - decimals - 1 : size;
  const bool negative = v < 0;
  const uint64_t mag = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char digits[24];
  const int len = static_cast<int>(std::to_chars(digits, digits + sizeof digits, mag).ptr - digits);
  const int sign = negative ? 1 : 0;
  if (before_point < 1 || len + sign > before_point) return Stars(size, fits);
  std::string out(static_cast<size_t>(size), ' ');
  char* o = out.data() + (before_point - len - sign);
  if (negative) *o++ = '-';
  std::memcpy(o, digits, static_cast<size_t>(len));
  if (decimals > 0) {
    out[static_cast<size_t>(before_point)] = '.';
    std::memset(out.data() + before_point + 1, '0', static_cast<size_t>(decimals));
  }
  if (fits) *fits = true;
  return out;
}

bool IsBlankOrControl(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Number Number::Int(int64_t v) {
  Number n;
  n.is_int = true;
  n.i = v;
  n.width = IsIntWide(v) ? 20 : 10;
  n.decimals = 0;
  return n;
}

Number Number::Float(double v, int decimals) {
  Number n;
  n.is_int = false;
  n.d = v;
  n.width = IsFloatWide(v) ? 20 : 10;
  n.decimals = ClampDecimals(decimals);
  return n;
}

Number Number::FromField(double v, int field_width, int field_decimals) {
  Number n;
  if (field_decimals <= 0) {
    // A whole value in the 64-bit range reads as an integer; anything else a
    // malformed field may hold keeps its value as floating with 0 decimals.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isfinite(v) && v == std::trunc(v) && v >= -kLimit && v < kLimit) {
      n.is_int = true;
      n.i = static_cast<int64_t>(v);
    } else {
      n.is_int = false;
      n.d = v;
    }
    n.width = std::max(field_width, 0);
    n.decimals = 0;
    return n;
  }
  n.is_int = false;
  n.d = v;
  n.width = std::max(field_width - field_decimals - 1, 0);
  n.decimals = field_decimals;
  return n;
}

Number Add(const Number& a, const Number& b) {
  if (a.is_int && b.is_int) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a.i, b.i, &sum)) return Number::Int(sum);
    return Number::Float(static_cast<double>(a.i) + static_cast<double>(b.i), 0);
  }
  return Number::Float(a.AsDouble() + b.AsDouble(), std::max(a.decimals, b.decimals));
}

Number Sub(const Number& a, const Number& b) {
  if (a.is_int && b.is_int) {
    int64_t diff = 0;
    if (!__builtin_sub_overflow(a.i, b.i, &diff)) return Number::Int(diff);
    return Number::Float(static_cast<double>(a.i) - static_cast<double>(b.i), 0);
  }
  return Number::Float(a.AsDouble() - b.AsDouble(), std::max(a.decimals, b.decimals));
}

Number Mul(const Number& a, const Number& b) {
  if (a.is_int && b.is_int) {
    int64_t product = 0;
    if (!__builtin_mul_overflow(a.i, b.i, &product)) return Number::Int(product);
    return Number::Float(static_cast<double>(a.i) * static_cast<double>(b.i), 0);
  }
  return Number::Float(a.AsDouble() * b.AsDouble(),
                       ClampDecimals(int64_t{a.decimals} + int64_t{b.decimals}));
}

Number Div(const Number& a, const Number& b, int decimals) {
  const double divisor = b.AsDouble();
  if (divisor == 0.0) return Number::Int(0);
  return Number::Float(a.AsDouble() / divisor, decimals);
}

Number Pow(const Number& a, const Number& b, int decimals) {
  return Number::Float(std::pow(a.AsDouble(), b.AsDouble()), decimals);
}

Number Sqrt(const Number& x, int decimals) {
  const double v = x.AsDouble();
  return Number::Float(v > 0.0 ? std::sqrt(v) : (v <= 0.0 ? 0.0 : v), decimals);
}

Number Log(const Number& x, int decimals) {
  const double v = x.AsDouble();
  const double result = v > 0.0    ? std::log(v)
                        : v <= 0.0 ? -std::numeric_limits<double>::infinity()
                                   : v;  // NaN stays NaN
  return Number::Float(result, decimals);
}

Number Min(const Number& a, const Number& b) { return NumLt(b, a) ? b : a; }

bool NumEq(const Number& a, const Number& b) {
  if (a.is_int && b.is_int) return a.i == b.i;
  return a.AsDouble() == b.AsDouble();
}

bool NumLt(const Number& a, const Number& b) {
  if (a.is_int && b.is_int) return a.i < b.i;
  return a.AsDouble() < b.AsDouble();
}

bool NumGt(const Number& a, const Number& b) { return NumLt(b, a); }

std::string FormatNumber(const Number& x, int size, int decimals, bool* fits) {
  if (size <= 0) {
    if (fits) *fits = false;
    return "";
  }
  decimals = std::max(decimals, 0);
  if (x.is_int) return IntLayout(x.i, size, decimals, fits);
  if (!std::isfinite(x.d)) return Stars(size, fits);
  return Layout(FloatDigits(x.d), size, decimals, fits);
}

std::string STR(const Number& x) {
  const int decimals = std::max(x.decimals, 0);
  const int size = x.width + (decimals > 0 ? decimals + 1 : 0);
  return FormatNumber(x, size, decimals);
}

std::string STR(const Number& x, int width) { return FormatNumber(x, width <= 0 ? 10 : width, 0); }

std::string STR(const Number& x, int width, int decimals) {
  if (width <= 0) width = 10;  // as for the two-argument form
  if (width == 1 || decimals < 0) decimals = 0;
  return FormatNumber(x, width, decimals);
}

Number VAL(std::string_view s) {
  size_t p = 0;
  while (p < s.size() && IsBlankOrControl(s[p])) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  // The digits and the point are one run of the text.
  const size_t first = p;
  bool point = false;
  int fraction_digits = 0;
  bool any_digit = false;
  for (; p < s.size(); ++p) {
    const char c = s[p];
    if (IsDigit(c)) {
      any_digit = true;
      if (point) ++fraction_digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  const std::string_view digits = s.substr(first, p - first);
  if (!any_digit) return Number::Int(0);
  if (!point) {
    uint64_t mag = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (res.ec == std::errc() && mag <= limit) {
      return Number::Int(negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag));
    }
    // Too many digits for an integer: keep the value as floating.
  }
  double v = 0.0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large for a double, or so small that it underflows.
    const bool large = digits.find_first_of("123456789") < digits.find('.');
    v = large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return Number::Float(negative ? -v : v, fraction_digits);
}

std::string SUBSTR(std::string_view s, int64_t start) {
  return SUBSTR(s, start, std::numeric_limits<int64_t>::max());
}

std::string SUBSTR(std::string_view s, int64_t start, int64_t count) {
  const int64_t len = LEN(s);
  if (start < 0) start = std::max<int64_t>(len + start + 1, 1);
  if (start == 0) start = 1;
  if (start > len || count <= 0) return "";
  const int64_t available = len - start + 1;
  return std::string(
      s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::min(count, available))));
}

int64_t AT(std::string_view needle, std::string_view s) {
  if (needle.empty() || needle.size() > s.size()) return 0;
  const size_t p = s.find(needle);
  return p == std::string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}

int64_t RAT(std::string_view needle, std::string_view s) {
  if (needle.empty() || needle.size() > s.size()) return 0;
  const size_t p = s.rfind(needle);
  return p == std::string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}

size_t TrimmedLength(std::string_view s) {
  // Padded fields end in long runs of blanks: eight at a time first.
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  size_t n = s.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + n - 8, 8);
    if (word != kBlanks) break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

std::string TRIM(std::string_view s) { return std::string(s.substr(0, TrimmedLength(s))); }

std::string LTRIM(std::string_view s) {
  size_t p = 0;
  while (p < s.size() && IsBlankOrControl(s[p])) ++p;
  return std::string(s.substr(p));
}

std::string UPPER(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string LOWER(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string STRTRAN(std::string_view s, std::string_view search, std::string_view replacement) {
  if (search.empty() || search.size() > s.size()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t from = 0;
  for (size_t hit = s.find(search); hit != std::string_view::npos; hit = s.find(search, from)) {
    out.append(s.substr(from, hit - from));
    out.append(replacement);
    from = hit + search.size();
  }
  out.append(s.substr(from));
  return out;
}

std::string SPACE(int64_t n) {
  return n <= 0 ? std::string() : std::string(static_cast<size_t>(n), ' ');
}

int ASC(std::string_view s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }

bool Contains(std::string_view a, std::string_view b) {
  return !a.empty() && b.find(a) != std::string_view::npos;
}

int LooseCompare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  if (n > 0) {
    const int c = std::memcmp(a.data(), b.data(), n);  // unsigned byte order
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return b.size() > a.size() ? -1 : 0;
}

}  // namespace wos
