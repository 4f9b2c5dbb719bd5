#include "app/sqlite_database.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>

#include "services/text_encoding.h"

namespace wos {

namespace {

enum class Type { kText, kInteger, kReal };

struct ColumnDef {
  const char* name;
  Type type;
  const char* constraint;  // after the type, "" for none
};

struct TableDef {
  const char* name;
  bool from_import;  // fed by Record
  std::vector<ColumnDef> columns;
  std::vector<const char*> indexes;  // column lists, one index each
};

constexpr const char* kKey = "REFERENCES core(nr)";

ColumnDef Text(const char* name, const char* constraint = "") {
  return {name, Type::kText, constraint};
}
ColumnDef Integer(const char* name, const char* constraint = "") {
  return {name, Type::kInteger, constraint};
}
ColumnDef Real(const char* name) { return {name, Type::kReal, ""}; }

// A name list: au, af, em, de, id (wc has its own field names).
TableDef NameList(const char* name, const char* item, const char* number) {
  return {name, true, {Text("nr", kKey), Text(item), Integer(number)}, {"nr, %n"}};
}

// The tables in the order of the import's fields (GENERATE and the list
// tables); "%n" in an index stands for the table's number column.
std::vector<TableDef> Schema() {
  std::vector<TableDef> s;
  s.push_back({"core",
               true,
               {Text("nr", "PRIMARY KEY"), Text("ti"), Text("so"), Text("se"), Text("la"),
                Text("dt"), Text("ab"), Text("sn"), Text("pu"), Integer("tc"), Text("bp"),
                Text("ep"), Text("pg"), Text("j9"), Text("py"), Text("pd"), Text("vl"),
                Text("is"), Text("ut"), Text("pmid"), Text("rp"), Text("de"), Integer("nref"),
                Text("wc"), Text("sc"), Text("id"), Text("fu"), Text("fx"), Integer("z9"),
                Integer("u1"), Integer("u2"), Text("ga"), Text("cr")},
               {}});
  s.push_back(NameList("au", "au", "aunr"));
  s.push_back(NameList("af", "au", "aunr"));
  s.push_back(NameList("em", "au", "aunr"));
  s.push_back({"cs",
               true,
               {Text("nr", kKey), Integer("csnr"), Text("cs"), Text("country")},
               {"nr, csnr"}});
  s.push_back({"csau",
               true,
               {Text("nr", kKey), Integer("afnr"), Integer("csnr")},
               {"nr, afnr", "nr, csnr"}});
  s.push_back({"cr",
               true,
               {Text("nr", kKey), Text("cr"), Text("rau"), Integer("rpy"), Text("journalcr"),
                Text("doi")},
               {"nr"}});
  s.push_back(NameList("de", "au", "aunr"));
  s.push_back(NameList("id", "au", "aunr"));
  s.push_back(NameList("wc", "wc", "wcnr"));
  s.push_back({"wc10", true, {Text("sc"), Integer("number")}, {}});
  s.push_back({"institutions",
               false,
               {Text("name", "PRIMARY KEY"), Text("varname"), Integer("publications"),
                Real("fractional")},
               {}});
  s.push_back({"shares",
               false,
               {Text("publication", kKey), Text("institution", "REFERENCES institutions(name)"),
                Real("share")},
               {"publication", "institution"}});
  s.push_back({"pairs",
               false,
               {Text("institution_a"), Text("institution_b"), Integer("shared"),
                Real("cooccurrence"), Real("cosine")},
               {"institution_a", "institution_b"}});
  s.push_back({"meta",
               false,
               {Text("name"), Text("value"), Integer("bytes"), Integer("records")},
               {}});
  return s;
}

const char* TypeName(Type t) {
  switch (t) {
    case Type::kText:
      return "TEXT";
    case Type::kInteger:
      return "INTEGER";
    case Type::kReal:
      return "REAL";
  }
  return "";
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string CreateTableSql(const TableDef& t) {
  std::string sql = "CREATE TABLE " + Quoted(t.name) + " (";
  for (size_t i = 0; i < t.columns.size(); ++i) {
    const ColumnDef& c = t.columns[i];
    if (i > 0) sql += ", ";
    sql += Quoted(c.name) + " " + TypeName(c.type);
    if (*c.constraint != '\0') sql += std::string(" ") + c.constraint;
  }
  return sql + ")";
}

// "nr, %n" with the table's last column for %n, each name quoted.
std::string IndexColumns(const TableDef& t, std::string_view list) {
  std::string out;
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view name = list.substr(from, comma - from);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (name == "%n") name = t.columns.back().name;
    if (!out.empty()) out += ", ";
    out += Quoted(name);
    from = comma + 1;
  }
  return out;
}

std::string InsertSql(const TableDef& t) {
  std::string sql = "INSERT INTO " + Quoted(t.name) + " VALUES (";
  for (size_t i = 0; i < t.columns.size(); ++i) sql += i == 0 ? "?" : ", ?";
  return sql + ")";
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// A value of any column, as the analysis hands it or as a record's text
// reads for its column's type.
struct SqliteDatabase::Cell {
  enum Kind { kNull, kText, kInteger, kReal } kind = kNull;
  std::string_view text;
  int64_t integer = 0;
  double real = 0;

  static Cell Text(std::string_view s) { return {kText, s, 0, 0}; }
  static Cell Integer(int64_t v) { return {kInteger, {}, v, 0}; }
  static Cell Real(double v) { return {kReal, {}, 0, v}; }
  static Cell Optional(std::optional<int64_t> v) { return v ? Integer(*v) : Cell(); }

  // A numeric field's text: blank gives NULL, a whole number an INTEGER,
  // any other number a REAL; what is no number at all stays text.
  static Cell Number(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    s = TrimTrailingBlanks(s);
    if (s.empty()) return {};
    const char* end = s.data() + s.size();
    int64_t i = 0;
    auto ri = std::from_chars(s.data(), end, i);
    if (ri.ec == std::errc() && ri.ptr == end) return Integer(i);
    double d = 0;
    auto rd = std::from_chars(s.data(), end, d);
    if (rd.ec == std::errc() && rd.ptr == end && std::isfinite(d)) return Real(d);
    return Text(s);
  }
};

struct SqliteDatabase::Table {
  TableDef def;
  sqlite3_stmt* insert = nullptr;
};

// Rows copied for the writing thread: the texts in one buffer, each value
// as an item pointing into it. A record's values are kRaw: the writer reads
// them as their column's type asks.
struct SqliteDatabase::Batch {
  enum Kind : uint8_t { kNull, kText, kInteger, kReal, kRaw };
  struct Item {
    Kind kind = kNull;
    uint32_t offset = 0;
    uint32_t size = 0;
    int64_t integer = 0;
    double real = 0;
  };
  struct Row {
    uint32_t table;
    uint32_t first;  // its first item
  };

  std::string bytes;
  std::vector<Item> items;
  std::vector<Row> rows;

  void Clear() {
    bytes.clear();
    items.clear();
    rows.clear();
  }
  void AddText(std::string_view s, Kind kind) {
    items.push_back({kind, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(s.size())});
    bytes.append(s);
  }
  std::string_view TextOf(const Item& item) const {
    return std::string_view(bytes).substr(item.offset, item.size);
  }
  bool full() const { return bytes.size() >= (1u << 20) || rows.size() >= 8192; }
};

namespace {

constexpr size_t kQueued = 4;  // batches waiting for the writer, at most

}  // namespace

SqliteDatabase::SqliteDatabase(sqlite3* db) : db_(db), batch_(std::make_unique<Batch>()) {}

SqliteDatabase::~SqliteDatabase() {
  StopWriter();
  for (Table& t : tables_) sqlite3_finalize(t.insert);
  sqlite3_close(db_);
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::Create(const std::string& path,
                                                       std::string* error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  std::unique_ptr<SqliteDatabase> out(new SqliteDatabase(db));
  if (rc != SQLITE_OK) {
    *error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return nullptr;
  }
  if (!out->CreateTables()) {
    *error = out->error_;
    return nullptr;
  }
  out->writer_ = std::thread([db = out.get()] { db->WriterLoop(); });
  return out;
}

// The file is new and written in one transaction: a failed run removes it,
// so it needs no rollback journal and no syncs; large pages make fewer
// writes. Temporary structures stay in memory (SQLite would otherwise put
// them outside the run's folder), and the indexes exist before the first
// row, so that no sort needs them: memory stays at the page cache's size.
bool SqliteDatabase::CreateTables() {
  std::string sql =
      "PRAGMA page_size=65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
      "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-65536; PRAGMA encoding='UTF-8'; BEGIN;";
  for (TableDef& def : Schema()) {
    sql += CreateTableSql(def) + ";";
    int k = 0;
    for (const char* list : def.indexes) {
      sql += "CREATE INDEX " + Quoted(std::string(def.name) + "_" + std::to_string(++k)) +
             " ON " + Quoted(def.name) + " (" + IndexColumns(def, list) + ");";
    }
    tables_.push_back({std::move(def)});
  }
  queued_.assign(tables_.size(), 0);
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail("creating the tables");
    return false;
  }
  for (Table& t : tables_) {
    const std::string insert = InsertSql(t.def);
    if (sqlite3_prepare_v3(db_, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &t.insert,
                           nullptr) != SQLITE_OK) {
      Fail("preparing the inserts");
      return false;
    }
  }
  return true;
}

void SqliteDatabase::Fail(std::string_view what) {
  failed_ = true;
  if (!error_.empty()) return;
  error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
}

size_t SqliteDatabase::ImportTable(std::string_view name) {
  if (tables_[last_].def.name == name) return last_;
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (tables_[i].def.from_import && tables_[i].def.name == name) return last_ = i;
  }
  return tables_.size();
}

size_t SqliteDatabase::Named(std::string_view name) const {
  size_t i = 0;
  while (i + 1 < tables_.size() && tables_[i].def.name != name) ++i;
  return i;  // the callers name tables of the schema
}

// --- The caller's side ---------------------------------------------------------

void SqliteDatabase::Record(std::string_view table, std::span<const std::string_view> values) {
  const size_t t = ImportTable(table);
  if (t == tables_.size() || failed_) return;
  if (import_rows_++ == 0 && before_first_) before_first_();
  Batch& b = *batch_;
  b.rows.push_back({static_cast<uint32_t>(t), static_cast<uint32_t>(b.items.size())});
  const size_t n = tables_[t].def.columns.size();
  for (size_t i = 0; i < n; ++i) {
    if (i < values.size()) {
      b.AddText(values[i], Batch::kRaw);
    } else {
      b.items.push_back({});
    }
  }
  ++queued_[t];
  if (b.full()) Seal();
}

void SqliteDatabase::Queue(size_t t, std::span<const Cell> row) {
  if (failed_) return;
  Batch& b = *batch_;
  b.rows.push_back({static_cast<uint32_t>(t), static_cast<uint32_t>(b.items.size())});
  for (const Cell& c : row) {
    switch (c.kind) {
      case Cell::kText:
        b.AddText(c.text, Batch::kText);
        break;
      case Cell::kInteger:
        b.items.push_back({Batch::kInteger, 0, 0, c.integer, 0});
        break;
      case Cell::kReal:
        b.items.push_back({Batch::kReal, 0, 0, 0, c.real});
        break;
      case Cell::kNull:
        b.items.push_back({});
        break;
    }
  }
  ++queued_[t];
  if (b.full()) Seal();
}

// Hands the batch being filled to the writer (waiting while kQueued are
// waiting already) and takes a written one back for the next rows.
void SqliteDatabase::Seal() {
  if (batch_->rows.empty()) return;
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return full_.size() < kQueued; });
  full_.push_back(std::move(batch_));
  if (free_.empty()) {
    batch_ = std::make_unique<Batch>();
  } else {
    batch_ = std::move(free_.front());
    free_.pop_front();
  }
  cv_.notify_all();
}

