/*
 * Keeps the grid as one vector, row after row, and clips each change to it. Text goes through Put
 * cell by cell, while Clear and Save clip their corners first and then index directly. Restore
 * walks an area in the order Save filled it.
 */
#include "services/screen.h"

#include <algorithm>

namespace wos {

// Sizes below 1 become 1, so the grid has at least one cell.
Screen::Screen(int rows, int cols, Attr attr)
    : rows_(std::max(rows, 1)),
      cols_(std::max(cols, 1)),
      cells_(static_cast<size_t>(rows_) * static_cast<size_t>(cols_), Cell{' ', attr}) {}

std::string Screen::RowText(int row) const {
  if (row < 0 || row >= rows_) return "";
  std::string text(static_cast<size_t>(cols_), ' ');
  for (int col = 0; col < cols_; ++col)
    text[static_cast<size_t>(col)] = static_cast<char>(at(row, col).ch);
  return text;
}

void Screen::Put(int row, int col, Cell cell) {
  if (Contains(row, col)) cells_[Index(row, col)] = cell;
}

void Screen::PutText(int row, int col, std::string_view text, Attr attr) {
  if (row < 0 || row >= rows_) return;
  for (size_t i = 0; i < text.size(); ++i) {
    // Compare in a wide type: a long text may start far left of the grid.
    int64_t c = int64_t{col} + static_cast<int64_t>(i);
    if (c >= cols_) break;
    // Columns left of the grid are skipped, not shifted: "abcd" at column -2 shows "cd" from
    // column 0.
    if (c >= 0) Put(row, static_cast<int>(c), Cell{static_cast<unsigned char>(text[i]), attr});
  }
}

void Screen::Clear(int top, int left, int bottom, int right, Attr attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, last_row());
  right = std::min(right, last_col());
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) cells_[Index(row, col)] = Cell{' ', attr};
  }
}

void Screen::ScrollUp(int n, Attr attr) {
  if (n <= 0) return;
  // Without this cap the shift would pass the end of the cells; at n = rows_ nothing moves and the
  // whole grid is blanked.
  n = std::min(n, rows_);
  size_t shift = static_cast<size_t>(n) * static_cast<size_t>(cols_);
  // With 80 columns and n = 2, cell 160 moves to cell 0. The ranges may overlap, which a forward
  // move allows because the target starts first.
  std::move(cells_.begin() + static_cast<std::ptrdiff_t>(shift), cells_.end(), cells_.begin());
  std::fill(cells_.end() - static_cast<std::ptrdiff_t>(shift), cells_.end(), Cell{' ', attr});
}

Screen::Area Screen::Save(int top, int left, int bottom, int right) const {
  Area area;
  area.top = std::max(top, 0);
  area.left = std::max(left, 0);
  area.bottom = std::min(bottom, last_row());
  area.right = std::min(right, last_col());
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int col = area.left; col <= area.right; ++col) area.cells.push_back(at(row, col));
  }
  return area;
}

void Screen::Restore(const Area& area) {
  size_t i = 0;
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int col = area.left; col <= area.right && i < area.cells.size(); ++col) {
      // The index advances even when Put drops a cell, so later cells keep their places.
      Put(row, col, area.cells[i++]);
    }
  }
}

}  // namespace wos
