// report.html: the page's contents from a given input, and the page that
// whole runs in memory write.
#include "app/report_page.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_runtime.h"

namespace wos::testing {
namespace {

bool Has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The search resumes one character after each hit, so overlapping matches count too.
size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++count;
  return count;
}

// Three institutions built so that the lists disagree: B and C tie at 3 publications, while the
// fractional counts put C (2.0) ahead of B (1.75). The first name holds markup and an ampersand,
// to show that names reach the page as text.
Network SmallNetwork() {
  Network net;
  net.kind = "institutions";
  net.nodes = {
      {"UnivA", "Univ <script>alert(1)</script> & A", 5, 2.5, 2.0},
      {"UnivB", "Univ B", 3, 1.75, 1.0},
      {"UnivC", "Univ C", 3, 2.0, 1.5},
  };
  // The first two numbers are positions in nodes, so {1, 2, ...} is the pair B and C. The third is
  // the number of shared publications and the last is the cosine the page lists.
  net.edges = {{0, 1, 2, 0.5, 0.3535}, {0, 2, 1, 0.25, 0.1443}, {1, 2, 3, 0.75, 0.6124}};
  return net;
}

TEST(ReportPageTest, ShowsTheStatisticsAsTheReportScreenDoes) {
  RunResults results;
  // Each number shows with three decimals, rounded and padded: 0.4472136 becomes 0.447, 0.6
  // becomes 0.600 and the upper bound 0.6708 becomes 0.671.
  results.statistics = ReportStatistics{0.4472136, 0.6, 0.1234, 0.6708, 2, 7};
  ReportPageInput input;
  input.results = &results;
  input.tables = {{"core", 7}, {"cs", 9}};
  const std::string page = ReportPage(input);
  EXPECT_TRUE(Has(page, "<td class=\"n\">0.447</td>"));
  EXPECT_TRUE(Has(page, "<td class=\"n\">0.600</td>"));
  EXPECT_TRUE(Has(page, "0.123 &lt; cosine &lt; 0.671"));
  EXPECT_TRUE(Has(page, "(Vrant &amp; Kravenhusen, JASIST, 2009.) "));
  EXPECT_TRUE(Has(page, "Over 2 institutions and 7 publications with addresses."));
  EXPECT_TRUE(Has(page, "<tr><td>cs</td><td class=\"n\">9</td><td>addresses</td></tr>"));
  // The results hold statistics but no network, so the page has to say so rather than show empty
  // lists.
  EXPECT_TRUE(Has(page, "No collaboration network was computed"));
  EXPECT_FALSE(Has(page, "class=\"stop\""));
}

TEST(ReportPageTest, ShowsTheAuditsInputsAndWhatItFound) {
  ReportPageInput input;
  input.audit.merged = true;
  // The numbers follow the order of the table's columns. The angle brackets in the first name must
  // come out escaped in its cell.
  input.audit.inputs = {{"a <1>.txt", 10, 2, 1, 0, 3, 4, {}}, {"b.txt", 5, 0, 0, 1, 0, 0, {}}};
  input.audit.institutions = 12;
  input.audit.countries = -1;  // not counted: no row
  input.audit.publications_without_address = 3;
  const std::string page = ReportPage(input);
  EXPECT_TRUE(Has(page, "2 downloads merged into data.txt"));
  EXPECT_TRUE(Has(page, "<th>duplicates dropped</th>"));
  EXPECT_TRUE(Has(page,
                  "<tr><td>a &lt;1&gt;.txt</td><td class=\"n\">10</td><td class=\"n\">2</td>"
                  "<td class=\"n\">1</td><td class=\"n\">0</td><td class=\"n\">3</td>"
                  "<td class=\"n\">4</td></tr>"));
  // The row's id lets a test look for one count alone; the check for countries below relies on
  // such an id being absent.
  EXPECT_TRUE(Has(page,
                  "<tr id=\"found-institutions\"><th>Institutions found</th><td "
                  "class=\"n\">12</td></tr>"));
  EXPECT_FALSE(Has(page, "found-countries"));
  EXPECT_TRUE(Has(page, "Publications without an address</th><td class=\"n\">3</td>"));

  // The same input is used again with its audit back at the defaults, so only the audit can change
  // this sentence.
  input.audit = AuditCounts();  // nothing imported in this run
  EXPECT_TRUE(Has(ReportPage(input), "No download was imported in this run"));
}

TEST(ReportPageTest, ListsNodesAndPairsAndDrawsTheMapWithNamesAsText) {
  RunResults results;
  results.networks = {SmallNetwork()};
  ReportPageInput input;
  input.results = &results;
  input.list_top = 2;
  const std::string page = ReportPage(input);
  // Searched over the whole page, since a name is written in the lists and in the map and either
  // place could let the tag through.
  EXPECT_FALSE(Has(page, "<script"));
  EXPECT_TRUE(
      Has(page, "<td title=\"UnivA\">Univ &lt;script&gt;alert(1)&lt;/script&gt; &amp; A</td>"));
  // Two rows in each list: by publications A then B (ties in name order),
  // by fractional A then C, by cosine B-C then A-B, by shared B-C then A-B.
  const std::string by_fractional = page.substr(page.find("id=\"fractional-institutions\""));
  // A missing name fails here as well: find then gives npos, which is not less than the position
  // of the table's end.
  EXPECT_LT(by_fractional.find("Univ C"), by_fractional.find("</table>"));
  // The text is cut at the first table end because the lists after this one do name Univ B. With
  // 1.75 it is third by fractional count, and list_top keeps two.
  EXPECT_EQ(by_fractional.substr(0, by_fractional.find("</table>")).find("Univ B"),
            std::string::npos);
  // The three escaped bytes are an en dash in UTF-8. The pair's cosine of 0.6124 shows as 0.612,
  // next to its 3 shared publications.
  EXPECT_TRUE(Has(page,
                  "\">Univ B \xE2\x80\x93 Univ C</td><td class=\"n\">0.612</td>"
                  "<td class=\"n\">3</td>"));
  EXPECT_EQ(CountOf(page, "<tr><td class=\"n\">"), 8u);  // four lists of two
  // The limit of two holds for the lists only; the map still draws all three nodes and all three
  // pairs.
  EXPECT_EQ(CountOf(page, "<circle "), 3u);
  EXPECT_EQ(CountOf(page, "<line "), 3u);
  EXPECT_TRUE(Has(page, "The map shows 3 of the 3 institutions"));
  // Without statistics the page says the analysis stopped.
  EXPECT_TRUE(Has(page, "class=\"stop\""));
}

TEST(ReportPageTest, LimitStopPageSaysWhyAndKeepsTheMap) {
  RunResults results;
  results.networks = {SmallNetwork()};
  results.limit_stop = true;
  results.networks[0].publications = 4;
  // Only the number of these keys matters to the page's sentence: two entries, "2 publications".
  results.networks[0].left_out = {"n7", "n9"};
  ReportPageInput input;
  input.results = &results;
  // The sentence about the limit takes its 1100 from this table's row count, not from the three
  // nodes of the network.
  input.tables = {{"words", 1100}};
  input.map_top = 2;
  // The page only reports this setting. The pair A and C shares a single publication, yet the text
  // below still counts 3 pairs, so the network is shown as it was handed over.
  input.network.min_shared = 2;
  const std::string page = ReportPage(input);
  EXPECT_TRUE(Has(page,
                  "3 institutions and 3 pairs that share at least one publication, from 4 "
                  "publications with addresses. Left out as naming more institutions than "
                  "--max-institutions allows: 2 publications. Network settings: "
                  "min-publications 1, top all, min-shared 2,"));
  EXPECT_TRUE(Has(page, "stopped at the institution limit: the addresses name 1100 distinct"));
  EXPECT_TRUE(Has(page, "The map shows 2 of the 3 institutions"));
  // What the map leaves out is the 3 nodes less the 2 drawn. The sentence keeps its plural for
  // one.
  EXPECT_TRUE(Has(page, "1 institutions and the pairs with one of them are left out"));
  EXPECT_EQ(CountOf(page, "<circle "), 2u);
}

// A download of `records` publications, each with addresses at the
// institutions named in `addresses` ("Univ X, Dept Y, City, Country").
std::string Download(const std::vector<std::vector<std::string>>& records) {
  std::string text = "FN Test\r\nVR 1.0\r\n";
  int k = 0;
  for (const auto& addresses : records) {
    // Counting from 1 gives each record its own author and title, so no two records are alike even
    // with the same addresses.
    const std::string n = std::to_string(++k);
    text += "PT J\r\nAU Author" + n + ", A\r\nTI Title " + n + "\r\nPY 2001\r\n";
    for (size_t a = 0; a < addresses.size(); ++a) {
      // The first address carries the field tag and the later ones are continuation lines,
      // indented by three blanks. A record without addresses gets no C1 line at all.
      text += (a == 0 ? "C1 " : "   ") + addresses[a] + "\r\n";
    }
    text += "ER\r\n\r\n";
  }
  return text + "EF\r\n";
}

TEST(ReportPageTest, WholeRunWritesThePageWithTheScreensNumbersTheSameEveryTime) {
  const std::string download =
      Download({{"Univ A, Dept 1, Oslo, Norway", "Univ B, Dept 2, Bergen, Norway"},
                {"Univ A, Dept 1, Oslo, Norway"},
                {"Univ <b>C & D, Lab, Paris, France", "Univ A, X, Oslo, Norway"}});
  std::string first;
  for (int run = 0; run < 2; ++run) {
    // A new runtime for each pass, so the second page cannot profit from files or results of the
    // first.
    TestRuntime t;
    t.fs.SetFile("data.txt", download);
    EXPECT_EQ(t.Run(MAIN), 0);
    ASSERT_TRUE(t.results.statistics.has_value());
    const std::string page = ReadWholeFile(t.fs, "report.html");
    const std::string screen = t.console.screen().RowText(10);
    // The mean follows the colon and two blanks on the report row. Without that mark, npos + 3
    // wraps round to 2 and the text would be wrong, which the length check on the next line
    // catches.
    const std::string mean = TRIM(screen.substr(screen.find(":  ") + 3));
    ASSERT_EQ(mean.size(), 5u) << screen;  // '0.xyz'
    EXPECT_TRUE(Has(page, "<tr id=\"mean-cosine\"><th>Mean cosine</th><td class=\"n\">" + mean))
        << mean;
    EXPECT_TRUE(Has(page, "Over 3 institutions and 3 publications"));
    EXPECT_TRUE(Has(page, "<tr><td>core</td><td class=\"n\">3</td>"));
    // The five addresses are 2 + 1 + 2 over the three records.
    EXPECT_TRUE(Has(page, "<tr><td>cs</td><td class=\"n\">5</td>"));
    EXPECT_FALSE(Has(page, "<b>"));
    if (run == 0) first = page;
    // The first pass compares the page with itself; the second is the real check. A plain
    // comparison keeps a failure from printing two whole pages.
    EXPECT_TRUE(page == first);
  }
}

TEST(ReportPageTest, RunsThatStopStillWriteThePageAndRunsWithoutAnalysisDoNot) {
  // Two names that agree in their first 50 characters: a column of zeros.
  const std::string a(60, 'A'), b = std::string(55, 'A') + "BBBBB";
  // The names first differ at character 56, beyond the 50 that count, so the analysis cannot tell
  // the two institutions apart.
  TestRuntime zero;
  zero.fs.SetFile("data.txt", Download({{a + ", X, Oslo, Norway"}, {b + ", X, Oslo, Norway"}}));
  EXPECT_EQ(zero.Run(MAIN), 0);
  // The run still ends with status 0; the missing statistics are what marks the stop.
  EXPECT_FALSE(zero.results.statistics.has_value());
  EXPECT_TRUE(Has(ReadWholeFile(zero.fs, "report.html"), "stopped at a column of zeros"));

  TestRuntime nowhere;  // no addresses at all
  // Two publications, both with an empty address list, so the download is valid but gives nothing
  // to analyse.
  nowhere.fs.SetFile("data.txt", Download({{}, {}}));
  EXPECT_EQ(nowhere.Run(MAIN), 0);
  EXPECT_TRUE(Has(ReadWholeFile(nowhere.fs, "report.html"), "have no addresses"));

  TestRuntime none;  // no data.txt: the run ends before any analysis
  EXPECT_EQ(none.Run(MAIN), 0);
  EXPECT_FALSE(none.fs.Exists("report.html"));
}

}  // namespace
}  // namespace wos::testing