void SqliteDatabase::StopWriter() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
  }
  cv_.notify_all();
  writer_.join();
}

void SqliteDatabase::Institution(std::string_view name, std::string_view varname,
                                 int64_t publications, double fractional) {
  const Cell row[] = {Cell::Text(name), Cell::Text(varname), Cell::Integer(publications),
                      Cell::Real(fractional)};
  Queue(Named("institutions"), row);
}

void SqliteDatabase::Share(std::string_view publication, std::string_view institution,
                           double share) {
  const Cell row[] = {Cell::Text(publication), Cell::Text(institution), Cell::Real(share)};
  Queue(Named("shares"), row);
}

void SqliteDatabase::Pair(std::string_view a, std::string_view b, int64_t shared,
                          double cooccurrence, double cosine) {
  const Cell row[] = {Cell::Text(a), Cell::Text(b), Cell::Integer(shared),
                      Cell::Real(cooccurrence), Cell::Real(cosine)};
  Queue(Named("pairs"), row);
}

void SqliteDatabase::Meta(std::string_view name, std::string_view value,
                          std::optional<int64_t> bytes, std::optional<int64_t> records) {
  const Cell row[] = {Cell::Text(name), Cell::Text(value), Cell::Optional(bytes),
                      Cell::Optional(records)};
  Queue(Named("meta"), row);
}

