#include "services/posix_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/key_decoder.h"
#include "services/screen.h"

namespace wos {

namespace {

// The program's texts need 23 rows and 77 columns; a smaller terminal still
// gets a grid of this size, and is asked to grow until it can show it all.
constexpr int kMinRows = 25;
constexpr int kMinCols = 80;
constexpr int kMaxRows = 500;
constexpr int kMaxCols = 1000;

// How often a key wait looks at the signals and the window's size.
constexpr int kLookAgainMs = 250;

// Notes beside the program's texts: bright yellow on black.
constexpr Attr kNoteAttr{14, 0};

// Leaves the terminal usable: standard colours, cursor shown.
constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";

// The saved terminal mode, for the exit and signal paths as well. While
// the program is busy the interrupt key raises SIGINT (a stop at the next
// safe point); while it waits for a key, Ctrl+C arrives as a byte and is
// the cancel key.
struct RawMode {
  termios saved{};
  termios busy{};                    // raw, the interrupt key on
  termios wait{};                    // raw, every key a byte
  volatile sig_atomic_t active = 0;  // something to restore
  bool raw = false;                  // the input mode was changed
  bool out_tty = false;              // colours and cursor were changed
};
RawMode g_raw;

// Set by the signal handlers, read at the safe points.
volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_resized = 0;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: only tcsetattr and write.
void RestoreTerminal() {
  if (!g_raw.active) return;
  g_raw.active = 0;
  if (g_raw.raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw.saved);
  if (g_raw.out_tty) WriteAll(STDOUT_FILENO, kResetSequence, sizeof(kResetSequence) - 1);
}

void OnSignal(int sig) {
  RestoreTerminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// The first stop signal is noted for the next safe point; a second one
// ends the program at once (the terminal restored), for a run that does
// not come to a safe point.
void OnStopSignal(int sig) {
  if (g_stop_signal != 0) {
    OnSignal(sig);
    return;
  }
  g_stop_signal = sig;
}

void OnResize(int) { g_resized = 1; }

// Without SA_RESTART, so that a wait for a key or a byte is interrupted. A
// signal ignored at the start stays ignored (a run in the background of a
// shell without job control is not meant to hear the terminal's Ctrl+C).
void Handle(int sig, void (*handler)(int)) {
  struct sigaction before {};
  if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

// Takes over the terminal: raw input when standard input is one, and the
// restore on every way out. The stop signals are noted in every run.
void TakeOver(bool in_tty, bool out_tty) {
  static bool stops_noted = false;
  if (!stops_noted) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) Handle(sig, OnStopSignal);
    stops_noted = true;
  }
  g_raw.out_tty = out_tty;
  g_raw.raw = false;
  if (in_tty && ::tcgetattr(STDIN_FILENO, &g_raw.saved) == 0) {
    termios raw = g_raw.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_lflag |= ISIG | NOFLSH;  // keys typed ahead stay queued
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;  // only the interrupt key signals
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    g_raw.busy = raw;
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    g_raw.wait = raw;
    g_raw.raw = ::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw.busy) == 0;
  }
  if (!g_raw.raw && !out_tty) return;
  g_raw.active = 1;

  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreTerminal);
  Handle(SIGQUIT, OnSignal);
  if (out_tty) Handle(SIGWINCH, OnResize);
}

// Every key a byte for the lifetime of the guard (a key wait).
class WaitMode {
 public:
  WaitMode() {
    if (g_raw.raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw.wait);
  }
  ~WaitMode() {
    if (g_raw.raw && g_raw.active) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw.busy);
  }
  WaitMode(const WaitMode&) = delete;
  WaitMode& operator=(const WaitMode&) = delete;
};

bool LocaleIsUtf8() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    value = std::getenv(name);
    if (value != nullptr && *value != '\0') break;
  }
  if (value == nullptr) return false;
  std::string v(value);
  for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

// CGA colour numbers (the attribute's) to ANSI colour numbers.
int AnsiColour(int cga) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[cga & 7];
}

