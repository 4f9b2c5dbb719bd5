// The publication records of core: one per "PT " record, its key and its
// single-line fields.
#include <gtest/gtest.h>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

struct FieldCase {
  std::string line;   // a line of the record
  std::string field;  // the core field it fills
  std::string want;   // the field's text (see DbfTable::Text)
};

TEST(PublicationTest, StoresEachSingleLineTagInItsField) {
  const std::vector<FieldCase> cases = {
      {"LA English language name", "la", "English la"},
      {"DT Article", "dt", "Article"},
      {"SN 1751-1577", "sn", "1751-1577"},
      {"PU ELSEVIER SCIENCE BV", "pu", "ELSEVIER SCIENCE BV"},
      {"TC 17", "tc", "17"},
      {"BP 77", "bp", "77"},
      {"EP 89", "ep", "89"},
      {"PG 13", "pg", "13"},
      {"J9 J INFORMETR", "j9", "J INFORMETR"},
      {"PY 2008", "py", "2008"},
      {"PD APR", "pd", "APR"},
      {"VL 2", "vl", "2"},
      {"IS 2a-b-c", "is", "2a-b-"},
      {"UT WOS:000255000000001", "ut", "WOS:000255000000001"},
      {"PM 12345678", "pmid", "12345678"},
      {"RP Smith, J (reprint author), Univ X, Amsterdam, Netherlands.", "rp",
       "Smith, J (reprint author), Univ X, Amsterdam, Netherlands."},
      {"DE Citation analysis; h-index", "de", "Citation analysis; h-index"},
      {"NR   25  ", "nref", "25"},
      {"GA ABC12345678", "ga", "ABC1234567"},
      {"Z9 18", "z9", "18"},
      {"U1 3", "u1", "3"},
      {"U2 4", "u2", "4"},
  };
  std::vector<std::string> lines;
  for (const FieldCase& c : cases) lines.push_back(c.line);
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Record(lines))), 0);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  ASSERT_EQ(core.size(), 1u);
  EXPECT_EQ(core.Text(0, "nr"), "n1");
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(core.Text(0, c.field), c.want);
  }
}

TEST(PublicationTest, MissingTagsLeaveBlanksAndZeros) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Record({"TI Only a title"}))), 0);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  ASSERT_EQ(core.size(), 1u);
  for (const char* f : {"la", "dt", "sn", "pu", "bp", "j9", "py", "rp", "de", "ga"}) {
    EXPECT_EQ(core.Raw(0, f), std::string(core.fields[core.FieldIndex(f)].width, ' ')) << f;
  }
  for (const char* f : {"tc", "nref", "z9", "u1", "u2"}) EXPECT_EQ(core.Text(0, f), "0") << f;
}

TEST(PublicationTest, OneRecordPerPtLineWithRunningKeys) {
  std::vector<std::vector<std::string>> parts = {{"FN Header line", "VR 1.0", "PY 1900"}};
  for (int i = 1; i <= 12; ++i) {
    parts.push_back(Record({"PY " + std::to_string(2000 + i), "TC " + std::to_string(i)}));
  }
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat(parts))), 0);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  ASSERT_EQ(core.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(core.Raw(i, "nr"), ("n" + std::to_string(i + 1) + "       ").substr(0, 8));
    EXPECT_EQ(core.Text(i, "py"), std::to_string(2001 + i));  // header "PY" ignored
    EXPECT_EQ(core.Text(i, "tc"), std::to_string(i + 1));
  }
}

TEST(PublicationTest, TheLastOfTwoLinesWinsAndALastRecordNeedsNoEr) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download({"PT J", "PY 2001", "PY 2002", "ER", "PT J", "LA Dutch", "PT"})),
            0);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  // The closing "PT" line (tag "PT ") starts no record of its own.
  ASSERT_EQ(core.size(), 2u);
  EXPECT_EQ(core.Text(0, "py"), "2002");
  EXPECT_EQ(core.Text(1, "la"), "Dutch");
}

