// The work areas and the record and index operations on them.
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
#include "store/work_areas.h"

#include <algorithm>
#include <cstring>

#include "services/ascii.h"
#include "services/subcodes.h"
#include "store/work_area.h"

namespace wos {

namespace {

char Upper(char c) { return AsciiUpper(c); }

std::string UpperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

bool IsAliasStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsAliasChar(char c) { return IsAliasStart(c) || (c >= '0' && c <= '9'); }

// Letters, digits and "_", starting with a letter or "_"; trailing blanks
// are ignored; the single letters A to K and M are reserved.
bool AliasWellFormed(std::string_view alias) {
  while (!alias.empty() && alias.back() == ' ') alias.remove_suffix(1);
  if (alias.empty() || !IsAliasStart(alias[0])) return false;
  if (!std::all_of(alias.begin(), alias.end(), IsAliasChar)) return false;
  if (alias.size() == 1) {
    const char c = Upper(alias[0]);
    if ((c >= 'A' && c <= 'K') || c == 'M') return false;
  }
  return true;
}

constexpr size_t kMaxAlias = 63;
constexpr size_t kLinearLookupFields = 16;

// The field reads and writes keep the name of the operation they run in (a
// DBEVAL block) for their errors; their own shows only when no table is open.
constexpr const char* kFieldGet = "FIELDGET";
constexpr const char* kFieldPut = "FIELDPUT";

ErrorInfo Info(const char* subsystem, int gencode, int subcode, bool retry, bool dflt) {
  ErrorInfo info;
  info.subsystem = subsystem;
  info.gencode = gencode;
  info.subcode = subcode;
  info.can_retry = retry;
  info.can_default = dflt;
  return info;
}

}  // namespace

ErrorInfo StoreFailureError(const StoreFailure& failure, const char* op) {
  ErrorInfo info = Info("DBFNTX", failure.status.gencode, failure.status.subcode, failure.can_retry,
                        failure.can_default);
  info.filename = failure.file;
  info.os_code = failure.status.os_code;
  info.caller = op;
  return info;
}

bool ParseKeyText(std::string_view text, std::string* name, bool* upper) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  text = trim(text);
  std::string t = UpperCopy(text);
  *upper = false;
  if (t.size() > 7 && t.compare(0, 5, "UPPER") == 0) {
    std::string_view rest = trim(std::string_view(t).substr(5));
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return false;
    t = std::string(trim(rest.substr(1, rest.size() - 2)));
    *upper = true;
  }
  if (t.empty() || !IsAliasStart(t[0]) || !std::all_of(t.begin(), t.end(), IsAliasChar)) {
    return false;
  }
  *name = t;
  return true;
}

// --- WorkArea ------------------------------------------------------------

WorkArea::WorkArea(WorkAreas& db, std::unique_ptr<TableFile> table, std::string alias)
    : db_(db), table_(std::move(table)), alias_(std::move(alias)) {
  blank_.assign(static_cast<size_t>(table_->record_length()), ' ');
  buf_ = blank_;
  const auto& f = table_->fields();
  for (size_t i = 0; i < f.size(); ++i) {
    names_.push_back(f[i].name);
    lower_names_.push_back(f[i].name);
    for (char& c : lower_names_.back()) {
      c = AsciiLower(c);
    }
    if (f.size() > kLinearLookupFields) by_name_.emplace(f[i].name, static_cast<int>(i));
  }
  n_ = table_->record_count();
  GoTop();
}

WorkArea::~WorkArea() = default;

void WorkArea::Raise(ErrorInfo info) {
  if (info.caller.empty()) info.caller = db_.op_;
  db_.errors().Raise(info);
}

