// The database of the whole download (--sqlite): whole runs in memory with
// the database written to a real folder, read back through SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/audit.h"
#include "app/command_line.h"
#include "app/exit_status.h"
#include "app/sqlite_database.h"
#include "app/sqlite_run.h"
#include "import/import_helpers.h"

namespace wos::testing {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed at the end.
class Folder {
 public:
  // mkdtemp writes the unique name over the six X in place, so it needs a writable buffer that
  // ends with them; the changed name is then copied into path_.
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "wosdb-sqlite-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  // Removes the folder with all it holds. Pass a Folder by reference: the destructor of a copy
  // would delete the folder while the first object still uses it.
  ~Folder() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The order of a directory iterator is not specified, so the tests compare this list with an
  // empty one or with a single name. Leftover temporary files are listed too, which is how the
  // tests find them.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename());
    return out;
  }

 private:
  std::string path_;
};

using Rows = std::vector<std::vector<std::string>>;

// The rows of a query, each value as text ("NULL" for null).
Rows Query(const std::string& path, const std::string& sql) {
  // Failures are recorded with ADD_FAILURE and give no rows, so the calling test goes on and fails
  // at its own comparison as well.
  sqlite3* db = nullptr;
  Rows rows;
  // Opened read-only, so a missing database is an error and is not created by the check itself.
  // SQLite can hand back a handle even when the open fails, and that handle has to be closed too.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << path;
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  // After a failed prepare the statement is null: the loop is skipped, and sqlite3_finalize does
  // nothing with null.
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      // SQLite converts numbers to text here, and the form tells the type: an integer 1 reads "1",
      // a real 1 reads "1.0". The expected rows rely on this. The pointer holds until the next
      // step, so the text is copied into the row at once.
      const unsigned char* text = sqlite3_column_text(st, i);
      row.push_back(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

std::string One(const std::string& path, const std::string& sql) {
  Rows rows = Query(path, sql);
  return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

// A whole run (MAIN, default answers) with --sqlite[=name] and the
// database in `folder`.
struct DatabaseRunResult {
  // The exit status comes from the start of the database when that fails, otherwise from the run.
  // The messages are those the database part wrote to its sink.
  int status = 0;
  std::string messages;
};

// An empty `sqlite` is the plain option with the default name wos.sqlite, and std::nullopt is a
// run without the option. An empty `download` leaves the files in t.fs as they are, for a run on
// existing tables. `before_finish` is called between MAIN and Finish, where a test can still
// change the results that the database is made from.
template <typename T>
DatabaseRunResult RunWithDatabase(T& t, const Folder& folder, const std::string& download,
                                  std::optional<std::string> sqlite = "",
                                  const std::function<void(Runtime&)>& before_finish = {}) {
  RunOptions options;
  options.sqlite = std::move(sqlite);
  // The runtime gets a pointer to a local variable, so it is set back to null before this function
  // returns.
  t.rt.options = &options;
  if (!download.empty()) t.fs.SetFile("data.txt", download);
  StringSink messages;
  DatabaseRunResult r;
  {
    // The inner block ends the life of the DatabaseRun while the options still exist and before
    // the messages are read, so its destructor can use the first and add to the second.
    DatabaseRun database(t.rt, folder.path(), messages);
    if (database.start_status() != kExitOk) {
      r.status = database.start_status();
    } else {
      try {
        r.status = t.Run([&](Runtime& rt) {
          MAIN(rt);
          if (before_finish) before_finish(rt);
          // Finish runs inside the run, after MAIN. If MAIN leaves by an exception, as a cancelled
          // or failed run may, Finish is not reached. A status other than kExitOk is thrown as
          // RunEnd so that the run ends with it.
          const int s = database.Finish();
          if (s != kExitOk) throw RunEnd{s};
        });
      } catch (const RunEnd& end) {  // the close of the run failed as well
        r.status = end.status;
      }
    }
  }
  t.rt.options = nullptr;
  r.messages = messages.text();
  return r;
}

// Two publications: a title and an address over 254 characters (the
// address cut by the rewrite into pieces that the import rejoins), names.
std::string LongValuesDownload(const std::string& title, const std::string& address) {
  std::vector<std::string> lines = {"FN Test", "VR 1.0"};
  auto add = [&lines](const std::vector<std::string>& r) {
    lines.insert(lines.end(), r.begin(), r.end());
  };
  // The title is spread over three lines, leaving out the characters at 89 and 179. The import
  // puts a blank at each line break, so the title has to have blanks at these two places for the
  // whole title to come back equal. The first address has two authors in brackets and the second
  // has one, which gives three links.
  add(Record({"AU Smith, J", "   Jones, K", "AF Smith, John", "   Jones, Kim",
              "TI " + title.substr(0, 89), "   " + title.substr(90, 89),
              "   " + title.substr(180), "PY 2001", "J9 J INFORMETR", "VL 3", "BP 10",
              "C1 [Smith, John; Jones, Kim] " + address,
              "   [Jones, Kim] Univ Oxford, Dept Zool, Oxford, England",
              "TC 12", "NR 3", "CR Smith J, 2001, J INFORMETR, V1, P1"}));
  add(Record({"AU Brown, A", "AF Brown, Anne", "TI A short title", "PY 2002",
              "C1 [Brown, Anne] Univ Amsterdam, Dept Commun, Amsterdam, Netherlands",
              "RP Brown, A (reprint author), Univ Amsterdam, Amsterdam, Netherlands.",
              "DE Citation analysis; h-index; Networks"}));
  lines.push_back("EF");
  return Download(lines);
}

TEST(SqliteDatabaseTest, LongTitleAndAddressAreWholeInTheDatabaseAndCutInTheTables) {
  const std::string title = Words(300, 1);
  const std::string address = "Univ Amsterdam, " + Words(260, 2) + ", Amsterdam, Netherlands";
  Folder folder;
  TestRuntime t;
  const DatabaseRunResult r = RunWithDatabase(t, folder, LongValuesDownload(title, address));
  ASSERT_EQ(r.status, kExitOk) << r.messages;
  const std::string db = folder / "wos.sqlite";
  ASSERT_TRUE(fs::exists(db));
  EXPECT_EQ(One(db, "SELECT ti FROM core WHERE nr = 'n1'"), title);
  // The dBASE field ends at 254 characters, so the table is compared with the beginning of the
  // same title that the database holds whole.
  EXPECT_EQ(ReadDbf(t.fs, "core").Text(0, "ti"), title.substr(0, 254));
  EXPECT_EQ(One(db, "SELECT cs FROM cs WHERE nr = 'n1' AND csnr = 1"), address);
  EXPECT_EQ(ReadDbf(t.fs, "cs").Text(0, "cs"), address.substr(0, 254));
  // The country of the whole address, where the cut one has none.
  EXPECT_EQ(One(db, "SELECT country FROM cs WHERE nr = 'n1' AND csnr = 1"), "Netherlands");
  // The publication's own short citation, built from its first author, year, J9, volume and page,
  // and not the reference in its CR line, which has V1, P1.
  EXPECT_EQ(One(db, "SELECT cr FROM core WHERE nr = 'n1'"), "Smith J, 2001, J INFORMETR, V3, P10");
  // typeof shows that the count is stored as a number; the text "12" alone would look the same
  // either way.
  EXPECT_EQ(One(db, "SELECT typeof(tc) || ' ' || tc FROM core WHERE nr = 'n1'"), "integer 12");
  EXPECT_EQ(Query(db, "SELECT au, aunr FROM de ORDER BY aunr"),
            (Rows{{"Citation analysis", "1"}, {"h-index", "2"}, {"Networks", "3"}}));
  // A reference without a DOI has an empty text in this column and not a null, which Query would
  // give as "NULL".
  EXPECT_EQ(Query(db, "SELECT rau, rpy, journalcr, doi FROM cr"),
            (Rows{{"Smith J", "2001", "J INFORMETR", ""}}));
  // The links join af and cs by their numbers.
  EXPECT_EQ(Query(db,
                  "SELECT af.au, cs.csnr FROM csau JOIN af ON af.nr = csau.nr AND af.aunr = "
                  "csau.afnr JOIN cs ON cs.nr = csau.nr AND cs.csnr = csau.csnr "
                  "WHERE csau.nr = 'n1' ORDER BY cs.csnr, af.aunr"),
            (Rows{{"Smith, John", "1"}, {"Jones, Kim", "1"}, {"Jones, Kim", "2"}}));
  EXPECT_TRUE(Query(db, "PRAGMA foreign_key_check").empty());
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"wos.sqlite"});  // no temporary left
}

// The tables of the database hold as many records as the dBASE tables.
void ExpectCountsOfTheTables(const TestRuntime& t, const std::string& db) {
  // Both sides come from the same run: the database through SQLite, the dBASE tables from the file
  // system in memory. foreign_key_check gives a row for each broken reference, so no rows is the
  // good result, while integrity_check answers with the single row "ok".
  for (const char* table :
       {"core", "au", "af", "em", "cs", "csau", "cr", "de", "id", "wc", "wc10"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(One(db, std::string("SELECT count(*) FROM ") + table),
              std::to_string(ReadDbf(t.fs, table).size()));
  }
  EXPECT_TRUE(Query(db, "PRAGMA foreign_key_check").empty());
  EXPECT_EQ(One(db, "PRAGMA integrity_check"), "ok");
}

// Read as binary, so CR LF and bytes above 127 come through unchanged. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SqliteDatabaseTest, EveryTableHasTheRecordCountOfItsDbaseTable) {
  std::vector<std::pair<std::string, std::string>> downloads;
  const char* wosgen = std::getenv("WOSGEN");
  Folder gen;
  // The generator is optional. If WOSGEN is not set or the program fails, the test goes on with
  // the samples alone.
  if (wosgen != nullptr &&
      std::system((std::string(wosgen) + " --records 300 --seed 5 --out " + (gen / "g.txt") +
                   " > /dev/null").c_str()) == 0) {
    downloads.push_back({"generated", ReadFile(gen / "g.txt")});
  }
  // With the error code a missing samples folder gives an empty loop and no exception. The test is
  // skipped when neither source has a download.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(WOS_SAMPLES_DIR, ec)) {
    if (e.path().extension() == ".txt" && e.path().filename() != "README.txt") {
      downloads.push_back({e.path().filename(), ReadFile(e.path())});
    }
  }
  if (downloads.empty()) GTEST_SKIP() << "no wosgen and no samples";
  for (const auto& [name, download] : downloads) {
    SCOPED_TRACE(name);
    Folder folder;
    TestRuntime t;
    const DatabaseRunResult r = RunWithDatabase(t, folder, download);
    ASSERT_EQ(r.status, kExitOk) << r.messages;
    ExpectCountsOfTheTables(t, folder / "wos.sqlite");
  }
}