std::string Sgr(Attr attr) {
  int fg = AnsiColour(attr.fg) + (attr.fg >= 8 ? 90 : 30);
  int bg = AnsiColour(attr.bg) + (attr.bg >= 8 ? 100 : 40);
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

std::string MoveTo(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// What a cell shows. Control bytes and bytes a terminal would take as
// controls are never sent.
// clang-format off
void AppendGlyph(const Cell& cell, bool utf8, std::string& out) {
  switch (cell.frame) {
    case Frame::kTopLeft: out += utf8 ? "\u250c" : "+"; return;
    case Frame::kTopRight: out += utf8 ? "\u2510" : "+"; return;
    case Frame::kBottomLeft: out += utf8 ? "\u2514" : "+"; return;
    case Frame::kBottomRight: out += utf8 ? "\u2518" : "+"; return;
    case Frame::kHorizontal: out += utf8 ? "\u2500" : "-"; return;
    case Frame::kVertical: out += utf8 ? "\u2502" : "|"; return;
    case Frame::kNone: break;
  }
  // clang-format on
  unsigned char ch = cell.ch;
  if (ch < 32 || ch == 127 || (ch >= 128 && (!utf8 || ch < 160))) {
    out += '?';
  } else if (ch < 128) {
    out += static_cast<char>(ch);
  } else {  // the single-byte code page read as Latin-1
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// A log line: controls shown as '?', trailing blanks dropped.
std::string PlainLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

class PosixTerminal : public Terminal {
 public:
  PosixTerminal() {
    in_tty_ = ::isatty(STDIN_FILENO) == 1;
    out_tty_ = ::isatty(STDOUT_FILENO) == 1;
    utf8_ = LocaleIsUtf8();
    ReadSize();
    TakeOver(in_tty_, out_tty_);
  }

  ~PosixTerminal() override {
    if (out_tty_) {
      // Leave the screen as it is, with the cursor on the last row.
      std::string tail = kResetSequence + MoveTo(std::min(rows_, term_rows_) - 1, 0);
      WriteAll(STDOUT_FILENO, tail.data(), tail.size());
    }
    RestoreTerminal();
  }

  int Rows() const override { return rows_; }
  int Cols() const override { return cols_; }

  std::optional<Key> ReadKey() override { return in_tty_ ? ReadTerminalKey() : ReadPipedKey(); }

  void Present(const Screen& screen) override;

  void Note(int row, std::string_view text) override;
  bool KeysFromUser() const override { return in_tty_; }
  int StopSignal() const override { return g_stop_signal; }

  void LogPositioned(int, int, std::string_view text) override {
    std::string line = PlainLine(text);
    if (!out_tty_ && !line.empty()) WriteLine(line);
  }
  void LogLine(std::string_view text) override {
    if (!out_tty_) WriteLine(PlainLine(text));
  }
  void Bell() override {
    if (out_tty_) WriteAll(STDOUT_FILENO, "\a", 1);
  }

 private:
  // The terminal's size now; the grid keeps the size it got at the start.
  void ReadTerminalSize() {
    winsize ws{};
    int fd = out_tty_ ? STDOUT_FILENO : STDIN_FILENO;
    if ((out_tty_ || in_tty_) && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
        ws.ws_col > 0) {
      term_rows_ = ws.ws_row;
      term_cols_ = ws.ws_col;
    }
  }
  void ReadSize() {
    ReadTerminalSize();
    rows_ = std::clamp(term_rows_, kMinRows, kMaxRows);
    cols_ = std::clamp(term_cols_, kMinCols, kMaxCols);
  }
  // After a resize the whole screen is drawn again.
  void TakeResize() {
    if (!g_resized) return;
    g_resized = 0;
    ReadTerminalSize();
    shown_valid_ = false;
  }
  bool TooSmall() const { return term_rows_ < rows_ || term_cols_ < cols_; }
  void ShowTooSmall();
  // What the terminal shows at (row, col): the grid's cell or a note's.
  Cell Shown(const Screen& screen, int row, int col) const;

  void WriteLine(std::string line) {
    line += '\n';
    WriteAll(STDOUT_FILENO, line.data(), line.size());
  }

  std::optional<Key> ReadTerminalKey();
  std::optional<Key> ReadPipedKey();
  // Waits for input, a signal or the time; poll's result.
  int WaitForInput(int timeout_ms);
  void DrawRow(const Screen& screen, int row, std::string& out, Attr& attr);

  bool in_tty_ = false;
  bool out_tty_ = false;
  bool utf8_ = false;
  bool at_end_ = false;       // the key input has ended
  bool skip_lf_ = false;      // a piped CR was just read: its LF is the same Enter
  int term_rows_ = kMinRows;  // what the terminal shows
  int term_cols_ = kMinCols;
  int rows_ = kMinRows;  // the grid
  int cols_ = kMinCols;
  KeyDecoder decoder_;
  std::vector<Cell> shown_;  // the cells as the terminal shows them
  bool shown_valid_ = false;
  int shown_cursor_row_ = -1;
  int shown_cursor_col_ = -1;
  bool shown_cursor_visible_ = false;
  const Screen* last_screen_ = nullptr;  // what was presented last
  std::vector<std::string> notes_;       // per row; "" for none
  int small_rows_ = 0;                   // the size the request was shown for
  int small_cols_ = 0;
  std::string held_;  // bytes typed while the window was too small
};

int PosixTerminal::WaitForInput(int timeout_ms) {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&pfd, 1, timeout_ms);
}

std::optional<Key> PosixTerminal::ReadTerminalKey() {
  WaitMode mode;
  while (true) {
    if (g_stop_signal) return Key::Of(KeyCode::kOther);
    if (g_resized && last_screen_ != nullptr) Present(*last_screen_);
    if (!TooSmall() && !held_.empty()) {
      for (unsigned char byte : held_) decoder_.Feed(byte);
      held_.clear();
    }
    if (!TooSmall()) {
      if (std::optional<Key> key = decoder_.Next()) return key;
    }
    if (at_end_) return std::nullopt;
    // A signal that came just before the wait is seen at the next look.
    const bool sequence = !TooSmall() && decoder_.waiting();
    int ready = WaitForInput(sequence ? KeyDecoder::kEscTimeoutMs : kLookAgainMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      at_end_ = true;
      continue;
    }
    if (ready == 0) {
      if (sequence) decoder_.Idle(KeyDecoder::kEscTimeoutMs);
      continue;
    }
    unsigned char buf[64];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      at_end_ = true;
      decoder_.Idle(KeyDecoder::kEscTimeoutMs);  // a pending ESC still counts
      continue;
    }
    if (TooSmall()) {
      // Nothing is answered on a screen that cannot be seen: the keys wait
      // for a larger window; Ctrl+C still cancels.
      held_.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
      if (held_.find('\x03') != std::string::npos) return Key::Of(KeyCode::kCancel);
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i]);
  }
}

std::optional<Key> PosixTerminal::ReadPipedKey() {
  while (!at_end_) {
    unsigned char byte = 0;
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) {
      if (g_stop_signal) return Key::Of(KeyCode::kOther);
      continue;
    }
    if (n <= 0) {
      at_end_ = true;
      break;
    }
    bool skip = skip_lf_;
    skip_lf_ = byte == 13;
    if (byte == 10 && skip) continue;
    return KeyDecoder::ByteKey(byte);
  }
  return std::nullopt;
}

