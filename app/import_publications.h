// The publication builder of the import: core's records with their
// single-line and multi-line fields, and the name lists au, af and em.
#ifndef WOSDB_APP_IMPORT_PUBLICATIONS_H_
#define WOSDB_APP_IMPORT_PUBLICATIONS_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "app/import_thread.h"
#include "app/line_table.h"
#include "app/runtime.h"

namespace wos::isi {

// The line table from the lines of "data2.txt" (`bytes` of them; work area
// 1 current, the table empty), with the publication tables built from its
// lines as they are appended, and with threads to spare the cited
// references too; what was not built is then to be built from the finished
// line table. With `table_beside` (and threads to spare) the line table is
// appended to on a thread of its own; when that thread gave up, the stage
// is to be done again. The stage's progress counts `done()` of `bytes`
// (without `done`, the bytes the reader took).
LineStage ImportSplitWithPublications(Runtime& rt, LineReader& reader, int64_t bytes,
                                      bool table_beside,
                                      const std::function<int64_t()>& done = nullptr);

// One core record per publication, with au, af and em, from the finished
// line table; nothing when `built` (the line table's load built them).
void BuildPublications(Runtime& rt, bool built);

// The index "au" of af on its full names, with the stage's screen. With
// threads to spare (and nothing else taking the import's records) it is
// built on a thread of its own, beside the address stage, which does not
// read it; that thread is returned, to be ended by FinishFullNameIndex
// (or, on the way out of a stopped run, by its end, which waits for the
// index).
std::unique_ptr<ImportThread> IndexFullNames(Runtime& rt);
// Waits for the index built beside; when that thread gave up, builds it
// here (reporting what goes wrong).
void FinishFullNameIndex(Runtime& rt, std::unique_ptr<ImportThread> beside);

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_PUBLICATIONS_H_
