// The whole download as one SQLite database: the import's tables with
// their values whole (not cut to the dBASE field widths), the institution
// analysis in long form, and a small meta table.
//
//   core                       nr TEXT PRIMARY KEY, the 32 fields of the table
//   au af em de id             nr -> core, au TEXT, aunr INTEGER
//   wc                         nr -> core, wc TEXT, wcnr INTEGER
//   cs                         nr -> core, csnr INTEGER, cs TEXT, country TEXT
//   csau                       nr -> core, afnr INTEGER, csnr INTEGER
//   cr                         nr -> core, cr, rau TEXT, rpy INTEGER, journalcr, doi TEXT
//   wc10                       sc TEXT, number INTEGER
//   institutions               name TEXT PRIMARY KEY, varname, publications, fractional
//   shares                     publication -> core, institution -> institutions, share
//   pairs                      institution_a, institution_b, shared, cooccurrence, cosine
//   meta                       name, value, bytes, records
//
// Every table that carries nr has it as a foreign key with an index (with
// the record's number beside it where there is one). csau joins af on
// (nr, afnr = aunr) and cs on (nr, csnr); these are indexed but not
// declared as foreign keys: the import's numbers are not unique keys (a
// second "AF " line counts from 1 again) and links to addresses that the
// import dropped as empty stay in csau.
//
// Text is stored as UTF-8: bytes that are not valid UTF-8 become U+FFFD,
// or, for a download read as Latin-1, every byte its Latin-1 character.
// Trailing blanks (the fields' filling) are not stored. A numeric field's
// text becomes an INTEGER or REAL, a blank one NULL.
//
// All of it is written in one transaction with prepared statements, on a
// thread of its own: the calls copy their rows into batches that the
// writing thread binds and inserts, so the import goes on meanwhile; at
// most a few batches wait, so memory stays bounded. The database is
// complete only after Commit. The writer stops at its first failure (a
// full disk) and reports it at Commit. The calls come from one thread.
#ifndef WOSDB_APP_SQLITE_DATABASE_H_
#define WOSDB_APP_SQLITE_DATABASE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/import_records.h"

struct sqlite3;

namespace wos {

class SqliteDatabase : public ImportRecords {
 public:
  // Creates the database file `path` with all its tables and begins the
  // transaction. REQUIRES: nothing exists at `path` (the caller removes
  // it); a symbolic link there is not followed: the open fails. Null and
  // *error on failure.
  static std::unique_ptr<SqliteDatabase> Create(const std::string& path, std::string* error);
  ~SqliteDatabase() override;

  // Text bytes read as Latin-1 rather than UTF-8. REQUIRES: called before
  // the first record (BeforeFirstRecord's hook is the place).
  void set_latin1(bool latin1) { latin1_ = latin1; }
  // Called once, before the first record is stored.
  void BeforeFirstRecord(std::function<void()> hook) { before_first_ = std::move(hook); }

  // One record of an import table; records of other tables (the line
  // table `data`) are not kept.
  void Record(std::string_view table, std::span<const std::string_view> values) override;

  void Institution(std::string_view name, std::string_view varname, int64_t publications,
                   double fractional);
  void Share(std::string_view publication, std::string_view institution, double share);
  void Pair(std::string_view a, std::string_view b, int64_t shared, double cooccurrence,
            double cosine);
  void Meta(std::string_view name, std::string_view value, std::optional<int64_t> bytes,
            std::optional<int64_t> records);

  // The records handed over so far for `table`.
  int64_t Rows(std::string_view table) const;
  // True once any import record was handed over.
  bool has_import() const { return import_rows_ > 0; }

  // Waits for the writing thread, commits and closes the database. False
  // and *error when anything failed since Create (the file is then
  // incomplete; the caller removes it). Call once.
  bool Commit(std::string* error);

  struct Table;  // one table: its columns and insert statement
  struct Cell;   // one value of a row
  struct Batch;  // rows on their way to the writing thread

 private:
  explicit SqliteDatabase(sqlite3* db);
  bool CreateTables();
  void Fail(std::string_view what);
  size_t ImportTable(std::string_view name);
  size_t Named(std::string_view name) const;

  // The caller's side: rows are copied into a batch; a full batch goes to
  // the writing thread, at most kQueued of them waiting.
  void Queue(size_t table, std::span<const Cell> row);
  void Seal();
  void StopWriter();

  // The writing thread's side.
  void WriterLoop();
  void Write(const Batch& batch);
  void Insert(Table& table, std::span<const Cell> row);
  std::string_view Utf8Text(std::string_view s, std::string* scratch) const;

  sqlite3* db_;
  std::vector<Table> tables_;  // fixed once created
  bool latin1_ = false;        // set before the first batch is handed over

  // Caller's side.
  std::vector<int64_t> queued_;   // rows handed over, per table
  size_t last_ = 0;               // the table of the previous Record
  std::unique_ptr<Batch> batch_;  // being filled
  std::function<void()> before_first_;
  int64_t import_rows_ = 0;

  // The hand-over.
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Batch>> full_;  // waiting for the writer
  std::deque<std::unique_ptr<Batch>> free_;  // written, for reuse
  bool done_ = false;                        // no more batches
  std::atomic<bool> failed_{false};
  std::thread writer_;

  // Writing thread's side (the caller's again after StopWriter).
  std::vector<Cell> cells_;            // the row being bound
  std::vector<std::string> scratch_;  // converted texts, alive until the step
  std::string error_;                 // the first failure
};

}  // namespace wos

#endif  // WOSDB_APP_SQLITE_DATABASE_H_
