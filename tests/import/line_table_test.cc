// The line table: one record per line of "data2.txt", split into the tag
// and the value.
#include <gtest/gtest.h>

#include "import/import_helpers.h"
#include "app/import_areas.h"
#include "app/line_table.h"
#include "services/text_transfer.h"

namespace wos::testing {
namespace {

struct LineCase {
  std::string line;
  std::string tag;
  std::string value;  // without trailing blanks
};

TEST(LineTableTest, SplitsEachLineIntoTagAndValue) {
  const std::vector<LineCase> cases = {
      {"FN Header", "FN ", "Header"},
      {"PT J", "PT ", "J"},
      {"AU Smith, J", "AU ", "Smith, J"},
      {"   Jones, K", "   ", "Jones, K"},
      {"AU ", "AU ", ""},
      {"", "   ", ""},
      {"au lower case", "au ", "lower case"},
      {"9X digit first", "9X ", "digit first"},
      {"ER", "ER ", ""},
  };
  std::vector<std::string> lines;
  for (const LineCase& c : cases) lines.push_back(c.line);
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(lines)), 0);
  const DbfTable data = ReadDbf(t.fs, "data");
  ASSERT_TRUE(data.ok) << data.error;
  ASSERT_EQ(data.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("line '" + cases[i].line + "'");
    EXPECT_EQ(data.Raw(i, "fieldn"), cases[i].tag);
    EXPECT_EQ(data.Text(i, "data"), cases[i].value);
    EXPECT_EQ(data.Raw(i, "data").size(), 210u);
  }
}

// Every line of the normalised download, long lines and their pieces
// included, is one record whose tag and value give the line back.
TEST(LineTableTest, HoldsEveryLineOfTheNormalisedDownloadWhole) {
  const std::string long_value = Words(1500, 3);
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Record({"TI " + Words(150), "AB " + long_value,
                                          "CR " + Words(330, 1), "   " + Words(99, 2)}))),
            0);
  const std::string normalised = t.fs.GetFile("data2.txt");
  std::vector<std::string> lines;
  for (size_t at = 0; at < normalised.size();) {
    size_t end = normalised.find("\r\n", at);
    if (end == std::string::npos) end = normalised.size();
    lines.push_back(normalised.substr(at, end - at));
    at = end + 2;
  }
  const DbfTable data = ReadDbf(t.fs, "data");
  ASSERT_TRUE(data.ok) << data.error;
  ASSERT_EQ(data.size(), lines.size());
  size_t cut_lines = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    std::string line = lines[i];
    line.resize(std::max<size_t>(line.size(), 3), ' ');
    EXPECT_EQ(data.Raw(i, "fieldn"), line.substr(0, 3));
    std::string value = line.substr(3);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    EXPECT_EQ(data.Text(i, "data"), value);
    if (value.size() >= 3 && value.substr(value.size() - 3) == "|||") ++cut_lines;
  }
  EXPECT_GE(cut_lines, 15u);  // the long abstract alone is cut 15 times or more
}

// Lines of 98 characters after a first line of 35, so that byte 65,535
// (counted from 0) of the download is the first byte of `tail`, which
// ends the 655th such line.
std::string AtBlockEdge(const std::string& tail) {
  std::string download = "PT " + std::string(32, 'p') + "\r\n";
  for (int k = 0; k < 654; ++k) download += "TI " + std::string(95, 't') + "\r\n";
  download += "AB " + std::string(95, 'a') + tail;
  for (int k = 0; k < 3; ++k) download += "ID " + std::string(95, 'i') + "\r\n";
  return download;
}

