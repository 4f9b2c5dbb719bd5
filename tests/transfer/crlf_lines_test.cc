// The line rule shared by the fixed-width import and the line table's load:
// lines end at CR LF only, a last line may lack it, a final byte 26 is no
// line, and a line keeps only its first `width` bytes.
#include "services/crlf_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wos {
namespace {

// The lines byte by byte; with `runs`, each run of plain bytes at once
// through TakePlain (as the line table's load feeds them), which must give
// the same lines.
std::vector<std::string> Lines(const std::string& bytes, size_t width = 100, bool runs = false) {
  CrLfLines lines(width);
  std::vector<std::string> out;
  for (size_t at = 0; at < bytes.size();) {
    if (runs) {
      at += lines.TakePlain(std::string_view(bytes).substr(at));
      if (at == bytes.size()) break;
    }
    if (lines.Take(bytes[at++])) out.push_back(lines.line());
  }
  if (lines.Finish()) out.push_back(lines.line());
  // The end is reported once.
  EXPECT_FALSE(lines.Finish());
  if (!runs) {
    EXPECT_EQ(Lines(bytes, width, true), out) << "taken in runs";
  }
  return out;
}

using V = std::vector<std::string>;

TEST(CrLfLinesTest, SplitsAsTheImportReadsLines) {
  const struct {
    const char* name;
    std::string bytes;
    V lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF ends each line", "a\r\nb\r\n", {"a", "b"}},
      {"last line without CR LF", "a\r\nb", {"a", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"lone LF and CR stay in the line", "a\nb\rc\r\n", {"a\nb\rc"}},
      {"CR CR LF keeps the first CR", "a\r\r\n", {"a\r"}},
      {"a CR at the very end is a byte", "a\r", {"a\r"}},
      {"a lone CR is a line", "\r", {"\r"}},
      {"final 26 after CR LF is no line", "a\r\n\x1a", {"a"}},
      {"final 26 after a line is dropped", "a\x1a", {"a"}},
      {"a lone 26 is no line", "\x1a", {}},
      {"26 not at the end is a byte", "a\x1a\x1a", {"a\x1a"}},
      {"26 before CR LF is a byte", "a\x1a\r\nb", {"a\x1a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(c.bytes), c.lines) << c.name;
  }
}

TEST(CrLfLinesTest, KeepsTheFirstWidthBytesAndGoesOnWithTheNextLine) {
  EXPECT_EQ(Lines("abcdef\r\ngh\r\nijk", 3), (V{"abc", "gh", "ijk"}));
  // A CR beyond the width that turns out not to end the line is dropped too.
  EXPECT_EQ(Lines("abc\rd\r\n", 3), (V{"abc"}));
}

}  // namespace
}  // namespace wos
