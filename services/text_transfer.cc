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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/error.h"
#include "services/file_system.h"
#include "services/value.h"

namespace wos {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = 26;
constexpr size_t kBlockSize = 64 * 1024;

// Subcodes of the text transfer errors.
constexpr int kSubOpen = 1001;
constexpr int kSubCreate = 1004;
constexpr int kSubRead = 1010;
constexpr int kSubWrite = 1011;
constexpr int kSubWidth = 1021;
constexpr int kSubNotInUse = 2001;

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

// "words" -> "words.txt"; a name that has an extension keeps it.
std::string WithExtension(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (file.find('.', base) != std::string::npos) return file;
  return file + ".txt";
}

// The fields taking part: all fields of the table, or the named ones in the
// order given (names without regard to case; a name the table lacks is left
// out). Memo fields never take part. Raises "Workarea not in use" and gives
// false when no table is open.
bool TransferFields(WorkAreas& db, const Caller& caller, const std::vector<std::string>& names,
                    std::vector<std::pair<int, FieldDef>>* out) {
  const std::vector<FieldDef>* fields = db.Fields();
  if (fields == nullptr) {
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
    const FieldDef& f = (*fields)[static_cast<size_t>(pos - 1)];
    if (f.type != 'M') out->emplace_back(pos, f);
  };
  if (names.empty()) {
    for (int pos = 1; pos <= static_cast<int>(fields->size()); ++pos) add(pos);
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
std::unique_ptr<File> OpenWithRetry(WorkAreas& db, const Caller& caller, const std::string& file,
                                    OpenMode mode) {
  const bool create = mode == OpenMode::kCreateExclusive;
  for (;;) {
    int os_code = 0;
    std::unique_ptr<File> f = db.fs().Open(file, mode, &os_code);
    if (f != nullptr) return f;
    ErrorInfo info = FileError(caller, create ? kErrCreate : kErrOpen,
                               create ? kSubCreate : kSubOpen, file, os_code);
    info.can_retry = true;
    info.can_default = true;
    if (db.errors().Raise(info) == Choice::kDefault) return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Export.

// Buffered writes to the text file. A short write raises "Write error"
// (neither retry nor default: the run ends unless the handler returns anyway,
// in which case the writer stops writing and reports failure).
class TextWriter {
 public:
  TextWriter(WorkAreas& db, const Caller& caller, File& file, std::string name)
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
  WorkAreas& db_;
  const Caller& caller_;
  File& file_;
  std::string name_;
  std::string buffer_;
  uint64_t offset_ = 0;
  bool failed_ = false;
};

// The number of an N field formatted at the field's size; a value that does
// not fit gives asterisks and raises "Data width error".
std::string NumberText(WorkAreas& db, const Caller& caller, int pos, const FieldDef& f) {
  bool fits = true;
  std::string text = FormatNumber(db.NumAt(pos), f.width, f.decimals, &fits);
  if (!fits) {
    ErrorInfo info;
    info.subsystem = caller.subsystem;
    info.gencode = kErrDataWidth;
    info.subcode = kSubWidth;
    info.operation = f.name;
    info.can_default = true;
    info.caller = caller.name;
    db.errors().Raise(info);
    text.assign(static_cast<size_t>(f.width), '*');
  }
  return text;
}

std::string LogicalText(WorkAreas& db, int pos) {
  const std::string raw = db.StrAt(pos);
  const char c = raw.empty() ? ' ' : raw[0];
  return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? "T" : "F";
}

// A C (or other non-numeric) field's bytes cut or padded to its width.
std::string FixedText(WorkAreas& db, int pos, const FieldDef& f) {
  std::string text = db.StrAt(pos);
  text.resize(static_cast<size_t>(f.width), ' ');
  return text;
}

void AppendSdfLine(WorkAreas& db, const std::vector<std::pair<int, FieldDef>>& fields,
                   std::string* line) {
  for (const auto& [pos, f] : fields) {
    if (f.type == 'N') {
      *line += NumberText(db, kSdf, pos, f);
    } else if (f.type == 'L') {
      *line += LogicalText(db, pos);
    } else {
      *line += FixedText(db, pos, f);
    }
  }
}

void AppendDelimLine(WorkAreas& db, const std::vector<std::pair<int, FieldDef>>& fields,
                     std::string* line) {
  bool first = true;
  for (const auto& [pos, f] : fields) {
    if (!first) *line += ',';
    first = false;
    if (f.type == 'N') {
      *line += LTRIM(NumberText(db, kDelim, pos, f));
    } else if (f.type == 'L') {
      *line += LogicalText(db, pos);
    } else {
      *line += '"';
      *line += TRIM(FixedText(db, pos, f));
      *line += '"';
    }
  }
}

using LineBuilder = void (*)(WorkAreas&, const std::vector<std::pair<int, FieldDef>>&,
                             std::string*);

// Writes one line per record that is not marked deleted, from the top in the
// controlling order, and the byte 26 after the last line. The table ends at
// its end (the phantom record).
// The export's file: the fields checked, the file created, then `write`
// gives the lines (each with its CR LF) and returns how many it gave; the
// byte 26 follows the last.
bool ExportFile(WorkAreas& db, const Caller& caller, const std::string& file,
                const std::vector<std::string>& names,
                const std::function<int64_t(const std::vector<std::pair<int, FieldDef>>&,
                                            TextWriter&)>& write) {
  std::vector<std::pair<int, FieldDef>> fields;
  if (!TransferFields(db, caller, names, &fields)) return false;
  const std::string name = WithExtension(file);
  std::unique_ptr<File> out = OpenWithRetry(db, caller, name, OpenMode::kCreateExclusive);
  if (out == nullptr) return false;
  TextWriter writer(db, caller, *out, name);
  if (write(fields, writer) > 0) writer.Append(std::string_view(&kEndOfFile, 1));
  return writer.Flush();
}

bool Export(WorkAreas& db, const Caller& caller, const std::string& file,
            const std::vector<std::string>& names, LineBuilder build) {
  return ExportFile(db, caller, file, names,
                    [&db, build](const std::vector<std::pair<int, FieldDef>>& fields,
                                 TextWriter& writer) {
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

// Splits a byte stream into lines at CR LF. A CR is held until the next byte
// shows whether it ends the line, and a byte 26 until the next byte shows
// that it is not the last of the file. Only the first `width` bytes of a line
// are kept.
class LineSplitter {
 public:
  using Sink = void (*)(void* context, std::string_view line);

  LineSplitter(size_t width, Sink sink, void* context)
      : width_(width), sink_(sink), context_(context) {
    line_.reserve(width);
  }

  void Feed(std::string_view bytes) {
    for (char c : bytes) Byte(c);
  }

  // The end of the file: a held CR is a byte of the last line, a held 26 is
  // dropped; a line with any byte in it is the last line.
  void Finish() {
    if (held_ == kCr) Keep(kCr);
    held_ = 0;
    if (started_) EndLine();
  }

 private:
  void Byte(char c) {
    if (held_ == kCr) {
      held_ = 0;
      if (c == kLf) {
        EndLine();
        return;
      }
      Keep(kCr);
    } else if (held_ == kEndOfFile) {
      held_ = 0;
      Keep(kEndOfFile);
    }
    if (c == kCr || c == kEndOfFile) {
      held_ = c;
      started_ = started_ || c == kCr;
      return;
    }
    Keep(c);
  }

  void Keep(char c) {
    started_ = true;
    if (line_.size() < width_) line_ += c;
  }

  void EndLine() {
    sink_(context_, line_);
    line_.clear();
    started_ = false;
  }

  size_t width_;
  Sink sink_;
  void* context_;
  std::string line_;
  char held_ = 0;         // a CR or 26 waiting for the next byte, or 0
  bool started_ = false;  // the current line has at least one byte
};

struct ImportTarget {
  WorkAreas* db;
  const std::vector<std::pair<int, FieldDef>>* fields;
};

// Appends one record and fills its fields from the line's columns; a short
// line leaves blanks, an N field takes the number its column holds (blank
// when the column is blank).
void AppendRecord(void* context, std::string_view line) {
  ImportTarget& t = *static_cast<ImportTarget*>(context);
  t.db->DBAPPEND();
  size_t offset = 0;
  for (const auto& [pos, f] : *t.fields) {
    const size_t width = static_cast<size_t>(f.width);
    const std::string_view column =
        offset < line.size() ? line.substr(offset, width) : std::string_view();
    offset += width;
    if (f.type == 'C') {
      if (!column.empty()) t.db->PutAt(pos, column);
    } else if (f.type == 'N' && column.find_first_not_of(' ') != std::string_view::npos) {
      t.db->PutAt(pos, VAL(column));
    }
  }
}

}  // namespace

bool DBSDFExport(WorkAreas& db, const std::string& file, const std::vector<std::string>& fields) {
  return Export(db, kSdf, file, fields, AppendSdfLine);
}

bool DBDELIMExport(WorkAreas& db, const std::string& file) {
  return Export(db, kDelim, file, {}, AppendDelimLine);
}

bool DBDELIMExportLines(WorkAreas& db, const std::string& file, int64_t lines,
                        const std::function<void(int64_t, std::string*)>& line_of) {
  return ExportFile(db, kDelim, file, {},
                    [lines, &line_of](const std::vector<std::pair<int, FieldDef>>&,
                                      TextWriter& writer) {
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

bool DBSDFImport(WorkAreas& db, const std::string& file) {
  std::vector<std::pair<int, FieldDef>> fields;
  if (!TransferFields(db, kSdf, {}, &fields)) return false;
  size_t width = 0;
  for (const auto& entry : fields) width += static_cast<size_t>(entry.second.width);
  const std::string name = WithExtension(file);
  std::unique_ptr<File> in = OpenWithRetry(db, kSdf, name, OpenMode::kReadShared);
  if (in == nullptr) return false;

  ImportTarget target{&db, &fields};
  LineSplitter splitter(width, AppendRecord, &target);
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
    splitter.Feed(std::string_view(block.data(), static_cast<size_t>(n)));
    offset += static_cast<uint64_t>(n);
  }
  splitter.Finish();
  return true;
}

}  // namespace wos
