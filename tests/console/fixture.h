// A console over an in-memory 25 x 80 terminal, with its call stack and
// error stream, for the console tests.
#ifndef WOSDB_TESTS_CONSOLE_FIXTURE_H_
#define WOSDB_TESTS_CONSOLE_FIXTURE_H_

#include <string>

#include "services/console.h"
#include "services/line_output.h"
#include "services/mem_file_system.h"
#include "services/mem_terminal.h"
#include "services/text_sink.h"
#include "support/scripted_errors.h"

namespace wos::testing {

inline constexpr Attr kStandardAttr{7, 0};  // W/N
inline constexpr Attr kFieldAttr{0, 7};     // N/W
inline constexpr Attr kBoxAttr{15, 4};      // W+/R
inline constexpr Attr kCurrentAttr{15, 1};  // W+/B

struct ConsoleFixture {
  explicit ConsoleFixture(int rows = 25, int cols = 80) : terminal(rows, cols) {}

  // The characters of `row` from `col`, `n` of them.
  std::string Text(int row, int col, int n) const {
    return console.screen().RowText(row).substr(static_cast<size_t>(col), static_cast<size_t>(n));
  }
  // Fills every cell with a letter that tells its row, so that a test sees
  // which cells an operation touched.
  void Fill() {
    for (int r = 0; r < terminal.Rows(); ++r) {
      console.SETPOS(r, 0);
      console.DEVOUT(
          std::string(static_cast<size_t>(terminal.Cols()), static_cast<char>('A' + r % 26)));
    }
    console.SETPOS(0, 0);
  }

  MemTerminal terminal;
  CallStack calls;
  StringSink error_stream;
  Console console{terminal, calls, error_stream};
};

// The key wait writes through line output, so the console setting and the
// capture files decide where its prompt and echo go.
struct WaitFixture : ConsoleFixture {
  MemFileSystem fs;
  ScriptedErrors errors;
  LineOutput out{fs, errors, &console};
};

}  // namespace wos::testing

#endif  // WOSDB_TESTS_CONSOLE_FIXTURE_H_
