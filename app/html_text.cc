/*
 * Decodes text of uncertain encoding for a page. Escaping, listing, counting and shortening all
 * step through NextChar, which takes at least one byte each time, so their loops end and they
 * agree on where characters begin. Shortening copies the source bytes unescaped, so it belongs
 * before HtmlEscaped; the other order could cut an entity in two.
 */
#include "app/html_text.h"

#include <cstdint>
#include <cstdio>

namespace wos {

namespace {

// One character of `text` at `pos`: its code point and how many bytes it
// takes. A well-formed UTF-8 sequence (no overlong form, no surrogate, at
// most U+10FFFF) is decoded; any other byte stands for itself as Latin-1.
struct Char {
  uint32_t code;
  size_t bytes;
};

Char NextChar(std::string_view text, size_t pos) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[pos + k]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  uint32_t code = 0;
  uint32_t minimum = 0;
  // C0 and C1 could only begin overlong forms, so they fall to the Latin-1 case below, as do stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, minimum = 0x10000;
  } else {
    return {lead, 1};
  }
  // Keeps byte(k) inside the text; a sequence cut off at the end yields its lead byte alone, and
  // the next call starts at the byte after it.
  if (pos + length > text.size()) return {lead, 1};
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {lead, 1};
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
    code = (code << 6) | (byte(k) & 0x3Fu);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // E0 80 80 decodes to 0, below the minimum 0x800, so only E0 is taken.
  if (code < minimum || surrogate || code > 0x10FFFF) return {lead, 1};
  return {code, length};
}

// Does no range check of its own and relies on NextChar's codes; a lone Latin-1 byte E9 leaves
// here as C3 A9.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Controls are parse errors in HTML (and NUL is dropped by browsers);
// C1 controls arrive from Latin-1 bytes 0x80 to 0x9F.
bool IsControl(uint32_t code) {
  if (code == '\t' || code == '\n' || code == '\r') return false;
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Char c = NextChar(text, pos);
    switch (c.code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        AppendUtf8(out, IsControl(c.code) ? 0xFFFD : c.code);
    }
    pos += c.bytes;
  }
  return out;
}

std::vector<uint32_t> CodePoints(std::string_view text) {
  std::vector<uint32_t> codes;
  for (size_t pos = 0; pos < text.size();) {
    const Char c = NextChar(text, pos);
    codes.push_back(c.code);
    pos += c.bytes;
  }
  return codes;
}

size_t TextLength(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos += NextChar(text, pos).bytes) ++count;
  return count;
}

std::string ShortenedText(std::string_view text, size_t max_chars) {
  if (TextLength(text) <= max_chars) return std::string(text);
  if (max_chars == 0) return "";
  size_t pos = 0;
  // Leaves one place for the ellipsis: with a limit of 5, four characters are copied. The length
  // test above keeps pos inside the text.
  for (size_t kept = 0; kept + 1 < max_chars; ++kept) pos += NextChar(text, pos).bytes;
  return std::string(text.substr(0, pos)) + "\xE2\x80\xA6";
}

std::string FixedText(double value, int decimals) {
  char text[64];
  // The last decimal is rounded, not cut: 0.4478 with three decimals gives 0.448.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace wos
