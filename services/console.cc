#include "services/console.h"

#include <algorithm>
#include <cstdint>

namespace wos {

namespace {

constexpr Attr kStandard{7, 0};   // "W/N": all text, clearing, the text writer
constexpr Attr kEnhanced{0, 7};   // "N/W": the answer field
constexpr Attr kBox{15, 4};       // "W+/R": the error box
constexpr Attr kSelected{15, 1};  // "W+/B": the current choice of the box

constexpr int kInsRow = 0;
constexpr int kInsCol = 60;
constexpr const char* kDefaultWaitPrompt = "Press any key to continue...";
constexpr const char* kKeyAwaited = "Waiting for a key: press any key to continue.";

// Division rounded down, also for negative numerators.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int ClampInt(int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); }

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

Console::Console(Terminal& terminal, CallStack& calls, TextSink& error_stream)
    : terminal_(terminal),
      calls_(calls),
      error_stream_(error_stream),
      screen_(terminal.Rows(), terminal.Cols(), kStandard) {}

Console::~Console() {
  if (!log_line_.empty()) terminal_.LogLine(log_line_);
}

void Console::SCROLL() {
  for (int row : noted_rows_) terminal_.Note(row, "");
  noted_rows_.clear();
  screen_.Clear(0, 0, screen_.last_row(), screen_.last_col(), kStandard);
  terminal_.Present(screen_);
}

void Console::SCROLL(int top, int left, int bottom) {
  top = std::clamp(top, 0, screen_.last_row());
  left = std::clamp(left, 0, screen_.last_col());
  bottom = std::clamp(bottom, 0, screen_.last_row());
  screen_.Clear(top, left, bottom, screen_.last_col(), kStandard);
  terminal_.Present(screen_);
}

void Console::SETPOS(int row, int col) { screen_.SetCursor(row, col); }

void Console::DEVOUT(std::string_view text) {
  int row = screen_.cursor_row();
  int col = screen_.cursor_col();
  screen_.PutText(row, col, text, kStandard);
  screen_.SetCursor(row, ClampInt(int64_t{col} + static_cast<int64_t>(text.size()), INT32_MIN / 2,
                                  INT32_MAX / 2));
  terminal_.LogPositioned(row, col, text);
  terminal_.Present(screen_);
}

int Console::ROW() const { return screen_.cursor_row(); }
int Console::COL() const { return screen_.cursor_col(); }

// ---------------------------------------------------------------------------
// The console text writer.

void Console::WriteText(std::string_view bytes) {
  for (unsigned char byte : bytes) {
    BringCursorIn();
    switch (byte) {
      case 7:
        terminal_.Bell();
        break;
      case 8:
        BackSpace();
        break;
      case 10:
        NewLine();
        break;
      case 13:
        // CR LF needs no pairing on the screen: CR then LF ends at the same
        // place as one move to the next row.
        screen_.SetCursor(screen_.cursor_row(), 0);
        break;
      default:
        WriteByte(byte);
        break;
    }
    LogByte(byte);
  }
  terminal_.Present(screen_);
}

void Console::BringCursorIn() {
  screen_.SetCursor(std::clamp(screen_.cursor_row(), 0, screen_.last_row()),
                    std::clamp(screen_.cursor_col(), 0, screen_.last_col()));
}

void Console::NewLine() {
  int row = screen_.cursor_row() + 1;
  if (row > screen_.last_row()) {
    screen_.ScrollUp(row - screen_.last_row(), kStandard);
    row = screen_.last_row();
  }
  screen_.SetCursor(row, 0);
}

void Console::WriteByte(unsigned char byte) {
  int row = screen_.cursor_row();
  int col = screen_.cursor_col();
  screen_.Put(row, col, Cell{byte, kStandard});
  if (col + 1 > screen_.last_col()) {
    NewLine();
  } else {
    screen_.SetCursor(row, col + 1);
  }
}

void Console::BackSpace() {
  int row = screen_.cursor_row();
  int col = screen_.cursor_col();
  if (col > 0) {
    --col;
  } else if (row > 0) {
    --row;
    col = screen_.last_col();
  }
  screen_.SetCursor(row, col);
  screen_.Put(row, col, Cell{' ', kStandard});
}

// A line of the log is what one screen row of line output shows: it ends at
// LF, at CR (a CR LF pair ends it once) and is handed on early, before a
// key is read, so that a waiting prompt can be seen.
void Console::LogByte(unsigned char byte) {
  bool after_cr = log_after_cr_;
  log_after_cr_ = byte == 13;
  switch (byte) {
    case 7:
      return;
    case 8:
      if (!log_line_.empty()) log_line_.pop_back();
      return;
    case 10:
      if (!after_cr) LogEndOfLine();
      return;
    case 13:
      LogEndOfLine();
      return;
    default:
      log_line_.push_back(static_cast<char>(byte));
      log_line_flushed_ = false;
      return;
  }
}

void Console::LogEndOfLine() {
  if (!log_line_.empty() || !log_line_flushed_) terminal_.LogLine(log_line_);
  log_line_.clear();
  log_line_flushed_ = false;
}

void Console::FlushLogLine() {
  if (log_line_.empty()) return;
  terminal_.LogLine(log_line_);
  log_line_.clear();
  log_line_flushed_ = true;
}

// ---------------------------------------------------------------------------
// Keys.

Key Console::NextKey() {
  if (int sig = StopSignal()) Stop(sig, "");
  FlushLogLine();
  terminal_.Present(screen_);
  std::optional<Key> key = terminal_.ReadKey();
  if (int sig = StopSignal()) Stop(sig, "");
  if (!key) {
    input_exhausted_ = true;
    return Key::Of(KeyCode::kEnter);
  }
  if (key->code == KeyCode::kCancel) {
    error_stream_.WriteText(CancelledAt());
    throw RunEnd{0};
  }
  return *key;
}

std::string Console::CancelledAt() const {
  std::string text = "\r\nCancelled at: ";
  const std::vector<CallStack::Frame>& frames = calls_.frames();
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    if (it != frames.rbegin()) text += "\r\n";
    text += it->name + "(" + std::to_string(it->line) + ")";
  }
  return text;
}

void Console::Stop(int sig, std::string_view where) {
  for (int row : noted_rows_) terminal_.Note(row, "");
  noted_rows_.clear();
  std::string text = CancelledAt() + "\r\nEnded by signal " + std::to_string(sig);
  if (!where.empty()) text += " in " + std::string(where);
  error_stream_.WriteText(text + "\r\n");
  throw RunEnd{128 + sig};
}

void Console::Note(int row, std::string_view text) {
  auto at = std::find(noted_rows_.begin(), noted_rows_.end(), row);
  if (text.empty() && at != noted_rows_.end()) noted_rows_.erase(at);
  if (!text.empty() && at == noted_rows_.end()) noted_rows_.push_back(row);
  terminal_.Note(row, text);
}

// ---------------------------------------------------------------------------
// Answer entry.

void Console::GetAnswer(int row, int col, std::string_view prompt, std::string& var) {
  DEVPOS(row, col);
  // The prompt goes to the log together with the answer, once it is known.
  screen_.PutText(row, col, prompt, kStandard);
  screen_.SetCursor(row, ClampInt(int64_t{col} + static_cast<int64_t>(prompt.size()), INT32_MIN / 2,
                                  INT32_MAX / 2));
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

// ---------------------------------------------------------------------------
// Key wait.

char Console::WAIT(LineOutput& out, std::optional<std::string_view> prompt) {
  out.QOUT(prompt.value_or(kDefaultWaitPrompt));
  // With the console setting off the prompt reaches no screen: a person at
  // the keys is told that one is awaited.
  if (!out.console() && terminal_.KeysFromUser()) Note(status_row(), kKeyAwaited);
  Key key = NextKey();
  if (!out.console() && terminal_.KeysFromUser()) Note(status_row(), "");
  if (key.code != KeyCode::kChar) return 0;
  out.QQOUT(std::string(1, static_cast<char>(key.ch)));
  return static_cast<char>(key.ch);
}

// ---------------------------------------------------------------------------
// Error box.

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