ErrorInfo WorkArea::TableError(const StoreStatus& st, const std::string& file) const {
  ErrorInfo info = Info("DBFNTX", st.gencode, st.subcode, false, false);
  info.filename = file;
  info.os_code = st.os_code;
  info.caller = db_.op_;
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
  const bool read = RetryOnError(db_.errors(), [&]() -> std::optional<ErrorInfo> {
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

bool WorkArea::MaintainIndexes(bool appended) {
  if (indexes_.empty()) return true;
  for (OpenIndex& oi : indexes_) {
    const std::string key = KeyOf(buf_.data(), oi.key);
    StoreStatus st;
    if (appended) {
      st = oi.index->Insert(key, static_cast<uint32_t>(recno_));
    } else {
      const std::string old = KeyOf(orig_.data(), oi.key);
      if (old == key) continue;
      st = oi.index->Remove(old, static_cast<uint32_t>(recno_));
      if (st.ok()) st = oi.index->Insert(key, static_cast<uint32_t>(recno_));
    }
    if (!st.ok()) {
      Raise(TableError(st, oi.index->file_name()));
      return false;
    }
  }
  orig_ = buf_;
  in_sync_ = false;
  return true;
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

// Puts the controlling index's cursor on the current record. A record that
// the index does not hold (left out of a unique index) is replaced by the
// first entry of its key.
void WorkArea::SyncCursor(NtxIndex& index) {
  if (in_sync_) return;
  const std::string key = KeyOf(Record().data(), indexes_[order_].key);
  if (!index.Position(key, static_cast<uint32_t>(recno_))) index.Seek(key);
  in_sync_ = true;
}

void WorkArea::SkipInOrder(int64_t n) {
  NtxIndex& index = *indexes_[order_].index;
  for (; n > 0; --n) {
    if (AtPhantom()) break;
    SyncCursor(index);
    const uint32_t r = index.Next();
    if (r == 0) {
      ToPhantom();
      break;
    }
    GoTo(r);
    in_sync_ = true;
  }
  for (; n < 0; ++n) {
    uint32_t r;
    if (AtPhantom()) {
      r = index.Last();
      if (r == 0) {
        ToPhantom();
        return;
      }
    } else {
      SyncCursor(index);
      r = index.Prev();
      if (r == 0) {
        // Before the first entry: stay on it with BOF set.
        r = index.First();
        if (r != 0 && static_cast<int64_t>(r) != recno_) GoTo(r);
        in_sync_ = r != 0;
        found_ = false;
        bof_ = true;
        eof_ = false;
        return;
      }
    }
    GoTo(r);
    in_sync_ = true;
  }
  if (!AtPhantom()) eof_ = bof_ = false;
  if (AtPhantom()) bof_ = false;
}

bool WorkArea::Append() {
  Commit();
  ++n_;
  recno_ = n_;
  buf_ = blank_;
  orig_ = blank_;
  valid_ = changed_ = appended_ = true;
  eof_ = bof_ = found_ = false;
  header_dirty_ = true;
  in_sync_ = false;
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
  auto it = by_name_.find(UpperCopy(name));
  return it == by_name_.end() ? -1 : it->second;
}

std::string WorkArea::MemoText(const char* record, const FieldDef& f) {
  uint64_t block = 0;
  if (!DecodeMemoBlock(std::string_view(record + f.offset, f.width), &block)) {
    ErrorInfo info = Info("DBFNTX", kErrCorruption, kSubCorruption, false, true);
    info.filename = table_->file_name();
    Raise(info);
    return "";
  }
  std::string text;
  if (block == 0 || table_->memo() == nullptr) return text;
  const bool read = RetryOnError(db_.errors(), [&]() -> std::optional<ErrorInfo> {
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
    ErrorInfo info = Info("DBFNTX", kErrDataType, kSubDataType, false, true);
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
    ErrorInfo info = Info("DBFNTX", kErrDataType, kSubDataType, false, true);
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
    ErrorInfo info = Info("DBFNTX", kErrDataWidth, kSubDataWidth, false, true);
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
    ErrorInfo info = Info("DBFNTX", kErrDataType, kSubDataType, false, true);
    info.operation = f.name;
    Raise(info);
    return;
  }
  Load();
  const bool fits = EncodeNumber(buf_.data() + f.offset, f.width, f.decimals, value);
  changed_ = true;
  if (!fits) {
    ErrorInfo info = Info("DBFNTX", kErrDataWidth, kSubDataWidth, false, true);
    info.operation = f.name;
    Raise(info);
  }
}

// Pack: deleted records dropped, the memo file rebuilt from the texts of
// the kept records, then the indexes rebuilt and the first record current.
bool WorkArea::Pack() {
  Commit();
  if (!table_->exclusive()) {
    Raise(Info("DBFNTX", kErrExclusiveRequired, kSubExclusiveRequired, false, false));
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

std::string WorkArea::KeyOf(const char* record, const IndexKey& key) const {
  const FieldDef& f = fields()[key.field];
  std::string k(record + f.offset, static_cast<size_t>(std::min(f.width, key.length)));
  k.resize(static_cast<size_t>(key.length), ' ');
  if (key.upper) {
    for (char& c : k) c = Upper(c);
  }
  return k;
}

NtxIndex::EntrySource WorkArea::SourceFor(RecordScanner* scanner, const IndexKey& key) const {
  return [this, scanner, key](std::string* out, uint32_t* recno) {
    const char* rec = nullptr;
    int64_t number = 0;
    if (!scanner->Next(&rec, &number)) return false;
    *out = KeyOf(rec, key);
    *recno = static_cast<uint32_t>(number);
    return true;
  };
}

bool WorkArea::RebuildIndexes() {
  for (OpenIndex& oi : indexes_) {
    RecordScanner scanner(*table_);
    StoreStatus st = oi.index->Rebuild(SourceFor(&scanner, oi.key));
    if (st.ok()) st = scanner.status();
    if (!st.ok()) {
      Raise(TableError(st, oi.index->file_name()));
      return false;
    }
  }
  in_sync_ = false;
  return true;
}

void WorkArea::SetOnlyIndex(OpenIndex index) {
  CloseIndexes();
  indexes_.push_back(std::move(index));
  orig_ = buf_;
  order_ = 0;
  in_sync_ = false;
}

void WorkArea::AddIndex(OpenIndex index) {
  indexes_.push_back(std::move(index));
  orig_ = buf_;
  if (order_ < 0) {
    order_ = static_cast<int>(indexes_.size()) - 1;
    GoTop();
  }
}

void WorkArea::CloseIndex(const std::string& file) {
  for (size_t i = 0; i < indexes_.size(); ++i) {
    if (indexes_[i].index->file_name() != file) continue;
    (void)indexes_[i].index->Flush();
    indexes_.erase(indexes_.begin() + static_cast<std::ptrdiff_t>(i));
    if (order_ == static_cast<int>(i)) {
      order_ = -1;
    } else if (order_ > static_cast<int>(i)) {
      --order_;
    }
    in_sync_ = false;
    return;
  }
}

void WorkArea::CloseIndexes() {
  for (OpenIndex& oi : indexes_) {
    StoreStatus st = oi.index->Flush();
    if (!st.ok()) Raise(TableError(st, oi.index->file_name()));
  }
  indexes_.clear();
  order_ = -1;
  in_sync_ = false;
}

bool WorkArea::Seek(std::string_view value) {
  Commit();
  OpenIndex& oi = indexes_[order_];
  const std::string_view prefix = value.substr(0, static_cast<size_t>(oi.key.length));
  const uint32_t r = oi.index->Seek(prefix);
  if (r == 0 || r > n_) {
    GoTo(0);
    eof_ = true;
    return false;
  }
  GoTo(r);
  in_sync_ = true;
  found_ = true;
  return true;
}

void WorkArea::Close() {
  Commit();
  StoreStatus st = header_dirty_ ? table_->RewriteHeader() : table_->Flush();
  header_dirty_ = false;
  if (!st.ok()) WriteFailed(st, table_->file_name());
  CloseIndexes();
}

// --- WorkAreas -----------------------------------------------------------

WorkAreas::WorkAreas(FileSystem& fs, ErrorHandler& errors, Settings& settings)
    : fs_(fs), errors_(errors), settings_(settings) {}

WorkAreas::~WorkAreas() {
  try {
    DBCLOSEALL();
  } catch (...) {
    // The run is ending; the handler may throw on a failed close.
  }
}

WorkArea* WorkAreas::Current() const {
  if (cached_number_ == current_ && cached_generation_ == areas_generation_) return cached_;
  auto it = areas_.find(current_);
  cached_ = it == areas_.end() ? nullptr : it->second.get();
  cached_number_ = current_;
  cached_generation_ = areas_generation_;
  return cached_;
}

WorkArea* WorkAreas::RequireCurrent() { return RequireCurrent(op_); }

WorkArea* WorkAreas::RequireCurrent(const char* op) {
  WorkArea* area = Current();
  if (area != nullptr) return area;
  ErrorInfo info = Info("DBCMD", kErrNotInUse, kSubNotInUse, false, true);
  info.operation = op;
  info.caller = op;
  errors_.Raise(info);
  return nullptr;
}

int WorkAreas::LowestFreeArea() const {
  int area = 1;
  for (const auto& [number, open] : areas_) {
    if (number != area) break;
    ++area;
  }
  return area;
}

bool WorkAreas::AliasInUse(const std::string& alias) const {
  for (const auto& [number, area] : areas_) {
    if (number != current_ && !area->alias().empty() && area->alias() == alias) return true;
  }
  return false;
}

void WorkAreas::DBSELECTAREA(int area) {
  if (area == 0) area = LowestFreeArea();
  if (area >= 1 && area <= kMaxWorkArea) current_ = area;
}

// A text beginning with a digit selects by number; any other text selects
// the area whose alias it is (nothing changes when there is none).
void WorkAreas::DBSELECTAREA(std::string_view area) {
  while (!area.empty() && area.front() == ' ') area.remove_prefix(1);
  if (!area.empty() && area[0] >= '0' && area[0] <= '9') {
    int number = 0;
    for (size_t i = 0; i < area.size() && area[i] >= '0' && area[i] <= '9'; ++i) {
      number = std::min(number * 10 + (area[i] - '0'), kMaxWorkArea + 1);
    }
    DBSELECTAREA(number);
    return;
  }
  std::string alias = UpperCopy(area);
  while (!alias.empty() && alias.back() == ' ') alias.pop_back();
  for (const auto& [number, open] : areas_) {
    if (open->alias() == alias) current_ = number;
  }
}

void WorkAreas::CloseCurrent() {
  auto it = areas_.find(current_);
  if (it == areas_.end()) return;
  std::unique_ptr<WorkArea> area = std::move(it->second);
  areas_.erase(it);
  ++areas_generation_;
  area->Close();
}

bool WorkAreas::OpenInCurrent(const std::string& file, bool with_alias) {
  CloseCurrent();
  std::unique_ptr<TableFile> table;
  const bool opened = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    StoreFailure failure;
    table = TableFile::Open(fs_, file, settings_.exclusive, &failure);
    if (table) return std::nullopt;
    return StoreFailureError(failure, op_);
  });
  if (!opened) return false;
  std::string alias;
  if (with_alias) {
    alias = UpperCopy(BaseName(file)).substr(0, kMaxAlias);
    if (!AliasAcceptable(alias)) return false;
  }
  areas_[current_] = std::make_unique<WorkArea>(*this, std::move(table), alias);
  ++areas_generation_;
  return true;
}

// An alias must be well formed and not held by another area; otherwise its
// error is raised and the open or create fails.
bool WorkAreas::AliasAcceptable(const std::string& alias) {
  ErrorInfo info;
  if (!AliasWellFormed(alias)) {
    info = Info("DBCMD", kErrIllegalAlias, kSubIllegalAlias, false, true);
  } else if (AliasInUse(alias)) {
    info = Info("DBCMD", kErrAliasInUse, kSubAliasInUse, false, true);
  } else {
    return true;
  }
  info.operation = alias;
  info.caller = op_;
  errors_.Raise(info);
  return false;
}

bool WorkAreas::CreateInCurrent(const std::string& file, const std::vector<FieldDef>& fields) {
  CloseCurrent();
  std::string alias = UpperCopy(BaseName(file)).substr(0, kMaxAlias);
  if (!AliasAcceptable(alias)) return false;
  std::unique_ptr<TableFile> table;
  const bool created = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    StoreFailure failure;
    table = TableFile::Create(fs_, file, fields, &failure);
    if (table) return std::nullopt;
    return StoreFailureError(failure, op_);
  });
  if (!created) return false;
  areas_[current_] = std::make_unique<WorkArea>(*this, std::move(table), alias);
  ++areas_generation_;
  return true;
}

bool WorkAreas::DBUSEAREA(const std::string& file) {
  OpScope op(*this, "DBUSEAREA");
  return OpenInCurrent(file, true);
}

void WorkAreas::DBCLOSEAREA() {
  OpScope op(*this, "DBCLOSEAREA");
  CloseCurrent();
}

void WorkAreas::DBCLOSEALL() {
  OpScope op(*this, "DBCLOSEALL");
  while (!areas_.empty()) {
    current_ = areas_.begin()->first;
    CloseCurrent();
  }
  current_ = 1;
}

bool WorkAreas::IsOpen() const { return Current() != nullptr; }

bool WorkAreas::StillOpen(int number, const WorkArea* area) const {
  auto it = areas_.find(number);
  return it != areas_.end() && it->second.get() == area;
}

void WorkAreas::DBGOTOP() {
  OpScope op(*this, "DBGOTOP");
  if (WorkArea* a = RequireCurrent()) a->GoTop();
}

void WorkAreas::DBGOBOTTOM() {
  OpScope op(*this, "DBGOBOTTOM");
  if (WorkArea* a = RequireCurrent()) a->GoBottom();
}

void WorkAreas::DBGOTO(int64_t recno) {
  OpScope op(*this, "DBGOTO");
  if (WorkArea* a = RequireCurrent()) a->GoTo(recno);
}

void WorkAreas::DBSKIP(int64_t n) {
  OpScope op(*this, "DBSKIP");
  if (WorkArea* a = RequireCurrent()) a->Skip(n);
}

bool WorkAreas::Eof() const {
  const WorkArea* a = Current();
  return a == nullptr || a->eof();
}

bool WorkAreas::Bof() const {
  const WorkArea* a = Current();
  return a == nullptr || a->bof();
}

bool WorkAreas::FOUND() const {
  const WorkArea* a = Current();
  return a != nullptr && a->found();
}

int64_t WorkAreas::RECNO() const {
  const WorkArea* a = Current();
  return a == nullptr ? 0 : a->recno();
}

int64_t WorkAreas::LASTREC() const {
  const WorkArea* a = Current();
  return a == nullptr ? 0 : a->count();
}

int WorkAreas::FCOUNT() const {
  const WorkArea* a = Current();
  return a == nullptr ? 0 : static_cast<int>(a->fields().size());
}

std::string WorkAreas::FIELDNAME(int pos) const {
  const WorkArea* a = Current();
  if (a == nullptr || pos < 1 || pos > static_cast<int>(a->fields().size())) return "";
  return a->fields()[static_cast<size_t>(pos - 1)].name;
}

bool WorkAreas::DBAPPEND() {
  OpScope op(*this, "DBAPPEND");
  WorkArea* a = RequireCurrent();
  return a != nullptr && a->Append();
}

void WorkAreas::DBDELETE() {
  OpScope op(*this, "DBDELETE");
  if (WorkArea* a = RequireCurrent()) a->Delete();
}

void WorkAreas::DBRECALL() {
  OpScope op(*this, "DBRECALL");
  if (WorkArea* a = RequireCurrent("DBRECALL")) a->Recall();
}

bool WorkAreas::Deleted() {
  OpScope op(*this, "DELETED");
  WorkArea* a = RequireCurrent();
  return a != nullptr && !a->AtPhantom() && a->Record()[0] == kDeletedFlag;
}

void WorkAreas::DBPACK() {
  OpScope op(*this, "DBPACK");
  if (WorkArea* a = RequireCurrent()) a->Pack();
}

void WorkAreas::DBEVAL(const std::function<void()>& block,
                       const std::function<bool()>& condition) {
  OpScope op(*this, "DBEVAL");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return;
  const int number = current_;
  a->GoTop();
  while (!a->AtPhantom()) {
    if (!condition || condition()) block();
    // The block may have selected another area (the visit goes on in its
    // own), or closed or replaced the table (the visit ends).
    if (!StillOpen(number, a)) return;
    a->Skip(1);
  }
}

void WorkAreas::DBLOCATE(const std::function<bool()>& condition) {
  OpScope op(*this, "DBLOCATE");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return;
  const int number = current_;
  a->GoTop();
  while (!a->AtPhantom()) {
    if (condition()) {
      a->set_found(true);
      return;
    }
    if (!StillOpen(number, a)) return;
    a->Skip(1);
  }
}

const std::vector<FieldDef>* WorkAreas::Fields() const {
  const WorkArea* a = Current();
  return a == nullptr ? nullptr : &a->fields();
}

int WorkAreas::FieldPos(std::string_view name) const {
  const WorkArea* a = Current();
  return a == nullptr ? 0 : a->FieldIndex(name) + 1;
}

bool WorkAreas::TransferFields(std::vector<TransferField>* fields) const {
  const WorkArea* a = Current();
  if (a == nullptr) return false;
  int pos = 0;
  for (const FieldDef& f : a->fields()) {
    fields->push_back({++pos, f.name, f.type, f.width, f.decimals});
  }
  return true;
}

namespace {

// The field of `name`, asking again on Retry; -1 when given up.
int LookUpField(WorkAreas& db, WorkArea& a, std::string_view name) {
  int i = -1;
  const bool found = RetryOnError(db.errors(), [&]() -> std::optional<ErrorInfo> {
    i = a.FieldIndex(name);
    if (i >= 0) return std::nullopt;
    ErrorInfo info = Info("BASE", kErrVariableDoesNotExist, kSubNoVariable, true, false);
    info.operation = UpperCopy(name);
    return info;
  });
  return found ? i : -1;
}

}  // namespace

std::string WorkAreas::Str(std::string_view name) {
  WorkArea* a = RequireCurrent(kFieldGet);
  if (a == nullptr) return "";
  const int i = LookUpField(*this, *a, name);
  return i < 0 ? "" : a->GetStr(i);
}

Number WorkAreas::Num(std::string_view name) {
  WorkArea* a = RequireCurrent(kFieldGet);
  if (a == nullptr) return Number{};
  const int i = LookUpField(*this, *a, name);
  return i < 0 ? Number{} : a->GetNum(i);
}

std::string WorkAreas::StrAt(int pos) {
  WorkArea* a = RequireCurrent(kFieldGet);
  if (a == nullptr || pos < 1 || pos > static_cast<int>(a->fields().size())) return "";
  return a->GetStr(pos - 1);
}

std::string_view WorkAreas::StrView(std::string_view name) {
  WorkArea* a = RequireCurrent(kFieldGet);
  if (a == nullptr) return {};
  const int i = LookUpField(*this, *a, name);
  return i < 0 ? std::string_view() : a->GetView(i);
}

std::string_view WorkAreas::StrView(int pos) {
  WorkArea* a = RequireCurrent(kFieldGet);
  if (a == nullptr || pos < 1 || pos > static_cast<int>(a->fields().size())) return {};
  return a->GetView(pos - 1);
}

Number WorkAreas::NumAt(int pos) {
  WorkArea* a = RequireCurrent(kFieldGet);
  if (a == nullptr || pos < 1 || pos > static_cast<int>(a->fields().size())) return Number{};
  return a->GetNum(pos - 1);
}

void WorkAreas::Put(std::string_view name, std::string_view value) {
  WorkArea* a = RequireCurrent(kFieldPut);
  if (a == nullptr) return;
  const int i = LookUpField(*this, *a, name);
  if (i >= 0) a->PutStr(i, value);
}

void WorkAreas::Put(std::string_view name, const Number& value) {
  WorkArea* a = RequireCurrent(kFieldPut);
  if (a == nullptr) return;
  const int i = LookUpField(*this, *a, name);
  if (i >= 0) a->PutNum(i, value);
}

void WorkAreas::PutAt(int pos, std::string_view value) {
  WorkArea* a = RequireCurrent(kFieldPut);
  if (a == nullptr || pos < 1 || pos > static_cast<int>(a->fields().size())) return;
  a->PutStr(pos - 1, value);
}

void WorkAreas::PutAt(int pos, const Number& value) {
  WorkArea* a = RequireCurrent(kFieldPut);
  if (a == nullptr || pos < 1 || pos > static_cast<int>(a->fields().size())) return;
  a->PutNum(pos - 1, value);
}

// --- Indexes ---------------------------------------------------------------

namespace {

// The key of `text` on the area's table. Raises the key errors; false when
// the key cannot be built.
bool ResolveKey(WorkAreas& db, WorkArea& a, std::string_view text, IndexKey* key) {
  std::string name;
  bool upper = false;
  const bool found = RetryOnError(db.errors(), [&]() -> std::optional<ErrorInfo> {
    if (ParseKeyText(text, &name, &upper) && a.FieldIndex(name) >= 0) return std::nullopt;
    ErrorInfo info = Info("BASE", kErrVariableDoesNotExist, kSubNoVariable, true, false);
    info.operation = name.empty() ? UpperCopy(text) : name;
    return info;
  });
  if (!found) return false;
  key->field = a.FieldIndex(name);
  key->upper = upper;
  const FieldDef& f = a.fields()[key->field];
  if (f.type == 'N') {
    db.errors().Raise(Info("DBFNTX", kErrDataType, kSubKey, false, false));
    return false;
  }
  // A memo key evaluates to the empty string on the blank record.
  key->length = f.type == 'C' ? std::min(f.width, kNtxMaxKeyLength) : 0;
  if (key->length == 0) {
    db.errors().Raise(Info("DBFNTX", kErrDataWidth, kSubKey, false, false));
    return false;
  }
  return true;
}

}  // namespace

bool WorkAreas::DBCREATEINDEX(const std::string& file, const std::string& key_text,
                              std::optional<bool> unique) {
  OpScope op(*this, "DBCREATEINDEX");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return false;
  a->Commit();
  IndexKey key;
  if (!ResolveKey(*this, *a, key_text, &key)) return false;
  const bool is_unique = unique.value_or(settings_.unique);
  const std::string name = WithExtension(file, ".ntx");
  a->CloseIndex(name);
  std::unique_ptr<NtxIndex> index;
  const bool created = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    RecordScanner scanner(a->table());
    StoreStatus st;
    index = NtxIndex::Create(fs_, name, key_text, key.length, is_unique,
                             a->SourceFor(&scanner, key), &st);
    if (index && !scanner.status().ok()) {
      index.reset();
      st = scanner.status();
    }
    if (index) return std::nullopt;
    ErrorInfo info = Info("DBFNTX", st.gencode, st.subcode, st.gencode == kErrCreate,
                          st.gencode == kErrCreate || st.gencode == kErrRead);
    info.filename = st.gencode == kErrRead ? a->table().file_name() : name;
    info.os_code = st.os_code;
    info.caller = op_;
    return info;
  });
  if (!created) return false;
  a->SetOnlyIndex(OpenIndex{std::move(index), key});
  a->GoTop();
  return true;
}

bool WorkAreas::ORDLISTADD(const std::string& file) {
  OpScope op(*this, "ORDLISTADD");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return false;
  a->Commit();
  const std::string name = WithExtension(file, ".ntx");
  std::unique_ptr<NtxIndex> index;
  const bool opened = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    StoreStatus st;
    index = NtxIndex::Open(fs_, name, &st);
    if (index) return std::nullopt;
    const bool open_error = st.gencode == kErrOpen;
    ErrorInfo info = Info("DBFNTX", st.gencode, st.subcode, open_error, open_error);
    info.filename = name;
    info.os_code = st.os_code;
    info.caller = op_;
    return info;
  });
  if (!opened) return false;
  // The key is evaluated from the text recorded in the header; it must
  // name a character field of this table of the recorded key length.
  std::string field;
  bool upper = false;
  IndexKey key;
  const int at = ParseKeyText(index->key_text(), &field, &upper) ? a->FieldIndex(field) : -1;
  if (at >= 0) {
    const FieldDef& f = a->fields()[at];
    key = IndexKey{at, upper, std::min(f.width, kNtxMaxKeyLength)};
  }
  if (at < 0 || a->fields()[at].type != 'C' || key.length != index->key_length()) {
    ErrorInfo info = Info("DBFNTX", kErrCorruption, kSubCorruption, false, false);
    info.filename = name;
    info.caller = op_;
    errors_.Raise(info);
    return false;
  }
  a->AddIndex(OpenIndex{std::move(index), key});
  return true;
}

void WorkAreas::ORDLISTCLEAR() {
  OpScope op(*this, "ORDLISTCLEAR");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return;
  a->Commit();
  a->CloseIndexes();
}

bool WorkAreas::DBSEEK(std::string_view value) {
  OpScope op(*this, "DBSEEK");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return false;
  a->Commit();
  if (a->order() < 0) {
    ErrorInfo info = Info("DBFNTX", kErrNotIndexed, kSubNotIndexed, false, true);
    info.caller = op_;
    info.operation = op_;
    errors_.Raise(info);
    return false;
  }
  return a->Seek(value);
}

}  // namespace wos
