// The set of work areas: selection by number and alias, opening and
// closing, and the named record, field and index operations of the
// routines on the current area.
#include "store/work_areas.h"

#include <algorithm>

#include "services/ascii.h"
#include "services/subcodes.h"
#include "store/work_area.h"

namespace wos {

namespace {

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
    const char c = AsciiUpper(alias[0]);
    if ((c >= 'A' && c <= 'K') || c == 'M') return false;
  }
  return true;
}

// Longer base names are cut, so two files whose names agree in the first 63 characters get the
// same alias and cannot both be open under it.
constexpr size_t kMaxAlias = 63;

// The field reads and writes keep the name of the operation they run in (a
// DBEVAL block) for their errors; their own shows only when no table is open.
constexpr const char* kFieldGet = "FIELDGET";
constexpr const char* kFieldPut = "FIELDPUT";

}  // namespace

// *upper is written even when the text is refused, *name only on success; ResolveKey relies on the
// latter to tell an unreadable key from an unknown field.
bool ParseKeyText(std::string_view text, std::string* name, bool* upper) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  text = trim(text);
  std::string t = UpperCopy(text);
  *upper = false;
  // "UPPER(A)", the shortest call, has 8 characters, so the plain text "UPPER" is still taken as a
  // field name. Blanks around the parentheses and the name are dropped: "upper ( name )" gives
  // NAME.
  if (t.size() > 7 && t.compare(0, 5, "UPPER") == 0) {
    std::string_view rest = trim(std::string_view(t).substr(5));
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return false;
    // `rest` points into t, so the new string is built in full before it replaces t.
    t = std::string(trim(rest.substr(1, rest.size() - 2)));
    *upper = true;
  }
  if (t.empty() || !IsAliasStart(t[0]) || !std::all_of(t.begin(), t.end(), IsAliasChar)) {
    return false;
  }
  *name = t;
  return true;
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

// The cached pointer, which may be null for an area without a table, holds while both the selected
// number and the generation are the same. Code that adds to or removes from areas_ must therefore
// raise areas_generation_, or this could return a destroyed area.
WorkArea* WorkAreas::Current() const {
  if (cached_number_ == current_ && cached_generation_ == areas_generation_) return cached_;
  auto it = areas_.find(current_);
  cached_ = it == areas_.end() ? nullptr : it->second.get();
  cached_number_ = current_;
  cached_generation_ = areas_generation_;
  return cached_;
}

WorkArea* WorkAreas::RequireCurrent() { return RequireCurrent(op_); }

// Raises the "not in use" error under the name `op` and returns null whatever the handler answers,
// so callers must test the result.
WorkArea* WorkAreas::RequireCurrent(const char* op) {
  WorkArea* area = Current();
  if (area != nullptr) return area;
  ErrorInfo info = StoreErrorInfo("DBCMD", kErrNotInUse, kSubNotInUse, false, true);
  info.operation = op;
  info.caller = op;
  errors_.Raise(info);
  return nullptr;
}

// Counts up beside the area numbers and stops at the first gap, which needs areas_ to run in
// ascending order: with 1, 2 and 4 open the result is 3. With no gap it is one past the highest
// open area.
int WorkAreas::LowestFreeArea() const {
  int area = 1;
  for (const auto& [number, open] : areas_) {
    if (number != area) break;
    ++area;
  }
  return area;
}

// The current area is left out because its table is the one being replaced. Areas opened without
// an alias never clash.
bool WorkAreas::AliasInUse(const std::string& alias) const {
  for (const auto& [number, area] : areas_) {
    if (number != current_ && !area->alias().empty() && area->alias() == alias) return true;
  }
  return false;
}

void WorkAreas::DBSELECTAREA(int area) {
  if (area == 0) area = LowestFreeArea();
  // A number out of range leaves the selection as it is; this includes the one past the limit that
  // LowestFreeArea gives when all areas are taken.
  if (area >= 1 && area <= kMaxWorkArea) current_ = area;
}

