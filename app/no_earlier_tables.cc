/*
 * Reports that no earlier tables exist, then leaves by exception.
 */
#include "app/no_earlier_tables.h"

#include "app/exit_status.h"

namespace wos {

void NoEarlierTablesStop(Runtime& rt) {
  rt.ClearScreen();
  rt.Say(10, 10, " There are no tables of an earlier run here.");
  rt.NoteEarlyEnd(EarlyEnd::kNoEarlierTables);
  rt.console.WAIT(rt.out);
  ClearAll(rt);
  // Throwing keeps the [[noreturn]] promise: control never returns to the caller.
  throw RunEnd{kExitEnded};
}

}  // namespace wos
