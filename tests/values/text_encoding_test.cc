// UTF-8 validity (also across the pieces of a file), Latin-1 to UTF-8, and
// the replacement of stray bytes.
#include "services/text_encoding.h"

#include <gtest/gtest.h>

namespace wos {
namespace {

// For a valid row, scrubbed equals bytes, because text that is already sound must pass unchanged.
struct Case {
  const char* name;
  std::string_view bytes;
  bool valid;
  std::string_view scrubbed;  // AppendScrubbedUtf8
};

// The bytes EF BF BD are U+FFFD, the replacement character. In these rows each stray byte gets one
// of its own, so the overlong pair C0 AF turns into two.
TEST(TextEncodingTest, Utf8ValidityAndScrubbing) {
  const Case cases[] = {
      {"ascii", "Smith, J", true, "Smith, J"},
      {"two-byte", "M\xC3\xBCller", true, "M\xC3\xBCller"},
      {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x98\x80", true, "\xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"latin-1 byte", "M\xFCller", false, "M\xEF\xBF\xBDller"},
      {"cut before its end", "ab\xC3", false, "ab\xEF\xBF\xBD"},
      {"lone continuation", "\xA9x", false, "\xEF\xBF\xBDx"},
      {"overlong", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong three bytes", "\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"empty", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    std::string out;
    AppendScrubbedUtf8(c.bytes, &out);
    EXPECT_EQ(out, c.scrubbed);
    EXPECT_TRUE(IsValidUtf8(out));
  }
}

// The text has 10 bytes, so the cut takes 11 places: both ends, where one piece is empty, and each
// place inside the two long characters. Feed must carry an unfinished sequence over to the next
// piece.
TEST(TextEncodingTest, ASequenceMayRunAcrossThePiecesOfAFile) {
  const std::string text = "a\xE2\x82\xAC b\xF0\x9F\x98\x80";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    Utf8Check check;
    check.Feed(std::string_view(text).substr(0, cut));
    check.Feed(std::string_view(text).substr(cut));
    EXPECT_TRUE(check.valid());
  }
  Utf8Check open;
  open.Feed("x\xE2\x82");  // the file ends inside a character
  EXPECT_FALSE(open.valid());
}

// Bytes 80 to BF become C2 and the same byte; C0 to FF become C3 and the byte less 40 hex, so FC
// gives C3 BC.
TEST(TextEncodingTest, Latin1BytesBecomeTheirCharacters) {
  std::string out;
  AppendLatin1AsUtf8("M\xFCller \xE9t\xE9 \xA0\xFF", &out);
  EXPECT_EQ(out, "M\xC3\xBCller \xC3\xA9t\xC3\xA9 \xC2\xA0\xC3\xBF");
}

}  // namespace
}  // namespace wos
