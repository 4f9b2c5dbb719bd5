// The file name of the run's database (--sqlite[=FILE]).
#ifndef WOSDB_APP_SQLITE_NAME_H_
#define WOSDB_APP_SQLITE_NAME_H_

#include <string>
#include <string_view>

namespace wos {

// The database's name when --sqlite gives none.
inline constexpr std::string_view kDefaultDatabaseName = "wos.sqlite";

// Why `name` cannot be the database's file name, or "" when it can: it
// must be a plain name in the run's folder (no folder part) ending in
// ".sqlite", ".sqlite3" or ".db", so that it can never replace a file of
// the run's own or one outside the folder.
std::string DatabaseNameProblem(std::string_view name);

}  // namespace wos

#endif  // WOSDB_APP_SQLITE_NAME_H_