void PosixTerminal::Present(const Screen& screen) {
  if (!out_tty_) return;
  last_screen_ = &screen;
  TakeResize();
  if (TooSmall()) {
    ShowTooSmall();
    return;
  }
  small_rows_ = small_cols_ = 0;
  std::string out;
  if (!shown_valid_ || shown_.size() != static_cast<size_t>(screen.rows() * screen.cols())) {
    out += "\x1b[0m\x1b[2J";
    shown_.assign(static_cast<size_t>(screen.rows() * screen.cols()), Cell{});
    shown_valid_ = false;
  }
  Attr attr{255, 255};  // not yet set
  bool drew = false;
  int rows = std::min(screen.rows(), term_rows_);
  for (int row = 0; row < rows; ++row) {
    size_t before = out.size();
    DrawRow(screen, row, out, attr);
    drew = drew || out.size() != before;
  }
  shown_valid_ = true;

  int cur_row = std::clamp(screen.cursor_row(), 0, rows - 1);
  int cur_col = std::clamp(screen.cursor_col(), 0, std::min(screen.cols(), term_cols_) - 1);
  bool visible =
      screen.cursor_visible() && cur_row == screen.cursor_row() && cur_col == screen.cursor_col();
  if (!drew && cur_row == shown_cursor_row_ && cur_col == shown_cursor_col_ &&
      visible == shown_cursor_visible_) {
    return;
  }
  // Hide the cursor while drawing, then put it where the screen has it.
  out.insert(0, "\x1b[?25l");
  out += "\x1b[0m" + MoveTo(cur_row, cur_col);
  if (visible) out += "\x1b[?25h";
  shown_cursor_row_ = cur_row;
  shown_cursor_col_ = cur_col;
  shown_cursor_visible_ = visible;
  WriteAll(STDOUT_FILENO, out.data(), out.size());
}

