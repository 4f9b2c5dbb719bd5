// An open table file (and its memo file): records by number, the header
// rewrite, and block reads for builds and packs. The byte layout is at the
// top of dbf_format.cc.
//
// Appended records collect in a write-behind buffer (they are contiguous at
// the end of the file) and reach the file in blocks of about 64 KB, and so
// do records changed in place in record order;
// sequential reads load a block of records at a time. Both are kept
// consistent with in-place writes. The header's record count and the
// end-of-file byte are written by RewriteHeader, which the work area calls
// when the table is closed after appends or packed.
#ifndef WOSDB_STORE_TABLE_FILE_H_
#define WOSDB_STORE_TABLE_FILE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/file_system.h"
#include "store/dbf_format.h"
#include "store/memo_file.h"
#include "store/status.h"

namespace wos {

// A failed create or open: what to report and which choices it allows.
struct StoreFailure {
  StoreStatus status;
  std::string file;
  bool can_retry = false;
  bool can_default = false;
};

class TableFile {
 public:
  ~TableFile();  // writes pending appends (errors are not reported here)
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  // Creates `name` (".dbf" added when it has no extension), replacing an
  // existing file, and its memo file when a field is of type M. `fields`
  // are normalised (upper-case names cut to 10, memo width 10, offsets).
  static std::unique_ptr<TableFile> Create(FileSystem& fs, const std::string& name,
                                           const std::vector<FieldDef>& fields,
                                           StoreFailure* failure);
  // Opens `name` (".dbf" added), exclusively read-write or shared read-only.
  static std::unique_ptr<TableFile> Open(FileSystem& fs, const std::string& name,
                                         bool exclusive, StoreFailure* failure);

  const std::string& file_name() const { return name_; }
  const std::vector<FieldDef>& fields() const { return fields_; }
  int header_length() const { return header_length_; }
  int record_length() const { return record_length_; }
  bool exclusive() const { return exclusive_; }
  MemoFile* memo() { return memo_.get(); }
  // Records in the file plus those waiting in the write-behind buffer.
  int64_t record_count() const { return file_records_ + pending_records_; }

  // REQUIRES: 1 <= recno <= record_count(); dst holds record_length() bytes.
  StoreStatus Read(int64_t recno, char* dst);
  // REQUIRES: 1 <= recno <= record_count() + 1 (the latter appends).
  StoreStatus Write(int64_t recno, const char* src);
  // Appends `n` records from `src` as Write(record_count() + 1, ...) of each
  // in turn would; *taken is the number appended (all of them, or up to and
  // including the one whose write failed, which stays pending as Write's does).
  StoreStatus Append(const char* src, int64_t n, int64_t* taken);
  // Writes the pending appended records and the records changed in place.
  StoreStatus Flush();
  // Flushes, writes the 32-byte header with today's date and the record
  // count and, for an exclusive table, the end-of-file byte after the last
  // record, cutting the file there.
  StoreStatus RewriteHeader();

  // Reads up to `n` records from `first` straight from the file (after a
  // Flush); *got is the number read.
  StoreStatus ReadBlock(int64_t first, int64_t n, char* dst, int64_t* got);

  // Pack: visits records 1..N in order; `visit` may change the record and
  // says what to do with it. Kept records move down to the next free
  // position (records already in place and unchanged are not rewritten).
  // Then the count becomes the number kept and, when records were removed,
  // the header is rewritten.
  enum class PackAction { kDrop, kKeep, kKeepChanged };
  StoreStatus Pack(const std::function<PackAction(char* record, StoreStatus* st)>& visit);

  int last_os_code() const;

 private:
  TableFile(FileSystem& fs, std::unique_ptr<File> file, std::string name);
  StoreStatus WriteAt(uint64_t offset, const char* data, size_t n);
  // Where pending_ starts in the file, and its k-th record.
  uint64_t PendingOffset() const;
  const char* PendingRecord(int64_t k) const;
  StoreStatus FlushTo(uint64_t boundary);
  uint64_t OffsetOf(int64_t recno) const;
  // A block of records of the file held for reads.
  struct CachedBlock {
    std::vector<char> bytes;
    int64_t first = 0;
    int64_t count = 0;
    uint64_t last_use = 0;
    bool whole = false;  // all of the table when it was loaded
    int64_t marked_first = 0;  // records changed in place, not yet written
    int64_t marked_last = -1;
    bool Holds(int64_t recno) const { return recno >= first && recno < first + count; }
  };
  // Writes the records changed in place that `block` holds back.
  StoreStatus WriteMarked(CachedBlock& block);
  // The cached copy of `recno`, or nullptr.
  char* CachedRecord(int64_t recno);
  bool ContinuesAStream(int64_t recno) const;
  StoreStatus LoadBlock(int64_t recno, CachedBlock& block);
  void DropCache();

  FileSystem& fs_;
  std::unique_ptr<File> file_;
  std::unique_ptr<MemoFile> memo_;
  std::string name_;
  std::vector<FieldDef> fields_;
  int header_length_ = 0;
  int record_length_ = 1;
  bool exclusive_ = true;
  bool has_memo_ = false;

  // Writes the run of records changed in place.
  StoreStatus FlushDirty();

  int64_t file_records_ = 0;     // records written in full to the file
  std::vector<char> pending_;    // appended records after file_records_
  int64_t pending_records_ = 0;
  int64_t pending_skip_ = 0;     // bytes of the first of them in the file
  std::vector<char> straddle_;   // that record whole, when pending_skip_ > 0
  std::vector<char> tail_;       // reused for the rest of a partial write
  std::vector<char> dirty_;      // records dirty_first_ ... changed in place
  int64_t dirty_first_ = 0;
  int64_t dirty_records_ = 0;
  // Reads keep two blocks (two visits interleaved, or a visit and the
  // seeks between its steps, each keep theirs) and one isolated record,
  // which does not push a block out.
  static constexpr int kCachedBlocks = 2;
  CachedBlock blocks_[kCachedBlocks];
  CachedBlock single_;
  uint64_t uses_ = 0;
  int64_t last_reads_[kCachedBlocks] = {-1, -1};  // the latest records read
};

// Reads the records of a table in order in blocks of about 64 KB, straight
// from the file (for index builds and copies).
class RecordScanner {
 public:
  explicit RecordScanner(TableFile& table);
  // The next record and its number; false at the end or on a read failure
  // (then status() is not ok).
  bool Next(const char** record, int64_t* recno);
  StoreStatus status() const { return status_; }

 private:
  TableFile& table_;
  std::vector<char> block_;
  int64_t block_first_ = 1;
  int64_t block_count_ = 0;
  int64_t next_ = 1;
  StoreStatus status_;
};

// About 64 KB worth of records, at least one.
int64_t RecordsPerBlock(int record_length);

}  // namespace wos

#endif  // WOSDB_STORE_TABLE_FILE_H_
