// The abstract export of the import: "abstract.txt" from core's abstracts.
#ifndef WOSDB_APP_IMPORT_ABSTRACTS_H_
#define WOSDB_APP_IMPORT_ABSTRACTS_H_

#include "app/runtime.h"

namespace wos::isi {

// "temp.txt" with one line "nr| abstract" per core record that has one,
// then "abstract.txt", the same without the capture's empty first line.
void ExportAbstracts(Runtime& rt);

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_ABSTRACTS_H_
