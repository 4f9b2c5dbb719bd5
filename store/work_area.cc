// The work area: the open table, its record pointer and flags, the record
// buffer and its fields.
//
// Flags after each move (position, EOF, BOF; FOUND is cleared by every
// move and set only by a successful locate or seek):
//
//   open / go top / go bottom, empty table   phantom      true   true
//   go to an existing record                 that record  false  false
//   go to 0 or beyond N                      phantom      true   true
//   skip forward past the last record        phantom      true   false
//   skip backward from the first record      first        false  true
//   append                                   new record   false  false
//
// With a controlling index, go top, go bottom and skip follow the index's
// cursor; the cursor is put back on the current record (Position) before
// Next/Prev whenever something else may have moved it.
#include "store/work_area.h"

#include <algorithm>
#include <cstring>

#include "services/ascii.h"
#include "services/subcodes.h"

namespace wos {

namespace {

constexpr size_t kLinearLookupFields = 16;

}  // namespace

std::string UpperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

ErrorInfo StoreErrorInfo(const char* subsystem, int gencode, int subcode, bool retry, bool dflt) {
  ErrorInfo info;
  info.subsystem = subsystem;
  info.gencode = gencode;
  info.subcode = subcode;
  info.can_retry = retry;
  info.can_default = dflt;
  return info;
}

ErrorInfo StoreFailureError(const StoreFailure& failure, const char* op) {
  ErrorInfo info = StoreErrorInfo("DBFNTX", failure.status.gencode, failure.status.subcode, failure.can_retry,
                        failure.can_default);
  info.filename = failure.file;
  info.os_code = failure.status.os_code;
  info.caller = op;
  return info;
}

WorkArea::WorkArea(ErrorHandler& errors, const char* const& op, std::unique_ptr<TableFile> table,
                   std::string alias)
    : errors_(errors), op_(op), table_(std::move(table)), alias_(std::move(alias)) {
  blank_.assign(static_cast<size_t>(table_->record_length()), ' ');
  buf_ = blank_;
  const auto& f = table_->fields();
  for (size_t i = 0; i < f.size(); ++i) {
    names_.push_back(f[i].name);
    lower_names_.push_back(f[i].name);
    for (char& c : lower_names_.back()) {
      c = AsciiLower(c);
    }
    // A name with a lower-case letter is never found (names are looked up
    // in upper case), so only upper-case names go in.
    if (f.size() > kLinearLookupFields && UpperCopy(f[i].name) == f[i].name) {
      by_name_.emplace(f[i].name, static_cast<int>(i));
    }
  }
  n_ = table_->record_count();
  GoTop();
}

WorkArea::~WorkArea() = default;

void WorkArea::Raise(ErrorInfo info) {
  if (info.caller.empty()) info.caller = op_;
  errors_.Raise(info);
}

ErrorInfo WorkArea::TableError(const StoreStatus& st, const std::string& file) const {
  ErrorInfo info = StoreErrorInfo("DBFNTX", st.gencode, st.subcode, false, false);
  info.filename = file;
  info.os_code = st.os_code;
  info.caller = op_;
  if (st.gencode == kErrRead) info.can_retry = info.can_default = true;
  return info;
}

// A write error allows neither retry nor default; should the handler
// return all the same, the operation gives up.
bool WorkArea::WriteFailed(const StoreStatus& st, const std::string& file) {
  Raise(TableError(st, file));
  return false;
}

void WorkArea::ToPhantom() {
  recno_ = n_ + 1;
  buf_ = blank_;
  valid_ = true;
  changed_ = appended_ = false;
  eof_ = bof_ = true;
}

void WorkArea::Load() {
  if (valid_) return;
  if (AtPhantom()) {
    buf_ = blank_;
    valid_ = true;
    return;
  }
  const bool read = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    StoreStatus st = table_->Read(recno_, buf_.data());
    if (st.ok()) return std::nullopt;
    return TableError(st, table_->file_name());
  });
  if (!read) buf_ = blank_;
  valid_ = true;
  if (!indexes_.empty()) orig_ = buf_;
}

