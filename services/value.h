// Value rules: numbers that carry a display width and decimals, the number
// formatting shared by STR and numeric table fields, VAL, the loose string
// comparison and the string primitives. Strings are byte strings
// (std::string); positions are 1-based.
#ifndef WOSDB_SERVICES_VALUE_H_
#define WOSDB_SERVICES_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace wos {

// A number: an integer (64-bit) or a floating value, with the display width
// of its integer part (sign included) and its count of decimals.
struct Number {
  bool is_int = true;
  int64_t i = 0;     // the value when is_int
  double d = 0.0;    // the value when !is_int
  int width = 10;
  int decimals = 0;

  double AsDouble() const { return is_int ? static_cast<double>(i) : d; }

  // A literal, count or position: integer, width 10 (20 for 1000000000 or
  // more, or -1000000000 or less), no decimals.
  static Number Int(int64_t v);
  // A computed floating value with the given decimals; width 10, or 20 when
  // above 9999999999 or below -999999999.
  static Number Float(double v, int decimals);
  // The value of a numeric field N(w, d): integer with width w when d is 0,
  // else floating with width w - d - 1 and d decimals.
  static Number FromField(double v, int field_width, int field_decimals);
};

// Arithmetic with the result attributes of the value rules.
Number Add(const Number& a, const Number& b);
Number Sub(const Number& a, const Number& b);
Number Mul(const Number& a, const Number& b);
// Division by zero gives the integer 0; otherwise floating with `decimals`
// (the decimals setting at the moment of the computation).
Number Div(const Number& a, const Number& b, int decimals);
// a ^ b: floating with `decimals`, like division.
Number Pow(const Number& a, const Number& b, int decimals);
Number Sqrt(const Number& x, int decimals);  // 0 for x <= 0
Number Log(const Number& x, int decimals);   // -infinity for x <= 0
Number Min(const Number& a, const Number& b);  // a on a tie
// Numbers compare by value: two integers exactly, any other pair as doubles
// (so a NaN is neither equal to, below nor above anything).
bool NumEq(const Number& a, const Number& b);
bool NumLt(const Number& a, const Number& b);
bool NumGt(const Number& a, const Number& b);

// Formats x at total size `size` with `decimals` decimals (16 significant
// digits, rounding half away from zero, right-aligned, asterisks when it does
// not fit or is not finite). *fits (when given) tells whether it fitted.
std::string FormatNumber(const Number& x, int size, int decimals,
                         bool* fits = nullptr);

std::string STR(const Number& x);                         // width from x
std::string STR(const Number& x, int width);              // no decimals
std::string STR(const Number& x, int width, int decimals);
Number VAL(std::string_view s);

std::string SUBSTR(std::string_view s, int64_t start);
std::string SUBSTR(std::string_view s, int64_t start, int64_t count);
int64_t AT(std::string_view needle, std::string_view s);
int64_t RAT(std::string_view needle, std::string_view s);
std::string TRIM(std::string_view s);   // trailing blanks only
size_t TrimmedLength(std::string_view s);  // the length TRIM keeps
// `s` without its trailing blanks (TRIM without the copy).
inline std::string_view Trimmed(std::string_view s) { return s.substr(0, TrimmedLength(s)); }
std::string LTRIM(std::string_view s);  // leading blanks, tabs, LF, CR
std::string UPPER(std::string_view s);  // a-z only
std::string LOWER(std::string_view s);  // A-Z only
std::string STRTRAN(std::string_view s, std::string_view search,
                    std::string_view replacement);
std::string SPACE(int64_t n);
inline int64_t LEN(std::string_view s) { return static_cast<int64_t>(s.size()); }
int ASC(std::string_view s);

// a $ b: a occurs in b; false when a is empty.
bool Contains(std::string_view a, std::string_view b);

// The loose comparison (exact setting off): negative, zero or positive.
// Compares over the shorter length; equal prefixes make a equal when b is
// not longer than a, else a is smaller.
int LooseCompare(std::string_view a, std::string_view b);
inline bool LooseEq(std::string_view a, std::string_view b) { return LooseCompare(a, b) == 0; }
inline bool LooseNe(std::string_view a, std::string_view b) { return LooseCompare(a, b) != 0; }
inline bool LooseLt(std::string_view a, std::string_view b) { return LooseCompare(a, b) < 0; }
inline bool LooseGt(std::string_view a, std::string_view b) { return LooseCompare(a, b) > 0; }
inline bool LooseLe(std::string_view a, std::string_view b) { return LooseCompare(a, b) <= 0; }
inline bool LooseGe(std::string_view a, std::string_view b) { return LooseCompare(a, b) >= 0; }
// a == b: same length, same bytes.
inline bool ExactEq(std::string_view a, std::string_view b) { return a == b; }

}  // namespace wos

#endif  // WOSDB_SERVICES_VALUE_H_
