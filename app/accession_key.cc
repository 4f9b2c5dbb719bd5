/*
 * Turns a text into a prefix index (bits 62 and 63), a digit count (bits 57 to 61) and the digits'
 * value (bits 0 to 56), and builds the text again from those three parts.
 */
#include "app/accession_key.h"

#include <array>

namespace wos {

namespace {

constexpr std::array<std::string_view, 4> kPrefixes = {"", "WOS:", "ISI:", "MEDLINE:"};
constexpr size_t kMostDigits = 17;  // 10^17 < 2^57
constexpr int kDigitsShift = 57;
constexpr int kPrefixShift = 62;

}  // namespace

uint64_t PackedAccession(std::string_view ut) {
  // The longest prefix that matches; the bare digits are the last resort.
  for (size_t p = kPrefixes.size(); p-- > 0;) {
    const std::string_view prefix = kPrefixes[p];
    if (ut.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = ut.substr(prefix.size());
    // At least one digit keeps the count above 0, so even "0" packs to a nonzero number.
    if (digits.empty() || digits.size() > kMostDigits) return 0;
    uint64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return (uint64_t{p} << kPrefixShift) | (uint64_t{digits.size()} << kDigitsShift) | value;
  }
  return 0;
}

std::string AccessionText(uint64_t packed) {
  const size_t digits = (packed >> kDigitsShift) & 0x1f;
  uint64_t value = packed & ((uint64_t{1} << kDigitsShift) - 1);
  std::string text(kPrefixes[packed >> kPrefixShift]);
  std::string number(digits, '0');
  // Stops once the value is used up, so leading zeros stay: count 6 and value 123 give "000123".
  for (size_t i = digits; i-- > 0 && value != 0; value /= 10) number[i] = static_cast<char>('0' + value % 10);
  return text + number;
}

}  // namespace wos
