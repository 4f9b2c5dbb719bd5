// The final report's added lines: how many publications, addresses and
// institutions went into it and where the files are. They stand on free
// rows of the report screen (row 18 the counts, rows 19 to 21 the folder);
// a plain log gets them on standard error, so that its standard output
// stays as it was.
#ifndef WOSDB_APP_REPORT_NOTES_H_
#define WOSDB_APP_REPORT_NOTES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime.h"

namespace wos {

inline constexpr int kReportNotesRow = 18;
inline constexpr int kReportFolderRows = 3;

// The lines, the folder's broken at `width` columns (at most
// kReportFolderRows of them, the last one ending in "..." when cut).
std::vector<std::string> ReportNoteLines(int64_t publications, int64_t addresses,
                                         int64_t institutions, const std::string& folder,
                                         int width);

// Shows them for the report that is on the screen, and keeps the figures in
// rt.results->statistics.
void ShowReportNotes(Runtime& rt, ReportStatistics figures);

}  // namespace wos

#endif  // WOSDB_APP_REPORT_NOTES_H_
