// The abstract export of the import: "abstract.txt" from core's abstracts.
#ifndef WOSDB_APP_IMPORT_ABSTRACTS_H_
#define WOSDB_APP_IMPORT_ABSTRACTS_H_

#include <memory>

#include "app/import_thread.h"
#include "app/runtime.h"

namespace wos::isi {

// "temp.txt" with one line "nr| abstract" per core record that has one,
// then "abstract.txt", the same without the capture's empty first line.
// With threads to spare (and nothing else taking the import's records)
// both are written on a thread of its own, beside the category profile,
// which neither reads nor writes them; that thread is returned, to be
// ended by FinishAbstracts (or, on the way out of a stopped run, by its
// end, which waits for the files).
std::unique_ptr<ImportThread> ExportAbstracts(Runtime& rt);
// Waits for the files written beside; when that thread gave up, writes
// them here (reporting what goes wrong).
void FinishAbstracts(Runtime& rt, std::unique_ptr<ImportThread> beside);

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_ABSTRACTS_H_
