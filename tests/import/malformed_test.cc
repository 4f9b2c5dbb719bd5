// Downloads that are malformed, huge or real: the import always ends with
// the tables the stages give, one core record per "PT " record.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

// Runs damaged, very large and sample downloads through RunImport and checks what it leaves in the
// runtime's file system. Each run has a TestRuntime of its own, which then goes to
// ExpectConsistentTables with the number of records expected. That number is written by hand for
// the built downloads and counted by PtLines for the samples, so it does not come from the import
// itself.
const char* const kTables[] = {"data", "core", "au", "af", "em", "cs",
                               "csau", "cr",   "de", "id", "wc", "wc10"};

// The number of lines of `download` that begin with "PT ".
size_t PtLines(const std::string& download) {
  // The search below needs a line feed before the tag, so a download that opens with the tag is
  // counted here: "PT J\nER\nPT J" gives 1 + 1 = 2. An empty download compares unequal and gives
  // 0.
  size_t n = download.compare(0, 3, "PT ") == 0 ? 1 : 0;
  for (size_t at = download.find("\nPT "); at != std::string::npos;
       at = download.find("\nPT ", at + 1)) {
    ++n;
  }
  return n;
}

// Every table is readable; core has keys n1..n<records>; the keys of the
// other tables are among them.
void ExpectConsistentTables(const TestRuntime& t, size_t records) {
  std::set<std::string> keys;
  for (size_t i = 1; i <= records; ++i) keys.insert("n" + std::to_string(i));
  for (const char* name : kTables) {
    SCOPED_TRACE(name);
    const DbfTable table = ReadDbf(t.fs, name);
    // A failed ASSERT leaves only this function: the remaining tables go unchecked while the
    // caller carries on.
    ASSERT_TRUE(table.ok) << table.error;
    if (std::string(name) == "core") {
      ASSERT_EQ(table.size(), records);
      for (size_t i = 0; i < records; ++i) {
        ASSERT_EQ(table.Text(i, "nr"), "n" + std::to_string(i + 1));
      }
    } else if (table.FieldIndex("nr") >= 0) {
      // Only membership is checked: a publication may have several rows here or none. With zero
      // records the set is empty, so a single row in such a table fails.
      for (const std::string& key : table.Column("nr")) ASSERT_EQ(keys.count(key), 1u) << key;
    }
  }
  EXPECT_EQ(ReadDbf(t.fs, "wc10").size(), 224u);
  EXPECT_TRUE(t.fs.Exists("abstract.txt"));
  EXPECT_TRUE(t.fs.Exists("batch.txt"));
  EXPECT_TRUE(t.fs.Exists("wc10.vec"));
}

struct MalformedCase {
  const char* name;
  std::string download;
  size_t records;
};

// Deterministic bytes of every value but the line feed.
std::string Noise(size_t n, uint32_t seed) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    char c = static_cast<char>(seed >> 24);
    // A line feed could start a new line and, with it, a record that the expected count leaves
    // out.
    out += c == '\n' ? '\r' : c;
  }
  return out;
}

TEST(MalformedTest, EndsWithConsistentTables) {
  const std::string rec = Download(Record({"AU Smith, J", "C1 [Smith, J] Univ X, Paris, France",
                                           "CR Smith J, 2001, J INFORMETR, V1", "AB Text."}));
  // Tags count only in upper case, which leaves one record of the two in the lower-case download.
  // A record needs no ER, and a byte 255 in front of "PT " does not hide it, so the last case
  // expects 2.
  const std::vector<MalformedCase> cases = {
      {"no PT line", Download({"FN Header", "VR 1.0", "AU Smith, J", "TI A title", "ER"}), 0},
      {"only headers", Download({"FN Header", "VR 1.0", "EF"}), 0},
      {"empty", "", 0},
      {"records without ER", Download({"PT J", "TI One", "PT J", "TI Two", "PT B", "TI Three"}), 3},
      {"tags in lower case", Download({"pt j", "au Smith, J", "er", "PT J", "ti lower", "ER"}), 1},
      {"a CR block at the very end", rec + "PT J\r\nCR Last A, 2001, J, V1\r\n   Last B", 2},
      {"a final line without line end", rec + "PT J\r\nAB Unfinished", 2},
      {"a lone CR before the line end", rec + "PT J\r\nTI Title\r\r\nAU Smith, J\r\r\n", 2},
      {"binary noise between records",
       rec + Noise(700, 1) + "\r\n" + rec + Noise(300, 2) + "\r\n" + rec, 3},
      {"line feeds only", "PT J\nAU Smith, J\nTI A title\nER\nPT J\nTI Two\nER\n", 2},
      {"bytes 254 and 255", "PT J\r\nTI A \xfe\xfftitle\r\n\xffPT J\r\nTI B\r\n", 2},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestRuntime t;
    ASSERT_EQ(RunImport(t, c.download), 0);
    ExpectConsistentTables(t, c.records);
  }
}

TEST(MalformedTest, AFiveMegabyteAbstractOnOneLine) {
  const std::string abstract = Words(5 * 1024 * 1024, 1);
  TestRuntime t;
  ASSERT_EQ(
      RunImport(t,
                Download(Concat({Record({"AB " + abstract, "AU Smith, J"}), Record({"TI Next"})}))),
      0);
  ExpectConsistentTables(t, 2);
  const std::string exported = t.fs.GetFile("abstract.txt");
  // Comparing the whole file shows that the key is padded to eight characters before the bar and
  // that the second record, which has no abstract, adds nothing.
  EXPECT_EQ(exported, "n1      | " + abstract);
  // One memo text: header block, the text with its last piece's fill.
  EXPECT_LT(t.fs.GetFile("core.dbt").size(), abstract.size() + 512 + 1024);
  EXPECT_EQ(ReadDbf(t.fs, "au").Column("nr"), std::vector<std::string>{"n1"});
}

// --- The real downloads ---------------------------------------------------------

TEST(MalformedTest, RealDownloadsGiveOneRecordPerPtLineWithoutMarkers) {
  const std::filesystem::path dir = WOS_SAMPLES_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample downloads";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string download = ReadHostFile(entry.path());
    TestRuntime t;
    ASSERT_EQ(RunImport(t, download), 0);
    const size_t records = PtLines(download);
    // Without this, a sample with no record would pass with empty tables.
    ASSERT_GT(records, 0u);
    ExpectConsistentTables(t, records);
    const DbfTable core = ReadDbf(t.fs, "core");
    for (size_t i = 0; i < core.size(); ++i) {
      for (const char* f : {"ti", "so", "se", "wc", "sc", "id", "fu", "fx", "de", "rp", "ab"}) {
        ASSERT_EQ(core.Text(i, f).find("|||"), std::string::npos) << f << " of record " << i;
      }
    }
    for (const std::string& ref : ReadDbf(t.fs, "cr").Column("cr")) {
      ASSERT_EQ(ref.find("|||"), std::string::npos) << ref;
    }
  }
  // A directory without .txt files would otherwise count as a pass.
  if (seen == 0) GTEST_SKIP() << "no sample downloads";
}

}  // namespace
}  // namespace wos::testing
