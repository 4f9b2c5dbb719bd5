// Cited references (cr): text, source, DOI, first author and year.
#include <gtest/gtest.h>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

struct RefRow {
  std::string key;
  std::string cr;
  std::string journal;
  std::string doi;
  std::string rau;
  std::string rpy;  // "" when the field is empty
};

bool operator==(const RefRow& a, const RefRow& b) {
  return a.key == b.key && a.cr == b.cr && a.journal == b.journal && a.doi == b.doi &&
         a.rau == b.rau && a.rpy == b.rpy;
}
void PrintTo(const RefRow& r, std::ostream* os) {
  *os << "{" << r.key << ", '" << r.cr << "', '" << r.journal << "', '" << r.doi << "', '" << r.rau
      << "', '" << r.rpy << "'}";
}

std::vector<RefRow> References(const DbfTable& t) {
  std::vector<RefRow> out;
  for (size_t i = 0; i < t.size(); ++i) {
    out.push_back({t.Text(i, "nr"), t.Text(i, "cr"), t.Text(i, "journalcr"), t.Text(i, "doi"),
                   t.Text(i, "rau"), t.Text(i, "rpy")});
  }
  return out;
}

struct RefCase {
  std::vector<std::string> lines;  // the "CR " block of one publication
  std::vector<RefRow> want;        // its records (key filled in by the test)
};

TEST(ReferenceTest, SplitsEachReferenceIntoItsParts) {
  const std::string long_ref = "Smith J, 2001, LONG J, " + Words(120, 5);
  // No blanks in the long part: a piece's leading blanks are dropped when
  // it is joined.
  const std::string cut_ref = "Brown K, 1999, CUT J, V" + std::string(330, '7') + ", DOI 10.1/x";
  const std::vector<RefCase> cases = {
      {{"CR Smith J, 2001, J INFORMETR, V1, P1"},
       {{"", "Smith J, 2001, J INFORMETR, V1, P1", "J INFORMETR", "", "Smith J", "2001"}}},
      {{"CR Smith J, 2008, J INFORMETR, V2, P77, DOI 10.1000/abc"},
       {{"", "Smith J, 2008, J INFORMETR, V2, P77", "J INFORMETR", "DOI 10.1000/abc", "Smith J",
         "2008"}}},
      // The DOI on the next line is taken whatever that line's tag.
      {{"CR Smith J, 2008, J INFORMETR, V2, P77, DOI", "TI 10.1000/abc"},
       {{"", "Smith J, 2008, J INFORMETR, V2, P77", "J INFORMETR", "DOI 10.1000/abc", "Smith J",
         "2008"}}},
      {{"CR 2001, J INFORMETR, V1, P1"},
       {{"", "2001, J INFORMETR, V1, P1", "J INFORMETR", "", "2001", ""}}},
      {{"CR Smith J, 2001"}, {{"", "Smith J, 2001", "", "", "Smith J", "2001"}}},
      {{"CR No comma at all"}, {{"", "No comma at all", "", "", "", ""}}},
      {{"CR Smith J, 1999, 512, V1"},
       {{"", "Smith J, 1999, 512, V1", "PATENT", "", "Smith J", "1999"}}},
      {{"CR Smith J, 1999, ANN NY ACAD SCI 1999, V1"},
       {{"", "Smith J, 1999, ANN NY ACAD SCI 1999, V1", "ANN NY ACAD SCI", "", "Smith J", "1999"}}},
      {{"CR Smith J, 1999, 123, V1"},
       {{"", "Smith J, 1999, 123, V1", "PATENT", "", "Smith J", "1999"}}},
      {{"CR Smith J, 1999, X12, V1"},
       {{"", "Smith J, 1999, X12, V1", "X12", "", "Smith J", "1999"}}},
      {{"CR Smith J, 2001, J INFORMETR   X, V1"},
       {{"", "Smith J, 2001, J INFORMETR   X, V1", "J INFORMETR", "", "Smith J", "2001"}}},
      {{"CR " + long_ref}, {{"", long_ref.substr(0, 90), "LONG J", "", "Smith J", "2001"}}},
      // A block with a blank line: its empty reference is packed away.
      {{"CR Jones A, 2002, SCIENTOMETRICS, V5", "   ", "   Lee B, 2003, NATURE, V7"},
       {{"", "Jones A, 2002, SCIENTOMETRICS, V5", "SCIENTOMETRICS", "", "Jones A", "2002"},
        {"", "Lee B, 2003, NATURE, V7", "NATURE", "", "Lee B", "2003"}}},
      // Cut by the rewrite more than once: one reference, rejoined.
      {{"CR " + cut_ref, "   Next C, 2004, CELL, V9"},
       {{"", cut_ref.substr(0, 90), "CUT J", "DOI 10.1/x", "Brown K", "1999"},
        {"", "Next C, 2004, CELL, V9", "CELL", "", "Next C", "2004"}}},
      {{"TI A publication without references"}, {}},
      // The block at the very end of the line table.
      {{"CR Last D, 2005, J LAST, V1", "   Final E, 2006, J FINAL, V2"},
       {{"", "Last D, 2005, J LAST, V1", "J LAST", "", "Last D", "2005"},
        {"", "Final E, 2006, J FINAL, V2", "J FINAL", "", "Final E", "2006"}}},
  };
  std::vector<std::vector<std::string>> records;
  std::vector<RefRow> want;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::string> lines = cases[i].lines;
    if (i + 1 < cases.size()) {
      records.push_back(Record(lines));
    } else {
      lines.insert(lines.begin(), "PT J");  // no "ER" after the last block
      records.push_back(lines);
    }
    for (RefRow row : cases[i].want) {
      row.key = "n" + std::to_string(i + 1);
      want.push_back(row);
    }
  }
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat(records))), 0);
  EXPECT_NE(t.fs.GetFile("data2.txt").find("|||"), std::string::npos);
  const DbfTable cr = ReadDbf(t.fs, "cr");
  ASSERT_TRUE(cr.ok) << cr.error;
  const std::vector<RefRow> got = References(cr);
  EXPECT_EQ(got, want);
  for (size_t i = 0; i < cr.size(); ++i) EXPECT_EQ(cr.Raw(i, "cr").size(), 254u);
  EXPECT_EQ(ReadDbf(t.fs, "core").size(), cases.size());
}

