// One work area holding an open table: the current record with its buffer,
// the flags, the open indexes. Internal to the table store (work_area.cc,
// work_area_order.cc, work_areas.cc and structure.cc); the routines use WorkAreas.
//
// Record buffer marks: valid (buf_ holds the current record), changed (a
// field or the deletion flag was written since it was read), appended (the
// record is new and not yet in the table file).
//
// Invariant: a changed buffer is committed (written, indexes updated)
// before the record pointer moves, before a pack, an index build, a copy
// and on close.
#ifndef WOSDB_STORE_WORK_AREA_H_
#define WOSDB_STORE_WORK_AREA_H_

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/error.h"
#include "services/value.h"
#include "store/ntx_index.h"
#include "store/table_file.h"

namespace wos {

// A key: one C field of the table, optionally upper-cased, cut or filled
// to the key length.
struct IndexKey {
  int field = 0;  // 0-based
  bool upper = false;
  int length = 0;
};

struct OpenIndex {
  std::unique_ptr<NtxIndex> index;
  IndexKey key;
};

class WorkArea {
 public:
  // Reports errors to `errors` for the operation `op` names while it runs
  // (the set of areas keeps it; it outlives the area).
  WorkArea(ErrorHandler& errors, const char* const& op, std::unique_ptr<TableFile> table,
           std::string alias);
  ~WorkArea();

  TableFile& table() { return *table_; }
  const std::vector<FieldDef>& fields() const { return table_->fields(); }
  const std::string& alias() const { return alias_; }

  // Reports an error that the operation does not repeat (the handler's
  // answer does not matter), for the running operation.
  void Raise(ErrorInfo info);
  // The error of a failed table, memo or index helper on `file`, for the
  // running operation.
  ErrorInfo TableError(const StoreStatus& st, const std::string& file) const;

  // Record pointer and flags.
  bool Commit();
  void GoTo(int64_t recno);
  void GoTop();
  void GoBottom();
  void Skip(int64_t n);
  int64_t recno() const { return recno_; }
  int64_t count() const { return n_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  void set_found(bool f) { found_ = f; }
  bool AtPhantom() const { return recno_ > n_; }

  // The current record's bytes (loaded when not valid).
  const std::string& Record();
  bool Append();
  // Appends the whole records in `records` (record_length() bytes each, the
  // deletion flag first) as Append() and the writes of all their fields
  // would, each committed; the area stands on the last one. false when a
  // write failed (each failure reported, the records after it still
  // appended, as a run of Append and Commit does).
  bool AppendRecords(std::string_view records);
  // Records first .. last (1 <= first, last <= count()) whole into
  // *records, as GoTo and reads of each would give them; the area then
  // stands on `last`. false when a read fails: *records holds the records
  // before that one, which is left for a read that reports the failure.
  bool ReadRecords(int64_t first, int64_t last, std::string* records);
  void Delete();
  void Recall();
  bool Pack();

  // Fields, 0-based.
  int FieldIndex(std::string_view name) const;  // -1 when missing
  std::string GetStr(int field);
  // GetStr's text in place: good until the next operation on this area.
  std::string_view GetView(int field);
  Number GetNum(int field);
  void PutStr(int field, std::string_view value);
  void PutNum(int field, const Number& value);
  // The text of a memo field of `record`.
  std::string MemoText(const char* record, const FieldDef& f);

  // Indexes.
  std::vector<OpenIndex>& indexes() { return indexes_; }
  int order() const { return order_; }
  void SetOnlyIndex(OpenIndex index);
  void AddIndex(OpenIndex index);
  void CloseIndex(const std::string& file);
  void CloseIndexes();
  std::string KeyOf(const char* record, const IndexKey& key) const;
  NtxIndex::EntrySource SourceFor(RecordScanner* scanner, const IndexKey& key) const;
  bool Seek(std::string_view value);

  // Commits, rewrites the header when needed and flushes everything.
  void Close();

 private:
  void Load();
  void ToPhantom();
  void SyncCursor(NtxIndex& index);
  void SkipInOrder(int64_t n);
  bool MaintainIndexes(bool appended);
  bool RebuildIndexes();
  bool WriteFailed(const StoreStatus& st, const std::string& file);

  ErrorHandler& errors_;
  const char* const& op_;  // the operation running, for error reports
  std::unique_ptr<TableFile> table_;
  std::string alias_;
  std::vector<std::string> names_;        // upper case, per field
  std::vector<std::string> lower_names_;  // the same in lower case
  // Upper-case names of a wide table, looked up in any case without a copy.
  struct UpperHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
  };
  struct UpperEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::unordered_map<std::string, int, UpperHash, UpperEqual> by_name_;

  std::string blank_;
  std::string buf_;
  std::string orig_;  // the record as read, for index upkeep
  std::string memo_view_;  // the memo text GetView last gave
  int64_t n_ = 0;
  int64_t recno_ = 1;
  bool valid_ = false;
  bool changed_ = false;
  bool appended_ = false;
  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  bool header_dirty_ = false;

  std::vector<OpenIndex> indexes_;
  int order_ = -1;
  bool in_sync_ = false;  // the controlling index's cursor is on recno_
};

// An error of `subsystem` with its codes and the answers it allows.
ErrorInfo StoreErrorInfo(const char* subsystem, int gencode, int subcode, bool retry, bool dflt);

// `s` with ASCII letters in upper case.
std::string UpperCopy(std::string_view s);

// The error of a failed create or open of a table, raised by `op`.
ErrorInfo StoreFailureError(const StoreFailure& failure, const char* op);

// Key text of the program's indexes: a field name or upper(field name), in
// any case. Sets *name (upper case) and *upper; false for any other text.
bool ParseKeyText(std::string_view text, std::string* name, bool* upper);

}  // namespace wos

#endif  // WOSDB_STORE_WORK_AREA_H_