// A text beginning with a digit selects by number; any other text selects
// the area whose alias it is (nothing changes when there is none).
void WorkAreas::DBSELECTAREA(std::string_view area) {
  while (!area.empty() && area.front() == ' ') area.remove_prefix(1);
  if (!area.empty() && area[0] >= '0' && area[0] <= '9') {
    int number = 0;
    for (size_t i = 0; i < area.size() && area[i] >= '0' && area[i] <= '9'; ++i) {
      // Capping at one past the limit after each digit keeps a long run of digits from overflowing
      // and still leaves a number that selects nothing. Reading stops at the first other
      // character, so "12AB" selects 12 and "0" the lowest free area.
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
  // The area leaves the set before it is closed, so an error handler called from Close() no longer
  // finds it there, and the entry is gone even if the handler throws. The local pointer keeps the
  // area alive until Close() is done.
  std::unique_ptr<WorkArea> area = std::move(it->second);
  areas_.erase(it);
  ++areas_generation_;
  area->Close();
}

// The old table is closed first, so after a failed open the current area holds no table.
bool WorkAreas::OpenInCurrent(const std::string& file, bool with_alias) {
  CloseCurrent();
  std::unique_ptr<TableFile> table;
  // The step returns nullopt for success or the error to raise; on Retry it runs again, which is
  // why each attempt starts with a fresh `failure`.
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
    // The file is already open here, so an error in opening it is reported before one in its
    // alias; on a refused alias the table is released on return.
    if (!AliasAcceptable(alias)) return false;
  }
  // The area gets op_ itself by reference, not its present text, so its later errors name the
  // operation that is running then. Because of this the area must not outlive the set.
  areas_[current_] = std::make_unique<WorkArea>(errors_, op_, std::move(table), alias);
  ++areas_generation_;
  return true;
}

// An alias must be well formed and not held by another area; otherwise its
// error is raised and the open or create fails.
bool WorkAreas::AliasAcceptable(const std::string& alias) {
  ErrorInfo info;
  if (!AliasWellFormed(alias)) {
    info = StoreErrorInfo("DBCMD", kErrIllegalAlias, kSubIllegalAlias, false, true);
  } else if (AliasInUse(alias)) {
    info = StoreErrorInfo("DBCMD", kErrAliasInUse, kSubAliasInUse, false, true);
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
  // Checked before the create, unlike in OpenInCurrent, so that a refused alias leaves no new file
  // behind and does not touch an existing one.
  if (!AliasAcceptable(alias)) return false;
  std::unique_ptr<TableFile> table;
  const bool created = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    StoreFailure failure;
    table = TableFile::Create(fs_, file, fields, &failure);
    if (table) return std::nullopt;
    return StoreFailureError(failure, op_);
  });
  if (!created) return false;
  areas_[current_] = std::make_unique<WorkArea>(errors_, op_, std::move(table), alias);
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
  // CloseCurrent works on the selected area only, so each open area is selected in turn. It takes
  // the entry out before closing, so the loop ends even when a close reports errors.
  while (!areas_.empty()) {
    current_ = areas_.begin()->first;
    CloseCurrent();
  }
  current_ = 1;
}

bool WorkAreas::IsOpen() const { return Current() != nullptr; }

// Compares addresses without reading through `area`, so it can be asked about an area that has
// been destroyed.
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

// Without a table both Eof and Bof are true, while FOUND is false and the counts are 0. No error
// is raised, so a loop that runs until Eof simply does not start.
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

// Positions count from 1; any other position gives an empty name without an error.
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

bool WorkAreas::DBAPPENDRECORDS(std::string_view records) {
  // Runs under the name of the single append, so its errors read as those of a run of DBAPPEND
  // calls. DBREADRECORDS does the same with DBGOTO.
  OpScope op(*this, "DBAPPEND");
  WorkArea* a = RequireCurrent();
  return a != nullptr && a->AppendRecords(records);
}

