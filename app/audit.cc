// Counting what a run left in its folder, and the audit's text.
#include "app/audit.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>

#include "app/merge_downloads.h"
#include "app/network_options.h"
#include "app/run_options.h"
#include "app/run_results.h"
#include "services/file_system.h"
#include "services/one_line.h"
#include "services/string_hash.h"
#include "services/value.h"
#include "store/table_file.h"

namespace wos {

namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Null when the table cannot be opened; the cause is dropped, and callers leave out the count that
// needed it.
std::unique_ptr<TableFile> OpenTable(FileSystem& fs, const std::string& name) {
  StoreFailure failure;
  return TableFile::Open(fs, name, false, &failure);
}

const FieldDef* FindField(const TableFile& table, std::string_view name) {
  for (const FieldDef& field : table.fields()) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// The field's bytes in the record, without trailing blanks.
std::string_view FieldText(const char* record, const FieldDef& field) {
  return Trimmed(std::string_view(record + field.offset, static_cast<size_t>(field.width)));
}

using TextSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// Looks the view up first, so a text already held costs no new string.
void Insert(TextSet& set, std::string_view text) {
  if (set.find(text) == set.end()) set.emplace(text);
}

// Visits every record of `table` in record order, read in blocks; false
// when a record could not be read.
template <typename Visit>
bool EveryRecord(TableFile& table, Visit visit) {
  RecordScanner scanner(table);
  const char* record = nullptr;
  int64_t recno = 0;
  while (scanner.Next(&record, &recno)) visit(record);
  // A scan that ends before the last record counts as failed, even with a good status.
  return scanner.status().ok() && recno == table.record_count();
}

// The number of a record key "n<digits>" (none for any other text).
std::optional<int64_t> KeyNumber(std::string_view key) {
  // One "n" and at most 18 digits: the largest number, 10^18 - 1, fits int64_t, so the loop needs
  // no overflow check.
  if (key.size() < 2 || key.size() > 19 || key[0] != 'n') return std::nullopt;
  int64_t n = 0;
  for (const char c : key.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The publications of core without a record in cs, from one pass over both
// tables in step, without holding their keys: when core's keys are record
// keys in rising order (so no two are the same) and cs holds its records
// in that order, as the import writes them. None otherwise, or when a
// record could not be read.
std::optional<int64_t> WithoutAddressInStep(TableFile& core, const FieldDef& core_nr,
                                            TableFile& cs, const FieldDef& cs_nr) {
  RecordScanner addresses(cs);
  const char* address = nullptr;
  int64_t address_recno = 0;
  // The scan of cs stays one record ahead: `address` is the first one not yet matched, and may be
  // read only while `more` holds.
  bool more = addresses.Next(&address, &address_recno);
  // Below any key number, so that "n0" can come first.
  int64_t previous = -1;
  bool in_step = true;
  int64_t without = 0;
  const bool read = EveryRecord(core, [&](const char* record) {
    const std::string_view key = FieldText(record, core_nr);
    const std::optional<int64_t> number = KeyNumber(key);
    // An equal number stops the step as well, since two core records of one key would share their
    // addresses. The rest of core is then read without being compared.
    if (!number || *number <= previous) in_step = false;
    if (!in_step) return;
    previous = *number;
    bool has = false;
    // Takes every address of this publication. With core n1, n2, n3 and cs n1, n1, n3, n1 takes
    // two, n2 finds n3 waiting and is counted, n3 takes the last: the result is 1.
    while (more && FieldText(address, cs_nr) == key) {
      has = true;
      more = addresses.Next(&address, &address_recno);
    }
    if (!has) ++without;
  });
  // Every address taken in step, and every one read.
  if (!read || !in_step || more || !addresses.status().ok() ||
      address_recno != cs.record_count()) {
    // An address left over has a key that core lacks or holds elsewhere in its order, so `without`
    // cannot be relied on; the caller then counts with the keys held.
    return std::nullopt;
  }
  return without;
}

// Distinct countries in cs, and the publications of core without a record
// in cs (a reprint address counts as an address).
void CountAddresses(FileSystem& fs, AuditCounts* audit) {
  // The tables do not change after the report page has counted them.
  const std::string key = std::to_string(FileSizeOf(fs, "cs.dbf")) + " " +
                          std::to_string(FileSizeOf(fs, "core.dbf"));
  // Same sizes as at the last full count: both results in `audit` are kept and neither table is
  // read again.
  if (key == audit->addresses_counted_on) return;
  // Cleared until both counts are done, so that a return halfway leaves no key and the next call
  // counts again.
  audit->addresses_counted_on.clear();
  std::unique_ptr<TableFile> cs = OpenTable(fs, "cs.dbf");
  std::unique_ptr<TableFile> core = OpenTable(fs, "core.dbf");
  if (cs == nullptr) return;
  const FieldDef* nr = FindField(*cs, "NR");
  const FieldDef* country = FindField(*cs, "COUNTRY");
  if (nr == nullptr || country == nullptr) return;
  TextSet countries;
  const bool read = EveryRecord(*cs, [&](const char* record) {
    if (const std::string_view c = FieldText(record, *country); !c.empty()) Insert(countries, c);
  });
  if (!read) return;
  // Stored before core is looked at: the countries need cs alone and stand even when the second
  // count fails.
  audit->countries = static_cast<int64_t>(countries.size());
  if (core == nullptr) return;
  const FieldDef* core_nr = FindField(*core, "NR");
  if (core_nr == nullptr) return;
  if (const std::optional<int64_t> without = WithoutAddressInStep(*core, *core_nr, *cs, *nr)) {
    audit->publications_without_address = *without;
    audit->addresses_counted_on = key;
    return;
  }
  // Otherwise every key of cs, held.
  TextSet keys;
  std::string last_key;  // an address's key is most often its predecessor's
  const bool keys_read = EveryRecord(*cs, [&](const char* record) {
    const std::string_view address_key = FieldText(record, *nr);
    // `last_key` starts out empty, so a blank first key would pass for one already held; the test
    // for an empty set gets it in.
    if (address_key != last_key || keys.empty()) {
      Insert(keys, address_key);
      last_key.assign(address_key);
    }
  });
  if (!keys_read) return;
  int64_t without = 0;
  const bool core_read = EveryRecord(*core, [&](const char* record) {
    if (keys.find(FieldText(record, *core_nr)) == keys.end()) ++without;
  });
  if (!core_read) return;
  audit->publications_without_address = without;
  audit->addresses_counted_on = key;
}

// The singular is for exactly 1: "1 record", but "0 records".
std::string Count(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Below 0 is the mark of a count not taken; 0 is a real result and is shown as such.
std::string Known(int64_t n) { return n < 0 ? "not counted (the analysis did not run)" : std::to_string(n); }

std::string EarlyEndText(EarlyEnd why) {
  switch (why) {
    case EarlyEnd::kNone: break;
    case EarlyEnd::kNoDownload: return "there is no data.txt";
    case EarlyEnd::kInstitutionLimit: return "the limit of institutions";
    case EarlyEnd::kNoAddresses: return "there are no addresses";
    case EarlyEnd::kZeroColumn: return "a column of zeros";
    case EarlyEnd::kNoEarlierTables: return "there are no tables of an earlier run";
  }
  return "no";
}

void AddInputs(const AuditCounts& audit, std::vector<std::string>* lines) {
  if (audit.inputs.empty()) {
    lines->push_back("Input: none imported");
    return;
  }
  lines->push_back(audit.merged ? "Input: " + Count(audit.inputs.size(), "file", "files") +
                                      " merged into data.txt"
                                : std::string("Input: data.txt as it is"));
  const std::string dropped = audit.merged ? " dropped" : " (kept)";
  for (const InputCounts& in : audit.inputs) {
    lines->push_back("  " + OneLine(in.file) + ": " + Count(in.records, "record", "records") + ", " +
                     Count(in.duplicates, "duplicate", "duplicates") + dropped + ", " +
                     std::to_string(in.without_ut) + " without UT, " + std::to_string(in.without_authors) +
                     " without authors, " + std::to_string(in.without_address) +
                     " without any address, " +
                     Count(in.addresses_without_group, "address", "addresses") +
                     " without an author group");
  }
  // A second pass, so that the count lines of the inputs stay together above the single
  // duplicates.
  for (const InputCounts& in : audit.inputs) {
    for (const DuplicateRecord& d : in.duplicate_records) {
      lines->push_back("  duplicate" + dropped + ": " + OneLine(d.ut) + " in " + OneLine(in.file) +
                       ", first in " + OneLine(d.first_file));
    }
  }
}

void AddNetworkSettings(const NetworkOptions& n, std::vector<std::string>* lines) {
  // The thesaurus name is the user's.
  lines->push_back("Network settings: " + OneLine(NetworkSettingsText(n)));
}

// The member pointer picks the count to add up, so one loop serves records, duplicates and missing
// addresses.
int64_t Total(const std::vector<InputCounts>& inputs, int64_t InputCounts::*member) {
  int64_t sum = 0;
  for (const InputCounts& in : inputs) sum += in.*member;
  return sum;
}

}  // namespace

// Must run before AuditText and AuditSummary, which only print what it stores. It may run again:
// files and tables are rebuilt, and inputs are filled only when empty.
void TakeRunCounts(FileSystem& fs, const std::vector<std::string>& written, AuditCounts* audit) {
  // A set gives name order and lists a file once even if both sources name it.
  std::set<std::string> names(written.begin(), written.end());
  names.insert(audit->written_elsewhere.begin(), audit->written_elsewhere.end());
  audit->files.clear();
  audit->tables.clear();
  for (const std::string& name : names) {
    // Files removed since they were written drop out here, and so does the audit, whose size
    // depends on this very list.
    if (name == kAuditFile || !fs.IsPlainFile(name)) continue;
    audit->files.push_back({name, FileSizeOf(fs, name)});
    if (!EndsWith(name, ".dbf")) continue;
    // A table that cannot be opened stays among the files, without a record count.
    if (std::unique_ptr<TableFile> table = OpenTable(fs, name)) {
      audit->tables.push_back({name, table->record_count()});
    }
  }
  // `valid` comes before `get`, which needs a future with a shared state. `get` waits for the
  // count to end, and as the future is shared it can be asked again.
  if (audit->inputs.empty() && names.count("data2.txt") != 0 && audit->counted_download.valid()) {
    if (const std::optional<InputCounts>& counted = audit->counted_download.get()) {
      audit->inputs.push_back(*counted);
    }
  }
  // Still empty when no count was started or it gave nothing; data.txt is then read here. If this
  // fails too, the audit says that none was imported.
  if (audit->inputs.empty() && names.count("data2.txt") != 0) {
    int os_code = 0;
    if (std::unique_ptr<File> download = fs.Open("data.txt", OpenMode::kReadShared, &os_code)) {
      InputCounts counts;
      if (CountDownload(*download, "data.txt", fs, &counts)) audit->inputs.push_back(std::move(counts));
    }
  }
  // Tests the names of this run, not the folder: a words.dbf of an earlier run leaves the three
  // counts as they were, -1 at first.
  if (names.count("words.dbf") == 0) return;
  if (std::unique_ptr<TableFile> words = OpenTable(fs, "words.dbf")) {
    audit->institutions = words->record_count();
  }
  CountAddresses(fs, audit);
}

std::string AuditText(const RunResults& results, const RunOptions& options) {
  const AuditCounts& audit = results.audit;
  std::vector<std::string> lines = {"wosdb audit of the run", ""};
  AddInputs(audit, &lines);
  lines.push_back("");
  AddNetworkSettings(options.network, &lines);
  lines.push_back("Institutions found: " + Known(audit.institutions));
  lines.push_back("Countries found: " + Known(audit.countries));
  lines.push_back("Publications without an address: " + Known(audit.publications_without_address));
  lines.push_back(std::string("Limit stop: ") + (results.limit_stop ? "yes" : "no"));
  lines.push_back("Ended early: " + EarlyEndText(results.early_end));
  if (results.download_latin1) {
    lines.push_back("Database text: read as Latin-1 (the download is not valid UTF-8)");
  }
  lines.push_back("");
  lines.push_back("Tables written: " + std::to_string(audit.tables.size()));
  for (const TableCount& t : audit.tables) {
    lines.push_back("  " + t.table + ": " + Count(t.records, "record", "records"));
  }
  lines.push_back("Files written: " + std::to_string(audit.files.size()));
  for (const WrittenFile& f : audit.files) {
    lines.push_back("  " + f.name + ": " + Count(f.size, "byte", "bytes"));
  }
  std::string text;
  // The line ends are added here alone, to the last line too, so the parts above push bare lines.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string AuditSummary(const RunResults& results) {
  const AuditCounts& audit = results.audit;
  std::string line = "wosdb: audit.txt: ";
  if (audit.inputs.empty()) {
    line += "nothing imported";
  } else {
    // Sums over all inputs: 500 and 300 records with 20 duplicates in the second give "800 records
    // read from 2 files, 20 duplicates dropped" after a merge.
    line += Count(Total(audit.inputs, &InputCounts::records), "record", "records") + " read from " +
            Count(audit.inputs.size(), "file", "files") + ", " +
            Count(Total(audit.inputs, &InputCounts::duplicates), "duplicate", "duplicates") +
            (audit.merged ? " dropped" : " (kept)") + ", " +
            std::to_string(Total(audit.inputs, &InputCounts::without_address)) +
            " without any address";
  }
  line += "; " + Count(audit.tables.size(), "table", "tables") + " and " +
          Count(audit.files.size(), "file", "files") + " written";
  if (results.early_end != EarlyEnd::kNone) line += "; ended early: " + EarlyEndText(results.early_end);
  return line + "\n";
}

bool WriteAudit(FileSystem& fs, const RunResults& results, const RunOptions& options) {
  const std::string text = AuditText(results, options);
  int os_code = 0;
  std::unique_ptr<File> file = fs.Open(std::string(kAuditFile), OpenMode::kCreateExclusive, &os_code);
  // A short write counts as failure; the null test comes first, as there is no file to write to
  // when the open failed.
  return file != nullptr &&
         file->WriteAt(0, text.data(), text.size()) == static_cast<int64_t>(text.size());
}

}  // namespace wos
