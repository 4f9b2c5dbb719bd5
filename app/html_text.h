// Text for an HTML page or an inline SVG: every name from a download passes
// through here before it reaches the report page, so no byte of it can open
// an element, an entity or an attribute.
#ifndef WOSDB_APP_HTML_TEXT_H_
#define WOSDB_APP_HTML_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wos {

// `text` as HTML character data that is also safe inside a double- or
// single-quoted attribute value: & < > " ' become entities. The result is
// always valid UTF-8: a byte that does not belong to a well-formed UTF-8
// sequence is taken as Latin-1 (older downloads are Latin-1), and control
// characters other than tab, line feed and carriage return become U+FFFD.
std::string HtmlEscaped(std::string_view text);

// The characters (code points, as HtmlEscaped decodes them) of `text`, for
// estimating how wide a label is drawn, and their number.
std::vector<uint32_t> CodePoints(std::string_view text);
size_t TextLength(std::string_view text);

// `text` cut to at most `max_chars` characters, ending in "..." (U+2026)
// when cut; never splits a UTF-8 sequence.
std::string ShortenedText(std::string_view text, size_t max_chars);

// `value` with `decimals` decimals ('0.447'), the page's one form of a
// number: a dot, no grouping, whatever the locale.
std::string FixedText(double value, int decimals);

}  // namespace wos

#endif  // WOSDB_APP_HTML_TEXT_H_
