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
// All of it is written in one transaction with prepared statements; the
// database is complete only after Commit. The writer stops at its first
// failure (a full disk) and reports it at Commit.
#ifndef WOSDB_APP_SQLITE_DATABASE_H_
#define WOSDB_APP_SQLITE_DATABASE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

  // Text bytes read as Latin-1 rather than UTF-8 (set before the first
  // record of the import).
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

  // The records stored so far in `table`.
  int64_t Rows(std::string_view table) const;
  // True once any import record was stored.
  bool has_import() const { return import_rows_ > 0; }

  // Commits and closes the database. False and *error when anything failed
  // since Create (the file is then incomplete; the caller removes it).
  bool Commit(std::string* error);

  struct Table;  // one table: its columns and insert statement
  struct Cell;   // one value of a row

 private:
  explicit SqliteDatabase(sqlite3* db);
  bool CreateTables();
  void Insert(Table& table, std::span<const Cell> row);
  std::string_view Utf8Text(std::string_view s, std::string* scratch) const;
  void Fail(std::string_view what);
  Table* ImportTable(std::string_view name);
  Table& Named(std::string_view name);

  sqlite3* db_;
  std::vector<Table> tables_;
  Table* last_ = nullptr;  // the table of the previous Record
  std::vector<Cell> cells_;            // the row of the current Record
  std::vector<std::string> scratch_;  // converted texts, alive until the step
  std::function<void()> before_first_;
  bool latin1_ = false;
  int64_t import_rows_ = 0;
  std::string error_;  // the first failure
};

}  // namespace wos

#endif  // WOSDB_APP_SQLITE_DATABASE_H_
