#include "services/error_box.h"

#include <algorithm>

#include "services/console.h"

namespace wos {

namespace {

constexpr Attr kBox{15, 4};       // "W+/R": the error box
constexpr Attr kSelected{15, 1};  // "W+/B": the current choice of the box

// Division rounded down, also for negative numerators.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Breaks one message line into box lines no wider than `shorter` where a
// blank allows, else up to `longest` (see LayoutErrorBox).
void BreakLine(std::string line, size_t shorter, size_t longest, std::vector<std::string>& out) {
  while (line.size() > shorter) {
    size_t cut = std::string::npos;
    for (size_t p = shorter; p >= 1; --p) {
      if (line[p] == ' ') {
        cut = p;
        break;
      }
    }
    if (cut == std::string::npos) {
      size_t end = std::min(longest, line.size() - 1);
      for (size_t p = shorter + 1; p <= end; ++p) {
        if (line[p] == ' ') {
          cut = p;
          break;
        }
      }
    }
    if (cut != std::string::npos) {
      out.push_back(line.substr(0, cut));
      line.erase(0, cut + 1);
      if (line.empty()) return;
    } else if (line.size() > longest) {
      out.push_back(line.substr(0, longest));
      line.erase(0, longest);
    } else {
      break;  // no blank to break at: the line may run to the longer width
    }
  }
  out.push_back(line);
}

}  // namespace

// Box layout on R rows and C columns:
//   shorter width S = max(1, (3C - 12) / 4), longest line C - 4;
//   text width = longest line (a single line under S widened by up to 4,
//   not past S); choice width = sum of (length + 4), at most C - 4;
//   W = the larger; L = lines, at most R - 4;
//   top = (R - L - 4) / 2, left = (C - W - 4) / 2, bottom = top + L + 3,
//   right = left + W + 3; line i on row top + 1 + i from column
//   left + 2 + (W + 1 - length) / 2; choices on row bottom - 1 from column
//   left + (W - choice width) / 2 + 3, each " text " and 4 columns apart.
BoxLayout LayoutErrorBox(std::string_view message, const std::vector<std::string>& choices,
                         int rows, int cols) {
  BoxLayout box;
  size_t shorter = static_cast<size_t>(std::max(1, FloorDiv(3 * cols - 12, 4)));
  size_t longest = static_cast<size_t>(std::max(1, cols - 4));
  size_t start = 0;
  while (true) {
    size_t nl = message.find('\n', start);
    BreakLine(std::string(message.substr(start, nl - start)), shorter, longest, box.lines);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  box.lines.resize(std::min(box.lines.size(), static_cast<size_t>(std::max(0, rows - 4))));

  size_t text_width = 0;
  for (const std::string& line : box.lines) text_width = std::max(text_width, line.size());
  if (box.lines.size() == 1 && text_width < shorter) text_width = std::min(text_width + 4, shorter);
  size_t choice_width = 0;
  for (const std::string& c : choices) choice_width += c.size() + 4;
  choice_width = std::min(choice_width, longest);

  int w = static_cast<int>(std::max(text_width, choice_width));
  int l = static_cast<int>(box.lines.size());
  box.width = w;
  box.choices_width = static_cast<int>(choice_width);
  box.top = FloorDiv(rows - l - 4, 2);
  box.left = FloorDiv(cols - w - 4, 2);
  box.bottom = box.top + l + 3;
  box.right = box.left + w + 3;
  box.choices_col = box.left + FloorDiv(w - box.choices_width, 2) + 3;
  return box;
}

// ---------------------------------------------------------------------------
// The box on the console: drawing, keys and the restore of what it covered.

int Console::ErrorBox(std::string_view message, const std::vector<std::string>& choices) {
  BoxLayout box = LayoutErrorBox(message, choices, screen_.rows(), screen_.cols());
  Screen::Area saved = screen_.Save(box.top, box.left, box.bottom, box.right);
  const int cursor_row = screen_.cursor_row();
  const int cursor_col = screen_.cursor_col();
  const bool cursor_shape = screen_.cursor_visible();

  for (size_t i = 0; i < box.lines.size(); ++i) {
    terminal_.LogPositioned(box.top + 1 + static_cast<int>(i), box.left + 2, box.lines[i]);
  }
  std::string choice_line;
  for (const std::string& c : choices) choice_line += (choice_line.empty() ? "" : "  ") + c;
  terminal_.LogPositioned(box.bottom - 1, box.choices_col, choice_line);

  int taken = -1;
  while (taken < 0) {  // Esc shows the box again at once
    taken = BoxKeys(box, choices);
    screen_.Restore(saved);
  }
  screen_.SetCursor(cursor_row, cursor_col);
  screen_.SetCursorVisible(cursor_shape);
  terminal_.Present(screen_);
  return taken;
}

void Console::DrawBox(const BoxLayout& box, const std::vector<std::string>& choices, int current) {
  screen_.Clear(box.top, box.left, box.bottom, box.right, kBox);
  auto frame = [&](int row, int col, Frame piece) {
    screen_.Put(row, col, Cell{' ', kBox, piece});
  };
  for (int col = box.left + 1; col < box.right; ++col) {
    frame(box.top, col, Frame::kHorizontal);
    frame(box.bottom, col, Frame::kHorizontal);
  }
  for (int row = box.top + 1; row < box.bottom; ++row) {
    frame(row, box.left, Frame::kVertical);
    frame(row, box.right, Frame::kVertical);
  }
  frame(box.top, box.left, Frame::kTopLeft);
  frame(box.top, box.right, Frame::kTopRight);
  frame(box.bottom, box.left, Frame::kBottomLeft);
  frame(box.bottom, box.right, Frame::kBottomRight);

  for (size_t i = 0; i < box.lines.size(); ++i) {
    const std::string& line = box.lines[i];
    int col = box.left + 2 + FloorDiv(box.width + 1 - static_cast<int>(line.size()), 2);
    screen_.PutText(box.top + 1 + static_cast<int>(i), col, line, kBox);
  }
  int col = box.choices_col;
  for (size_t i = 0; i < choices.size(); ++i) {
    Attr attr = static_cast<int>(i) == current ? kSelected : kBox;
    screen_.PutText(box.bottom - 1, col, " " + choices[i] + " ", attr);
    col += static_cast<int>(choices[i].size()) + 4;
  }
}

int Console::BoxKeys(const BoxLayout& box, const std::vector<std::string>& choices) {
  const int n = static_cast<int>(choices.size());
  if (n == 0) return 0;
  int current = 0;
  screen_.SetCursorVisible(false);
  while (true) {
    DrawBox(box, choices, current);
    Key key = NextKey();
    switch (key.code) {
      case KeyCode::kEnter:
        return current;
      case KeyCode::kEsc:
        return -1;
      case KeyCode::kRight:
      case KeyCode::kTab:
        current = (current + 1) % n;
        break;
      case KeyCode::kLeft:
      case KeyCode::kShiftTab:
        current = (current + n - 1) % n;
        break;
      case KeyCode::kChar: {
        if (key.ch == ' ') return current;
        for (int i = 0; i < n; ++i) {
          unsigned char first = choices[i].empty() ? 0 : static_cast<unsigned char>(choices[i][0]);
          auto lower = [](unsigned char c) {
            return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
          };
          if (first != 0 && lower(first) == lower(key.ch)) return i;
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace wos
