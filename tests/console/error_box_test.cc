// The error box: its layout, its keys, and what it leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/fixture.h"

namespace wos {
namespace {

using testing::ConsoleFixture;
using testing::kBoxAttr;
using testing::kCurrentAttr;

// ErrorBox returns an index into the list it is given, so with this one 0 is Quit, 1 Retry and 2
// Default.
const std::vector<std::string> kAll = {"Quit", "Retry", "Default"};
const std::string kOpenError = "Error DBFNTX/1001  Open error: cs.dbf\n(DOS Error 2)";

Key K(KeyCode c) { return Key::Of(c); }
Key C(char c) { return Key::Char(static_cast<unsigned char>(c)); }
std::string Rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// The box is the text width plus four columns (frame and one blank on each side) and the line
// count plus four rows (frame, a blank row, the choices), centred with halves rounded down. For
// the first case that is 41 columns and 6 rows: left (80 - 41) / 2 = 19, top (25 - 6) / 2 = 9.
TEST(BoxLayoutTest, GeometryOnTheScreen) {
  struct Case {
    const char* name;
    std::string message;
    std::vector<std::string> choices;
    int rows, cols;
    // choices_col is the blank before the first label, where its highlight starts. It is left + 3
    // plus half the spare width: 19 + 3 + (37 - 28) / 2 = 26.
    int top, left, bottom, right, width, choices_col;
  };
  const Case cases[] = {
      // Two lines of 37 and 13; choices 8 + 9 + 11 = 28.
      {"open error", kOpenError, kAll, 25, 80, 9, 19, 14, 59, 37, 26},
      // One line of 40, under the shorter width 57: widened to 44.
      {"one line widened", "Error TERM/2014  Create error: coocc.dat", kAll, 25, 80, 10, 16, 14, 63,
       44, 27},
      // Widening stops at the shorter width: 55 + 4 > 57.
      {"widened up to the shorter width", Rep('w', 55), {"Quit"}, 25, 80, 10, 9, 14, 69, 57, 36},
      // Choices wider than the text: W = 28.
      {"choices decide the width", "Error X/1", kAll, 25, 80, 10, 24, 14, 55, 28, 27},
      {"only Quit", "Error X/1", {"Quit"}, 25, 80, 10, 31, 14, 47, 13, 36},
      // A larger screen centres the box on its own size.
      {"50 x 132", kOpenError, kAll, 50, 132, 22, 45, 27, 85, 37, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxLayout box = LayoutErrorBox(c.message, c.choices, c.rows, c.cols);
    EXPECT_EQ(box.top, c.top);
    EXPECT_EQ(box.left, c.left);
    EXPECT_EQ(box.bottom, c.bottom);
    EXPECT_EQ(box.right, c.right);
    EXPECT_EQ(box.width, c.width);
    EXPECT_EQ(box.choices_col, c.choices_col);
  }
}

TEST(BoxLayoutTest, LongLinesBreakAtBlanks) {
  // A line over 57 breaks at its last blank at index 57 or less, else at its first blank up to
  // index 76, else after 76 characters if it is longer than that. The blank at the break is
  // dropped and the rest goes through the same rules, so three words of 50 become three lines. A
  // rest that is empty adds no line.
  struct Case {
    const char* name;
    std::string message;
    std::vector<std::string> lines;
  };
  // On 80 columns the shorter width is 57 and the longest line 76.
  const Case cases[] = {
      {"last blank within 57",
       Rep('a', 20) + " " + Rep('b', 29) + " " + Rep('c', 20),
       {Rep('a', 20) + " " + Rep('b', 29), Rep('c', 20)}},
      {"blank at 57 gives a line of 57",
       Rep('a', 57) + " " + Rep('b', 5),
       {Rep('a', 57), Rep('b', 5)}},
      {"no blank within 57: first blank up to 76",
       Rep('a', 60) + " " + Rep('b', 10) + " x",
       {Rep('a', 60), Rep('b', 10) + " x"}},
      {"no blank at all but short enough", Rep('a', 70), {Rep('a', 70)}},
      {"no blank up to 76: hard break", Rep('a', 100), {Rep('a', 76), Rep('a', 24)}},
      {"blank beyond 76 does not count", Rep('a', 80) + " b", {Rep('a', 76), "aaaa b"}},
      {"blank at the break ends the text", Rep('a', 57) + " ", {Rep('a', 57)}},
      {"line breaks are kept", "one\n\nthree", {"one", "", "three"}},
      {"broken piece broken again",
       Rep('a', 50) + " " + Rep('b', 50) + " " + Rep('c', 50),
       {Rep('a', 50), Rep('b', 50), Rep('c', 50)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LayoutErrorBox(c.message, kAll, 25, 80).lines, c.lines);
  }
}

TEST(BoxLayoutTest, LineCountIsLimitedByTheScreen) {
  std::string message = "x";
  // With the first "x" this makes 31 lines. Only 25 - 4 = 21 fit beside the frame, the blank row
  // and the choices, and the box then fills the screen from row 0 to row 24.
  for (int i = 0; i < 30; ++i) message += "\nx";
  BoxLayout box = LayoutErrorBox(message, kAll, 25, 80);
  EXPECT_EQ(box.lines.size(), 21u);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, 24);
}

// The box as the terminal shows it while it waits for the first key.
TEST(ErrorBoxTest, DrawsFrameMessageAndChoices) {
  ConsoleFixture f;
  // Recording has to be on before the box opens; the terminal then keeps one screen for each of
  // the two keys read.
  f.terminal.RecordKeyScreens();
  f.terminal.PushKey(K(KeyCode::kRight));
  f.terminal.PushKey(K(KeyCode::kEnter));
  EXPECT_EQ(f.console.ErrorBox(kOpenError, kAll), 1);
  ASSERT_EQ(f.terminal.key_screens().size(), 2u);
  const Screen& s = f.terminal.key_screens()[0];

  struct Piece {
    int row, col;
    Frame frame;
  };
  // The coordinates are those of the open error case in the layout table: rows 9 to 14, columns 19
  // to 59.
  for (const Piece& p : {Piece{9, 19, Frame::kTopLeft}, Piece{9, 59, Frame::kTopRight},
                         Piece{14, 19, Frame::kBottomLeft}, Piece{14, 59, Frame::kBottomRight},
                         Piece{9, 20, Frame::kHorizontal}, Piece{14, 58, Frame::kHorizontal},
                         Piece{10, 19, Frame::kVertical}, Piece{13, 59, Frame::kVertical}}) {
    SCOPED_TRACE(std::to_string(p.row) + "," + std::to_string(p.col));
    EXPECT_EQ(s.at(p.row, p.col).frame, p.frame);
    EXPECT_EQ(s.at(p.row, p.col).attr, kBoxAttr);
  }
  for (int r = 9; r <= 14; ++r) {
    EXPECT_EQ(s.at(r, 18).attr, testing::kStandardAttr) << r;  // outside the box
    EXPECT_EQ(s.at(r, 60).attr, testing::kStandardAttr) << r;
  }
  // These 41 cells include both frame columns. A frame cell reads as a blank in the row text,
  // since its line piece is held in the separate frame field.
  EXPECT_EQ(s.RowText(10).substr(19, 41), "  Error DBFNTX/1001  Open error: cs.dbf  ");
  EXPECT_EQ(s.RowText(11).substr(20, 39), Rep(' ', 13) + "(DOS Error 2)" + Rep(' ', 13));
  EXPECT_EQ(s.RowText(12).substr(20, 39), Rep(' ', 39));
  EXPECT_EQ(s.RowText(13).substr(20, 39), "       Quit    Retry    Default        ");
  EXPECT_EQ(s.at(12, 40).attr, kBoxAttr);
  // The highlight covers the label and one blank on each side: " Quit " is columns 26 to 31. Two
  // plain cells follow, so " Retry " starts at 26 + 8 = 34.
  for (int col = 26; col <= 31; ++col) EXPECT_EQ(s.at(13, col).attr, kCurrentAttr) << col;
  for (int col = 34; col <= 40; ++col) EXPECT_EQ(s.at(13, col).attr, kBoxAttr) << col;
  EXPECT_FALSE(s.cursor_visible());

  // The screen after Right: the highlight has left Quit and covers Retry.
  const Screen& moved = f.terminal.key_screens()[1];
  EXPECT_EQ(moved.at(13, 27).attr, kBoxAttr);
  for (int col = 34; col <= 40; ++col) EXPECT_EQ(moved.at(13, col).attr, kCurrentAttr) << col;
}

TEST(ErrorBoxTest, KeysChooseByTheBoxTable) {
  struct Case {
    const char* name;
    std::vector<std::string> choices;
    std::vector<Key> keys;
    // An index into this case's own choices, so 'd' gives 2 with three choices but 1 when only
    // Quit and Default are offered.
    int taken;
  };
  const std::vector<std::string> quit_default = {"Quit", "Default"};
  // A matching letter takes its choice at once, without Enter, and one that matches nothing leaves
  // the current choice alone. Esc draws the box afresh with the first choice current, so Right,
  // Esc, Enter gives 0 and not 1. With no keys left the box returns the current choice, so a
  // script that runs out ends the wait.
  const Case cases[] = {
      {"Enter takes the first", kAll, {K(KeyCode::kEnter)}, 0},
      {"Space takes the current", kAll, {K(KeyCode::kRight), C(' ')}, 1},
      {"Right", kAll, {K(KeyCode::kRight), K(KeyCode::kEnter)}, 1},
      {"Right wraps to the first",
       kAll,
       {K(KeyCode::kRight), K(KeyCode::kRight), K(KeyCode::kRight), K(KeyCode::kEnter)},
       0},
      {"Tab", kAll, {K(KeyCode::kTab), K(KeyCode::kTab), K(KeyCode::kEnter)}, 2},
      {"Left wraps to the last", kAll, {K(KeyCode::kLeft), K(KeyCode::kEnter)}, 2},
      {"Shift+Tab", kAll, {K(KeyCode::kShiftTab), K(KeyCode::kShiftTab), K(KeyCode::kEnter)}, 1},
      {"letter d", kAll, {C('d')}, 2},
      {"letter R", kAll, {C('R')}, 1},
      {"letter q", kAll, {K(KeyCode::kRight), C('q')}, 0},
      {"letter without a choice", kAll, {C('x'), K(KeyCode::kRight), K(KeyCode::kEnter)}, 1},
      {"no Retry to take", quit_default, {C('r'), C('d')}, 1},
      {"other keys ignored",
       kAll,
       {K(KeyCode::kUp), K(KeyCode::kDel), K(KeyCode::kOther), K(KeyCode::kRight),
        K(KeyCode::kEnter)},
       1},
      {"Esc shows the box again",
       kAll,
       {K(KeyCode::kRight), K(KeyCode::kEsc), K(KeyCode::kEnter)},
       0},
      {"exhausted input takes the current", kAll, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleFixture f;
    for (const Key& k : c.keys) f.terminal.PushKey(k);
    EXPECT_EQ(f.console.ErrorBox(kOpenError, c.choices), c.taken);
    // Ignored keys must be read and dropped too; one left in the queue would reach whatever reads
    // next.
    EXPECT_EQ(f.terminal.pending_keys(), 0u);
  }
}

TEST(ErrorBoxTest, RestoresTheScreenAndTheCursor) {
  ConsoleFixture f;
  f.Fill();
  f.console.SETPOS(3, 7);
  // This has to be a copy: a reference would follow the console's screen and compare it with
  // itself.
  Screen before = f.console.screen();
  // Esc makes the box appear twice, so the screen saved before the first showing must be the one
  // that comes back.
  f.terminal.PushKey(K(KeyCode::kEsc));
  f.terminal.PushKey(K(KeyCode::kEnter));
  f.console.ErrorBox(kOpenError, kAll);
  const Screen& after = f.console.screen();
  for (int r = 0; r < 25; ++r) {
    // Whole cells are compared, so a leftover colour or frame piece fails as well as a wrong
    // letter.
    for (int c = 0; c < 80; ++c) ASSERT_EQ(after.at(r, c), before.at(r, c)) << r << "," << c;
  }
  EXPECT_EQ(f.console.ROW(), 3);
  EXPECT_EQ(f.console.COL(), 7);
  EXPECT_TRUE(f.console.screen().cursor_visible());
}

TEST(ErrorBoxTest, TinyScreenDoesNotBreak) {
  // None of these sizes has room for the full box. The letter must still choose Default, because
  // keys work on the list of choices and not on what could be drawn.
  for (auto [rows, cols] : {std::pair{1, 1}, std::pair{3, 10}, std::pair{6, 12}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    ConsoleFixture f(rows, cols);
    f.terminal.PushKey(C('d'));
    EXPECT_EQ(f.console.ErrorBox(kOpenError + " and a good deal more text to break", kAll), 2);
  }
}

}  // namespace
}  // namespace wos