// One name in the bytes of the download, with the text and the encoding note that the database
// should give for it.
struct EncodingCase {
  const char* name;
  std::string au_line;    // bytes of the download
  std::string want;       // UTF-8 in the database
  const char* encoding;   // meta
};

// The byte FC followed by "l" is not valid UTF-8, so that download is read as Latin-1, and FC
// becomes the two bytes C3 BC. Plain ASCII is valid UTF-8 and is noted as such. The name with C5
// 99 shows that valid UTF-8 is kept even where Latin-1 has no such letter.
TEST(SqliteDatabaseTest, TextIsUtf8AndADownloadThatIsNotIsReadAsLatin1) {
  const EncodingCase cases[] = {
      {"utf-8", "AU M\xC3\xBCller, J", "M\xC3\xBCller, J", "UTF-8"},
      {"utf-8 with a sign outside Latin-1", "AU Dvo\xC5\x99\xC3\xA1k, A",
       "Dvo\xC5\x99\xC3\xA1k, A", "UTF-8"},
      {"latin-1", "AU M\xFCller, J", "M\xC3\xBCller, J", "Latin-1"},
      {"ascii", "AU Smith, J", "Smith, J", "UTF-8"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    TestRuntime t;
    const DatabaseRunResult r =
        RunWithDatabase(t, folder, Download(Record({c.au_line, "TI Title"})));
    ASSERT_EQ(r.status, kExitOk) << r.messages;
    const std::string db = folder / "wos.sqlite";
    EXPECT_EQ(One(db, "SELECT au FROM au"), c.want);
    EXPECT_EQ(One(db, "SELECT value FROM meta WHERE name = 'encoding'"), c.encoding);
    // Compared as a string_view because `encoding` is a char pointer, and == on two pointers would
    // compare addresses.
    const bool latin1 = std::string_view(c.encoding) == "Latin-1";
    EXPECT_EQ(t.results.download_latin1, latin1);
    // The audit names the reading as Latin-1 exactly when it happened, so its absence is checked
    // as well.
    EXPECT_EQ(AuditText(t.results, RunOptions()).find("Database text: read as Latin-1") !=
                  std::string::npos,
              latin1);
    // The tables keep the download's bytes.
    EXPECT_EQ(ReadDbf(t.fs, "au").Text(0, "au"), c.au_line.substr(3));
  }
}

TEST(SqliteDatabaseTest, AnalysisInLongFormWithUnroundedShares) {
  const std::string download = Download(Concat({
      Record({"C1 Alpha Univ, Dept A, Rome, Italy", "   Beta Inst, Dept B, Paris, France"}),
      Record({"C1 Alpha Univ, Dept A, Rome, Italy", "   Alpha Univ, Dept C, Rome, Italy",
              "   ALPHA  UNIV, Dept D, Rome, Italy"}),
      Record({"C1 Nowhere", "   Beta Inst, Dept B, Paris, France"}),
      Record({"TI No addresses"}),
  }));
  Folder folder;
  TestRuntime t;
  const DatabaseRunResult r = RunWithDatabase(t, folder, download);
  ASSERT_EQ(r.status, kExitOk) << r.messages;
  const std::string db = folder / "wos.sqlite";
  EXPECT_EQ(Query(db, "SELECT name, varname, publications, fractional FROM institutions "
                      "ORDER BY varname"),
            (Rows{{"", "v1", "1", "0.5"}, {"AlphaUniv", "v2", "2", "1.5"},
                  {"BetaInst", "v3", "2", "1.0"}}));
  // Three addresses at one institution give 1, where the matrix has 0.999.
  EXPECT_EQ(Query(db, "SELECT publication, institution, share FROM shares "
                      "ORDER BY publication, institution"),
            (Rows{{"n1", "AlphaUniv", "0.5"}, {"n1", "BetaInst", "0.5"},
                  {"n2", "AlphaUniv", "1.0"}, {"n3", "", "0.5"}, {"n3", "BetaInst", "0.5"}}));
  EXPECT_TRUE(Query(db, "PRAGMA foreign_key_check").empty());
  // The pairs of the institution network (the unnamed institution as the
  // empty name, as in institutions).
  EXPECT_EQ(Query(db, "SELECT institution_a, institution_b, shared, cooccurrence FROM pairs "
                      "ORDER BY institution_a"),
            (Rows{{"", "BetaInst", "1", "0.25"}, {"AlphaUniv", "BetaInst", "1", "0.25"}}));
  // The bytes are those of the download as given, and the 4 records include the one without
  // addresses.
  EXPECT_EQ(One(db, "SELECT bytes || ' ' || records FROM meta WHERE name = 'input'"),
            std::to_string(download.size()) + " 4");
  EXPECT_EQ(One(db, "SELECT value FROM meta WHERE name = 'options'"), "--sqlite");
}

TEST(SqliteDatabaseTest, PairsComeFromTheInstitutionNetwork) {
  // Both networks have one link between their nodes 0 and 1, but with different values, so a row
  // taken from the countries would be seen. The numbers are made up and put in after MAIN: finding
  // 0.4472 again shows that the link's values are stored as they stand in the network.
  Network institutions{"institutions", {{"AlphaUniv", "Alpha Univ", 2, 1.5, 1.25},
                                        {"BetaInst", "Beta Inst", 1, 0.5, 0.25}},
                       {{0, 1, 1, 0.25, 0.4472}}};
  Network countries{"countries", {{"Italy", "Italy", 2, 2, 2}, {"France", "France", 1, 1, 1}},
                    {{0, 1, 1, 0.5, 0.7}}};
  Folder folder;
  TestRuntime t;
  const DatabaseRunResult r = RunWithDatabase(
      t, folder, Download(Record({"C1 Alpha Univ, Rome, Italy", "   Beta Inst, Paris, France"})),
      "net.db", [&](Runtime& rt) { rt.results->networks = {institutions, countries}; });
  ASSERT_EQ(r.status, kExitOk) << r.messages;
  EXPECT_EQ(Query(folder / "net.db", "SELECT * FROM pairs"),
            (Rows{{"AlphaUniv", "BetaInst", "1", "0.25", "0.4472"}}));
}

// Refused are names with a folder, with an extension the run uses for its own files, without an
// extension, and with nothing before it. The refusal comes as the start status, before MAIN is
// called, so neither the folder nor the file system in memory has a result file.
TEST(SqliteDatabaseTest, NamesWithAFolderOrAnotherExtensionAreRefusedBeforeTheRun) {
  for (const char* name : {"sub/x.sqlite", "../x.sqlite", "/tmp/x.sqlite", "core.dbf",
                           "words.txt", "x", ".sqlite"}) {
    SCOPED_TRACE(name);
    Folder folder;
    TestRuntime t;
    const DatabaseRunResult r = RunWithDatabase(t, folder, Download(Record({"TI T"})), name);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.messages.find(name), std::string::npos) << r.messages;
    EXPECT_TRUE(folder.Names().empty());
    EXPECT_FALSE(t.fs.Exists("core.dbf"));  // the run did not start
  }
  // The other side of the rule: these three extensions are taken, and the database gets exactly
  // the name given.
  for (const char* name : {"my.db", "run.sqlite3", "a.sqlite"}) {
    SCOPED_TRACE(name);
    Folder folder;
    TestRuntime t;
    EXPECT_EQ(RunWithDatabase(t, folder, Download(Record({"TI T"})), name).status, kExitOk);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
  }
}

