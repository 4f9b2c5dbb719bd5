// The category profile (wc10, "wc10.vec") and the batch list.
#include <gtest/gtest.h>

#include <map>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

// The counts of wc10 by name, only those above 0.
std::map<std::string, int> Counts(const DbfTable& wc10) {
  // Rows at 0 or empty are left out, so a test lists just the categories it expects and an
  // unexpected count still shows as an extra entry. The value goes through std::stoi, which throws
  // on text that does not begin with a number.
  std::map<std::string, int> out;
  for (size_t i = 0; i < wc10.size(); ++i) {
    const std::string n = wc10.Text(i, "number");
    if (!n.empty() && n != "0") out[wc10.Text(i, "sc")] = std::stoi(n);
  }
  return out;
}

// A name in the download counts for the first category that begins with it, whatever its case.
// "Psychology" stands in two records and gives PSYCHOLOGY 2, while "Psychology, Applied" goes to
// its own longer name. "Engineering" is no full category name here and falls to ENGINEERING,
// AEROSPACE. The Green & Sustainable name adds to no count, and the exact comparison of the maps
// would show it if it did.
TEST(Sc09Test, CountsEachCategoryForTheFirstNameItBegins) {
  // A category list long enough to be cut by the rewrite, whose names must
  // all be counted whole.
  const std::string cut_list =
      "Acoustics; Agronomy; Allergy; Andrology; Anthropology; Area Studies; "
      "Astronomy & Astrophysics; Behavioral Sciences; Biology; Biophysics; Business; "
      "Cell Biology; Chemistry, Applied; Communication; Crystallography; Demography";
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat({
                             Record({"WC Psychology; Psychology, Applied"}),
                             Record({"WC psychology, social; Green & Sustainable Science & "
                                     "Technology"}),
                             Record({"WC Engineering; Psychology"}),
                             Record({"WC " + cut_list}),
                         }))),
            0);
  // These two checks guard the test data: the list is shorter than 254 characters, yet the rewrite
  // has cut it, as the "|||" in data2.txt shows. Without a cut the counts below would say nothing
  // about names split between two pieces.
  ASSERT_LT(cut_list.size(), 254u);
  ASSERT_NE(t.fs.GetFile("data2.txt").find("|||"), std::string::npos);
  const DbfTable wc10 = ReadDbf(t.fs, "wc10");
  ASSERT_TRUE(wc10.ok) << wc10.error;
  ASSERT_EQ(wc10.size(), 224u);
  EXPECT_EQ(wc10.Text(0, "sc"), "ACOUSTICS");
  EXPECT_EQ(wc10.Text(223, "sc"), "ZOOLOGY");
  std::map<std::string, int> want = {
      {"PSYCHOLOGY", 2},
      {"PSYCHOLOGY, APPLIED", 1},
      {"PSYCHOLOGY, SOCIAL", 1},
      {"ENGINEERING, AEROSPACE", 1},
  };
  // None of these names is in the map yet, so operator[] starts each at 0 and the sum is 1. A name
  // broken by the cut would be missing here or counted under another category.
  for (const char* name :
       {"ACOUSTICS", "AGRONOMY", "ALLERGY", "ANDROLOGY", "ANTHROPOLOGY", "AREA STUDIES",
        "ASTRONOMY & ASTROPHYSICS", "BEHAVIORAL SCIENCES", "BIOLOGY", "BIOPHYSICS", "BUSINESS",
        "CELL BIOLOGY", "CHEMISTRY, APPLIED", "COMMUNICATION", "CRYSTALLOGRAPHY", "DEMOGRAPHY"}) {
    want[name] += 1;
  }
  EXPECT_EQ(Counts(wc10), want);
}

// The vector has one line for each of the 224 categories in the order of wc10, zeros included.
// ACOUSTICS is row 0 with 1 and ZOOLOGY row 223 with 2. The line break comes before each line, so
// the file begins with one, and a last break and the byte 0x1A end it.
TEST(Sc09Test, WritesTheVertexVectorOfAllCounts) {
  TestRuntime t;
  ASSERT_EQ(
      RunImport(t, Download(Concat({Record({"WC Zoology; Acoustics"}), Record({"WC Zoology"})}))),
      0);
  std::string want = "\r\n*Vertices 224";
  for (int i = 0; i < 224; ++i) want += i == 0 ? "\r\n1" : i == 223 ? "\r\n2" : "\r\n0";
  want += "\r\n\x1a";
  EXPECT_EQ(t.fs.GetFile("wc10.vec"), want);
}

TEST(Sc09Test, AnEmptyCategoryListGivesZeros) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Record({"TI No categories"}))), 0);
  std::string want = "\r\n*Vertices 224";
  for (int i = 0; i < 224; ++i) want += "\r\n0";
  EXPECT_EQ(t.fs.GetFile("wc10.vec"), want + "\r\n\x1a");
  EXPECT_EQ(ReadDbf(t.fs, "wc").size(), 0u);
}

TEST(Sc09Test, WritesOneShortCitationPerPublication) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat({
                             Record({"AU Smith, J", "   Jones, K", "SO JOURNAL OF INFORMETRICS",
                                     "J9 J INFORMETR", "PY 2008", "VL 2", "BP 77"}),
                             Record({"AU Brown, L", "SO JOURNAL OF RESEARCH & PRACTICE",
                                     "J9 J RES PRACT", "PY 2009", "VL 3", "BP 5"}),
                             Record({"SO Source", "PY 2008", "VL 2", "BP 77"}),
                             Record({"AU Smith, J", "SO Source", "PY 2008"}),
                         }))),
            0);
  EXPECT_EQ(t.fs.GetFile("batch.txt"),
            "\r\njournal of informetrics|2008|2|77|smith j|n1|"
            "\r\nj res pract|2009|3|5|brown l|n2|"
            "\r\nsource|2008|2|77||n3|"
            "\r\nsource|2008|||smith j|n4|\x1a");
}

// The ten records have the keys n1 to n10, and the first has no AU line. A lookup of n1 that
// accepts a longer key would put author10 into the first line. The 13 characters compared include
// the next line break, so the line has to end right after "n1|".
TEST(Sc09Test, KeysDoNotFindTheRecordsOfLongerKeys) {
  std::vector<std::vector<std::string>> records;
  for (int i = 1; i <= 10; ++i) {
    records.push_back(i == 1 ? Record({"SO S"})
                             : Record({"AU Author" + std::to_string(i), "SO S"}));
  }
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat(records))), 0);
  const std::string batch = t.fs.GetFile("batch.txt");
  // n1 has no author, although n10 (whose key begins with "n1") has one.
  EXPECT_EQ(batch.substr(0, 13), "\r\ns|||||n1|\r\n");
  // Shows that n10 does have an author to be found; otherwise the empty author of n1 would prove
  // nothing.
  EXPECT_NE(batch.find("\r\ns||||author10|n10|"), std::string::npos);
}

}  // namespace
}  // namespace wos::testing
