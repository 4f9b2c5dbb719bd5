// The files of an earlier run's analysis, removed before this run's
// analysis begins, so that a run that stops before it writes them (the
// institution limit, no addresses, a zero column) leaves none of them
// beside its own tables.
#ifndef WOSDB_APP_EARLIER_RESULTS_H_
#define WOSDB_APP_EARLIER_RESULTS_H_

#include "app/runtime.h"

namespace wos {

// Removes each file the analysis writes (cs1, words, matrix, matrix2,
// coocc, cosine and their text exports) that is there. A file that is
// there but cannot be removed (read-only, in use, a directory) raises the
// create error of that file, as its own creation would report it, with its
// operating-system code: Retry tries again, Default leaves it and goes on
// (its creation then reports again), Quit ends the run.
void RemoveEarlierResults(Runtime& rt);

}  // namespace wos

#endif  // WOSDB_APP_EARLIER_RESULTS_H_
