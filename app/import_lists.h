// The list tables of the import: de, id and wc split from core's lists,
// and core's reference strings.
#ifndef WOSDB_APP_IMPORT_LISTS_H_
#define WOSDB_APP_IMPORT_LISTS_H_

#include <string>
#include <vector>

#include "app/runtime.h"

namespace wos::isi {


// The items of a list "a; b; c" as the list tables hold them: split at
std::vector<std::string> ListItems(std::string v);

// de, id and wc from core, then the reference string of every core record.
void BuildListTables(Runtime& rt);

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_LISTS_H_
