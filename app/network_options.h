// The network options: which institutions and pairs reach the network
// files (--min-publications, --top, --min-shared, --max-institutions,
// --thesaurus; RunOptions::network), their check and their short text.
#ifndef WOSDB_APP_NETWORK_OPTIONS_H_
#define WOSDB_APP_NETWORK_OPTIONS_H_

#include <string>

#include "app/run_options.h"

namespace wos {

// The options' lines for --help.
inline constexpr const char* kNetworkOptionsHelp =
    "  --min-publications=N  network files: nodes with at least N publications (1)\n"
    "  --top=N               network files: the N nodes with most publications (0: all)\n"
    "  --min-shared=N        network files: edges with at least N shared publications (1)\n"
    "  --max-institutions=N  network files: leave out publications naming more than\n"
    "                        N institutions (0: no cap)\n"
    "  --thesaurus=FILE      network files: institution name variants (name TAB name)\n";

// "" when every value is in its range, else the message for the first one
// out of it (for the command line, before the run starts):
//   --min-publications=N, --min-shared=N  N >= 1
//   --top=N, --max-institutions=N         N >= 0 (0: all, no cap)
std::string CheckNetworkOptions(const NetworkOptions& options);

// The settings as one short line, for the audit, the report page and the
// network files, e.g.
//   "min-publications 1, top all, min-shared 1, max-institutions none, thesaurus none"
// It holds no two dashes in a row, so it may stand in an XML comment.
std::string NetworkSettingsText(const NetworkOptions& options);

}  // namespace wos

#endif  // WOSDB_APP_NETWORK_OPTIONS_H_
