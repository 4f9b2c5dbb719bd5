// What the stages of one run found, kept for the run's own later writers
// (the report page, the database, the audit): unlike the routines' variables
// it lives through the close-down steps, until the run ends.
#ifndef WOSDB_APP_RUN_RESULTS_H_
#define WOSDB_APP_RUN_RESULTS_H_

#include <future>
#include <optional>
#include <vector>

#include "app/audit.h"
#include "app/collaboration_map.h"
#include "app/network_model.h"

namespace wos {

// The final report's figures, as the analysis computed them.
struct ReportStatistics {
  double mean_cosine = 0;           // the lower triangle, zeros included
  double mean_positive_cosine = 0;  // cosine > 0 only
  double lower = 0;                 // Pearson's r = 0 for lower < cosine < upper
  double upper = 0;
  int64_t institutions = 0;         // the matrix's columns
  int64_t publications = 0;         // its records
};

// Why the run ended before its report, when it did (exit status kExitEnded).
enum class EarlyEnd {
  kNone,
  kNoDownload,
  kInstitutionLimit,
  kNoAddresses,
  kZeroColumn,
  kNoEarlierTables,  // the import skipped without the tables of an earlier run
};

struct RunResults {
  std::vector<Network> networks;              // institutions, then countries
  // The report page's maps of `networks`, in their order, drawn on a
  // thread of their own from when the networks were built (with more than
  // one thread); not valid: the page draws them.
  std::shared_future<std::vector<CollaborationMap>> maps;
  std::optional<ReportStatistics> statistics; // when the report was reached
  bool limit_stop = false;                    // the institution limit ended the run
  int64_t addresses = 0;                      // the addresses the institution counting took
  EarlyEnd early_end = EarlyEnd::kNone;       // the stop that ended the run, if any
  AuditCounts audit;                          // what was read, dropped and written
  // The download is not valid UTF-8, so the database read its text as
  // Latin-1 (known once the database began, --sqlite).
  bool download_latin1 = false;
};

}  // namespace wos

#endif  // WOSDB_APP_RUN_RESULTS_H_