bool WorkAreas::DBREADRECORDS(int64_t first, int64_t last, std::string* records) {
  OpScope op(*this, "DBGOTO");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) {
    // Cleared so that the caller does not take the contents of an earlier read for records of this
    // one.
    records->clear();
    return false;
  }
  return a->ReadRecords(first, last, records);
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
  // The phantom is tested before Record() is asked for, as it is no record of the table and counts
  // as not deleted. The deletion flag is the first byte of a record.
  return a != nullptr && !a->AtPhantom() && a->Record()[0] == kDeletedFlag;
}

void WorkAreas::DBPACK() {
  OpScope op(*this, "DBPACK");
  if (WorkArea* a = RequireCurrent()) a->Pack();
}

// Visits the records from the top in the area's current order and, unless the visit is cut short,
// ends on the phantom. An empty `condition` accepts every record.
void WorkAreas::DBEVAL(const std::function<void()>& block,
                       const std::function<bool()>& condition) {
  OpScope op(*this, "DBEVAL");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return;
  // The number and the pointer are kept together because the block may change current_; StillOpen
  // needs both to tell whether the same area is still there.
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

// Stops on the first record that meets the condition, with FOUND set; without a match the search
// runs on to the phantom. Unlike in DBEVAL, the condition must be given.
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

// The list belongs to the open table, so the pointer must not be used after the area is closed.
const std::vector<FieldDef>* WorkAreas::Fields() const {
  const WorkArea* a = Current();
  return a == nullptr ? nullptr : &a->fields();
}

int WorkAreas::FieldPos(std::string_view name) const {
  const WorkArea* a = Current();
  // FieldIndex gives -1 for a missing name, which becomes position 0; the first field is 1.
  return a == nullptr ? 0 : a->FieldIndex(name) + 1;
}

// Adds to the end of *fields without clearing it, and numbers the positions from 1 whatever the
// vector already holds.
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
  // The usual case, a field that exists, is settled here without setting up the retry.
  int i = a.FieldIndex(name);
  if (i >= 0) return i;
  const bool found = RetryOnError(db.errors(), [&]() -> std::optional<ErrorInfo> {
    i = a.FieldIndex(name);
    if (i >= 0) return std::nullopt;
    // Allows Retry but no default, since there is no field to go on with. After a Retry the name
    // is looked up again.
    ErrorInfo info = StoreErrorInfo("BASE", kErrVariableDoesNotExist, kSubNoVariable, true, false);
    info.operation = UpperCopy(name);
    return info;
  });
  return found ? i : -1;
}

}  // namespace

// Opens no OpScope, so an error during the read keeps the name of the operation around it. An
// unknown name is raised as an error and, once given up, reads as empty text.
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

// A position out of range gives empty text without an error, whereas Str raises one for an unknown
// name. StrView, NumAt and PutAt treat positions the same way.
std::string WorkAreas::StrAt(int pos) {
  WorkArea* a = RequireCurrent(kFieldGet);
  if (a == nullptr || pos < 1 || pos > static_cast<int>(a->fields().size())) return "";
  return a->GetStr(pos - 1);
}

// Same lookup as Str but without a copy of the text: the view must be used or copied before the
// next operation on the area.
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