TEST(SqliteDatabaseTest, DatabaseThatCannotBeCreatedEndsTheRunBeforeItStarts) {
  TestRuntime t;
  RunOptions options;
  options.sqlite = "";
  t.rt.options = &options;
  StringSink messages;
  // The name is the default one, so the missing folder is what makes the start fail. MAIN is not
  // called here: the failure has to be known from the constructor alone.
  DatabaseRun database(t.rt, "/nonexistent-folder", messages);
  EXPECT_EQ(database.start_status(), kExitError);
  EXPECT_NE(messages.text().find("cannot create wos.sqlite"), std::string::npos) << messages.text();
  // After a failed start the runtime has no receiver for import records, so an import would not
  // hand any to a database that does not exist.
  EXPECT_EQ(t.rt.import_records, nullptr);
  t.rt.options = nullptr;
}

// The same rule on names already holds when the arguments are parsed, so a bad name ends as a
// usage error with no run set up. A good name is passed on unchanged in the options.
TEST(SqliteDatabaseTest, CommandLineRefusesTheNameBeforeAnythingIsWritten) {
  const CommandLine refused = ParseCommandLine({"--sqlite=sub/x.sqlite", "a.txt"});
  EXPECT_EQ(refused.action, CommandLine::Action::kUsageError);
  EXPECT_NE(refused.error.find("in the folder"), std::string::npos) << refused.error;
  const CommandLine taken = ParseCommandLine({"--sqlite=run.db"});
  ASSERT_EQ(taken.action, CommandLine::Action::kRun) << taken.error;
  EXPECT_EQ(taken.options.sqlite, "run.db");
}

