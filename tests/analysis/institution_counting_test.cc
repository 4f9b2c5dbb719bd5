// The institution counting of MAIN: names, their list and the fractional
// matrix, from an address table left by an earlier import.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/analysis_helpers.h"
#include "app/institution_name.h"
#include "services/value.h"

namespace wos::testing {
namespace {

// Runs MAIN with the import skipped; every later key wait takes Enter.
int RunSkippingImport(TestRuntime& t) {
  t.terminal.PushText("y");
  return t.Run(MAIN);
}

std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

std::string Cell(const std::string& text) { return std::string(12 - text.size(), ' ') + text; }

TEST(InstitutionNamesTest, NormalisesTheFirstPartOfEachAddress) {
  const struct {
    std::string address;
    std::string name;
  } kCases[] = {
      {"Univ Amsterdam, Dept Commun, Amsterdam, Netherlands", "UnivAmsterdam"},
      {"MAX PLANCK INST, D-1000 Berlin, Germany", "MaxPlanckInst"},
      {"McGill Univ, Montreal, PQ, Canada", "McgillUniv"},
      {"Texas A&M Univ, Dept Chem, College Stn, TX USA", "TexasAmUniv"},
      {"Univ Oxford, Oxford, England", "UnivOxford"},
      {"UNIV  OXFORD, Oxford, England", "UnivOxford"},
      {"No comma at all", ""},
      {", starts with a comma", ""},
      {" Leading Blank, X", "LeadingBlank"},
      {"A & B, X", "AB"},
      // An ampersand takes the capital from the word it begins; a tab is no
      // blank.
      {"A &B, X", "Ab"},
      {"x &  y, X", "XY"},
      {"&Co Ltd, X", "coLtd"},
      {"Univ\tX Y, Z", "Univ\txY"},
      {std::string(100, 'Q') + ", X", "Q" + std::string(79, 'q')},
  };
  TestRuntime t;
  std::vector<Address> addresses;
  for (size_t k = 0; k < std::size(kCases); ++k) {
    addresses.push_back({"n" + std::to_string(k + 1), kCases[k].address});
  }
  MakeAddresses(t.rt, addresses);
  RunSkippingImport(t);

  const std::vector<std::string> names = ColumnTexts(t.rt, "cs1", "country");
  const std::vector<std::string> countries = ColumnTexts(t.rt, "cs", "country");
  ASSERT_EQ(names.size(), std::size(kCases));
  std::set<std::string> distinct;
  for (size_t k = 0; k < std::size(kCases); ++k) {
    SCOPED_TRACE(kCases[k].address);
    EXPECT_EQ(names[k], Pad(kCases[k].name, 80));
    // The networks built ahead name the address from cs alone.
    EXPECT_EQ(InstitutionNameField(Pad(kCases[k].address, 254), 80), names[k]);
    EXPECT_EQ(TRIM(countries[k]), "Country");
    distinct.insert(Pad(kCases[k].name, 80));
  }

  std::string words_txt;
  for (const std::string& name : distinct) words_txt += name + "\r\n";
  EXPECT_EQ(t.fs.GetFile("words.txt"), words_txt + "\x1a");

  const std::vector<std::string> word = ColumnTexts(t.rt, "words", "word");
  const std::vector<std::string> varname = ColumnTexts(t.rt, "words", "varname");
  ASSERT_EQ(word.size(), distinct.size());
  size_t k = 0;
  for (const std::string& name : distinct) {
    EXPECT_EQ(word[k], name.substr(0, 50));
    EXPECT_EQ(varname[k], Pad("v" + std::to_string(k + 1), 10));
    ++k;
  }
  EXPECT_EQ(FieldNames(t.rt, "matrix").size(), distinct.size());
}

// The raw part is cut to the field before its words are joined, as the
// two stores into the field do.
TEST(InstitutionNamesTest, ANarrowFieldCutsTheRawPartBeforeTheJoin) {
  EXPECT_EQ(InstitutionNameField("Univ Amsterdam, X", 5), "Univ ");
  EXPECT_EQ(InstitutionNameField("Univ Amsterdam, X", 6), "UnivA ");
  EXPECT_EQ(InstitutionNameField("No comma", 4), "    ");
  EXPECT_EQ(InstitutionNameField("Univ, X", 0), "");
}

TEST(FractionalMatrixTest, SpreadsEachPublicationOverItsAddresses) {
  // Institutions A, B, C become v1, v2, v3.
  const struct {
    std::vector<std::string> institutions;
    std::vector<std::string> cells;  // v1, v2, v3 as stored
  } kCases[] = {
      {{"A"}, {"1.000", "", ""}},
      {{"A", "B"}, {"0.500", "0.500", ""}},
      {{"A", "B", "A"}, {"0.666", "0.333", ""}},
      {{"C", "C", "C"}, {"", "", "0.999"}},
      {{"B", "B", "B", "B", "B", "B"}, {"", "1.002", ""}},
      {{"C", "A", "B", "C"}, {"0.250", "0.250", "0.500"}},
  };
  TestRuntime t;
  std::vector<Address> addresses;
  for (size_t k = 0; k < std::size(kCases); ++k) {
    for (const std::string& inst : kCases[k].institutions) {
      addresses.push_back({"n" + std::to_string(k + 1), inst + ", Dept, City, Country"});
    }
  }
  MakeAddresses(t.rt, addresses);
  RunSkippingImport(t);

  ASSERT_EQ(FieldNames(t.rt, "matrix"), (std::vector<std::string>{"V1", "V2", "V3"}));
  const std::string fields[] = {"v1", "v2", "v3"};
  for (int j = 0; j < 3; ++j) {
    const std::vector<std::string> column = ColumnTexts(t.rt, "matrix", fields[j]);
    ASSERT_EQ(column.size(), std::size(kCases));
    for (size_t k = 0; k < std::size(kCases); ++k) {
      SCOPED_TRACE("publication " + std::to_string(k + 1) + " " + fields[j]);
      // A field without a share stays blank.
      EXPECT_EQ(column[k], kCases[k].cells[j].empty() ? std::string(12, ' ')
                                                       : Cell(kCases[k].cells[j]));
    }
  }
}

TEST(FractionalMatrixTest, RecordsFollowTheTextOrderOfTheRecordKeys) {
  TestRuntime t;
  std::vector<Address> addresses;
  for (int k = 1; k <= 12; ++k) {
    // Publication k at institution Kxx, which becomes variable k.
    addresses.push_back({"n" + std::to_string(k), "K" + std::string(k < 10 ? "0" : "") +
                                                      std::to_string(k) + ", City"});
  }
  MakeAddresses(t.rt, addresses);
  RunSkippingImport(t);

  std::vector<std::string> keys;
  for (int k = 1; k <= 12; ++k) keys.push_back("n" + std::to_string(k));
  std::sort(keys.begin(), keys.end());
  const std::vector<std::vector<double>> rows = TableValues(t.rt, "matrix");
  ASSERT_EQ(rows.size(), keys.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(keys[r]);
    const size_t publication = std::stoul(keys[r].substr(1));
    for (size_t j = 0; j < rows[r].size(); ++j) {
      EXPECT_EQ(rows[r][j], j + 1 == publication ? 1.0 : 0.0);
    }
  }
  EXPECT_EQ(keys[1], "n10");  // n10 before n2
}

TEST(FractionalMatrixTest, EmptyNameCountsUnderTheFirstVariable) {
  TestRuntime t;
  MakeAddresses(t.rt, {{"n1", "Zeta Inst, X"}, {"n1", "no comma"}});
  RunSkippingImport(t);
  EXPECT_EQ(ColumnTexts(t.rt, "words", "word"),
            (std::vector<std::string>{Pad("", 50), Pad("ZetaInst", 50)}));
  EXPECT_EQ(ColumnTexts(t.rt, "matrix", "v1"), std::vector<std::string>{Cell("0.500")});
  EXPECT_EQ(ColumnTexts(t.rt, "matrix", "v2"), std::vector<std::string>{Cell("0.500")});
}

// Addresses of `count` distinct institutions, one publication each.
std::vector<Address> DistinctInstitutions(int count) {
  std::vector<Address> addresses;
  for (int k = 1; k <= count; ++k) {
    addresses.push_back({"n" + std::to_string(k), "Inst" + std::to_string(100000 + k) + ", X"});
  }
  return addresses;
}

TEST(FractionalMatrixTest, StopsAtTheLimitOfInstitutionNames) {
  TestRuntime t;
  MakeAddresses(t.rt, DistinctInstitutions(1023));
  EXPECT_EQ(RunSkippingImport(t), 0);
  EXPECT_EQ(t.console.screen().RowText(12).substr(10, 46),
            "The program has a limit for 1024 institutions.");
  EXPECT_FALSE(t.fs.Exists("matrix.dbf"));
  EXPECT_FALSE(t.fs.Exists("coocc.dbf"));
  // No clean-up after the stop: the scratch files stay.
  EXPECT_TRUE(t.fs.Exists("temp.dbf"));
  EXPECT_TRUE(t.fs.Exists("country.ntx"));
  EXPECT_TRUE(t.fs.Exists("words.ntx"));
  EXPECT_EQ(ColumnTexts(t.rt, "words", "word").size(), 1023u);
}

TEST(FractionalMatrixTest, GoesOnWithTheLimitOfInstitutionNames) {
  TestRuntime t;
  std::vector<Address> addresses = DistinctInstitutions(1020);
  // Two names alike in their first 50 characters share one words record:
  // the first of them keeps an empty column, which stops the analysis at
  // once (and keeps this test quick).
  addresses.push_back({"n2000", std::string(50, 'A') + "X, City"});
  addresses.push_back({"n2001", std::string(50, 'A') + "Y, City"});
  MakeAddresses(t.rt, addresses);
  RunSkippingImport(t);
  EXPECT_EQ(FieldNames(t.rt, "matrix").size(), 1022u);
  EXPECT_EQ(TRIM(t.console.screen().RowText(16)),
            "     The problem is generated by the variable named V1");
  const std::vector<std::string> varname = ColumnTexts(t.rt, "words", "varname");
  ASSERT_EQ(varname.size(), 1022u);
  EXPECT_EQ(varname[0], Pad("v2", 10));
  // The second record of the pair was never found: it keeps characters
  // 51-60 of its name.
  EXPECT_EQ(varname[1], Pad("y", 10));
}

}  // namespace
}  // namespace wos::testing
