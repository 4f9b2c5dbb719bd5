#include "app/sqlite_run.h"

#include <cstdio>
#include <map>
#include <unistd.h>

#include "app/command_line.h"
#include "app/exit_status.h"
#include "app/network_step.h"
#include "services/text_encoding.h"
#include "services/value.h"

namespace wos {

namespace {

constexpr std::string_view kPartial = ".partial";
constexpr const char* kDownload = "data.txt";
constexpr int kAreaCs1 = 1;  // cs1, read for the institution shares

// The options of the run as a command line would give them; the defaults
// are left out.
std::string OptionsText(const RunOptions& o) {
  const RunOptions d;
  std::string out;
  auto add = [&out](const std::string& option) { out += (out.empty() ? "" : " ") + option; };
  if (!o.directory.empty()) add("--directory=" + o.directory);
  if (o.import == RunOptions::Import::kImport) add("--import");
  if (o.import == RunOptions::Import::kSkip) add("--skip-import");
  if (o.force) add("--force");
  if (o.network.min_publications != d.network.min_publications) {
    add("--min-publications=" + std::to_string(o.network.min_publications));
  }
  if (o.network.top != d.network.top) add("--top=" + std::to_string(o.network.top));
  if (o.network.min_shared != d.network.min_shared) {
    add("--min-shared=" + std::to_string(o.network.min_shared));
  }
  if (o.network.max_per_publication != d.network.max_per_publication) {
    add("--max-institutions=" + std::to_string(o.network.max_per_publication));
  }
  if (!o.network.thesaurus.empty()) add("--thesaurus=" + o.network.thesaurus);
  if (o.threads != d.threads) add("--threads=" + std::to_string(o.threads));
  if (o.sqlite) add(o.sqlite->empty() ? "--sqlite" : "--sqlite=" + *o.sqlite);
  if (o.map_top != d.map_top) add("--map-top=" + std::to_string(o.map_top));
  for (const std::string& input : o.inputs) add(input);
  return out;
}

// The version of --version ("wosdb 1.0.0" and a line end).
std::string ProgramVersion() {
  std::string v = VersionText();
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  const size_t blank = v.rfind(' ');
  return blank == std::string::npos ? v : v.substr(blank + 1);
}

std::string DateText(const Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

}  // namespace

DatabaseRun::DatabaseRun(Runtime& rt, std::string folder, TextSink& messages)
    : rt_(rt), messages_(messages) {
  const std::optional<std::string>& asked = rt.Options().sqlite;
  if (!asked) return;
  name_ = asked->empty() ? std::string(kDefaultDatabaseName) : *asked;
  if (const std::string problem = DatabaseNameProblem(name_); !problem.empty()) {
    messages_.WriteText("wosdb: --sqlite=" + name_ + ": " + problem + "\n");
    start_status_ = kExitUsage;
    return;
  }
  if (folder.empty()) folder = ".";
  final_path_ = folder + "/" + name_;
  temp_path_ = final_path_ + std::string(kPartial);
  // A stale temporary file of a run that was killed goes first; unlink
  // removes a symbolic link itself, never its target.
  ::unlink(temp_path_.c_str());
  std::string error;
  db_ = SqliteDatabase::Create(temp_path_, &error);
  if (db_ == nullptr) {
    ::unlink(temp_path_.c_str());
    messages_.WriteText("wosdb: cannot create " + name_ + ": " + error + "\n");
    start_status_ = kExitError;
    return;
  }
  db_->BeforeFirstRecord([this] { CheckDownload(); });
  rt_.import_records = db_.get();
}

DatabaseRun::~DatabaseRun() { Abandon(); }

void DatabaseRun::Abandon() {
  if (db_ == nullptr) return;
  if (rt_.import_records == db_.get()) rt_.import_records = nullptr;
  db_.reset();
  ::unlink(temp_path_.c_str());
}

int DatabaseRun::Fail(std::string_view why) {
  Abandon();
  messages_.WriteText("wosdb: " + name_ + " not written: " + std::string(why) + "\n");
  return kExitError;
}

// The whole download decides how its text is read: as UTF-8 when all of
// it is valid UTF-8, otherwise as Latin-1 (a download of the older kind).
// It is read once more here, in blocks, before the first record is stored.
void DatabaseRun::CheckDownload() {
  int os_code = 0;
  std::unique_ptr<File> f = rt_.fs.Open(kDownload, OpenMode::kReadShared, &os_code);
  if (f == nullptr) return;
  Utf8Check check;
  std::string block(1 << 20, '\0');
  uint64_t at = 0;
  while (true) {
    const int64_t n = f->ReadAt(at, block.data(), block.size());
    if (n <= 0) break;
    check.Feed(std::string_view(block.data(), static_cast<size_t>(n)));
    at += static_cast<uint64_t>(n);
  }
  download_bytes_ = static_cast<int64_t>(at);
  latin1_ = !check.valid();
  db_->set_latin1(latin1_);
  if (rt_.results != nullptr) rt_.results->download_latin1 = latin1_;
}

int DatabaseRun::Finish() {
  if (db_ == nullptr) return kExitOk;
  rt_.import_records = nullptr;
  if (!db_->has_import()) return Fail("the run made no import");
  WriteAnalysis();
  WritePairs();
  WriteMeta();
  std::string error;
  const bool committed = db_->Commit(&error);
  db_.reset();
  if (!committed) {
    ::unlink(temp_path_.c_str());
    return Fail(error);
  }
  if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    ::unlink(temp_path_.c_str());
    return Fail("it could not be given its name");
  }
  if (rt_.results != nullptr) rt_.results->audit.written_elsewhere.push_back(name_);
  return kExitOk;
}

namespace {

// What the analysis keeps of one institution.
struct InstitutionCount {
  int64_t publications = 0;
  double fractional = 0;
};

// Writes the shares of one publication: each of its N addresses gives 1/N
// to its institution (the matrix's shares, not rounded).
void PublicationShares(SqliteDatabase& db, const std::string& key,
                       const std::vector<std::string>& names,
                       std::map<std::string, InstitutionCount>& counts) {
  std::map<std::string, int64_t> at;  // addresses per institution, by name
  for (const std::string& name : names) ++at[name];
  const double n = static_cast<double>(names.size());
  for (const auto& [name, k] : at) {
    const double share = static_cast<double>(k) / n;
    db.Share(key, TRIM(name), share);
    InstitutionCount& c = counts[name];
    ++c.publications;
    c.fractional += share;
  }
}

}  // namespace

// The institutions and shares in long form, from cs1 as the institution
// counting left it: its records of one publication stand together, and
// the names ("country", 80 wide) in byte order give the variables 'v1',
// 'v2', ... as the matrix names them. Unlike the matrix this has no limit
// of institutions.
void DatabaseRun::WriteAnalysis() {
  if (!rt_.fs.IsPlainFile("cs1.dbf")) return;
  WorkAreas& db = rt_.db;
  db.DBCLOSEALL();
  db.DBSELECTAREA(kAreaCs1);
  db.DBUSEAREA("cs1");
  std::map<std::string, InstitutionCount> counts;
  std::vector<std::string> names;
  std::string key;
  for (; !db.Eof(); db.DBSKIP(1)) {
    std::string nr = TRIM(db.Str("nr"));
    if (nr != key && !names.empty()) {
      PublicationShares(*db_, key, names, counts);
      names.clear();
    }
    key = std::move(nr);
    names.push_back(db.Str("country"));
  }
  if (!names.empty()) PublicationShares(*db_, key, names, counts);
  db.DBCLOSEALL();
  int64_t c = 0;
  for (const auto& [name, count] : counts) {
    db_->Institution(TRIM(name), "v" + std::to_string(++c), count.publications, count.fractional);
  }
}

// The institution pairs of the network step, when the run computed them:
// those its network files hold (the network options are in meta). The
// node of the addresses without a name is the empty name, as in
// institutions.
void DatabaseRun::WritePairs() {
  if (rt_.results == nullptr) return;
  for (const Network& net : rt_.results->networks) {
    if (net.kind != "institutions") continue;
    const auto label = [&net](int32_t i) -> std::string_view {
      if (i < 0 || static_cast<size_t>(i) >= net.nodes.size()) return {};
      const std::string& name = net.nodes[static_cast<size_t>(i)].label;
      return name == kNoInstitution ? std::string_view() : std::string_view(name);
    };
    for (const NetworkEdge& e : net.edges) {
      db_->Pair(label(e.a), label(e.b), e.shared, e.cooccurrence, e.cosine);
    }
  }
}

void DatabaseRun::WriteMeta() {
  const std::optional<int64_t> none;
  db_->Meta("input", kDownload,
            download_bytes_ >= 0 ? std::optional<int64_t>(download_bytes_) : none,
            db_->Rows("core"));
  // The downloads merged into data.txt, with the records the merge read.
  if (rt_.results != nullptr && rt_.results->audit.merged) {
    for (const InputCounts& input : rt_.results->audit.inputs) {
      db_->Meta("merged", input.file, none, input.records);
    }
  }
  db_->Meta("encoding", latin1_ ? "Latin-1" : "UTF-8", none, none);
  db_->Meta("program", "wosdb", none, none);
  db_->Meta("version", ProgramVersion(), none, none);
  db_->Meta("date", DateText(rt_.fs.Today()), none, none);
  db_->Meta("options", OptionsText(rt_.Options()), none, none);
}

}  // namespace wos
