// The network options' settings as one short text (--min-publications,
// --top, --min-shared, --max-institutions, --thesaurus; RunOptions::network;
// the command line checks their ranges), for the audit, the report page and
// the network files.
#ifndef WOSDB_APP_NETWORK_OPTIONS_H_
#define WOSDB_APP_NETWORK_OPTIONS_H_

#include <string>

#include "app/run_options.h"

namespace wos {

// For example
//   "min-publications 1, top all, min-shared 1, max-institutions no limit, thesaurus none"
// It holds no two dashes in a row, so it may also stand in an XML comment.
std::string NetworkSettingsText(const NetworkOptions& options);

}  // namespace wos

#endif  // WOSDB_APP_NETWORK_OPTIONS_H_
