// The end of a run that skipped the import in a folder without the tables
// of an earlier run: one message instead of a box for every table that the
// later stages would miss.
#ifndef WOSDB_APP_NO_EARLIER_TABLES_H_
#define WOSDB_APP_NO_EARLIER_TABLES_H_

#include "app/runtime.h"

namespace wos {

// Shows the message at row 10, column 10, waits for a key, closes down and
// ends the run early (kExitEnded).
[[noreturn]] void NoEarlierTablesStop(Runtime& rt);

}  // namespace wos

#endif  // WOSDB_APP_NO_EARLIER_TABLES_H_
