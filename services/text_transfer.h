// Fixed-width (SDF) and delimited text transfer between the table of the
// current work area and a text file. The table is reached through
// TransferTable, which the table store implements.
#ifndef WOSDB_SERVICES_TEXT_TRANSFER_H_
#define WOSDB_SERVICES_TEXT_TRANSFER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/transfer_table.h"

namespace wos {

// __DBSDF(export, file, fields): one line per visited record in the
// controlling order, fields in fixed columns, CR LF after each line, byte 26
// after the last; deleted records are left out. `fields` empty: all fields.
bool DBSDFExport(TransferTable& db, const std::string& file,
                 const std::vector<std::string>& fields = {});
// __DBSDF(import, file, all fields): one appended record per line (lines end
// at CR LF only), columns filling the fields in order, short lines padded.
bool DBSDFImport(TransferTable& db, const std::string& file);
// __DBDELIM(export, file, default delimiters, all fields): C fields trimmed
// in double quotes, N fields without leading blanks, joined by commas.
bool DBDELIMExport(TransferTable& db, const std::string& file);
// The same file from lines the caller already has for the `lines` records
// of the current table (none marked deleted): line_of(r, &line) appends
// the line of record r (from 0) without its line end. The fields and the
// file are checked and reported as DBDELIMExport does.
bool DBDELIMExportLines(TransferTable& db, const std::string& file, int64_t lines,
                        const std::function<void(int64_t, std::string*)>& line_of);

}  // namespace wos

#endif  // WOSDB_SERVICES_TEXT_TRANSFER_H_
