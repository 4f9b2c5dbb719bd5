// The console: screen operations, the console text writer (the screen side
// of line output) and the key wait. The one-character answer entry
// (answer_entry.cc) and the error box (error_box.{h,cc}) are its parts.
#ifndef WOSDB_SERVICES_CONSOLE_H_
#define WOSDB_SERVICES_CONSOLE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/error.h"
#include "services/error_box.h"
#include "services/line_output.h"
#include "services/screen.h"
#include "services/terminal.h"
#include "services/text_sink.h"

namespace wos {

class Console : public TextSink {
 public:
  // Takes over the terminal: the screen has the terminal's size.
  // `error_stream` receives the "Cancelled at" report of the cancel key.
  Console(Terminal& terminal, CallStack& calls, TextSink& error_stream);
  // Hands a line of line output still open to the terminal's log.
  ~Console() override;

  void SCROLL();                                  // clear the whole screen
  void SCROLL(int top, int left, int bottom);     // clear to the right edge
  void SETPOS(int row, int col);
  void DEVPOS(int row, int col) { SETPOS(row, col); }
  void DEVOUT(std::string_view text);
  int ROW() const;
  int COL() const;

  // The answer pattern: prompt at (row, col), the one-character field one
  // column after it, then the entry. `var` holds one character and receives
  // the answer.
  void GetAnswer(int row, int col, std::string_view prompt, std::string& var);
  // Key wait: writes the prompt as a line through `out` ("Press any key to
  // continue..." when none), waits for a key and echoes a printable one
  // through `out`. Returns the key's character (0 for other keys).
  char WAIT(LineOutput& out, std::optional<std::string_view> prompt = std::nullopt);
  // End any pending answer entry / start a new entry list. The entry is
  // synchronous, so these only reset the entry state.
  void READKILL() {}
  void GETLIST() {}

  // Shows the error box with `message` (lines split at "\n") and the choices
  // (e.g. {"Quit", "Retry", "Default"}); returns the index taken. Esc shows
  // the box again; exhausted input takes the current (first) choice.
  int ErrorBox(std::string_view message, const std::vector<std::string>& choices);

  // Console text writer.
  void WriteText(std::string_view bytes) override;

  // Lines for the user beside the specified texts (Terminal::Note): the
  // progress of a long stage and "a key is awaited" stand on the status row
  // (the last row); a note stays until the screen is cleared (SCROLL()) or
  // the row gets another note.
  void Note(int row, std::string_view text);
  int status_row() const { return screen_.last_row(); }

  // The signal of a pending request to end the run, or 0 (Terminal).
  int StopSignal() const { return terminal_.StopSignal(); }
  // Ends the run for the stop signal `sig` at a safe point: the notes are
  // taken away, the error stream gets the "Cancelled at" lines, the signal
  // and, when given, the stage the run was in (`where`); then
  // RunEnd{128 + sig}, whose way out closes the tables and capture files.
  [[noreturn]] void Stop(int sig, std::string_view where);

  const Screen& screen() const { return screen_; }
  // True once the key input has ended (a pipe or file at its end); every
  // further key then reads as Enter.
  bool input_exhausted() const { return input_exhausted_; }

 private:
  // Reads a key; the cancel key throws RunEnd after writing "Cancelled at",
  // and so does a pending stop signal (Stop()).
  Key NextKey();
  // CR LF "Cancelled at: " and the active routines, innermost first.
  std::string CancelledAt() const;
  // The console text writer's cursor moves.
  void BringCursorIn();
  void NewLine();
  void WriteByte(unsigned char byte);
  void BackSpace();
  // The plain log of line output: a line is handed to the terminal when it
  // ends, or before a key is read (so a prompt is seen while waiting).
  void LogByte(unsigned char byte);
  void LogEndOfLine();
  void FlushLogLine();
  // Writes `text` at (row, col) in the standard colours and puts the cursor
  // after it; neither logs nor presents.
  void PutStandard(int row, int col, std::string_view text);
  // The error box: draws it with `current` marked; returns the saved area.
  void DrawBox(const BoxLayout& box, const std::vector<std::string>& choices, int current);
  // Runs the box's keys until a choice is taken; -1 for Esc.
  int BoxKeys(const BoxLayout& box, const std::vector<std::string>& choices);

  // "W/N": all text, clearing, the text writer.
  static constexpr Attr kStandard{7, 0};

  Terminal& terminal_;
  CallStack& calls_;
  TextSink& error_stream_;
  Screen screen_;
  bool insert_mode_ = false;
  bool input_exhausted_ = false;
  std::string log_line_;
  bool log_line_flushed_ = false;  // log_line_ was handed on before a key
  bool log_after_cr_ = false;      // the last byte was CR
  std::vector<int> noted_rows_;    // rows with a note shown
};

}  // namespace wos

#endif  // WOSDB_SERVICES_CONSOLE_H_
