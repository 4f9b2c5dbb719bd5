// The audit of whole runs in memory: the counts taken from the run's folder,
// the files the run wrote, and the text of audit.txt.
#include "app/audit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/run_options.h"
#include "services/written_files.h"
#include "support/test_runtime.h"

namespace wos::testing {
namespace {

// The memory file system seen through the noting of written files.
struct NotedMem : WrittenFiles {
  MemFileSystem mem;
  NotedMem() : WrittenFiles(mem) {}
};
using NotedRuntime = BasicTestRuntime<NotedMem>;

const char kDownload[] =
    "FN Clarivate Analytics Web of Science\r\nVR 1.0\r\n"
    "PT J\r\nAU Smith, J\r\nAF Smith, John\r\nTI One\r\n"
    "C1 [Smith, John] Univ Amsterdam, Dept X, Amsterdam, Netherlands.\r\nUT WOS:1\r\nER\r\n\r\n"
    "PT J\r\nAU Doe, J\r\nAF Doe, Jane\r\nTI Two\r\n"
    "C1 [Doe, Jane] Leiden Univ, CWTS, Leiden, Netherlands.\r\n"
    "   Univ Amsterdam, Dept Y, Amsterdam, Netherlands.\r\nUT WOS:2\r\nER\r\n\r\n"
    "PT J\r\nAU Roe, R\r\nTI Three\r\nUT WOS:1\r\nER\r\n\r\nEF";

int64_t TableRecords(const AuditCounts& audit, const std::string& table) {
  for (const TableCount& t : audit.tables) {
    if (t.table == table) return t.records;
  }
  return -1;
}

bool Listed(const AuditCounts& audit, const std::string& name) {
  return std::any_of(audit.files.begin(), audit.files.end(),
                     [&name](const WrittenFile& f) { return f.name == name; });
}

TEST(AuditTest, CountsOfARunOnDataTxt) {
  NotedRuntime t;
  t.fs.mem.SetFile("data.txt", kDownload);
  EXPECT_EQ(t.Run(MAIN), 0);
  AuditCounts& audit = t.results.audit;
  TakeRunCounts(t.fs, t.fs.Names(), &audit);

  ASSERT_EQ(audit.inputs.size(), 1u);  // data.txt as it is: the repeat is counted, not dropped
  EXPECT_FALSE(audit.merged);
  EXPECT_EQ(audit.inputs[0].records, 3);
  EXPECT_EQ(audit.inputs[0].duplicates, 1);
  EXPECT_EQ(audit.inputs[0].without_address, 1);
  EXPECT_EQ(audit.inputs[0].addresses_without_group, 1);
  EXPECT_EQ(TableRecords(audit, "core.dbf"), 3);
  EXPECT_EQ(TableRecords(audit, "cs.dbf"), 3);
  EXPECT_EQ(TableRecords(audit, "words.dbf"), 2);
  EXPECT_EQ(audit.institutions, 2);
  EXPECT_EQ(audit.countries, 1);
  EXPECT_EQ(audit.publications_without_address, 1);
  // Written files that are still there, with their sizes; not the input,
  // not the scratch files the run removed.
  EXPECT_TRUE(Listed(audit, "data2.txt"));
  EXPECT_TRUE(Listed(audit, "cosine.dat"));
  EXPECT_FALSE(Listed(audit, "data.txt"));
  EXPECT_FALSE(Listed(audit, "temp.dbf"));
  for (const WrittenFile& f : audit.files) {
    EXPECT_EQ(f.size, static_cast<int64_t>(t.fs.mem.GetFile(f.name).size())) << f.name;
  }
  EXPECT_TRUE(std::is_sorted(audit.files.begin(), audit.files.end(),
                             [](const WrittenFile& a, const WrittenFile& b) { return a.name < b.name; }));

  // A table cut short (its last record partly gone) is counted from the
  // records it holds whole: without cs's last address, n2 still has one;
  // without core's last publication, none lacks an address.
  for (const char* cut : {"cs.dbf", "core.dbf"}) {
    SCOPED_TRACE(cut);
    const std::string whole = t.fs.mem.GetFile(cut);
    t.fs.mem.SetFile(cut, whole.substr(0, whole.size() - 10));
    AuditCounts counts;
    TakeRunCounts(t.fs, t.fs.Names(), &counts);
    EXPECT_EQ(counts.countries, 1);
    EXPECT_EQ(counts.publications_without_address, std::string(cut) == "cs.dbf" ? 1 : 0);
    t.fs.mem.SetFile(cut, whole);
  }

  // Addresses in another order than core's (tables from elsewhere) give
  // the same counts.
  {
    const std::string whole = t.fs.mem.GetFile("cs.dbf");
    const auto u16 = [&whole](size_t at) {
      return static_cast<size_t>(static_cast<unsigned char>(whole[at])) |
             static_cast<size_t>(static_cast<unsigned char>(whole[at + 1])) << 8;
    };
    const size_t header = u16(8), length = u16(10);
    const size_t records = (whole.size() - header) / length;
    ASSERT_EQ(records, 3u);
    std::string reversed = whole.substr(0, header);
    for (size_t r = records; r-- > 0;) reversed += whole.substr(header + r * length, length);
    reversed += whole.substr(header + records * length);
    t.fs.mem.SetFile("cs.dbf", reversed);
    AuditCounts counts;
    TakeRunCounts(t.fs, t.fs.Names(), &counts);
    EXPECT_EQ(counts.countries, 1);
    EXPECT_EQ(counts.publications_without_address, 1);
    t.fs.mem.SetFile("cs.dbf", whole);
  }

  // A file written past the FileSystem is listed once its writer names it.
  t.fs.mem.SetFile("other.db", "12345");
  audit.written_elsewhere.push_back("other.db");
  TakeRunCounts(t.fs, t.fs.Names(), &audit);
  EXPECT_TRUE(Listed(audit, "other.db"));

  RunOptions options;
  options.network.top = 5;
  options.network.thesaurus = "names.tsv";
  const std::string text = AuditText(t.results, options);
  for (const char* line : {
           "Input: data.txt as it is\r\n",
           "  data.txt: 3 records, 1 duplicate (kept), 0 without UT, 0 without authors, 1 without any "
           "address, 1 address without an author group\r\n",
           "  duplicate (kept): WOS:1 in data.txt, first in data.txt\r\n",
           "Network settings: min-publications 1, top 5, min-shared 1, max-institutions no limit, "
           "thesaurus names.tsv\r\n",
           "Institutions found: 2\r\n", "Countries found: 1\r\n",
           "Publications without an address: 1\r\n", "Limit stop: no\r\n", "Ended early: no\r\n",
           "  core.dbf: 3 records\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(AuditSummary(t.results),
            "wosdb: audit.txt: 3 records read from 1 file, 1 duplicate (kept), 1 without any address; " +
                std::to_string(audit.tables.size()) + " tables and " + std::to_string(audit.files.size()) +
                " files written\n");

  ASSERT_TRUE(WriteAudit(t.fs, t.results, options));
  EXPECT_EQ(t.fs.mem.GetFile("audit.txt"), text);
}

TEST(AuditTest, EarlyEndsAreNotedWithoutChangingTheScreens) {
  // No data.txt: nothing imported, nothing counted.
  NotedRuntime t;
  EXPECT_EQ(t.Run(MAIN), 0);
  EXPECT_EQ(t.results.early_end, EarlyEnd::kNoDownload);
  TakeRunCounts(t.fs, t.fs.Names(), &t.results.audit);
  const std::string text = AuditText(t.results, RunOptions());
  EXPECT_NE(text.find("Input: none imported\r\n"), std::string::npos);
  EXPECT_NE(text.find("Ended early: there is no data.txt\r\n"), std::string::npos);
  EXPECT_NE(text.find("Institutions found: not counted (the analysis did not run)\r\n"), std::string::npos);
  EXPECT_NE(text.find("Files written: 0\r\n"), std::string::npos);
  EXPECT_NE(AuditSummary(t.results).find("; ended early: there is no data.txt"), std::string::npos);

  // A download without addresses.
  NotedRuntime n;
  n.fs.mem.SetFile("data.txt", "PT J\r\nAU Roe, R\r\nTI Three\r\nUT WOS:3\r\nER\r\nEF");
  EXPECT_EQ(n.Run(MAIN), 0);
  EXPECT_EQ(n.results.early_end, EarlyEnd::kNoAddresses);
  EXPECT_FALSE(n.results.limit_stop);
}

TEST(AuditTest, MergedInputsAreReportedAsMerged) {
  RunResults results;
  results.audit.merged = true;
  InputCounts a;
  a.file = "a.txt";
  a.records = 2;
  InputCounts b;
  b.file = "b.txt";
  b.records = 2;
  b.duplicates = 1;
  b.duplicate_records.push_back({"WOS:2", "a.txt"});
  results.audit.inputs = {a, b};
  const std::string text = AuditText(results, RunOptions());
  EXPECT_NE(text.find("Input: 2 files merged into data.txt\r\n"), std::string::npos);
  EXPECT_NE(text.find("  b.txt: 2 records, 1 duplicate dropped, "), std::string::npos);
  EXPECT_NE(text.find("  duplicate dropped: WOS:2 in b.txt, first in a.txt\r\n"), std::string::npos);
  EXPECT_EQ(AuditSummary(results).rfind("wosdb: audit.txt: 4 records read from 2 files, 1 duplicate dropped", 0), 0u);
}

// Names and UTs come from the user's files: a line end in them must not
// start a line of its own in the audit (nor a lone CR or LF stay).
TEST(AuditTest, LineEndsInNamesAndUtsDoNotMakeLinesOfTheirOwn) {
  RunResults results;
  results.audit.merged = true;
  InputCounts a;
  a.file = "a\r\nInstitutions found: 99\n.txt";
  a.records = 2;
  a.duplicates = 1;
  a.duplicate_records.push_back({"WOS:2\rLimit stop: yes", "x\ny.txt"});
  results.audit.inputs = {a};
  RunOptions options;
  options.network.thesaurus = "th\r\nCountries found: 7";
  const std::string text = AuditText(results, options);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      EXPECT_EQ(text.substr(i, 2), "\r\n") << i;
    } else if (text[i] == '\n') {
      EXPECT_EQ(text[i - 1], '\r') << i;
    }
  }
  for (const char* forged : {"\nInstitutions found: 99", "\nLimit stop: yes", "\nCountries found: 7"}) {
    EXPECT_EQ(text.find(forged), std::string::npos) << forged;
  }
  EXPECT_NE(text.find("  a??Institutions found: 99?.txt: 2 records"), std::string::npos);
  EXPECT_NE(text.find("  duplicate dropped: WOS:2?Limit stop: yes in a??Institutions"), std::string::npos);
  EXPECT_EQ(AuditSummary(results).find_first_of("\r"), std::string::npos);
}

}  // namespace
}  // namespace wos::testing
