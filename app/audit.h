// The audit of a run: what was read from each download, what the merge
// dropped, what the run wrote. The counts live in rt.results->audit for
// every writer at the end of the run (the report page, the database); the
// file "audit.txt" shows them, and an unattended run sums them up on
// standard error. The text holds no date or time: two runs on the same
// input give the same audit.
#ifndef WOSDB_APP_AUDIT_H_
#define WOSDB_APP_AUDIT_H_

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wos {

class FileSystem;
struct RunOptions;
struct RunResults;

inline constexpr std::string_view kAuditFile = "audit.txt";

// A record whose accession number appeared in an earlier record.
struct DuplicateRecord {
  std::string ut;
  std::string first_file;  // the input that had it first
};

// The records of one input file.
struct InputCounts {
  std::string file;
  int64_t records = 0;                  // records read (duplicates included)
  int64_t duplicates = 0;               // dropped by the merge (repeated in data.txt)
  int64_t without_ut = 0;
  int64_t without_authors = 0;          // no AU line
  int64_t without_address = 0;          // neither C1 nor RP line
  int64_t addresses_without_group = 0;  // C1 addresses not led by "[authors]"
  std::vector<DuplicateRecord> duplicate_records;  // in file order
};

struct TableCount {
  std::string table;  // file name, e.g. "core.dbf"
  int64_t records = 0;
};

struct WrittenFile {
  std::string name;
  int64_t size = 0;
};

struct AuditCounts {
  // The FILE arguments as merged, or data.txt as the import read it (then
  // duplicates are counted but stay); empty when nothing was imported.
  std::vector<InputCounts> inputs;
  bool merged = false;
  // Of the tables this run wrote, in name order.
  std::vector<TableCount> tables;
  // -1 where the table to count them in is not there.
  int64_t institutions = -1;                  // distinct names in words
  int64_t countries = -1;                     // distinct countries in cs
  int64_t publications_without_address = -1;  // core records without a cs record
  // The sizes of cs.dbf and core.dbf those two counts were taken on (empty
  // when they were not): a later count on tables of the same sizes keeps them.
  std::string addresses_counted_on;
  // Files a writer of the run made in the folder without the run's
  // FileSystem (a library writing its own file): their names, added by
  // that writer, so that TakeRunCounts lists them with the others.
  std::vector<std::string> written_elsewhere;
  // The files this run wrote that are still there, in name order (the audit
  // itself not among them).
  std::vector<WrittenFile> files;
  // data.txt's records counted beside the run from its start (with more
  // than one thread), for the count of the input; nothing when data.txt
  // could not be read then.
  std::shared_future<std::optional<InputCounts>> counted_download;
};

// Fills the end-of-run part of `audit` from the run's folder: the files of
// `written` (names the run created or changed) that still exist, the record
// counts of those that are tables and, when the run wrote words (the
// analysis ran), the institutions, countries and publications without an
// address. When
// `audit->inputs` is empty and the run rewrote data.txt into data2.txt, the
// records of data.txt are counted as its single input.
void TakeRunCounts(FileSystem& fs, const std::vector<std::string>& written, AuditCounts* audit);

// The text of "audit.txt" (CR LF line ends like the program's other text
// files), with the network settings of `options`, and the one-line summary
// for standard error (with its line end).
std::string AuditText(const RunResults& results, const RunOptions& options);
std::string AuditSummary(const RunResults& results);

// Writes AuditText into "audit.txt" of `fs`; false when it cannot.
bool WriteAudit(FileSystem& fs, const RunResults& results, const RunOptions& options);

}  // namespace wos

#endif  // WOSDB_APP_AUDIT_H_
