// The answer entry: the one-character field after a prompt and the keys
// that edit, take or abandon it.
#include "services/console.h"

namespace wos {

namespace {

constexpr Attr kEnhanced{0, 7};  // "N/W": the answer field

// Where the insert-mode sign stands.
constexpr int kInsRow = 0;
constexpr int kInsCol = 60;

}  // namespace

void Console::GetAnswer(int row, int col, std::string_view prompt, std::string& var) {
  DEVPOS(row, col);
  // The prompt goes to the log together with the answer, once it is known.
  PutStandard(row, col, prompt);
  SETPOS(ROW(), COL() + 1);

  const int field_row = ROW();
  const int field_col = COL();
  const unsigned char original = var.empty() ? ' ' : static_cast<unsigned char>(var[0]);
  const bool shape_before = screen_.cursor_visible();
  unsigned char ch = original;
  auto show = [&] { screen_.Put(field_row, field_col, Cell{ch, kEnhanced}); };
  show();
  screen_.SetCursor(field_row, field_col + 1);

  bool escaped = false;
  for (bool done = false; !done;) {
    screen_.SetCursor(field_row, field_col);
    screen_.SetCursorVisible(true);
    Key key = NextKey();
    screen_.SetCursorVisible(false);
    switch (key.code) {
      case KeyCode::kChar:
        ch = key.ch;
        done = true;
        break;
      case KeyCode::kEnter:
      case KeyCode::kPageUp:
      case KeyCode::kPageDown:
      case KeyCode::kCtrlW:
        done = true;
        break;
      case KeyCode::kEsc:
        ch = original;
        escaped = true;
        done = true;
        break;
      case KeyCode::kDel:
      case KeyCode::kCtrlT:
      case KeyCode::kCtrlY:
        ch = ' ';
        break;
      case KeyCode::kCtrlU:
        ch = original;
        break;
      case KeyCode::kIns:
        insert_mode_ = !insert_mode_;
        screen_.PutText(kInsRow, kInsCol, insert_mode_ ? "Ins" : "   ", kStandard);
        break;
      default:
        break;  // cursor keys and the rest: nothing to do on one character
    }
    show();
  }
  if (!escaped && ch != original) var = std::string(1, static_cast<char>(ch));
  screen_.SetCursorVisible(shape_before);
  screen_.SetCursor(screen_.last_row() - 1, 0);
  terminal_.LogPositioned(row, col, std::string(prompt) + " " + static_cast<char>(ch));
  terminal_.Present(screen_);
}

}  // namespace wos