// Writes the changed stretch of one row (from its first to its last changed
// cell) and records it as shown.
void PosixTerminal::DrawRow(const Screen& screen, int row, std::string& out, Attr& attr) {
  int cols = std::min(screen.cols(), term_cols_);
  size_t base = static_cast<size_t>(row) * static_cast<size_t>(screen.cols());
  int first = -1;
  int last = -1;
  for (int col = 0; col < cols; ++col) {
    if (!shown_valid_ || !(shown_[base + static_cast<size_t>(col)] == Shown(screen, row, col))) {
      if (first < 0) first = col;
      last = col;
    }
  }
  if (first < 0) return;
  out += MoveTo(row, first);
  for (int col = first; col <= last; ++col) {
    const Cell cell = Shown(screen, row, col);
    if (!(cell.attr == attr)) {
      out += Sgr(cell.attr);
      attr = cell.attr;
    }
    AppendGlyph(cell, utf8_, out);
    shown_[base + static_cast<size_t>(col)] = cell;
  }
}

Cell PosixTerminal::Shown(const Screen& screen, int row, int col) const {
  if (static_cast<size_t>(row) < notes_.size()) {
    const std::string& note = notes_[static_cast<size_t>(row)];
    if (static_cast<size_t>(col) < note.size()) {
      return Cell{static_cast<unsigned char>(note[static_cast<size_t>(col)]), kNoteAttr};
    }
  }
  return screen.at(row, col);
}

void PosixTerminal::Note(int row, std::string_view text) {
  if (!out_tty_) {
    if (!text.empty()) {
      std::string line = PlainLine(text) + "\n";
      WriteAll(STDERR_FILENO, line.data(), line.size());
    }
    return;
  }
  if (row < 0 || row >= rows_) return;
  if (notes_.size() <= static_cast<size_t>(row)) notes_.resize(static_cast<size_t>(row) + 1);
  notes_[static_cast<size_t>(row)] = std::string(text.substr(0, static_cast<size_t>(cols_)));
  if (last_screen_ != nullptr) Present(*last_screen_);
}

// In place of a screen that does not fit: the size it needs, the size it
// has, and the request for a larger window, broken to the window's width.
void PosixTerminal::ShowTooSmall() {
  if (small_rows_ == term_rows_ && small_cols_ == term_cols_) return;
  small_rows_ = term_rows_;
  small_cols_ = term_cols_;
  shown_valid_ = false;
  const std::string text = "This window has " + std::to_string(term_cols_) + " columns and " +
                           std::to_string(term_rows_) + " rows; wosdb needs " +
                           std::to_string(cols_) + " columns and " + std::to_string(rows_) +
                           " rows. Please make the window larger.";
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  const size_t width = static_cast<size_t>(std::max(term_cols_, 1));
  size_t start = 0;
  for (int row = 0; row < term_rows_ && start < text.size(); ++row) {
    size_t end = std::min(text.size(), start + width);
    if (end < text.size()) {
      size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > start) end = blank;
    }
    out += MoveTo(row, 0) + text.substr(start, end - start);
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  WriteAll(STDOUT_FILENO, out.data(), out.size());
}

}  // namespace

std::unique_ptr<Terminal> MakePosixTerminal() { return std::make_unique<PosixTerminal>(); }

}  // namespace wos