TEST(SqliteDatabaseTest, RunWithoutTheOptionWritesNoDatabase) {
  Folder folder;
  TestRuntime t;
  EXPECT_EQ(RunWithDatabase(t, folder, Download(Record({"TI T"})), std::nullopt).status, kExitOk);
  EXPECT_TRUE(folder.Names().empty());
  EXPECT_EQ(t.rt.import_records, nullptr);
}

TEST(SqliteDatabaseTest, SkippedImportWritesNoDatabaseAndSaysSo) {
  Folder folder;
  TestRuntime first;
  ASSERT_EQ(RunWithDatabase(first, folder, Download(Record({"C1 Alpha Univ, Rome, Italy"})),
                            std::nullopt).status, kExitOk);
  TestRuntime t;
  // The files of the first run are copied into a new runtime, which then has the tables but none
  // of the first run's results in memory. The database is filled from the records of an import, so
  // a run that skips it has nothing to store and ends with an error instead of an empty database.
  for (const std::string& name : first.fs.ListPlainFiles()) {
    t.fs.SetFile(name, first.fs.GetFile(name));
  }
  t.terminal.PushText("y");  // skip the import: the tables of the first run
  const DatabaseRunResult r = RunWithDatabase(t, folder, "");
  EXPECT_EQ(r.status, kExitError);
  EXPECT_NE(r.messages.find("no import"), std::string::npos) << r.messages;
  EXPECT_TRUE(folder.Names().empty());
}

