// The exit statuses of a run, for the scripts that start it.
#ifndef WOSDB_APP_EXIT_STATUS_H_
#define WOSDB_APP_EXIT_STATUS_H_

namespace wos {

constexpr int kExitOk = 0;        // the run reached its report (or was cancelled at a key wait)
constexpr int kExitError = 1;     // the error report ended the run
constexpr int kExitUsage = 2;     // a usage error or refused input: nothing was written
constexpr int kExitEnded = 3;     // ended early: no download, the institution limit,
                                  // no addresses, a zero column
constexpr int kExitBusy = 4;      // another run is using the folder

}  // namespace wos

#endif  // WOSDB_APP_EXIT_STATUS_H_