// When the name is not found and the user gives up, nothing is written and the caller gets no sign
// of it.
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
    ErrorInfo info = StoreErrorInfo("BASE", kErrVariableDoesNotExist, kSubNoVariable, true, false);
    // An empty name means the text was no readable key, so the whole text is reported; otherwise
    // the field it names is the missing one.
    info.operation = name.empty() ? UpperCopy(text) : name;
    return info;
  });
  if (!found) return false;
  key->field = a.FieldIndex(name);
  key->upper = upper;
  const FieldDef& f = a.fields()[key->field];
  // Numeric fields are refused by type before the length is worked out. The error allows neither
  // Retry nor a default, so it stands outside the retry step.
  if (f.type == 'N') {
    db.errors().Raise(StoreErrorInfo("DBFNTX", kErrDataType, kSubKey, false, false));
    return false;
  }
  // A memo key evaluates to the empty string on the blank record.
  key->length = f.type == 'C' ? std::min(f.width, kNtxMaxKeyLength) : 0;
  // Types other than C end up here with length 0, not only memo fields. A C field of width 10
  // gives a key of 10 characters, a wider one at most kNtxMaxKeyLength.
  if (key->length == 0) {
    db.errors().Raise(StoreErrorInfo("DBFNTX", kErrDataWidth, kSubKey, false, false));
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
  // The index is built by scanning the table, so a change still waiting in the record buffer has
  // to be written first.
  a->Commit();
  IndexKey key;
  if (!ResolveKey(*this, *a, key_text, &key)) return false;
  const bool is_unique = unique.value_or(settings_.unique);
  const std::string name = WithExtension(file, ".ntx");
  // An open index of the same file must be let go before the file is created anew. The other
  // indexes stay open until SetOnlyIndex, so a failed create leaves them in place.
  a->CloseIndex(name);
  std::unique_ptr<NtxIndex> index;
  const bool created = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    // Each attempt gets its own scanner, so that a retry reads the table from the start.
    RecordScanner scanner(a->table());
    StoreStatus st;
    index = NtxIndex::Create(fs_, name, key_text, key.length, is_unique,
                             a->SourceFor(&scanner, key), &st);
    // A failed table read merely ends the entries, so the index can look complete while records
    // are missing. It is dropped, and the scanner's status takes the place of the index's.
    if (index && !scanner.status().ok()) {
      index.reset();
      st = scanner.status();
    }
    if (index) return std::nullopt;
    ErrorInfo info = StoreErrorInfo("DBFNTX", st.gencode, st.subcode, st.gencode == kErrCreate,
                          st.gencode == kErrCreate || st.gencode == kErrRead);
    // A read error concerns the table being scanned; the others are reported on the index file.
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
    // Only a failure to open the file can be retried or passed over; other failures allow neither
    // answer.
    const bool open_error = st.gencode == kErrOpen;
    ErrorInfo info = StoreErrorInfo("DBFNTX", st.gencode, st.subcode, open_error, open_error);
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
  // The test of `at` comes first because -1 must not be used to index the fields. An index with
  // key length 10 on a field now 12 wide is refused as corrupt, since keys built from the records
  // would not match its entries.
  if (at < 0 || a->fields()[at].type != 'C' || key.length != index->key_length()) {
    ErrorInfo info = StoreErrorInfo("DBFNTX", kErrCorruption, kSubCorruption, false, false);
    info.filename = name;
    info.caller = op_;
    errors_.Raise(info);
    return false;
  }
  // Only when no order is set does this make the index the controlling one and go to the top;
  // otherwise the order and the current record stay.
  a->AddIndex(OpenIndex{std::move(index), key});
  return true;
}

void WorkAreas::ORDLISTCLEAR() {
  OpScope op(*this, "ORDLISTCLEAR");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return;
  // The waiting change must reach the indexes while they are still open.
  a->Commit();
  a->CloseIndexes();
}

bool WorkAreas::DBSEEK(std::string_view value) {
  OpScope op(*this, "DBSEEK");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return false;
  a->Commit();
  // WorkArea::Seek uses the controlling index without a check, so the case of none is caught here.
  if (a->order() < 0) {
    ErrorInfo info = StoreErrorInfo("DBFNTX", kErrNotIndexed, kSubNotIndexed, false, true);
    info.caller = op_;
    info.operation = op_;
    errors_.Raise(info);
    return false;
  }
  return a->Seek(value);
}

}  // namespace wos
