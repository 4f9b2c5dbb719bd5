/*
 * Drives a console over an in-memory terminal and reads back its screen rows, cursor, log and bell
 * count. The table tests build a fresh fixture for each case, so no cell or log line carries over.
 * DEVOUT and WriteText treat the same bytes differently: the first clips at the right edge and
 * puts control bytes into cells, the second wraps, scrolls and obeys them. WriteText also gathers
 * a log line that stays open until a line break, a key wait or the end of the console.
 */
#include "services/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/fixture.h"

namespace wos {
namespace {

using testing::ConsoleFixture;
using testing::kStandardAttr;

// A row outside the screen reads as an empty string, which the row 30 case of the DEVOUT table
// relies on.
std::string Row(const ConsoleFixture& f, int r) { return f.console.screen().RowText(r); }
std::string Letters(char c, int n = 80) { return std::string(static_cast<size_t>(n), c); }

TEST(ConsoleScrollTest, WholeScreenClearsAndLeavesTheCursor) {
  ConsoleFixture f;
  f.Fill();
  f.console.SETPOS(7, 33);
  f.console.SCROLL();
  for (int r = 0; r < 25; ++r) EXPECT_EQ(Row(f, r), Letters(' ')) << r;
  // RowText carries characters only, so the colour of a cleared cell needs a check of its own.
  EXPECT_EQ(f.console.screen().at(24, 79).attr, kStandardAttr);
  EXPECT_EQ(f.console.ROW(), 7);
  EXPECT_EQ(f.console.COL(), 33);
}

TEST(ConsoleScrollTest, RectangleClearsToTheRightEdgeWithClamping) {
  // A last_row above first_row matches no row in the loop below, which is how a case says that
  // nothing is blanked.
  struct Case {
    int top, left, bottom;
    int first_row, last_row, first_col;  // the blanked rectangle
  };
  const Case cases[] = {
      {22, 10, 22, 22, 22, 10}, {22, 5, 22, 22, 22, 5},
      {16, 5, 16, 16, 16, 5},   {20, 0, 99, 20, 24, 0},  // bottom clamped to the last row
      {-4, 79, 1, 0, 1, 79},                             // top clamped to 0
      {3, 200, 3, 3, 3, 79},                             // left clamped to the last column
      {5, 0, 4, 5, 4, 0},                                // bottom above top: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + "," + std::to_string(c.left) + "," +
                 std::to_string(c.bottom));
    ConsoleFixture f;
    f.Fill();
    f.console.SETPOS(2, 3);
    f.console.SCROLL(c.top, c.left, c.bottom);
    for (int r = 0; r < 25; ++r) {
      std::string want = Letters(static_cast<char>('A' + r));
      if (r >= c.first_row && r <= c.last_row) {
        // Blanks replace the tail from first_col on and keep the row 80 long: for {22, 10, 22},
        // row 22 is ten 'W' and 70 blanks.
        want.replace(static_cast<size_t>(c.first_col), std::string::npos,
                     Letters(' ', 80 - c.first_col));
      }
      EXPECT_EQ(Row(f, r), want) << "row " << r;
    }
    EXPECT_EQ(f.console.ROW(), 2);
    EXPECT_EQ(f.console.COL(), 3);
  }
}

TEST(ConsoleDevoutTest, CutsAtTheLastColumnAndAdvancesByTheFullLength) {
  // col_after is col plus the text length, however little is shown. Ten letters at column 75 give
  // 85 with five visible; four letters at -2 give 2, with 'a' and 'b' lost to the left and "cd" in
  // columns 0 and 1.
  struct Case {
    int row, col;
    std::string text;
    int col_after;
    std::string row_text;
  };
  const Case cases[] = {
      {3, 75, "abcdefghij", 85, Letters(' ', 75) + "abcde"},
      {3, 0, "x", 1, "x" + Letters(' ', 79)},
      {3, 79, "xy", 81, Letters(' ', 79) + "x"},
      {3, 90, "xy", 92, Letters(' ')},
      {3, -2, "abcd", 2, "cd" + Letters(' ', 78)},
      {3, 10, "a\nb\r", 14, Letters(' ', 10) + "a\nb\r" + Letters(' ', 66)},  // not interpreted
      {30, 0, "abc", 3, ""},  // below the screen: nothing shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " at " + std::to_string(c.col));
    ConsoleFixture f;
    f.console.DEVPOS(c.row, c.col);
    f.console.DEVOUT(c.text);
    EXPECT_EQ(f.console.ROW(), c.row);
    EXPECT_EQ(f.console.COL(), c.col_after);
    EXPECT_EQ(Row(f, c.row), c.row_text);
    EXPECT_EQ(Row(f, 4), Letters(' '));  // nothing wraps to the next row
  }
}

TEST(ConsoleDevoutTest, FollowingSetposPutsTheFieldOffTheScreen) {
  ConsoleFixture f;
  f.console.DEVPOS(16, 70);
  f.console.DEVOUT("0123456789ABCD");
  // The 14 characters move the cursor from 70 to 84, and one more makes 85. Clipping the advance
  // at the edge would put this field back on the screen.
  f.console.SETPOS(f.console.ROW(), f.console.COL() + 1);
  EXPECT_EQ(f.console.COL(), 85);
  EXPECT_FALSE(f.console.screen().Contains(f.console.ROW(), f.console.COL()));
}

TEST(ConsoleDevoutTest, GoesToThePlainLogWithItsPosition) {
  ConsoleFixture f;
  f.console.DEVPOS(10, 10);
  f.console.DEVOUT(" There is no file data.txt.");
  ASSERT_EQ(f.terminal.log().size(), 1u);
  // The log adds only "10,10:" in front; the blank after the colon is the first character of the
  // text.
  EXPECT_EQ(f.terminal.log()[0], "10,10: There is no file data.txt.");
}

// The console text writer, from a cursor position on an empty 25 x 80
// screen whose row 0 reads "top" and row 24 "bottom".
TEST(ConsoleTextWriterTest, MovesTheCursorByItsRules) {
  // A blank after the text in an expected prefix also proves that the next cell was left empty.
  struct Case {
    const char* name;
    int row, col;
    std::string bytes;
    int row_after, col_after;
    std::vector<std::pair<int, std::string>> rows;  // expected row texts (prefixes)
  };
  const std::string x80 = Letters('x');
  // Out-of-range cursors are clamped before the first byte: (40, 3) becomes (24, 3), so 'q'
  // replaces the second 't' of "bottom". Wrapping happens as soon as column 79 is written, not at
  // the next character, so 80 letters from (5, 0) end at (6, 0). On row 24 the same wrap scrolls
  // the screen and leaves the full row on 23.
  const Case cases[] = {
      {"plain", 5, 0, "abc", 5, 3, {{5, "abc "}}},
      {"CR returns to column 0", 5, 0, "ab\rX", 5, 1, {{5, "Xb "}}},
      {"CR LF is one move", 5, 0, "ab\r\nc", 6, 1, {{5, "ab "}, {6, "c "}}},
      {"LF goes to column 0", 5, 2, "ab\nc", 6, 1, {{5, "  ab "}, {6, "c "}}},
      {"LF CR", 5, 0, "a\n\rb", 6, 1, {{6, "b "}}},
      {"BS blanks the cell left", 5, 0, "abc\b", 5, 2, {{5, "ab  "}}},
      {"BS at column 0 goes up", 1, 0, "\b", 0, 79, {{0, "top "}}},
      {"BS at the origin stays", 0, 0, "\b", 0, 0, {{0, " op"}}},
      {"wrap at the edge", 5, 78, "abc", 6, 1, {{5, Letters(' ', 78) + "ab"}, {6, "c "}}},
      {"a full row wraps at once", 5, 0, x80, 6, 0, {{5, x80}, {6, "  "}}},
      {"cursor past the edge is brought in", 5, 200, "q", 6, 0, {{5, Letters(' ', 79) + "q"}}},
      {"cursor below is brought in", 40, 3, "q", 24, 4, {{24, "botqom"}}},
      {"negative cursor is brought in", -3, -3, "q", 0, 1, {{0, "qop"}}},
      {"LF on the last row scrolls", 24, 3, "\nz", 24, 1, {{0, "  "}, {23, "bottom"}, {24, "z "}}},
      {"wrap on the last row scrolls", 24, 0, x80 + "z", 24, 1, {{23, x80}, {24, "z "}}},
      {"bell writes nothing", 5, 4, "\a", 5, 4, {{5, Letters(' ')}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleFixture f;
    f.console.DEVPOS(0, 0);
    f.console.DEVOUT("top");
    f.console.DEVPOS(24, 0);
    f.console.DEVOUT("bottom");
    // The cursor is set after both landmark words, because DEVOUT moves it.
    f.console.SETPOS(c.row, c.col);
    f.console.WriteText(c.bytes);
    EXPECT_EQ(f.console.ROW(), c.row_after);
    EXPECT_EQ(f.console.COL(), c.col_after);
    for (const auto& [r, prefix] : c.rows) {
      EXPECT_EQ(Row(f, r).substr(0, prefix.size()), prefix) << "row " << r;
    }
  }
}

TEST(ConsoleTextWriterTest, BellSoundsOncePerByte) {
  ConsoleFixture f;
  f.console.WriteText("\a1\a");
  EXPECT_EQ(f.terminal.bells(), 2);
  // The '1' sits in column 0 with a blank after it, so neither bell took a cell.
  EXPECT_EQ(Row(f, 0).substr(0, 2), "1 ");
}

TEST(ConsoleTextWriterTest, ScrollingKeepsTheRowsInOrder) {
  ConsoleFixture f;
  for (int i = 0; i < 30; ++i) f.console.WriteText("\r\nline " + std::to_string(i));
  // 30 line breaks from row 0: the last line is on row 24, the one before
  // it on row 23, and so on.
  EXPECT_EQ(Row(f, 24).substr(0, 8), "line 29 ");
  EXPECT_EQ(Row(f, 0).substr(0, 8), "line 5  ");
}

// Line output reaches the plain log a line at a time: the CR LF before each
// line ends the one before it.
TEST(ConsoleTextWriterTest, PlainLogGetsOneLinePerScreenRow) {
  ConsoleFixture f;
  f.console.WriteText("\r\n");
  f.console.WriteText("\r\n      The computer is operating on the files.");
  f.console.WriteText("\r\n");
  // Three line breaks give three entries: the first two end empty lines, the third ends the
  // sentence.
  EXPECT_EQ(f.terminal.log(),
            (std::vector<std::string>{"", "", "      The computer is operating on the files."}));
  // In the log a backspace removes the 'b', the bell leaves no trace, and a lone CR ends the line
  // just as LF does, giving "acd" and "e". The 'f' has no break after it and stays out of the log.
  f.console.WriteText("ab\bc\ad\re\nf");
  EXPECT_EQ(f.terminal.log().size(), 5u);
  EXPECT_EQ(f.terminal.log()[3], "acd");
  EXPECT_EQ(f.terminal.log()[4], "e");
}

TEST(ConsoleTextWriterTest, OpenLineReachesTheLogBeforeAKey) {
  ConsoleFixture f;
  std::string var = "N";
  // No break follows the prompt, so only the key wait can bring it to the log. Entry 0 is the
  // empty line that the leading CR LF ended.
  f.console.WriteText("\r\nAny key >");
  f.console.GetAnswer(11, 10, "?", var);  // reads a key
  ASSERT_GE(f.terminal.log().size(), 2u);
  EXPECT_EQ(f.terminal.log()[1], "Any key >");
  // Counted after the answer, so that whatever the key wait itself logged does not matter below.
  size_t before = f.terminal.log().size();
  f.console.WriteText("x\r\nnext");
  // The rest of the line handed on early, then the line after it.
  ASSERT_EQ(f.terminal.log().size(), before + 1);
  EXPECT_EQ(f.terminal.log().back(), "x");
}

TEST(ConsoleTextWriterTest, OpenLineReachesTheLogWhenTheConsoleEnds) {
  MemTerminal terminal;
  CallStack calls;
  StringSink error_stream;
  {
    // The terminal is declared outside this block because its log is read after the console's
    // destructor has handed over the open line.
    Console console(terminal, calls, error_stream);
    console.WriteText("\r\nlast words");
  }
  EXPECT_EQ(terminal.log(), (std::vector<std::string>{"", "last words"}));
}

}  // namespace
}  // namespace wos
