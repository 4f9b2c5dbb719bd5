// The real terminal: raw mode through termios, cursor addressing and colours
// by escape sequences, key decoding. The terminal is restored on every way
// out (normal end, Quit, a signal).
//
// When standard input is not a terminal, keys are read from it byte by byte
// and its end reads as exhausted input. When standard output is not a
// terminal, no escape sequences are written: every positioned text and every
// line of line output becomes a plain line of a readable log.
#ifndef WOSDB_SERVICES_POSIX_TERMINAL_H_
#define WOSDB_SERVICES_POSIX_TERMINAL_H_

#include <memory>

#include "services/terminal.h"

namespace wos {

std::unique_ptr<Terminal> MakePosixTerminal();

}  // namespace wos

#endif  // WOSDB_SERVICES_POSIX_TERMINAL_H_