const std::string& WorkArea::Record() {
  Load();
  return buf_;
}

bool WorkArea::Commit() {
  if (!changed_ || AtPhantom()) return true;
  const bool appended = appended_;
  StoreStatus st = table_->Write(recno_, buf_.data());
  changed_ = appended_ = false;
  if (!st.ok()) {
    n_ = table_->record_count();
    if (recno_ > n_) ToPhantom();
    return WriteFailed(st, table_->file_name());
  }
  return MaintainIndexes(appended);
}

void WorkArea::GoTo(int64_t recno) {
  Commit();
  found_ = false;
  in_sync_ = false;
  if (recno >= 1 && recno <= n_) {
    recno_ = recno;
    valid_ = false;
    eof_ = bof_ = false;
  } else {
    ToPhantom();
  }
}

void WorkArea::GoTop() {
  if (order_ < 0) {
    GoTo(1);
    return;
  }
  Commit();
  const uint32_t r = indexes_[order_].index->First();
  GoTo(r == 0 ? 0 : r);
  in_sync_ = r != 0;
}

void WorkArea::GoBottom() {
  if (order_ < 0) {
    GoTo(n_);
    return;
  }
  Commit();
  const uint32_t r = indexes_[order_].index->Last();
  GoTo(r == 0 ? 0 : r);
  in_sync_ = r != 0;
}

void WorkArea::Skip(int64_t n) {
  Commit();
  if (n == 0) {
    valid_ = false;  // re-read, flags kept
    return;
  }
  if (order_ >= 0) {
    SkipInOrder(n);
    return;
  }
  if (n > 0) {
    if (!AtPhantom()) GoTo(recno_ + n);
    bof_ = false;
    return;
  }
  if (n_ == 0) {
    ToPhantom();
    return;
  }
  if (-n >= recno_) {
    GoTo(1);
    bof_ = true;
  } else {
    GoTo(recno_ + n);
  }
  eof_ = false;
}

bool WorkArea::Append() {
  Commit();
  ++n_;
  recno_ = n_;
  buf_ = blank_;
  if (!indexes_.empty()) orig_ = blank_;  // as Load keeps it: for index upkeep only
  valid_ = changed_ = appended_ = true;
  eof_ = bof_ = found_ = false;
  header_dirty_ = true;
  in_sync_ = false;
  return true;
}

bool WorkArea::AppendRecords(std::string_view records) {
  const size_t r = static_cast<size_t>(table_->record_length());
  if (records.size() < r) return true;
  bool ok = Commit();
  if (!indexes_.empty()) {
    // Every record's keys go into the indexes as it is committed.
    for (size_t at = 0; at + r <= records.size(); at += r) {
      Append();
      buf_.assign(records.substr(at, r));
      ok = Commit() && ok;
    }
    return ok;
  }
  const int64_t n = static_cast<int64_t>(records.size() / r);
  for (int64_t done = 0; done < n;) {
    int64_t taken = 0;
    const StoreStatus st = table_->Append(records.data() + done * static_cast<int64_t>(r),
                                          n - done, &taken);
    done += taken;
    if (!st.ok()) ok = WriteFailed(st, table_->file_name());
  }
  n_ = table_->record_count();
  recno_ = n_;
  buf_.assign(records.substr((static_cast<size_t>(n) - 1) * r, r));
  valid_ = true;
  changed_ = appended_ = false;
  eof_ = bof_ = found_ = false;
  header_dirty_ = true;
  in_sync_ = false;
  return ok;
}

