// Structure tables (one row per field of another table) and the creation
// and copying of tables from them.
//
// Structure table fields:
//
//   #  Field       Type  Width  Holds
//   1  FIELD_NAME  C     10     the field's name
//   2  FIELD_TYPE  C     1      C, N or M, in either case
//   3  FIELD_LEN   N     3      the width
//   4  FIELD_DEC   N     3      the decimals
//
// A character field wider than 255 is described as FIELD_LEN = width mod
// 256 and FIELD_DEC = width div 256.
//
// Where each operation leaves things:
//
//   DBCREATE(file)        the empty structure table open in the current area
//   DBCREATE(file, from)  the empty new table open in the current area,
//                         `from` closed
//   DBCOPYXSTRUCT(file)   current area untouched; `file` closed
//   DBCOPYSTRUCT(file)    current area untouched; `file` closed, empty
//   DBCOPY(file)          current area at its phantom record; `file` closed
#include <algorithm>

#include "services/ascii.h"
#include "services/subcodes.h"
#include "store/work_area.h"
#include "store/work_areas.h"

namespace wos {

namespace {

const std::vector<FieldDef>& StructureFields() {
  static const std::vector<FieldDef> kFields = {
      {"FIELD_NAME", 'C', 10, 0, 0},
      {"FIELD_TYPE", 'C', 1, 0, 0},
      {"FIELD_LEN", 'N', 3, 0, 0},
      {"FIELD_DEC", 'N', 3, 0, 0},
  };
  return kFields;
}

constexpr size_t kMaxRowName = 63;

ErrorInfo ArgumentError(const char* op) {
  ErrorInfo info = StoreErrorInfo("DBCMD", kErrArgument, kSubStructure, false, true);
  info.operation = op;
  info.caller = op;
  return info;
}

std::string RowName(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  std::string name(s.substr(i));
  for (char& c : name) c = AsciiUpper(c);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kMaxRowName) name.resize(kMaxRowName);
  return name;
}

int64_t AsInt(const Number& n) {
  const double v = n.AsDouble();
  if (!(v > -1e9 && v < 1e9)) return -1;
  return n.is_int ? n.i : static_cast<int64_t>(v);
}

// Turns one structure row into a field definition; false when refused.
bool RowToField(const std::string& name, std::string_view type, int64_t width,
                int64_t decimals, FieldDef* f) {
  f->name = RowName(name);
  f->type = type.empty() ? ' ' : type[0];
  f->type = AsciiUpper(f->type);
  if (width < 0 || decimals < 0) return false;
  switch (f->type) {
    case 'C':
      width += decimals * 256;
      decimals = 0;
      if (width > kMaxRecordLength) return false;
      break;
    case 'N':
      if (width > 255 || decimals > 255) return false;
      break;
    case 'M':
      width = width == 4 ? 4 : kMemoFieldWidth;
      decimals = 0;
      break;
    default:
      return false;
  }
  f->width = static_cast<int>(width);
  f->decimals = static_cast<int>(decimals);
  f->offset = 0;
  return true;
}

}  // namespace

bool WorkAreas::DBCREATE(const std::string& file) {
  OpScope op(*this, "DBCREATE");
  return CreateInCurrent(file, StructureFields());
}

bool WorkAreas::DBCREATE(const std::string& file, const std::string& from) {
  OpScope op(*this, "DBCREATE");
  if (!OpenInCurrent(from, false)) return false;
  WorkArea* a = Current();
  const int pos[4] = {a->FieldIndex("FIELD_NAME"), a->FieldIndex("FIELD_TYPE"),
                      a->FieldIndex("FIELD_LEN"), a->FieldIndex("FIELD_DEC")};
  const char kinds[4] = {'C', 'C', 'N', 'N'};
  for (int k = 0; k < 4; ++k) {
    if (pos[k] < 0 || a->fields()[pos[k]].type != kinds[k]) {
      CloseCurrent();
      errors_.Raise(ArgumentError(op_));
      return false;
    }
  }
  std::vector<FieldDef> fields;
  bool refused = false;
  for (a->GoTo(1); !a->AtPhantom(); a->Skip(1)) {
    FieldDef f;
    if (!RowToField(a->GetStr(pos[0]), a->GetStr(pos[1]), AsInt(a->GetNum(pos[2])),
                    AsInt(a->GetNum(pos[3])), &f)) {
      refused = true;
      break;
    }
    fields.push_back(std::move(f));
  }
  CloseCurrent();
  if (refused) {
    errors_.Raise(ArgumentError(op_));
    return false;
  }
  return CreateInCurrent(file, fields);
}