// A run that fails or is cancelled leaves nothing under the final name and
// no temporary file; a database of an earlier run stays as it was.
TEST(SqliteDatabaseTest, FailedOrCancelledRunLeavesNoDatabase) {
  // `prepare` sets up the way the run ends early; `cancelled` chooses which place and which exit
  // status are expected.
  struct Case {
    const char* name;
    bool cancelled;
    std::function<void(TestRuntime&)> prepare;
  };
  const Case cases[] = {
      {"disk full", false, [](TestRuntime& t) {
         // The budget lets the import begin and then makes a write fail, and the scripted answer
         // to that error is to quit. The test expects the failure at sc.ntx, so a change in what
         // is written before that file may need another budget.
         t.fs.SetWriteBudget(20000);
         t.errors.Script(ScriptedErrors::Answer::kQuit);
       }},
      {"cancelled at the last key wait", true, [](TestRuntime& t) {
         // Enter at the skip question and the introduction, then cancel.
         for (int i = 0; i < 2; ++i) t.terminal.PushKey(Key::Of(KeyCode::kEnter));
         for (int i = 0; i < 4; ++i) t.terminal.PushKey(Key::Of(KeyCode::kCancel));
       }},
  };
  const std::string download = Download(Concat(
      {Record({"C1 Alpha Univ, Rome, Italy", "   Beta Inst, Paris, France", "TI " + Words(200)}),
       Record({"C1 Alpha Univ, Rome, Italy", "   Beta Inst, Paris, France"})}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the run begins.
    std::ofstream(folder / "wos.sqlite") << "earlier";
    TestRuntime t;
    c.prepare(t);
    const DatabaseRunResult r = RunWithDatabase(t, folder, download);
    // First make sure that the run ended at the intended place. A run that stopped before it
    // stored a record would also leave the old file alone and would prove less.
    if (c.cancelled) {  // in the analysis, after every record was stored
      EXPECT_NE(t.error_stream.text().find("Cancelled at: COS_ISI"), std::string::npos);
    } else {  // after the first records were stored
      ASSERT_FALSE(t.errors.raised().empty());
      EXPECT_EQ(t.errors.raised()[0].filename, "sc.ntx");
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wos.sqlite"});
    EXPECT_EQ(ReadFile(folder / "wos.sqlite"), "earlier");
    // Cancelling is a regular way to end the run and gives kExitOk; the failed write gives
    // kExitError. In both cases the old file keeps its text and no second name is left.
    EXPECT_EQ(r.status, c.cancelled ? kExitOk : kExitError);
  }
}

// Symbolic links at the final or the temporary name are replaced, never
// written through.
TEST(SqliteDatabaseTest, SymbolicLinksAreNotFollowed) {
  // The first link lies at the final name, the second at the temporary name used while the
  // database is written. The target is in another folder, and its "keep" would be overwritten if
  // the link were followed. Afterwards the final name has to be a file of its own with the record
  // in it.
  for (const char* link : {"wos.sqlite", "wos.sqlite.partial"}) {
    SCOPED_TRACE(link);
    Folder folder;
    Folder outside;
    std::ofstream(outside / "target") << "keep";
    fs::create_symlink(outside / "target", folder / link);
    TestRuntime t;
    ASSERT_EQ(RunWithDatabase(t, folder, Download(Record({"TI T"}))).status, kExitOk);
    EXPECT_EQ(ReadFile(outside / "target"), "keep");
    EXPECT_FALSE(fs::is_symlink(folder / "wos.sqlite"));
    EXPECT_EQ(One(folder / "wos.sqlite", "SELECT ti FROM core"), "T");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wos.sqlite"});
  }
}

// The writer on its own: many batches through the hand-over to the writing
// thread, the values typed by their columns, records of other tables
// (the line table) left out.
TEST(SqliteDatabaseTest, WriterTypesTheValuesAndKeepsEveryRowOfManyBatches) {
  Folder folder;
  std::string error;
  std::unique_ptr<SqliteDatabase> db = SqliteDatabase::Create(folder / "w.db", &error);
  ASSERT_NE(db, nullptr) << error;
  constexpr int kRows = 100000;
  // 8 characters and 72 blanks, as a dBASE field of 80 would give them. The database is expected
  // to hold the name without the blanks at the end.
  const std::string padded = "Smith, J" + std::string(72, ' ');
  for (int i = 1; i <= kRows; ++i) {
    // The views in `values` point into strings that end with this turn of the loop, so Record has
    // to be done with them when it returns, although the writing happens on another thread.
    const std::string key = "n" + std::to_string(i), number = std::to_string(i);
    const std::string_view values[] = {key, padded, number};
    db->Record("au", values);
  }
  const std::string_view line[] = {"x", "PT "};
  db->Record("data", line);
  const std::string_view numbers[] = {"", "  7", " ", "12", "1.5", "x"};  // wc10: sc, number
  // Neighbours are paired, so most values are used both as a name and as a number. "  7" is the
  // integer 7 in the first row and a text with its two blanks kept in the second. A single blank
  // is null as a number and empty as a text, "1.5" is a real, and "x" stays text because it is no
  // number.
  for (size_t i = 1; i < std::size(numbers); ++i) {
    const std::string_view values[] = {numbers[i - 1], numbers[i]};
    db->Record("wc10", values);
  }
  // Rows counts the records taken for a table and can be asked before Commit. A table the database
  // does not have counts 0, and its records are dropped without an error.
  EXPECT_EQ(db->Rows("au"), kRows);
  EXPECT_EQ(db->Rows("data"), 0);
  // Commit comes before the reads, which open the file through a connection of their own and see
  // just what is committed.
  ASSERT_TRUE(db->Commit(&error)) << error;
  const std::string path = folder / "w.db";
  // The sum of the numbers shows a row lost and another doubled, which the count alone would miss.
  // For 100000 rows it is 5000050000, too large for 32 bits, hence the int64_t.
  EXPECT_EQ(One(path, "SELECT count(*) || ' ' || sum(aunr) FROM au"),
            std::to_string(kRows) + " " + std::to_string(int64_t{kRows} * (kRows + 1) / 2));
  EXPECT_EQ(One(path, "SELECT au FROM au WHERE nr = 'n77777'"), "Smith, J");
  EXPECT_EQ(Query(path, "SELECT sc, typeof(number), number FROM wc10"),
            (Rows{{"", "integer", "7"}, {"  7", "null", "NULL"}, {"", "integer", "12"},
                  {"12", "real", "1.5"}, {"1.5", "text", "x"}}));
  EXPECT_EQ(One(path, "SELECT name FROM sqlite_master WHERE name = 'data'"), "<none>");
}

TEST(SqliteDatabaseTest, WriterThatCannotCreateItsFileSaysWhy) {
  std::string error;
  EXPECT_EQ(SqliteDatabase::Create("/nonexistent-folder/x.db", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// The real readers (Python's sqlite3 with pandas, R's DBI/RSQLite) read
// every table of a run's database, join core, au and cs as the README
// shows, and get a UTF-8 name back as the same characters.
TEST(SqliteDatabaseTest, RealReadersReadEveryTableAndTheJoin) {
  // The name has letters inside and outside Latin-1. A hex escape in C++ takes as many hex digits
  // as follow, so the letter after each one here must not be a to f.
  const std::string name = "M\xC3\xBCller-\xC5\x81ukasiewicz, Zo\xC3\xAB";
  Folder folder;
  TestRuntime t;
  std::string download = LongValuesDownload(Words(300, 3), "Univ Zurich, " + Words(300, 4) + ", CH");
  // The third publication comes as a second download joined behind the "EF" line of the first, so
  // the import has to go on after that line.
  download += Download(Record({"AU " + name, "AF " + name, "C1 [" + name + "] Univ Z, Z, Switzerland"}));
  ASSERT_EQ(RunWithDatabase(t, folder, download).status, kExitOk);
  // The readers compare with the dBASE tables: put them beside the database.
  for (const std::string& file : t.fs.ListPlainFiles()) {
    // Written after the run has ended, so these files cannot be mixed up with what the run itself
    // puts into the folder.
    std::ofstream(folder / file, std::ios::binary) << ReadWholeFile(t.fs, file);
  }
  const std::string scripts = std::string(WOS_TESTS_DIR) + "/scripts/";
  // The name contains a blank, and the single quotes keep it one argument for the shell. Neither
  // the path nor the name may contain a single quote.
  const std::string quoted = " '" + folder.path() + "' '" + name + "'";
  bool ran = false;
  // The probe tries the imports first, so a machine without the packages does not fail the test.
  // Once they load, the script has to exit with 0.
  if (std::system("/usr/bin/python3 -c 'import sqlite3, pandas' 2>/dev/null") == 0) {
    EXPECT_EQ(std::system(("/usr/bin/python3 " + scripts + "sqlite_readers.py" + quoted).c_str()), 0);
    ran = true;
  }
  if (std::system("Rscript -e 'library(RSQLite)' >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("Rscript " + scripts + "sqlite_readers.R" + quoted).c_str()), 0);
    ran = true;
  }
  // The test counts as skipped when neither reader was found; one of them is enough for a result.
  if (!ran) GTEST_SKIP() << "no Python pandas and no R RSQLite";
}

}  // namespace
}  // namespace wos::testing
