/*
 * Tests a proposed database file name, first for forbidden characters and then for its ending, and
 * returns the first objection found.
 */
#include "app/sqlite_name.h"

namespace wos {

std::string DatabaseNameProblem(std::string_view name) {
  // The paths go to C calls, which would stop at a NUL and miss the checked ending.
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return "the database is written in the run's folder: give a file name without a folder";
  }
  for (std::string_view ext : {".sqlite", ".sqlite3", ".db"}) {
    // Strictly longer, so a bare ".db" is refused; case counts, so "a.DB" is too.
    if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return "";
  }
  return "the database's file name must end in .sqlite, .sqlite3 or .db";
}

}  // namespace wos
