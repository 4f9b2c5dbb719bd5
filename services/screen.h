// The screen model: a grid of cells (a character byte and a colour
// attribute each) and the cursor. The Console changes it; a Terminal shows
// it. Rows and columns count from 0; every write outside the grid is
// dropped, so callers need not clip.
#ifndef WOSDB_SERVICES_SCREEN_H_
#define WOSDB_SERVICES_SCREEN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/terminal.h"

namespace wos {

// The pieces of the single-line box frame. A cell holding one of them shows
// a line-drawing character instead of its byte.
enum class Frame : uint8_t {
  kNone,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
  kHorizontal,
  kVertical,
};

struct Cell {
  unsigned char ch = ' ';
  Attr attr;
  Frame frame = Frame::kNone;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  // A rectangle of cells taken by Save() and put back by Restore().
  struct Area {
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;
    std::vector<Cell> cells;  // row by row, clipped to the grid
  };

  // A blank grid in `attr`; the cursor at (0, 0), visible.
  Screen(int rows, int cols, Attr attr = {});

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int last_row() const { return rows_ - 1; }
  int last_col() const { return cols_ - 1; }
  bool Contains(int row, int col) const {
    return row >= 0 && row < rows_ && col >= 0 && col < cols_;
  }

  // REQUIRES: Contains(row, col).
  const Cell& at(int row, int col) const { return cells_[Index(row, col)]; }
  // The characters of a row (all columns); "" for a row outside the grid.
  std::string RowText(int row) const;

  void Put(int row, int col, Cell cell);
  // Writes `text` from (row, col) on one row, dropping what falls outside.
  void PutText(int row, int col, std::string_view text, Attr attr);
  // Blanks the rectangle (both corners included, clipped to the grid).
  void Clear(int top, int left, int bottom, int right, Attr attr);
  // Moves every row up by `n`; the top rows are lost, blank rows in `attr`
  // appear at the bottom.
  void ScrollUp(int n, Attr attr);

  Area Save(int top, int left, int bottom, int right) const;
  void Restore(const Area& area);

  // The cursor may lie outside the grid (past the right edge after
  // positioned output); nothing clamps it here.
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  bool cursor_visible() const { return cursor_visible_; }
  void SetCursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }

 private:
  size_t Index(int row, int col) const {
    return static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col);
  }

  int rows_;
  int cols_;
  std::vector<Cell> cells_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  bool cursor_visible_ = true;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_SCREEN_H_