bool WorkAreas::DBCOPYXSTRUCT(const std::string& file) {
  OpScope op(*this, "DBCOPYXSTRUCT");
  WorkArea* source = Current();
  if (source == nullptr || source->fields().empty()) return false;
  const std::vector<FieldDef> fields = source->fields();
  const int remembered = current_;
  current_ = LowestFreeArea();
  bool ok = CreateInCurrent(file, StructureFields());
  if (ok) {
    WorkArea* target = Current();
    for (const FieldDef& f : fields) {
      target->Append();
      const bool wide = f.type == 'C' && f.width > 255;
      target->PutStr(0, f.name);
      target->PutStr(1, std::string(1, f.type));
      target->PutNum(2, Number{true, wide ? f.width % 256 : f.width, 0.0, 10, 0});
      target->PutNum(3, Number{true, wide ? f.width / 256 : f.decimals, 0.0, 10, 0});
    }
    CloseCurrent();
  }
  current_ = remembered;
  return ok;
}

bool WorkAreas::DBCOPYSTRUCT(const std::string& file) {
  OpScope op(*this, "DBCOPYSTRUCT");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return false;
  return RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    StoreFailure failure;
    std::unique_ptr<TableFile> table = TableFile::Create(fs_, file, a->fields(), &failure);
    if (table) return std::nullopt;
    return StoreFailureError(failure, op_);
  });
}

namespace {

// Whether records of `source` are records of `target` byte for byte: the
// same fields at the same places, none of them a memo.
bool SameRecords(const TableFile& source, const TableFile& target) {
  const std::vector<FieldDef>& from = source.fields();
  const std::vector<FieldDef>& to = target.fields();
  if (from.size() != to.size() || source.record_length() != target.record_length()) return false;
  for (size_t i = 0; i < from.size(); ++i) {
    if (from[i].type == 'M' || from[i].type != to[i].type || from[i].offset != to[i].offset ||
        from[i].width != to[i].width) {
      return false;
    }
  }
  return true;
}

// Copies one source record into the target, whole when the records are
// the same (`same`); else the deletion flag and the bytes of every C and N
// field as they are, and for each memo field its text written anew into the
// target's memo file. The target's memo fields may be narrower than a
// foreign source's (they are always 10 wide), so the record is rebuilt
// field by field at the target's offsets.
StoreStatus CopyRecord(WorkArea& source, TableFile& target, const char* record, bool same,
                       std::string* scratch) {
  if (same) return target.Write(target.record_count() + 1, record);
  const std::vector<FieldDef>& from = source.fields();
  const std::vector<FieldDef>& to = target.fields();
  scratch->assign(static_cast<size_t>(target.record_length()), ' ');
  (*scratch)[0] = record[0];
  for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
    const FieldDef& f = from[i];
    char* dst = scratch->data() + to[i].offset;
    if (f.type != 'M') {
      std::copy_n(record + f.offset, std::min(f.width, to[i].width), dst);
      continue;
    }
    const std::string text = source.MemoText(record, f);
    uint64_t block = 0;
    if (!text.empty() && target.memo() != nullptr) {
      StoreStatus st = target.memo()->Write(text, &block);
      if (!st.ok()) return st;
    }
    if (!EncodeMemoBlock(dst, to[i].width, block)) EncodeMemoBlock(dst, to[i].width, 0);
  }
  return target.Write(target.record_count() + 1, scratch->data());
}

}  // namespace

bool WorkAreas::DBCOPY(const std::string& file) {
  OpScope op(*this, "DBCOPY");
  WorkArea* a = RequireCurrent();
  if (a == nullptr) return false;
  a->Commit();
  std::unique_ptr<TableFile> target;
  const bool created = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    StoreFailure failure;
    target = TableFile::Create(fs_, file, a->fields(), &failure);
    if (target) return std::nullopt;
    return StoreFailureError(failure, op_);
  });
  if (!created) return false;
  std::string scratch;
  const bool same = SameRecords(a->table(), *target);
  StoreStatus st;
  if (a->order() < 0) {
    // Record-number order: read the source in blocks.
    RecordScanner scanner(a->table());
    const char* rec = nullptr;
    int64_t recno = 0;
    while (st.ok() && scanner.Next(&rec, &recno)) st = CopyRecord(*a, *target, rec, same, &scratch);
    if (st.ok()) st = scanner.status();
  } else {
    for (a->GoTop(); st.ok() && !a->AtPhantom(); a->Skip(1)) {
      st = CopyRecord(*a, *target, a->Record().data(), same, &scratch);
    }
  }
  if (st.ok()) st = target->RewriteHeader();
  a->GoTo(0);
  a->Skip(1);  // at the phantom record after a visit: EOF set, BOF clear
  if (!st.ok()) {
    ErrorInfo info = a->TableError(st, target->file_name());
    target.reset();
    a->Raise(info);
    return false;
  }
  return true;
}

}  // namespace wos
