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
// gets a grid of this size, of which it shows the top left part.
constexpr int kMinRows = 25;
constexpr int kMinCols = 80;
constexpr int kMaxRows = 500;
constexpr int kMaxCols = 1000;

// Leaves the terminal usable: standard colours, cursor shown.
constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";

// The saved terminal mode, for the exit and signal paths as well.
struct RawMode {
  termios saved{};
  volatile sig_atomic_t active = 0;  // something to restore
  bool raw = false;                  // the input mode was changed
  bool out_tty = false;              // colours and cursor were changed
};
RawMode g_raw;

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

// Takes over the terminal: raw input when standard input is one, and the
// restore on every way out.
void TakeOver(bool in_tty, bool out_tty) {
  g_raw.out_tty = out_tty;
  g_raw.raw = false;
  if (in_tty && ::tcgetattr(STDIN_FILENO, &g_raw.saved) == 0) {
    termios raw = g_raw.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    // No ISIG: Ctrl+C arrives as a byte and is the cancel key.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw.raw = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  if (!g_raw.raw && !out_tty) return;
  g_raw.active = 1;

  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreTerminal);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &action, nullptr);
}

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
  void ReadSize() {
    winsize ws{};
    int fd = out_tty_ ? STDOUT_FILENO : STDIN_FILENO;
    if ((out_tty_ || in_tty_) && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
        ws.ws_col > 0) {
      term_rows_ = ws.ws_row;
      term_cols_ = ws.ws_col;
    }
    rows_ = std::clamp(term_rows_, kMinRows, kMaxRows);
    cols_ = std::clamp(term_cols_, kMinCols, kMaxCols);
  }

  void WriteLine(std::string line) {
    line += '\n';
    WriteAll(STDOUT_FILENO, line.data(), line.size());
  }

  std::optional<Key> ReadTerminalKey();
  std::optional<Key> ReadPipedKey();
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
};

std::optional<Key> PosixTerminal::ReadTerminalKey() {
  while (true) {
    if (std::optional<Key> key = decoder_.Next()) return key;
    if (at_end_) return std::nullopt;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    int timeout = decoder_.waiting() ? KeyDecoder::kEscTimeoutMs : -1;
    int ready = ::poll(&pfd, 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      at_end_ = true;
      continue;
    }
    if (ready == 0) {
      decoder_.Idle(KeyDecoder::kEscTimeoutMs);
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
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i]);
  }
}

std::optional<Key> PosixTerminal::ReadPipedKey() {
  while (!at_end_) {
    unsigned char byte = 0;
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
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
    if (!shown_valid_ || !(shown_[base + static_cast<size_t>(col)] == screen.at(row, col))) {
      if (first < 0) first = col;
      last = col;
    }
  }
  if (first < 0) return;
  out += MoveTo(row, first);
  for (int col = first; col <= last; ++col) {
    const Cell& cell = screen.at(row, col);
    if (!(cell.attr == attr)) {
      out += Sgr(cell.attr);
      attr = cell.attr;
    }
    AppendGlyph(cell, utf8_, out);
    shown_[base + static_cast<size_t>(col)] = cell;
  }
}

}  // namespace

std::unique_ptr<Terminal> MakePosixTerminal() { return std::make_unique<PosixTerminal>(); }

}  // namespace wos
