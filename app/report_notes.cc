/*
 * Words the counts and the folder as report lines, writes them to consecutive console rows, and
 * stores the figures in the run's results when there are any.
 */
#include "app/report_notes.h"

#include <algorithm>

namespace wos {

std::vector<std::string> ReportNoteLines(int64_t publications, int64_t addresses,
                                         int64_t institutions, const std::string& folder,
                                         int width) {
  std::vector<std::string> lines = {
      "The report covers " + std::to_string(publications) + " publications, " +
      std::to_string(addresses) + " addresses and " + std::to_string(institutions) +
      " institutions."};
  const std::string where = "The files are in " + (folder.empty() ? "this folder" : folder);
  // At least 4 columns, so that the loop moves on and a full row has room for the three dots.
  const size_t cut = static_cast<size_t>(std::max(width, 4));
  for (size_t at = 0; at < where.size(); at += cut) {
    // A row that is followed by another is full: at width 80 a 250-byte text needs a fourth row,
    // so the third keeps 77 bytes and the dots.
    if (lines.size() == 1 + kReportFolderRows) {
      lines.back().replace(lines.back().size() - 3, 3, "...");
      break;
    }
    lines.push_back(where.substr(at, cut));
  }
  return lines;
}

void ShowReportNotes(Runtime& rt, ReportStatistics figures) {
  const int64_t addresses = rt.results != nullptr ? rt.results->addresses : 0;
  const std::vector<std::string> lines =
      ReportNoteLines(figures.publications, addresses, figures.institutions, rt.fs.Where(),
                      rt.console.screen().cols());
  for (size_t i = 0; i < lines.size(); ++i) {
    rt.console.Note(kReportNotesRow + static_cast<int>(i), lines[i]);
  }
  if (rt.results != nullptr) rt.results->statistics = figures;
}

}  // namespace wos
