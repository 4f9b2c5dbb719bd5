// String primitives and the loose comparison.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "services/value.h"

namespace wos {
namespace {

using std::string_literals::operator""s;

// The lowest int64_t marks a row that calls SUBSTR without a count. No row can therefore test that
// value as a real count; the negative count in the table is -1.
constexpr int64_t kNoCount = std::numeric_limits<int64_t>::min();  // two-argument SUBSTR

// Start 0 counts as 1, a negative start counts from the end, and one before the text moves up to
// the first byte. In "abcdef" -4 is position 3, so two bytes give "cd"; in "abc" -5 becomes 1 and
// the count stays 2, giving "ab". A start past the end or a count of zero or less gives "". The
// rows with the limits of int64_t catch an overflow when start and count are added.
TEST(SubstrTest, StartAndCountRules) {
  const struct {
    std::string s;
    int64_t start;
    int64_t count;
    std::string expected;
  } cases[] = {
      {"abcdef", 0, 2, "ab"},
      {"abcdef", 1, 2, "ab"},
      {"abcdef", -4, kNoCount, "cdef"},
      {"abcdef", -4, 2, "cd"},
      {"abcdef", -1, kNoCount, "f"},
      {"abc", -3, kNoCount, "abc"},
      {"abc", -5, 2, "ab"},
      {"abc", 5, kNoCount, ""},
      {"abc", 4, kNoCount, ""},
      {"abc", 3, kNoCount, "c"},
      {"abc", 2, 0, ""},
      {"abc", 2, -1, ""},
      {"abc", 2, 100, "bc"},
      {"abc", std::numeric_limits<int64_t>::min(), 1, "a"},
      {"abc", std::numeric_limits<int64_t>::max(), 1, ""},
      {"abc", 1, std::numeric_limits<int64_t>::max(), "abc"},
      {"", 1, kNoCount, ""},
      {"", 0, 1, ""},
      {"a\0b"s, 2, 1, "\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s + " from " + std::to_string(c.start));
    const std::string got =
        c.count == kNoCount ? SUBSTR(c.s, c.start) : SUBSTR(c.s, c.start, c.count);
    EXPECT_EQ(got, c.expected);
  }
}

// AT returns 0 when there is no comma, so the count becomes -1 and the result is empty, not the
// whole text. In the second text the comma is at 13, which leaves the 12 bytes before it.
TEST(SubstrTest, UpToAMissingCommaIsEmpty) {
  const std::string s = "University of Nowhere";
  EXPECT_EQ(SUBSTR(s, 1, AT(",", s) - 1), "");
  const std::string t = "Univ Nowhere, Dept X";
  EXPECT_EQ(SUBSTR(t, 1, AT(",", t) - 1), "Univ Nowhere");
}

// Positions count bytes from 1; 0 stands for a missing needle and also for an empty one. Matches
// may overlap: the last "aa" in "aaaa" starts at 3. A zero byte and a byte above 127 count like
// others, and case matters.
TEST(SearchTest, AtAndRat) {
  const struct {
    std::string needle, s;
    int64_t at, rat;
  } cases[] = {
      {"", "abc", 0, 0},         {"", "", 0, 0},       {",", "a,b,c", 2, 4},
      {"abcd", "abc", 0, 0},     {"abc", "abc", 1, 1}, {"aa", "aaaa", 1, 3},
      {"x", "abc", 0, 0},        {"B", "abc", 0, 0},   {"\0"s, "a\0b\0"s, 2, 4},
      {"\xe9", "caf\xe9", 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.needle + "' in '" + c.s + "'");
    EXPECT_EQ(AT(c.needle, c.s), c.at);
    EXPECT_EQ(RAT(c.needle, c.s), c.rat);
  }
}

TEST(TrimTest, TrimRemovesTrailingBlanksOnly) {
  const struct {
    std::string s, expected;
  } cases[] = {
      {"abc  ", "abc"},       {"   ", ""},       {"", ""},
      {"abc\r\n", "abc\r\n"}, {" a b ", " a b"}, {"abc\t", "abc\t"},
      {"abc \0"s, "abc \0"s},
      // Runs of blanks around the eight-byte steps of the scan.
      {"x" + std::string(7, ' '), "x"},  {"x" + std::string(8, ' '), "x"},
      {"x" + std::string(16, ' '), "x"}, {"x" + std::string(17, ' '), "x"},
      {std::string(24, ' '), ""},        {"ab\tcdefgh" + std::string(9, ' '), "ab\tcdefgh"},
      {"a" + std::string(7, ' ') + "b" + std::string(8, ' '), "a" + std::string(7, ' ') + "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.s + "'");
    EXPECT_EQ(TRIM(c.s), c.expected);
    // TrimmedLength has to agree with TRIM on every row, as it gives the length without the copy.
    EXPECT_EQ(TrimmedLength(c.s), c.expected.size());
  }
}

// A form feed and a zero byte are not in the set, so they stop the trimming even when blanks
// follow them.
TEST(TrimTest, LtrimRemovesBlanksTabsAndLineEnds) {
  const struct {
    std::string s, expected;
  } cases[] = {
      {"\r\nx", "x"}, {" \t\n\rx y ", "x y "}, {"   ", ""},
      {"", ""},       {"\fx", "\fx"},          {"\0 x"s, "\0 x"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.s + "'");
    EXPECT_EQ(LTRIM(c.s), c.expected);
  }
}

// The characters @ [ ` { stand directly before and after A-Z and a-z in ASCII, so a range that is
// one too wide fails here. Bytes above 127 stay as they are.
TEST(CaseTest, OnlyAsciiLettersChange) {
  const struct {
    std::string s, upper, lower;
  } cases[] = {
      {"abcXYZ123", "ABCXYZ123", "abcxyz123"},
      {"caf\xe9 \xc9t\xe9", "CAF\xe9 \xc9T\xe9", "caf\xe9 \xc9t\xe9"},
      {"a\0z"s, "A\0Z"s, "a\0z"s},
      {"@[`{", "@[`{", "@[`{"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(UPPER(c.s), c.upper);
    EXPECT_EQ(LOWER(c.s), c.lower);
  }
}

// The search goes on after the replaced piece and does not read the replacement again: of three
// "\r" the first two become one and the third stays, which leaves two. That is also why "x" to
// "xx" comes to an end. An empty search text changes nothing.
TEST(StrtranTest, ReplacesInOneNonOverlappingPass) {
  const struct {
    std::string s, search, replacement, expected;
  } cases[] = {
      {"\r\r\r", "\r\r", "\r", "\r\r"}, {"aaa", "a", "", ""},
      {"abc", "", "x", "abc"},          {"ab", "abc", "x", "ab"},
      {"a.b.c", ".", "::", "a::b::c"},  {"aaaa", "aa", "a", "aa"},
      {"xyz", "q", "w", "xyz"},         {"abab", "ab", "ba", "baba"},
      {"a||b|||c", "|||", "", "a||bc"}, {"x", "x", "xx", "xx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.s + "' / '" + c.search + "'");
    EXPECT_EQ(STRTRAN(c.s, c.search, c.replacement), c.expected);
  }
}

// ASC reads the byte as unsigned, so "\xff" is 255 and not -1. It gives 0 both for an empty text
// and for a leading zero byte.
TEST(PrimitivesTest, SpaceAscLen) {
  EXPECT_EQ(SPACE(0), "");
  EXPECT_EQ(SPACE(-3), "");
  EXPECT_EQ(SPACE(3), "   ");
  EXPECT_EQ(ASC(""), 0);
  EXPECT_EQ(ASC("A"), 65);
  EXPECT_EQ(ASC("\xff"), 255);
  EXPECT_EQ(ASC("\0x"s), 0);
  EXPECT_EQ(LEN("a\0b"s), 3);
}

TEST(ContainsTest, ByteExactAndNeverForEmpty) {
  const struct {
    std::string a, b;
    bool expected;
  } cases[] = {
      {"", "abc", false},     {"abc", "", false},  {"", "", false},      {"b", "abc", true},
      {"abcd", "abc", false}, {"B", "abc", false}, {"abc", "abc", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.a + "' $ '" + c.b + "'");
    EXPECT_EQ(Contains(c.a, c.b), c.expected);
  }
}

// Reduces a result to -1, 0 or 1, so the table depends on the sign of LooseCompare and not on its
// size.
int Sign(int v) { return (v > 0) - (v < 0); }

// Only as many bytes as b has are compared: "abc" against "ab" is 0, and any text against "" is 0.
// When a runs out first it is the smaller, so "ab" against "abc" is -1.
TEST(LooseCompareTest, RightOperandLengthDecides) {
  const struct {
    std::string a, b;
    int sign;
  } cases[] = {
      {"abc", "ab", 0},   {"ab", "abc", -1},    {"abc", "", 0}, {"", "abc", -1},
      {"", "", 0},        {"abc", "abc  ", -1}, {"b", "a", 1},  {"a", "b", -1},
      {"abc", "abd", -1}, {"\xe9", "z", 1},  // unsigned bytes
      {"a", "A", 1},                         // no case folding
      {"  x", "  ", 0},                      // a tag beginning with two blanks
      {"a", " ", 1},      {"\x1f", " ", -1},    {"", " ", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.a + "' vs '" + c.b + "'");
    EXPECT_EQ(Sign(LooseCompare(c.a, c.b)), c.sign);
  }
}

// Loose equality is not symmetric, so swapping the operands changes the answer.
TEST(LooseCompareTest, OperatorConsequences) {
  EXPECT_TRUE(LooseEq("abc", ""));
  EXPECT_FALSE(LooseEq("", "abc"));
  EXPECT_FALSE(LooseGt("abc", "ab"));
  EXPECT_TRUE(LooseGe("abc", "ab"));
  EXPECT_TRUE(LooseLt("ab", "abc"));
  EXPECT_TRUE(LooseNe("ab", "abc"));
  EXPECT_TRUE(LooseLe("abc", "ab"));
  EXPECT_FALSE(ExactEq("abc", "abc  "));
  EXPECT_TRUE(ExactEq("abc", "abc"));
  // TRIM(x) > " " exactly when the text is not empty and begins above a blank.
  for (const std::string x : {"", "   ", "a  ", " a", "\x01z"}) {
    SCOPED_TRACE("'" + x + "'");
    const std::string t = TRIM(x);
    // The text " a" begins with a blank and compares equal to " ", so both this test and the next
    // are false for it.
    EXPECT_EQ(LooseGt(t, " "), !t.empty() && static_cast<unsigned char>(t[0]) > ' ');
    EXPECT_EQ(LooseLt(t, " "), t.empty() || static_cast<unsigned char>(t[0]) < ' ');
  }
}

}  // namespace
}  // namespace wos
