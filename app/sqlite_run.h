// The run's database (--sqlite[=FILE]): made beside the dBASE tables in
// the same run, from the whole values the import feeds it, the institution
// analysis and what the run was asked.
//
//   DatabaseRun database(rt, folder, messages);   // before MAIN
//   if (database.start_status() != kExitOk) ...    // refused name, no file
//   MAIN(rt); status = database.Finish();          // after MAIN ended normally
//
// The database is written under a temporary name in the run's folder
// ("<FILE>.partial") and renamed to FILE by Finish. A run that ends
// otherwise (a failure, a cancel: MAIN does not return) destroys the
// DatabaseRun without Finish, which removes the temporary file: nothing
// is left under the final name, and an earlier database there stays as
// it was.
#ifndef WOSDB_APP_SQLITE_RUN_H_
#define WOSDB_APP_SQLITE_RUN_H_

#include <memory>
#include <string>
#include <string_view>

#include "app/runtime.h"
#include "app/sqlite_database.h"
#include "app/sqlite_name.h"
#include "services/text_sink.h"

namespace wos {

class DatabaseRun {
 public:
  // When rt.Options().sqlite is engaged: checks the name, creates the
  // temporary database in `folder` (the run's folder, as a path for the
  // operating system) and hands it to the import (rt.import_records).
  // Otherwise does nothing. Problems are written to `messages`.
  DatabaseRun(Runtime& rt, std::string folder, TextSink& messages);
  ~DatabaseRun();
  DatabaseRun(const DatabaseRun&) = delete;
  DatabaseRun& operator=(const DatabaseRun&) = delete;

  // kExitOk, or the status that ends the run before it starts: kExitUsage
  // for a refused name, kExitError when the database cannot be created.
  int start_status() const { return start_status_; }

  // Call when MAIN has returned: adds the analysis (from cs1 and the
  // networks of rt.results) and the meta table, commits and renames the
  // file to its final name. Returns kExitOk, or kExitError with a message
  // when the database could not be written or the run had no import (a
  // skipped import leaves nothing to write).
  int Finish();

 private:
  void CheckDownload();
  void WriteAnalysis();
  void WritePairs();
  void WriteMeta();
  void Abandon();
  int Fail(std::string_view why);

  Runtime& rt_;
  TextSink& messages_;
  std::string final_path_;
  std::string temp_path_;
  std::string name_;
  std::unique_ptr<SqliteDatabase> db_;
  int start_status_ = 0;  // kExitOk
  bool latin1_ = false;  // the download is not valid UTF-8
  int64_t download_bytes_ = -1;  // -1: no data.txt
};

}  // namespace wos

#endif  // WOSDB_APP_SQLITE_RUN_H_