TEST(PublicationTest, AValueTooWideForItsNumericFieldIsReported) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Record({"TC 1234567"}))), 0);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  EXPECT_EQ(core.Raw(0, "tc"), "******");
  bool reported = false;
  for (const ErrorInfo& e : t.errors.raised()) reported = reported || e.subcode == 1021;
  EXPECT_TRUE(reported);
}

// Keywords and the reprint line run over continuation lines, both the
// download's own and those that the rewrite makes when it cuts a long line:
// the field holds the whole value, every cut rejoined without a trace.
TEST(PublicationTest, KeywordsAndReprintHoldTheirWholeJoinedValue) {
  const std::string long_rp = "Smith, J (reprint author), " + Words(560, 4);
  const std::string long_de = Words(700, 5);
  TestRuntime t;
  ASSERT_EQ(
      RunImport(t,
                Download(Concat({
                    Record({"DE Citation analysis; h-index;", "   Networks",
                            "RP Smith, J (reprint author), Univ X,", "   Amsterdam, Netherlands."}),
                    Record({"RP " + long_rp, "DE " + long_de}),
                }))),
      0);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  ASSERT_EQ(core.size(), 2u);
  EXPECT_EQ(core.Text(0, "de"), "Citation analysis; h-index; Networks");
  EXPECT_EQ(core.Text(0, "rp"), "Smith, J (reprint author), Univ X, Amsterdam, Netherlands.");
  EXPECT_EQ(core.Text(1, "rp"), long_rp.substr(0, 254));
  EXPECT_EQ(core.Text(1, "de"), long_de.substr(0, 254));
  // The long lines were cut by the rewrite.
  EXPECT_NE(t.fs.GetFile("data2.txt").find("|||"), std::string::npos);
}

TEST(PublicationTest, NoPtLineLeavesCoreEmpty) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download({"FN Header", "pt j", "TI lower-case tags only", "ER"})), 0);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  EXPECT_EQ(core.size(), 0u);
}

// With a thread to spare the publications are built beside the line
// table: many publications, with their names, keywords and abstracts (the
// memo file), some lines cut across several.
TEST(PublicationTest, BuiltBesideTheLineTableAsByOneThread) {
  std::vector<std::vector<std::string>> records;
  for (int p = 0; p < 300; ++p) {
    const std::string n = std::to_string(p);
    records.push_back(Record({"AU Smith, J" + n, "   Jones, K", "AF Smith, John" + n,
                              "   Jones, Kim", "TI " + Words(120, p), "   " + Words(90, p + 7),
                              "SO JOURNAL " + n, "DE " + Words(40, p) + "; " + Words(20, p + 1),
                              "AB " + Words(200 + (p % 7) * 150, p), "   " + Words(300, p + 3),
                              "PY " + std::to_string(1990 + p % 30), "UT WOS:" + n}));
  }
  const std::string download = Download(Concat(records));
  {
    TestRuntime t;
    ASSERT_EQ(RunImport(t, download), 0);
    ASSERT_EQ(ReadDbf(t.fs, "core").size(), 300u);
  }
  ExpectOneThreadsTablesBeside(download, "core.dbf");
}

// With threads to spare af's index of full names is built beside the
// address stage: the index file the run removes at the end is the one
// built by one thread, also when the thread beside could not write it.
TEST(PublicationTest, FullNameIndexBuiltBesideTheAddressStageAsByOneThread) {
  std::vector<std::vector<std::string>> records;
  for (int p = 0; p < 400; ++p) {
    const std::string n = std::to_string(p);
    records.push_back(Record({"AU Smith, J" + n, "   Jones, K", "AF Smith, John" + n,
                              "   Jones, Kim " + std::to_string(p % 13), "TI " + Words(12, p),
                              "C1 [Smith, John" + n + "] Univ " + n + ", Amsterdam, Netherlands",
                              "PY " + std::to_string(1990 + p % 30), "UT WOS:" + n}));
  }
  std::string index;
  ExpectOneThreadsTablesBeside(Download(Concat(records)), "au.ntx", 3, &index);
  EXPECT_GT(index.size(), 32u * 1024);
}

}  // namespace
}  // namespace wos::testing
