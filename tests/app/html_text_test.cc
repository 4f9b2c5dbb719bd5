// Text for the report page: escaping, the UTF-8 repair and label cutting.
#include "app/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace wos {
namespace {

TEST(HtmlTextTest, EscapesMarkupAndRepairsBytesThatAreNotUtf8) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case kCases[] = {
      {"Univ <script>alert(1)</script> & Co",
       "Univ &lt;script&gt;alert(1)&lt;/script&gt; &amp; Co"},
      {"a\"b'c", "a&quot;b&#39;c"},
      {"&amp;", "&amp;amp;"},
      {"Universit\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80",
       "Universit\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80"},
      {"Universit\xE9", "Universit\xC3\xA9"},  // Latin-1 byte
      // Not UTF-8: each byte as Latin-1, where 0x80 to 0x9F are controls.
      {"\xC0\xA0", "\xC3\x80\xC2\xA0"},                          // overlong blank
      {"\xED\xA0\xBF", "\xC3\xAD\xC2\xA0\xC2\xBF"},              // a surrogate
      {"\xE2\xA2", "\xC3\xA2\xC2\xA2"},                          // cut sequence at the end
      {"\xF5\xA0\xA0\xA0", "\xC3\xB5\xC2\xA0\xC2\xA0\xC2\xA0"},  // beyond U+10FFFF
      {"\x80\x9F", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("a\0b\x01\x7F", 5),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"tab\tline\r\n", "tab\tline\r\n"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(HtmlEscaped(c.in), c.want);
  }
}

TEST(HtmlTextTest, CountsAndCutsCharactersNotBytes) {
  EXPECT_EQ(TextLength("abc"), 3u);
  EXPECT_EQ(TextLength("\xC3\xA9t\xC3\xA9"), 3u);
  EXPECT_EQ(TextLength("\xE9t\xE9"), 3u);  // Latin-1 bytes count one each
  EXPECT_EQ(ShortenedText("Universit\xC3\xA9 Paris", 20), "Universit\xC3\xA9 Paris");
  EXPECT_EQ(ShortenedText("Universit\xC3\xA9 Paris", 11), "Universit\xC3\xA9\xE2\x80\xA6");
  EXPECT_EQ(TextLength(ShortenedText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3)), 3u);
  EXPECT_EQ(ShortenedText("abcdef", 1), "\xE2\x80\xA6");
  EXPECT_EQ(ShortenedText("abcdef", 0), "");
}

}  // namespace
}  // namespace wos