// Many publications, each with its author group address and a block of
// references (one cut across lines, one ending in a DOI on the next line).
std::vector<std::vector<std::string>> ManyReferenceRecords() {
  std::vector<std::vector<std::string>> records;
  for (int p = 0; p < 400; ++p) {
    const std::string n = std::to_string(p);
    std::vector<std::string> lines = {"AU Smith, J" + n, "AF Smith, John" + n,
                                      "C1 [Smith, John" + n + "] Univ A" + n + ", Dept B, City, England.",
                                      "CR Alpha A, 1999, J ALPHA, V1, P" + n};
    for (int r = 0; r < 1 + p % 9; ++r) {
      lines.push_back("   Beta B" + std::to_string(r) + ", 2001, " + Words(30 + r * 7, p + r) + ", V" +
                      std::to_string(r) + ", P" + n);
    }
    lines.push_back("   Cut C, 1999, J LONG " + Words(150, p) + "|||");
    lines.push_back("   " + Words(60, p + 1) + ", V3, P4, DOI");
    lines.push_back("   10.1000/" + n);
    lines.push_back("UT WOS:" + std::string(10 - n.size(), '0') + n);
    records.push_back(Record(lines));
  }
  return records;
}

// With threads to spare the references are stored beside the line stage,
// with the keys core's records get as the publications are numbered; with
// one beside the address scan, with the keys read from core.
TEST(ReferenceTest, StoredBesideTheLineStageOrTheAddressesAsByOneThread) {
  const std::string download = Download(Concat(ManyReferenceRecords()));
  {
    TestRuntime t;
    ASSERT_EQ(RunImport(t, download), 0);
    ASSERT_GT(ReadDbf(t.fs, "cr").size(), 2000u);
  }
  ExpectOneThreadsTablesBeside(download, "cr.dbf", 3);
  ExpectOneThreadsTablesBeside(download, "cr.dbf", 2);
}

// The publications' bounds decide the keys: references before the first
// "PT " line, publications without lines between two "PT " lines, and a
// "PT " line that ends the download.
TEST(ReferenceTest, KeysBesideTheLineStageFollowThePublicationsBounds) {
  std::vector<std::vector<std::string>> records = ManyReferenceRecords();
  records.insert(records.begin(), {"FN Export", "VR 1.0", "CR Before A, 1990, J EARLY, V1, P1"});
  records.insert(records.begin() + 100, {"PT J", "PT J", "PT J"});
  records.push_back({"PT J"});
  const std::string download = Download(Concat(records));
  {
    TestRuntime t;
    ASSERT_EQ(RunImport(t, download), 0);
    const DbfTable cr = ReadDbf(t.fs, "cr");
    ASSERT_GT(cr.size(), 2000u);
    EXPECT_EQ(cr.Raw(0, "nr").substr(0, 3), "n1 ");
    // Core holds 403 publications: three without lines, none after the
    // last line.
    EXPECT_EQ(cr.Raw(cr.size() - 1, "nr").substr(0, 5), "n403 ");
    EXPECT_EQ(ReadDbf(t.fs, "core").size(), 403u);
  }
  ExpectOneThreadsTablesBeside(download, "cr.dbf", 3);
}

// Lines that start no publication, far more than the feed holds: the
// references' thread waits for no key, so the stage ends.
TEST(ReferenceTest, ADownloadWithoutPublicationsEndsBesideTheLineStage) {
  std::vector<std::string> lines;
  for (int i = 0; i < 30000; ++i) lines.push_back("CR Lone L, 2000, J LONE, V1, P" + std::to_string(i));
  RunOptions three;
  three.threads = 3;
  TestRuntime t;
  t.rt.options = &three;
  ASSERT_EQ(RunImport(t, Download(lines)), 0);
  EXPECT_EQ(ReadDbf(t.fs, "cr").size(), 0u);
  EXPECT_EQ(ReadDbf(t.fs, "core").size(), 0u);
}

}  // namespace
}  // namespace wos::testing
