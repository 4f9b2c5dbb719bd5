/*
 * Checks the character grid of Screen: its blank start, text and clears clipped at the edges,
 * scrolling, and saving and restoring an area. Tests after the first work on Lettered(), where no
 * letter occurs twice, so a cell that moved or was lost shows up in RowText. Attribute checks rely
 * on the grid starting in kGrey and the change being made in kInverse.
 */
#include "services/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace wos {
namespace {

constexpr Attr kGrey{7, 0};
constexpr Attr kInverse{0, 7};

// A 4 x 6 grid whose rows read "abcdef", "ghijkl", ...
Screen Lettered() {
  Screen s(4, 6, kGrey);
  for (int r = 0; r < 4; ++r) {
    std::string row;
    // The 24 cells run from 'a' to 'x'; row 2, column 3 gives 'a' + 15, which is 'p'.
    for (int c = 0; c < 6; ++c) row += static_cast<char>('a' + r * 6 + c);
    s.PutText(r, 0, row, kGrey);
  }
  return s;
}

TEST(ScreenTest, StartsBlankWithCursorHomeAndVisible) {
  Screen s(3, 5, kGrey);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(s.RowText(r), "     ");
  EXPECT_EQ(s.at(2, 4), (Cell{' ', kGrey}));
  EXPECT_EQ(s.cursor_row(), 0);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.last_row(), 2);
  EXPECT_EQ(s.last_col(), 4);
}

TEST(ScreenTest, PutTextDropsWhatFallsOutside) {
  struct Case {
    int row, col;
    std::string text;
    std::string row_after;  // row `row` (or row 1 when the row is outside)
  };
  // Text is cut, never wrapped: "XYZ" at column -2 loses X and Y and puts Z in column 0, while at
  // column 4 only XY fits.
  const Case cases[] = {
      {1, 0, "XY", "XYijkl"}, {1, 4, "XYZ", "ghijXY"},  {1, -2, "XYZ", "Zhijkl"},
      {1, 6, "XY", "ghijkl"}, {1, -10, "XY", "ghijkl"}, {-1, 0, "XY", "ghijkl"},
      {4, 0, "XY", "ghijkl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + " " + c.text);
    Screen s = Lettered();
    s.PutText(c.row, c.col, c.text, kInverse);
    int shown = (c.row >= 0 && c.row < 4) ? c.row : 1;
    EXPECT_EQ(s.RowText(shown), c.row_after);
    EXPECT_EQ(s.RowText(0), "abcdef");  // other rows untouched
  }
}

TEST(ScreenTest, ClearIsClippedToTheGrid) {
  Screen s = Lettered();
  // Both corners are inclusive, so the area shrinks to rows 0 to 1 and columns 4 to 5.
  s.Clear(-3, 4, 1, 99, kInverse);
  EXPECT_EQ(s.RowText(0), "abcd  ");
  EXPECT_EQ(s.RowText(1), "ghij  ");
  EXPECT_EQ(s.RowText(2), "mnopqr");
  EXPECT_EQ(s.at(0, 4).attr, kInverse);
  EXPECT_EQ(s.at(0, 3).attr, kGrey);
}

TEST(ScreenTest, ScrollUpLosesTopRowsAndBlanksTheBottom) {
  struct Case {
    int n;
    std::string rows[4];
  };
  const Case cases[] = {
      {0, {"abcdef", "ghijkl", "mnopqr", "stuvwx"}},
      {1, {"ghijkl", "mnopqr", "stuvwx", "      "}},
      {3, {"stuvwx", "      ", "      ", "      "}},
      {9, {"      ", "      ", "      ", "      "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Screen s = Lettered();
    s.ScrollUp(c.n, kInverse);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(s.RowText(r), c.rows[r]);
    // A scroll by 0 blanks no row, so the bottom row has the new attribute only for a positive
    // count.
    if (c.n > 0) {
      EXPECT_EQ(s.at(3, 0).attr, kInverse);
    }
  }
}

TEST(ScreenTest, RestorePutsBackTheSavedArea) {
  Screen s = Lettered();
  Screen before = s;
  Screen::Area area = s.Save(1, 1, 2, 3);
  s.Clear(0, 0, 3, 5, kInverse);
  s.Restore(area);
  EXPECT_EQ(s.RowText(0), "      ");
  EXPECT_EQ(s.RowText(1), " hij  ");
  EXPECT_EQ(s.RowText(2), " nop  ");
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(s.at(2, c), before.at(2, c));
}

TEST(ScreenTest, SaveOfAnAreaReachingOutsideKeepsTheInsidePart) {
  Screen s = Lettered();
  // Cut to rows 0 to 3 and columns 4 to 5, which is why only "ef" to "wx" come back.
  Screen::Area area = s.Save(-2, 4, 9, 40);
  s.Clear(0, 0, 3, 5, kGrey);
  s.Restore(area);
  EXPECT_EQ(s.RowText(0), "    ef");
  EXPECT_EQ(s.RowText(3), "    wx");
}

}  // namespace
}  // namespace wos
