// Feeds arbitrary bytes to the table store as a table file and a memo file:
// opens them, reads every record and field, and packs a copy. Shared by the
// fuzz target and the corpus replay test.
//
// Input: a 2-byte little-endian length n, then n bytes of table file, then
// the memo file (the rest). Shorter inputs give an empty memo file.
#ifndef WOSDB_TESTS_FUZZ_TABLE_FUZZ_INPUT_H_
#define WOSDB_TESTS_FUZZ_TABLE_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "services/error.h"
#include "services/mem_file_system.h"
#include "services/settings.h"
#include "store/work_areas.h"

namespace wos::fuzz {

// Answers Default when allowed and Retry never; an error with neither
// ends the run as Quit does.
class DefaultingErrors : public ErrorHandler {
 public:
  Choice Raise(const ErrorInfo& info) override {
    if (info.can_default) return Choice::kDefault;
    throw RunEnd{1};
  }
};

inline void VisitAll(WorkAreas& db) {
  const int fields = db.FCOUNT();
  for (db.DBGOTOP(); !db.Eof(); db.DBSKIP(1)) {
    for (int i = 1; i <= fields; ++i) {
      if ((*db.Fields())[i - 1].type == 'N') {
        (void)db.NumAt(i);
      } else {
        (void)db.StrAt(i);
      }
    }
    (void)db.Deleted();
  }
}

inline void FuzzTableInput(const uint8_t* data, size_t size) {
  size_t table_size = size >= 2 ? (data[0] | (data[1] << 8)) : 0;
  const uint8_t* rest = data + (size >= 2 ? 2 : size);
  size_t rest_size = size >= 2 ? size - 2 : 0;
  if (table_size > rest_size) table_size = rest_size;
  const std::string table(reinterpret_cast<const char*>(rest), table_size);
  const std::string memo(reinterpret_cast<const char*>(rest) + table_size,
                         rest_size - table_size);
  MemFileSystem fs;
  Settings settings;
  DefaultingErrors errors;
  for (const char* name : {"t", "p"}) {
    fs.SetFile(std::string(name) + ".dbf", table);
    fs.SetFile(std::string(name) + ".dbt", memo);
  }
  try {
    WorkAreas db(fs, errors, settings);
    if (db.DBUSEAREA("t")) {
      VisitAll(db);
      db.DBGOBOTTOM();
      db.DBSKIP(-1);
      db.DBCLOSEAREA();
    }
    if (db.DBUSEAREA("p")) {
      db.DBGOTO(1);
      db.DBDELETE();
      db.DBPACK();
      VisitAll(db);
      if (db.FCOUNT() > 0 && (*db.Fields())[0].type == 'C') {
        db.DBCREATEINDEX("p", (*db.Fields())[0].name);
        VisitAll(db);
      }
      db.DBCOPY("q");
      db.DBCLOSEALL();
    }
  } catch (const RunEnd&) {
    // An error that allows no default ends the run, as Quit does.
  }
}

}  // namespace wos::fuzz

#endif  // WOSDB_TESTS_FUZZ_TABLE_FUZZ_INPUT_H_
