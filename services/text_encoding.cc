#include "services/text_encoding.h"

#include <cstdint>
#include <cstring>

namespace wos {

namespace {

// The number of continuation bytes a lead byte announces; -1 for a byte
// that cannot begin a sequence (a continuation byte, C0, C1, F5-FF).
int Continuations(unsigned char c) {
  if (c < 0x80) return 0;
  if (c >= 0xC2 && c <= 0xDF) return 1;
  if (c >= 0xE0 && c <= 0xEF) return 2;
  if (c >= 0xF0 && c <= 0xF4) return 3;
  return -1;
}

// Whether `c` may follow `lead` as its continuation byte number `index`
// (0-based): the second byte's range excludes overlong forms, surrogates
// and code points above U+10FFFF.
bool ContinuationOk(unsigned char lead, int index, unsigned char c) {
  if (c < 0x80 || c > 0xBF) return false;
  if (index > 0) return true;
  if (lead == 0xE0) return c >= 0xA0;
  if (lead == 0xED) return c <= 0x9F;
  if (lead == 0xF0) return c >= 0x90;
  if (lead == 0xF4) return c <= 0x8F;
  return true;
}

// The length of the valid sequence at s[i], or 0 when none begins there.
size_t SequenceAt(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const int n = Continuations(lead);
  if (n == 0) return 1;
  if (n < 0 || s.size() - i <= static_cast<size_t>(n)) return 0;
  for (int k = 0; k < n; ++k) {
    if (!ContinuationOk(lead, k, static_cast<unsigned char>(s[i + 1 + k]))) return 0;
  }
  return static_cast<size_t>(n) + 1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

namespace {

// Whether the 8 bytes at p are all ASCII: the common case, taken a word
// at a time.
bool AsciiWord(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return (w & 0x8080808080808080ULL) == 0;
}

}  // namespace

void Utf8Check::Feed(std::string_view piece) {
  for (size_t i = 0; i < piece.size() && valid_; ++i) {
    if (pending_ == 0) {
      while (i + 8 <= piece.size() && AsciiWord(piece.data() + i)) i += 8;
      if (i == piece.size()) break;
    }
    const auto c = static_cast<unsigned char>(piece[i]);
    if (pending_ > 0) {
      valid_ = ContinuationOk(lead_, seen_, c);
      ++seen_;
      --pending_;
      continue;
    }
    if (c < 0x80) continue;  // the common case: ASCII
    pending_ = Continuations(c);
    lead_ = c;
    seen_ = 0;
    valid_ = pending_ > 0;
  }
}

bool IsValidUtf8(std::string_view s) {
  Utf8Check check;
  check.Feed(s);
  return check.valid();
}

void AppendLatin1AsUtf8(std::string_view s, std::string* out) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out->push_back(ch);
    } else {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

void AppendScrubbedUtf8(std::string_view s, std::string* out) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = SequenceAt(s, i);
    if (n == 0) {
      out->append(kReplacement);
      ++i;
    } else {
      out->append(s.substr(i, n));
      i += n;
    }
  }
}

}  // namespace wos
