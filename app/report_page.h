// report.html: one self-contained page (no script, no file or address from
// elsewhere) that shows a run's results for reading in a browser: the
// inputs, the final report's statistics with what they mean, the top
// institutions and countries, the strongest pairs and the collaboration
// maps. Every text from the download is escaped (HtmlEscaped), and the page
// holds no date or time, so the same run always writes the same bytes.
#ifndef WOSDB_APP_REPORT_PAGE_H_
#define WOSDB_APP_REPORT_PAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/audit.h"
#include "app/run_options.h"
#include "app/run_results.h"
#include "app/runtime.h"

namespace wos {

// A table of the run's folder and its record count (from its header).
struct FolderTable {
  std::string table;  // 'core', 'cs', ...
  int64_t records = 0;
};

// Everything the page is written from.
struct ReportPageInput {
  std::vector<FolderTable> tables;      // the tables present, in a fixed order
  const RunResults* results = nullptr;  // networks, statistics, early end; null: none
  // The audit's counts as they stand when the page is written: the inputs,
  // and, when the analysis ran, the institutions, countries and
  // publications without an address (-1: not counted).
  AuditCounts audit;
  NetworkOptions network;  // the settings the networks were filtered with
  int64_t map_top = 100;   // institutions drawn on the map
  int64_t list_top = 20;   // rows of each top list and pair list
};

// The page's bytes.
std::string ReportPage(const ReportPageInput& input);

// How the page maps `network`: countries all, institutions the first
// `map_top` (RunOptions::map_top).
MapOptions ReportMapOptions(const Network& network, int64_t map_top);

// The input of a run: the tables' record counts read from their headers,
// what the stages left in rt.results, and the audit's counts of the files
// the run wrote so far (none when rt.fs does not note what is written).
ReportPageInput ReportPageInputOf(Runtime& rt);

// Writes report.html into the run's folder. A page that cannot be written
// is left out silently; no other file is touched.
void WriteReportPage(Runtime& rt);

}  // namespace wos

#endif  // WOSDB_APP_REPORT_PAGE_H_