bool WorkArea::ReadRecords(int64_t first, int64_t last, std::string* records) {
  if (first > last) {
    records->clear();
    return true;
  }
  if (first < 1 || last > n_) {
    records->clear();
    return false;
  }
  Commit();
  // Straight from the file into *records (its size kept between calls, so
  // nothing is filled twice).
  const size_t r = static_cast<size_t>(table_->record_length());
  const int64_t n = last - first + 1;
  records->resize(static_cast<size_t>(n) * r);
  // Records still in the append buffer are not in the file: they stop the
  // block read short and are read the usual way.
  int64_t got = 0;
  const StoreStatus st = table_->ReadBlock(first, n, records->data(), &got);
  if (!st.ok() || got != n) {
    got = st.ok() ? std::clamp<int64_t>(got, 0, n) : 0;
    records->resize(static_cast<size_t>(got) * r);
    GoTo(first + got - 1);
    return false;
  }
  GoTo(last);
  return true;
}

void WorkArea::Delete() {
  if (AtPhantom()) return;
  Load();
  if (buf_[0] == kDeletedFlag) return;
  buf_[0] = kDeletedFlag;
  changed_ = true;
}

void WorkArea::Recall() {
  if (AtPhantom()) return;
  Load();
  if (buf_[0] != kDeletedFlag) return;
  buf_[0] = kLiveFlag;
  changed_ = true;
}

int WorkArea::FieldIndex(std::string_view name) const {
  if (by_name_.empty()) {
    for (size_t i = 0; i < names_.size(); ++i) {
      const std::string& up = names_[i];
      if (up.size() != name.size()) continue;
      const std::string& low = lower_names_[i];
      size_t k = 0;
      while (k < up.size() && (name[k] == low[k] || name[k] == up[k])) ++k;
      if (k == up.size()) return static_cast<int>(i);
    }
    return -1;
  }
  auto it = by_name_.find(name);
  return it == by_name_.end() ? -1 : it->second;
}

size_t WorkArea::UpperHash::operator()(std::string_view name) const {
  uint64_t h = 14695981039346656037ull;  // FNV-1a of the upper-case name
  for (char c : name) {
    h ^= static_cast<unsigned char>(AsciiUpper(c));
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

bool WorkArea::UpperEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string WorkArea::MemoText(const char* record, const FieldDef& f) {
  uint64_t block = 0;
  if (!DecodeMemoBlock(std::string_view(record + f.offset, f.width), &block)) {
    ErrorInfo info = StoreErrorInfo("DBFNTX", kErrCorruption, kSubCorruption, false, true);
    info.filename = table_->file_name();
    Raise(info);
    return "";
  }
  std::string text;
  if (block == 0 || table_->memo() == nullptr) return text;
  const bool read = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    StoreStatus st = table_->memo()->Read(block, &text);
    if (st.ok()) return std::nullopt;
    return TableError(st, table_->memo()->name());
  });
  if (!read) return "";
  return text;
}

std::string WorkArea::GetStr(int field) {
  const FieldDef& f = fields()[field];
  Load();
  if (f.type == 'M') return MemoText(buf_.data(), f);
  return buf_.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
}

std::string_view WorkArea::GetView(int field) {
  const FieldDef& f = fields()[field];
  Load();
  if (f.type == 'M') {
    memo_view_ = MemoText(buf_.data(), f);
    return memo_view_;
  }
  return std::string_view(buf_).substr(static_cast<size_t>(f.offset),
                                       static_cast<size_t>(f.width));
}

Number WorkArea::GetNum(int field) {
  const FieldDef& f = fields()[field];
  if (f.type != 'N') {
    ErrorInfo info = StoreErrorInfo("DBFNTX", kErrDataType, kSubDataType, false, true);
    info.operation = f.name;
    Raise(info);
    return Number{};
  }
  Load();
  return DecodeNumber(std::string_view(buf_).substr(f.offset, f.width), f.decimals);
}