int64_t SqliteDatabase::Rows(std::string_view table) const {
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (tables_[i].def.name == table) return queued_[i];
  }
  return 0;
}

// Waits for the writer, then commits; the commit and the close can meet a
// full disk as well.
bool SqliteDatabase::Commit(std::string* error) {
  Seal();
  StopWriter();
  if (error_.empty() && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail("committing");
  }
  for (Table& t : tables_) {
    sqlite3_finalize(t.insert);
    t.insert = nullptr;
  }
  if (sqlite3_close(db_) != SQLITE_OK && error_.empty()) error_ = "closing the database";
  db_ = nullptr;
  if (!error_.empty()) *error = error_;
  return error_.empty();
}

// --- The writing thread ----------------------------------------------------------

// Writes the batches as they come until the caller is done and none is
// left; after a failure the batches are only taken off the queue.
void SqliteDatabase::WriterLoop() {
  while (true) {
    std::unique_ptr<Batch> b;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return done_ || !full_.empty(); });
      if (full_.empty()) return;
      b = std::move(full_.front());
      full_.pop_front();
    }
    cv_.notify_all();
    Write(*b);
    b->Clear();
    std::lock_guard<std::mutex> lock(mu_);
    free_.push_back(std::move(b));
  }
}

void SqliteDatabase::Write(const Batch& b) {
  for (const Batch::Row& row : b.rows) {
    Table& t = tables_[row.table];
    const size_t n = t.def.columns.size();
    cells_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const Batch::Item& item = b.items[row.first + i];
      switch (item.kind) {
        case Batch::kRaw:
          cells_[i] = t.def.columns[i].type == Type::kText
                          ? Cell::Text(TrimTrailingBlanks(b.TextOf(item)))
                          : Cell::Number(b.TextOf(item));
          break;
        case Batch::kText:
          cells_[i] = Cell::Text(b.TextOf(item));
          break;
        case Batch::kInteger:
          cells_[i] = Cell::Integer(item.integer);
          break;
        case Batch::kReal:
          cells_[i] = Cell::Real(item.real);
          break;
        case Batch::kNull:
          cells_[i] = Cell();
          break;
      }
    }
    Insert(t, cells_);
  }
}

