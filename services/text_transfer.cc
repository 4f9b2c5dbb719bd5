// Fixed-width (SDF) and delimited text transfer between the table of the
// current work area and a text file.
//
// Fixed-width line (export and import), one per record:
//
//   field 1 text | field 2 text | ... | field n text | CR LF
//   (each exactly its field's width; no separators)
//
// Delimited line (export only), one per record:
//
//   "C text",N text,T|F ... CR LF
//   C: trailing blanks removed, in double quotes (inner quotes kept as they
//      are); N: formatted at the field's width and decimals, leading blanks
//      removed; fields joined by single commas.
//
// Field texts on export: C the field's bytes cut or padded to its width; N
// the number formatted at width w with d decimals (asterisks when it does not
// fit); L "T" or "F". Memo fields take no part in either layout.
//
// Export file: the lines of the records that are not marked deleted, in the
// controlling order, then one byte 26 when at least one line was written (an
// export of no line leaves the file empty).
//
// Import file: lines end at CR LF only (a lone CR or LF is a byte of the
// line); the last line also ends at the end of the file; a byte 26 that is
// the very last byte of the file belongs to no line. The file is read in
// blocks and never held whole: the line table import reads every line of the
// download.
#include "services/text_transfer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/crlf_lines.h"
#include "services/error.h"
#include "services/file_name.h"
#include "services/file_system.h"
#include "services/subcodes.h"
#include "services/value.h"

namespace wos {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = 26;
constexpr size_t kBlockSize = 64 * 1024;

// What one transfer call reports its errors as.
struct Caller {
  const char* subsystem;  // "SDF" or "DELIM"
  const char* name;       // "DBSDF" or "DBDELIM"
};
constexpr Caller kSdf{"SDF", "DBSDF"};
constexpr Caller kDelim{"DELIM", "DBDELIM"};

ErrorInfo FileError(const Caller& caller, int gencode, int subcode, const std::string& file,
                    int os_code) {
  ErrorInfo info;
  info.subsystem = caller.subsystem;
  info.gencode = gencode;
  info.subcode = subcode;
  info.filename = file;
  info.os_code = os_code;
  info.caller = caller.name;
  return info;
}

// The fields taking part: all fields of the table, or the named ones in the
// order given (names without regard to case; a name the table lacks is left
// out). Memo fields never take part. Raises "Workarea not in use" and gives
// false when no table is open.
bool SelectFields(TransferTable& db, const Caller& caller, const std::vector<std::string>& names,
                  std::vector<TransferField>* out) {
  std::vector<TransferField> fields;
  if (!db.TransferFields(&fields)) {
    ErrorInfo info;
    info.subsystem = "DBCMD";
    info.gencode = kErrNotInUse;
    info.subcode = kSubNotInUse;
    info.operation = caller.name;
    info.can_default = true;
    info.caller = caller.name;
    db.errors().Raise(info);
    return false;
  }
  auto add = [&](int pos) {
    const TransferField& f = fields[static_cast<size_t>(pos - 1)];
    if (f.type != 'M') out->push_back(f);
  };
  if (names.empty()) {
    for (int pos = 1; pos <= static_cast<int>(fields.size()); ++pos) add(pos);
  } else {
    for (const std::string& name : names) {
      const int pos = db.FieldPos(name);
      if (pos > 0) add(pos);
    }
  }
  return true;
}

// Opens `file` in `mode`, asking the error handler on failure: Retry tries
// again, Default gives nullptr.
std::unique_ptr<File> OpenWithRetry(TransferTable& db, const Caller& caller,
                                    const std::string& file, OpenMode mode) {
  const bool create = CreatesFile(mode);
  std::unique_ptr<File> f;
  const bool opened = RetryOnError(db.errors(), [&]() -> std::optional<ErrorInfo> {
    int os_code = 0;
    f = db.fs().Open(file, mode, &os_code);
    if (f != nullptr) return std::nullopt;
    ErrorInfo info = FileError(caller, create ? kErrCreate : kErrOpen,
                               create ? kSubCreate : kSubOpen, file, os_code);
    info.can_retry = true;
    info.can_default = true;
    return info;
  });
  if (!opened) return nullptr;
  return f;
}

// ---------------------------------------------------------------------------
// Export.

// Buffered writes to the text file. A short write raises "Write error"
// (neither retry nor default: the run ends unless the handler returns anyway,
// in which case the writer stops writing and reports failure).
class TextWriter {
 public:
  TextWriter(TransferTable& db, const Caller& caller, File& file, std::string name)
      : db_(db), caller_(caller), file_(file), name_(std::move(name)) {
    buffer_.reserve(kBlockSize * 2);
  }

