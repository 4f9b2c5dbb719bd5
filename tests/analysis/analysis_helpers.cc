/*
 * Builds small tables for the analysis tests and reads back what a routine leaves. MakeAddresses
 * and TableValues go through the work areas: they borrow area 9 and leave area 1 current.
 * PatchMatrixField, ColumnTexts and FieldNames work on the file bytes, so a test can plant or see
 * a cell exactly as stored, blanks included. Close a table before using these, since a changed
 * record buffer may reach the file only then.
 */
#include "analysis/analysis_helpers.h"

#include <cstring>

#include "services/value.h"

namespace wos::testing {

void MakeAddresses(Runtime& rt, const std::vector<Address>& addresses) {
  MakeTable(rt, "cs", {{"nr", "c", 8, 0}, {"csnr", "n", 6, 0}, {"cs", "c", 254, 0},
                       {"country", "c", 80, 0}});
  rt.db.DBSELECTAREA(9);
  rt.db.DBUSEAREA("cs");
  int64_t csnr = 0;
  std::string last;
  for (const Address& a : addresses) {
    // Numbers the addresses within a run of equal keys: n1, n1, n2 gives 1, 2, 1. Only the
    // preceding key is compared, so a key that comes back later starts at 1 again.
    csnr = a.nr == last ? csnr + 1 : 1;
    last = a.nr;
    rt.db.DBAPPEND();
    rt.db.Put("nr", a.nr);
    rt.db.Put("csnr", Number::Int(csnr));
    rt.db.Put("cs", a.cs);
    rt.db.Put("country", "Country");
  }
  rt.db.DBCLOSEAREA();
  rt.db.DBSELECTAREA(1);
}

void PatchMatrixField(MemFileSystem& fs, const std::string& file, int fields, int record,
                      int field, const std::string& text) {
  std::string bytes = fs.GetFile(file);
  // Records start after 32 header bytes, 32 per field and a two-byte terminator. With 2 fields,
  // field 1 of record 2 lies at 98 + 25 + 1 = 124.
  const size_t header = 34 + 32 * static_cast<size_t>(fields);
  const size_t length = 1 + 12 * static_cast<size_t>(fields);
  const size_t at = header + length * (record - 1) + 1 + 12 * (field - 1);
  // The text must fit in 12 bytes, because the unsigned subtraction would wrap.
  std::string cell = std::string(12 - text.size(), ' ') + text;
  bytes.replace(at, 12, cell);
  fs.SetFile(file, bytes);
}

namespace {

// The raw bytes of a table file: its fields and records, read without the
// table store.
struct RawTable {
  struct Field {
    std::string name;
    size_t offset;
    size_t width;
  };
  std::vector<Field> fields;
  std::vector<std::string> records;
};

uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}

RawTable ReadRaw(Runtime& rt, const std::string& table) {
  const std::string bytes = ReadWholeFile(rt.fs, table + ".dbf");
  RawTable raw;
  if (bytes.size() < 32) return raw;
  const size_t header = U16(bytes, 8);
  // Starts past the deletion flag and grows by each field width, ending as the record length that
  // the second loop steps by.
  size_t offset = 1;
  for (size_t at = 32; at + 32 <= header && bytes[at] != '\x0d'; at += 32) {
    std::string name = bytes.substr(at, 11);
    name.resize(std::strlen(name.c_str()));
    const size_t width = static_cast<unsigned char>(bytes[at + 16]);
    raw.fields.push_back({name, offset, width});
    offset += width;
  }
  for (size_t at = header; at + offset <= bytes.size(); at += offset) {
    raw.records.push_back(bytes.substr(at, offset));
  }
  return raw;
}

}  // namespace

std::vector<std::string> ColumnTexts(Runtime& rt, const std::string& table,
                                     const std::string& field) {
  RawTable raw = ReadRaw(rt, table);
  std::vector<std::string> texts;
  for (const RawTable::Field& f : raw.fields) {
    if (f.name != UPPER(field)) continue;
    for (const std::string& r : raw.records) texts.push_back(r.substr(f.offset, f.width));
  }
  return texts;
}

std::vector<std::vector<double>> TableValues(Runtime& rt, const std::string& table) {
  std::vector<std::vector<double>> values;
  rt.db.DBSELECTAREA(9);
  rt.db.DBUSEAREA(table);
  for (rt.db.DBGOTOP(); !rt.db.Eof(); rt.db.DBSKIP(1)) {
    values.emplace_back();
    for (int k = 1; k <= rt.db.FCOUNT(); ++k) values.back().push_back(rt.db.NumAt(k).AsDouble());
  }
  rt.db.DBCLOSEAREA();
  rt.db.DBSELECTAREA(1);
  return values;
}

std::vector<std::string> FieldNames(Runtime& rt, const std::string& table) {
  std::vector<std::string> names;
  for (const RawTable::Field& f : ReadRaw(rt, table).fields) names.push_back(f.name);
  return names;
}

std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", start)) {
    lines.push_back(bytes.substr(start, at - start));
    start = at + 2;
  }
  // The rest is kept even when empty: A followed by CR LF gives two texts, and an empty file gives
  // one.
  lines.push_back(bytes.substr(start));
  return lines;
}

}  // namespace wos::testing