// Texts from the download: valid UTF-8 as it is, a Latin-1 download's
// bytes as their characters, stray bytes of a cut character as U+FFFD.
std::string_view SqliteDatabase::Utf8Text(std::string_view s, std::string* scratch) const {
  if (!latin1_ && IsValidUtf8(s)) return s;
  scratch->clear();
  if (latin1_) {
    AppendLatin1AsUtf8(s, scratch);
  } else {
    AppendScrubbedUtf8(s, scratch);
  }
  return *scratch;
}

// Binds the row and steps; the texts stay alive in scratch_ until then.
void SqliteDatabase::Insert(Table& t, std::span<const Cell> row) {
  if (!error_.empty()) return;
  sqlite3_stmt* st = t.insert;
  if (scratch_.size() < row.size()) scratch_.resize(row.size());
  for (size_t i = 0; i < row.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    const Cell& c = row[i];
    switch (c.kind) {
      case Cell::kText: {
        const std::string_view text = Utf8Text(c.text, &scratch_[i]);
        sqlite3_bind_text64(st, at, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
      case Cell::kInteger:
        sqlite3_bind_int64(st, at, c.integer);
        break;
      case Cell::kReal:
        sqlite3_bind_double(st, at, c.real);
        break;
      case Cell::kNull:
        sqlite3_bind_null(st, at);
        break;
    }
  }
  if (sqlite3_step(st) != SQLITE_DONE) Fail(std::string("writing ") + t.def.name);
  sqlite3_reset(st);
}

}  // namespace wos
