/*
 * Keeps a screen in memory, shows it on a terminal, copies the output to a log and reads keys.
 * Changes to the screen become visible when a method calls Present. Positioned text from DEVOUT is
 * logged at once with its row and column, while WriteText interprets control bytes and gathers a
 * log line byte by byte. Before waiting for a key, NextKey checks for a stop signal, hands on the
 * unfinished log line and presents the screen, so the prompt is out before the program blocks. A
 * cancel key or a signal leaves by throwing RunEnd, which a caller has to catch.
 */
#include "services/console.h"

#include <algorithm>
#include <cstdint>

namespace wos {

namespace {

constexpr const char* kDefaultWaitPrompt = "Press any key to continue...";
constexpr const char* kKeyAwaited = "Waiting for a key: press any key to continue.";

int ClampInt(int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); }

}  // namespace

Console::Console(Terminal& terminal, CallStack& calls, TextSink& error_stream)
    : terminal_(terminal),
      calls_(calls),
      error_stream_(error_stream),
      screen_(terminal.Rows(), terminal.Cols(), kStandard) {}

// Hands on the last log line when the output ended without LF or CR.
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

void Console::PutStandard(int row, int col, std::string_view text) {
  screen_.PutText(row, col, text, kStandard);
  // The cursor may end past the right edge; the sum is taken in 64 bits and held to half the int
  // range so that a later COL() + 1 cannot overflow.
  screen_.SetCursor(row, ClampInt(int64_t{col} + static_cast<int64_t>(text.size()), INT32_MIN / 2,
                                  INT32_MAX / 2));
}

void Console::DEVOUT(std::string_view text) {
  int row = screen_.cursor_row();
  int col = screen_.cursor_col();
  PutStandard(row, col, text);
  terminal_.LogPositioned(row, col, text);
  terminal_.Present(screen_);
}

int Console::ROW() const { return screen_.cursor_row(); }
int Console::COL() const { return screen_.cursor_col(); }

// ---------------------------------------------------------------------------
// The console text writer.

void Console::WriteText(std::string_view bytes) {
  for (unsigned char byte : bytes) {
    // SETPOS and positioned output can leave the cursor off the screen, so it is clamped before
    // each byte.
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
  // Wraps as soon as the last column is filled: on 80 columns, a byte at column 79 moves the
  // cursor to column 0 of the next row. The log line goes on unbroken.
  if (col + 1 > screen_.last_col()) {
    NewLine();
  } else {
    screen_.SetCursor(row, col + 1);
  }
}

void Console::BackSpace() {
  int row = screen_.cursor_row();
  int col = screen_.cursor_col();
  // At column 0 it steps back to the end of the row above; in the top left corner it stays and
  // blanks that cell.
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
  // An empty line is logged too, unless its text was already flushed: after a prompt handed on by
  // FlushLogLine, the LF that follows adds no blank line, but a second LF does.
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
  // Checked again because a signal may arrive while ReadKey waits.
  if (int sig = StopSignal()) Stop(sig, "");
  // With no more input the wait is answered as Enter, and input_exhausted_ records it.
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
  // Walks from the last frame to the first, one name(line) per row.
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
  // 128 plus the signal number, as shells report it: SIGTERM, 15, gives 143.
  throw RunEnd{128 + sig};
}

void Console::Note(int row, std::string_view text) {
  // noted_rows_ holds a row once while its note is up, so that SCROLL and Stop can withdraw them
  // all.
  auto at = std::find(noted_rows_.begin(), noted_rows_.end(), row);
  if (text.empty() && at != noted_rows_.end()) noted_rows_.erase(at);
  if (!text.empty() && at == noted_rows_.end()) noted_rows_.push_back(row);
  terminal_.Note(row, text);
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
  // Enter and other keys without a character return 0 and are not echoed.
  if (key.code != KeyCode::kChar) return 0;
  out.QQOUT(std::string(1, static_cast<char>(key.ch)));
  return static_cast<char>(key.ch);
}

}  // namespace wos