void WorkArea::PutStr(int field, std::string_view value) {
  if (AtPhantom()) return;
  const FieldDef& f = fields()[field];
  if (f.type == 'N') {
    ErrorInfo info = StoreErrorInfo("DBFNTX", kErrDataType, kSubDataType, false, true);
    info.operation = f.name;
    Raise(info);
    return;
  }
  Load();
  if (f.type == 'C') {
    EncodeChar(buf_.data() + f.offset, f.width, value);
    changed_ = true;
    return;
  }
  uint64_t block = 0;
  if (!value.empty() && table_->memo() != nullptr) {
    StoreStatus st = table_->memo()->Write(value, &block);
    if (!st.ok()) {
      WriteFailed(st, table_->memo()->name());
      return;
    }
  }
  if (!EncodeMemoBlock(buf_.data() + f.offset, f.width, block)) {
    ErrorInfo info = StoreErrorInfo("DBFNTX", kErrDataWidth, kSubDataWidth, false, true);
    info.operation = f.name;
    Raise(info);
    return;
  }
  changed_ = true;
}

void WorkArea::PutNum(int field, const Number& value) {
  if (AtPhantom()) return;
  const FieldDef& f = fields()[field];
  if (f.type != 'N') {
    ErrorInfo info = StoreErrorInfo("DBFNTX", kErrDataType, kSubDataType, false, true);
    info.operation = f.name;
    Raise(info);
    return;
  }
  Load();
  const bool fits = EncodeNumber(buf_.data() + f.offset, f.width, f.decimals, value);
  changed_ = true;
  if (!fits) {
    ErrorInfo info = StoreErrorInfo("DBFNTX", kErrDataWidth, kSubDataWidth, false, true);
    info.operation = f.name;
    Raise(info);
  }
}

// Pack: deleted records dropped, the memo file rebuilt from the texts of
// the kept records, then the indexes rebuilt and the first record current.
bool WorkArea::Pack() {
  Commit();
  if (!table_->exclusive()) {
    Raise(StoreErrorInfo("DBFNTX", kErrExclusiveRequired, kSubExclusiveRequired, false, false));
    return false;
  }
  MemoFile* memo = table_->memo();
  std::vector<const FieldDef*> memo_fields;
  for (const FieldDef& f : fields()) {
    if (f.type == 'M') memo_fields.push_back(&f);
  }
  if (memo_fields.empty()) memo = nullptr;
  if (memo != nullptr) memo->BeginRebuild();
  auto visit = [&](char* rec, StoreStatus* st) {
    if (rec[0] == kDeletedFlag) return TableFile::PackAction::kDrop;
    if (memo == nullptr) return TableFile::PackAction::kKeep;
    bool changed = false;
    for (const FieldDef* f : memo_fields) {
      uint64_t old_block = 0, new_block = 0;
      if (!DecodeMemoBlock(std::string_view(rec + f->offset, f->width), &old_block)) {
        old_block = 0;  // unreadable contents: the field becomes empty
      }
      *st = memo->CopyForRebuild(old_block, &new_block);
      if (!st->ok()) return TableFile::PackAction::kKeep;
      std::string before(rec + f->offset, f->width);
      if (!EncodeMemoBlock(rec + f->offset, f->width, new_block)) {
        EncodeMemoBlock(rec + f->offset, f->width, 0);
      }
      changed = changed || before.compare(0, before.size(), rec + f->offset, f->width) != 0;
    }
    return changed ? TableFile::PackAction::kKeepChanged : TableFile::PackAction::kKeep;
  };
  StoreStatus st = table_->Pack(visit);
  if (st.ok() && memo != nullptr) st = memo->FinishRebuild();
  n_ = table_->record_count();
  header_dirty_ = true;
  valid_ = false;
  bool ok = true;
  if (!st.ok()) {
    ok = WriteFailed(st, table_->file_name());
  }
  ok = RebuildIndexes() && ok;
  GoTop();
  return ok;
}

void WorkArea::Close() {
  Commit();
  StoreStatus st = header_dirty_ ? table_->RewriteHeader() : table_->Flush();
  // Texts written into records changed in place, and the memo header.
  if (st.ok() && !header_dirty_ && table_->memo() != nullptr) st = table_->memo()->WriteHeader();
  header_dirty_ = false;
  if (!st.ok()) WriteFailed(st, table_->file_name());
  CloseIndexes();
}

}  // namespace wos
