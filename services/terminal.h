// Keys and the platform terminal. The Console keeps the screen model; a
// Terminal shows it and delivers key presses.
#ifndef WOSDB_SERVICES_TERMINAL_H_
#define WOSDB_SERVICES_TERMINAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wos {

enum class KeyCode {
  kChar,  // a printable character (byte 32 to 255) in Key::ch
  kEnter,
  kEsc,
  kUp,
  kDown,
  kLeft,
  kRight,
  kTab,
  kShiftTab,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kIns,
  kDel,
  kBackspace,
  kCtrlLeft,
  kCtrlRight,
  kCtrlHome,
  kCtrlT,
  kCtrlU,
  kCtrlW,
  kCtrlY,
  kCancel,  // Alt+C / Ctrl+Break (Ctrl+C on a terminal): ends the run
  kOther,   // any other key
};

struct Key {
  KeyCode code = KeyCode::kOther;
  unsigned char ch = 0;  // for kChar
  static Key Char(unsigned char c) { return {KeyCode::kChar, c}; }
  static Key Of(KeyCode c) { return {c, 0}; }
};

// Colour attribute of a cell: foreground and background (0-15, the bright
// colours 8-15), as in "W/N" (7 on 0), "N/W" (0 on 7), "W+/R" (15 on 4),
// "W+/B" (15 on 1).
struct Attr {
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool operator==(const Attr&) const = default;
};

class Screen;

class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual int Rows() const = 0;
  virtual int Cols() const = 0;
  // Blocks for the next key. nullopt when the input is exhausted (a pipe or
  // file at its end): callers then act as if Enter was pressed.
  virtual std::optional<Key> ReadKey() = 0;
  // Brings the visible terminal up to date with `screen` (cursor included).
  virtual void Present(const Screen& screen) = 0;
  // Positioned text (DEVOUT) and a line of line output, for terminals that
  // keep a plain log instead of a screen (standard output not a terminal).
  virtual void LogPositioned(int row, int col, std::string_view text) = 0;
  virtual void LogLine(std::string_view text) = 0;
  // Sounds the bell.
  virtual void Bell() {}

  // A line for the user beside the program's own texts (progress, a key
  // awaited, the report's added lines), at column 0 of `row`; "" takes it
  // away. A screen shows it over the grid's row without changing the grid
  // (a later note on that row replaces it); a plain log writes it as a line
  // of standard error, so that the log of standard output stays as it was.
  virtual void Note(int /*row*/, std::string_view /*text*/) {}
  // True when a person types the keys (not a pipe or a file).
  virtual bool KeysFromUser() const { return false; }
  // The number of a signal asking the run to end (interrupt, termination,
  // hang-up) that has arrived, or 0. Once one is pending, ReadKey returns
  // at once (any key); the caller ends the run.
  virtual int StopSignal() const { return 0; }
};

}  // namespace wos

#endif  // WOSDB_SERVICES_TERMINAL_H_