  void Append(std::string_view bytes) {
    if (failed_) return;
    buffer_.append(bytes);
    if (buffer_.size() >= kBlockSize) Flush();
  }

  bool Flush() {
    if (failed_ || buffer_.empty()) return !failed_;
    const int64_t written = file_.WriteAt(offset_, buffer_.data(), buffer_.size());
    if (written != static_cast<int64_t>(buffer_.size())) {
      failed_ = true;
      db_.errors().Raise(FileError(caller_, kErrWrite, kSubWrite, name_, file_.last_os_code()));
      return false;
    }
    offset_ += buffer_.size();
    buffer_.clear();
    return true;
  }

 private:
  TransferTable& db_;
  const Caller& caller_;
  File& file_;
  std::string name_;
  std::string buffer_;
  uint64_t offset_ = 0;
  bool failed_ = false;
};

// The number of an N field formatted at the field's size; a value that does
// not fit gives asterisks and raises "Data width error".
std::string NumberText(TransferTable& db, const Caller& caller, const TransferField& f) {
  bool fits = true;
  std::string text = FormatNumber(db.NumAt(f.pos), f.width, f.decimals, &fits);
  if (!fits) {
    ErrorInfo info;
    info.subsystem = caller.subsystem;
    info.gencode = kErrDataWidth;
    info.subcode = kSubDataWidth;
    info.operation = f.name;
    info.can_default = true;
    info.caller = caller.name;
    db.errors().Raise(info);
    text.assign(static_cast<size_t>(f.width), '*');
  }
  return text;
}

std::string LogicalText(TransferTable& db, const TransferField& f) {
  const std::string raw = db.StrAt(f.pos);
  const char c = raw.empty() ? ' ' : raw[0];
  return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? "T" : "F";
}

// A C (or other non-numeric) field's bytes cut or padded to its width.
std::string FixedText(TransferTable& db, const TransferField& f) {
  std::string text = db.StrAt(f.pos);
  text.resize(static_cast<size_t>(f.width), ' ');
  return text;
}

void AppendSdfLine(TransferTable& db, const std::vector<TransferField>& fields, std::string* line) {
  for (const TransferField& f : fields) {
    if (f.type == 'N') {
      *line += NumberText(db, kSdf, f);
    } else if (f.type == 'L') {
      *line += LogicalText(db, f);
    } else {
      *line += FixedText(db, f);
    }
  }
}

void AppendDelimLine(TransferTable& db, const std::vector<TransferField>& fields,
                     std::string* line) {
  bool first = true;
  for (const TransferField& f : fields) {
    if (!first) *line += ',';
    first = false;
    if (f.type == 'N') {
      *line += LTRIM(NumberText(db, kDelim, f));
    } else if (f.type == 'L') {
      *line += LogicalText(db, f);
    } else {
      *line += '"';
      *line += TRIM(FixedText(db, f));
      *line += '"';
    }
  }
}

using LineBuilder = void (*)(TransferTable&, const std::vector<TransferField>&, std::string*);

// The export's file: the fields checked, the file created, then `write`
// gives the lines (each with its CR LF) and returns how many it gave; the
// byte 26 follows the last.
bool ExportFile(TransferTable& db, const Caller& caller, const std::string& file,
                const std::vector<std::string>& names,
                const std::function<int64_t(const std::vector<TransferField>&, TextWriter&)>& write) {
  std::vector<TransferField> fields;
  if (!SelectFields(db, caller, names, &fields)) return false;
  const std::string name = WithExtension(file, ".txt");
  std::unique_ptr<File> out = OpenWithRetry(db, caller, name, OpenMode::kCreateExclusive);
  if (out == nullptr) return false;
  TextWriter writer(db, caller, *out, name);
  if (write(fields, writer) > 0) writer.Append(std::string_view(&kEndOfFile, 1));
  return writer.Flush();
}

// Writes one line per record that is not marked deleted, from the top in the
// controlling order, and the byte 26 after the last line. The table ends at
// its end (the phantom record).
bool Export(TransferTable& db, const Caller& caller, const std::string& file,
            const std::vector<std::string>& names, LineBuilder build) {
  return ExportFile(db, caller, file, names,
                    [&db, build](const std::vector<TransferField>& fields, TextWriter& writer) {
                      std::string line;
                      int64_t lines = 0;
                      for (db.DBGOTOP(); !db.Eof(); db.DBSKIP(1)) {
                        if (db.Deleted()) continue;
                        line.clear();
                        build(db, fields, &line);
                        line += kCr;
                        line += kLf;
                        writer.Append(line);
                        ++lines;
                      }
                      return lines;
                    });
}

// ---------------------------------------------------------------------------
// Import.

// Appends one record and fills its fields from the line's columns; a short
// line leaves blanks, an N field takes the number its column holds (blank
// when the column is blank).
void AppendRecord(TransferTable& db, const std::vector<TransferField>& fields,
                  std::string_view line) {
  db.DBAPPEND();
  size_t offset = 0;
  for (const TransferField& f : fields) {
    const size_t width = static_cast<size_t>(f.width);
    const std::string_view column =
        offset < line.size() ? line.substr(offset, width) : std::string_view();
    offset += width;
    if (f.type == 'C') {
      if (!column.empty()) db.PutAt(f.pos, column);
    } else if (f.type == 'N' && column.find_first_not_of(' ') != std::string_view::npos) {
      db.PutAt(f.pos, VAL(column));
    }
  }
}

}  // namespace