// The line table holds what the fixed-width import of "data2.txt" and the
// split of each record into tag and value give, for bytes that make the
// line ends tricky: lone carriage returns, bytes 26, a final byte 26.
TEST(LineTableTest, EqualsTheFixedWidthImportOfTheNormalisedDownload) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"lone CR inside a line", "PT J\r\nTI a\rb\r\nAU x\r\r\nER\r\n"},
      {"byte 26 inside and at the end", "PT J\r\nTI a\x1a b\r\nER\r\n\x1a"},
      {"CR then 26 at the end", "PT J\r\nTI a\r\x1a"},
      {"no line end at the end", "PT J\r\nTI last"},
      {"long lines", "PT J\r\nAB " + Words(450) + "\r\nCR " + Words(199) + "\r\n"},
      {"length a multiple of 100", std::string(98, 'x') + "\r\n"},
      // "data2.txt" is read in blocks of 65,536 bytes: a line end, a lone
      // CR and a byte 26 that fall on the edge of the first block.
      {"CR LF across a block edge", AtBlockEdge("\r\n")},
      {"lone CR at a block edge", AtBlockEdge("\rz\r\n")},
      {"byte 26 at a block edge", AtBlockEdge("\x1az\r\n")},
  };
  for (const auto& [name, download] : cases) {
    SCOPED_TRACE(name);
    TestRuntime t;
    ASSERT_EQ(RunImport(t, download), 0);
    WorkAreas& db = t.db;
    db.DBSELECTAREA(1);
    db.DBUSEAREA("data");
    db.DBCOPYSTRUCT("ref");
    db.DBUSEAREA("ref");
    ASSERT_TRUE(DBSDFImport(db, "data2.txt"));
    for (db.DBGOTOP(); !db.Eof(); db.DBSKIP(1)) {
      const std::string line = db.Str("data");
      db.Put("fieldn", line.substr(0, 3));
      db.Put("data", line.substr(3));
    }
    db.DBCLOSEALL();
    const DbfTable got = ReadDbf(t.fs, "data");
    const DbfTable want = ReadDbf(t.fs, "ref");
    ASSERT_TRUE(got.ok && want.ok);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got.records[i].raw, want.records[i].raw);
  }
}

TEST(LineTableTest, AnEmptyDownloadGivesOneContinuationLine) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, ""), 0);
  const DbfTable data = ReadDbf(t.fs, "data");
  ASSERT_TRUE(data.ok) << data.error;
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data.Raw(0, "fieldn"), "   ");
  EXPECT_EQ(data.Text(0, "data"), std::string(97, ' ') + "|||");
}

// A field found once by name writes what a write by name writes, and a
// name the table lacks is reported as a write by name reports it.
// With threads to spare the line table is appended to on a thread of its
// own; when that thread fails, the stage is done again on the run's own.
TEST(LineTableTest, AppendedBesideTheStageAsByOneThread) {
  std::vector<std::vector<std::string>> records;
  for (int p = 1; p <= 500; ++p) {
    records.push_back(Record({"AU Alpha, A", "TI " + Words(400, p), "AB " + Words(700, p + 1),
                              "CR Beta B, 2001, J ONE, V1, P" + std::to_string(p)}));
  }
  const std::string download = Download(Concat(records));
  ExpectOneThreadsTablesBeside(download, "data.dbf", 3);
}

TEST(FieldSlotTest, WritesAsAWriteByName) {
  TestRuntime t;
  GENERATE(t.rt);
  WorkAreas& db = t.db;
  db.DBSELECTAREA(isi::kAreaLines);
  db.DBUSEAREA("data");
  const FieldSlot tag(db, isi::kAreaLines, "FieldN");
  const FieldSlot missing(db, isi::kAreaLines, "nosuch");
  db.DBAPPEND();
  tag.Put(db, std::string_view("AU "));
  EXPECT_EQ(db.Str("fieldn"), "AU ");
  EXPECT_THROW(missing.Put(db, std::string_view("x")), RunEnd);
  EXPECT_THROW(db.Put("nosuch", "x"), RunEnd);
  ASSERT_EQ(t.errors.raised().size(), 2u);
  EXPECT_EQ(t.errors.raised()[0].operation, "NOSUCH");
  EXPECT_EQ(t.errors.raised()[0].gencode, t.errors.raised()[1].gencode);
  EXPECT_EQ(t.errors.raised()[0].operation, t.errors.raised()[1].operation);
}

}  // namespace
}  // namespace wos::testing
