// Helpers for the import tests: a download made of lines, the whole import
// run in memory, and a reader of the table files that works on their bytes
// alone (independent of the table store under test).
#ifndef WOSDB_TESTS_IMPORT_IMPORT_HELPERS_H_
#define WOSDB_TESTS_IMPORT_IMPORT_HELPERS_H_

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "services/mem_file_system.h"
#include "support/file_over.h"
#include "support/test_runtime.h"

namespace wos::testing {

// The lines joined, each ending with CR LF.
std::string Download(const std::vector<std::string>& lines);

// A record of the download: "PT J", the given lines, "ER".
std::vector<std::string> Record(const std::vector<std::string>& lines);

// Concatenates line lists.
std::vector<std::string> Concat(const std::vector<std::vector<std::string>>& parts);

// `n` characters of readable text that never repeats a word boundary at the
// same place: "w0001 w0002 ..." cut to n (the seed changes the words).
std::string Words(size_t n, int seed = 0);

// Puts `download` into the file system as "data.txt" and runs the import
// (ISI) with the decimals setting 6 and no keys (the waits take Enter).
// Returns the exit status.
int RunImport(TestRuntime& t, const std::string& download);

// A memory file system that notes which threads write blocks (32 KB or
// more) of one file (`watched`), and can make the first of those writes
// fail at once, or lose it: taken without being written, the file's
// settles failing from then on, as a write that failed behind the run.
class BlockWriters : public MemFileSystem {
 public:
  enum class Fault { kNone, kFails, kLost };

  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, int* os_code) override;
  bool Remove(const std::string& name, int* os_code) override;

  std::string watched;
  Fault first_block = Fault::kNone;
  bool failed = false;  // the first block's fault struck
  // The threads that wrote blocks, in order of their first block.
  std::vector<std::thread::id> writers;
  // The watched file's bytes when the run removed it (an index file, say).
  std::string removed;

 private:
  class Noted : public FileOver {
   public:
    Noted(std::unique_ptr<File> f, BlockWriters* fs) : FileOver(std::move(f)), fs_(fs) {}
    int64_t WriteAt(uint64_t offset, const void* buf, size_t n) override;
    bool Settle() override { return !lost_; }

   private:
    BlockWriters* fs_;
    bool lost_ = false;
  };
};

// Imports `download` with one thread, with two, and with two on a file
// system that fails the first block written to `file` (a table that a
// thread of the import writes beside the stage): the second writes its
// first block on another thread than the test's, the third gives up that
// thread's work, which the test's thread does again, without an error
// raised; every file of the three is the same, and so is `file` when the
// run removes it (its bytes then into *removed).
void ExpectOneThreadsTablesBeside(const std::string& download, const std::string& file,
                                  int threads = 2, std::string* removed = nullptr);

// The whole of a file of the host (a real download); "" when unreadable.
std::string ReadHostFile(const std::filesystem::path& path);

struct DbfField {
  std::string name;
  char type = 0;
  int width = 0;
  int decimals = 0;
  int offset = 0;
};

struct DbfRecord {
  bool deleted = false;
  std::vector<std::string> raw;  // the bytes of each field
};

struct DbfTable {
  bool ok = false;
  std::string error;
  unsigned char version = 0;
  uint32_t header_count = 0;
  std::vector<DbfField> fields;
  std::vector<DbfRecord> records;
  std::string memo;  // the whole memo file ("" when none)

  int FieldIndex(std::string_view name) const;  // -1 when absent
  // The raw bytes of a field (C: width bytes; N: the digits as stored).
  std::string Raw(size_t record, std::string_view field) const;
  // C fields without trailing blanks; N fields without leading blanks; a
  // memo field's text from the memo file.
  std::string Text(size_t record, std::string_view field) const;
  // Every record's Text of one field.
  std::vector<std::string> Column(std::string_view field) const;
  size_t size() const { return records.size(); }
};

// Reads `<name>.dbf` (and `<name>.dbt` when the table has memo fields).
DbfTable ReadDbf(const MemFileSystem& fs, const std::string& name);

// The text of the memo starting at block `block` of `memo`.
std::string MemoText(const std::string& memo, long block);

}  // namespace wos::testing

#endif  // WOSDB_TESTS_IMPORT_IMPORT_HELPERS_H_