bool DBSDFExport(TransferTable& db, const std::string& file,
                 const std::vector<std::string>& fields) {
  return Export(db, kSdf, file, fields, AppendSdfLine);
}

bool DBDELIMExport(TransferTable& db, const std::string& file) {
  return Export(db, kDelim, file, {}, AppendDelimLine);
}

bool DBDELIMExportLines(TransferTable& db, const std::string& file, int64_t lines,
                        const std::function<void(int64_t, std::string*)>& line_of) {
  return ExportFile(db, kDelim, file, {},
                    [lines, &line_of](const std::vector<TransferField>&, TextWriter& writer) {
                      std::string line;
                      for (int64_t r = 0; r < lines; ++r) {
                        line.clear();
                        line_of(r, &line);
                        line += kCr;
                        line += kLf;
                        writer.Append(line);
                      }
                      return lines;
                    });
}

bool DBSDFImport(TransferTable& db, const std::string& file) {
  std::vector<TransferField> fields;
  if (!SelectFields(db, kSdf, {}, &fields)) return false;
  size_t width = 0;
  for (const TransferField& f : fields) width += static_cast<size_t>(f.width);
  const std::string name = WithExtension(file, ".txt");
  std::unique_ptr<File> in = OpenWithRetry(db, kSdf, name, OpenMode::kReadShared);
  if (in == nullptr) return false;

  CrLfLines lines(width);
  std::vector<char> block(kBlockSize);
  uint64_t offset = 0;
  for (;;) {
    const int64_t n = in->ReadAt(offset, block.data(), block.size());
    if (n < 0) {
      ErrorInfo info = FileError(kSdf, kErrRead, kSubRead, name, in->last_os_code());
      info.can_default = true;
      db.errors().Raise(info);
      return false;
    }
    if (n == 0) break;
    for (const char c : std::string_view(block.data(), static_cast<size_t>(n))) {
      if (lines.Take(c)) AppendRecord(db, fields, lines.line());
    }
    offset += static_cast<uint64_t>(n);
  }
  if (lines.Finish()) AppendRecord(db, fields, lines.line());
  return true;
}

}  // namespace wos
