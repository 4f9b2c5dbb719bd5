// COS_ISI on matrices built directly: result tables, statistics, stops,
// export bytes and the report screen.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/analysis_helpers.h"
#include "services/value.h"

namespace wos::testing {
namespace {

// Right-aligns a number as an N field stores it. The text must not be longer than the width,
// because the unsigned difference would wrap; the same holds for Pad.
std::string Right(const std::string& text, size_t width) {
  return std::string(width - text.size(), ' ') + text;
}
std::string Pad(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

// Runs COS_ISI, or only its first half, on a matrix given as rows of doubles. Each test has its
// own runtime and in-memory files, so no table of one test is seen by another. Six decimals are
// set before each test because the expected cosines and logarithms are written with six.
class CosIsiTest : public ::testing::Test {
 protected:
  void SetUp() override { t.settings.decimals = 6; }

  // The first half alone; its stats, or nullopt at a stop.
  std::optional<CosineStats> FirstHalf(const std::vector<std::vector<double>>& rows, int columns,
                                       const std::vector<std::string>& names) {
    MakeMatrix(t.rt, rows, columns, names);
    std::optional<CosineStats> stats;
    t.Run([&stats](Runtime& rt) { stats = CooccurrenceAndCosine(rt); });
    return stats;
  }
  void Whole(const std::vector<std::vector<double>>& rows, int columns,
             const std::vector<std::string>& names) {
    MakeMatrix(t.rt, rows, columns, names);
    t.Run(COS_ISI);
  }
  // Only trailing blanks go, so expected screen texts must keep their five leading blanks.
  std::string Row(int r) { return TRIM(t.console.screen().RowText(r)); }

  TestRuntime t;
};

// Works the formulas through by hand. The sums of squares are 1.25 and 0.25 and the cross product
// is 0.5 * 0.5 = 0.25, so the cosine is 0.25 / sqrt(0.3125) = 0.447214. With a single pair of
// columns, the mean over all pairs and the mean over the positive ones are the same.
TEST_F(CosIsiTest, TwoInstitutionsGiveTheWorkedExample) {
  const std::optional<CosineStats> stats = FirstHalf({{1, 0}, {0.5, 0.5}}, 2, {"Univ A", "Univ B"});
  ASSERT_TRUE(stats.has_value());
  const double cosine = 0.25 / std::sqrt(1.25 * 0.25);
  EXPECT_EQ(stats->vmean, cosine);
  EXPECT_EQ(stats->vmean2, cosine);
  // Each column's ratio is its sum over the root of its sum of squares: 1.341641 and 1. Their
  // product is divided by the 2 records. With only two columns, the two largest ratios are also
  // the two smallest, so both bounds agree.
  const double bound = (1.5 / std::sqrt(1.25)) * (0.5 / std::sqrt(0.25)) / 2;
  EXPECT_EQ(stats->upper, bound);
  EXPECT_EQ(stats->lower, bound);
  EXPECT_NEAR(bound, 0.670820, 5e-7);

  // The tables differ in how they hold nothing: the diagonal of coocc is blank, while that of
  // cosine is a written zero.
  const std::string blank12(12, ' ');
  EXPECT_EQ(ColumnTexts(t.rt, "coocc", "v1"), (std::vector<std::string>{blank12, Right("0.250000", 12)}));
  EXPECT_EQ(ColumnTexts(t.rt, "coocc", "v2"), (std::vector<std::string>{Right("0.250000", 12), blank12}));
  EXPECT_EQ(ColumnTexts(t.rt, "cosine", "v1"),
            (std::vector<std::string>{Right("0.000000", 10), Right("0.447214", 10)}));
  EXPECT_EQ(ColumnTexts(t.rt, "cosine", "v2"),
            (std::vector<std::string>{Right("0.447214", 10), Right("0.000000", 10)}));
  // The last record of matrix2 is an extra one holding each column's sum of squares; the zero cell
  // of v2 is stored blank.
  EXPECT_EQ(ColumnTexts(t.rt, "matrix2", "v1"),
            (std::vector<std::string>{Right("1.000", 12), Right("0.500", 12), Right("1.250", 12)}));
  EXPECT_EQ(ColumnTexts(t.rt, "matrix2", "v2"),
            (std::vector<std::string>{blank12, Right("0.500", 12), Right("0.250", 12)}));
  EXPECT_FALSE(t.fs.Exists("temp.dbf"));
}

TEST_F(CosIsiTest, TwoInstitutionsExportAndReport) {
  Whole({{1, 0}, {0.5, 0.5}}, 2, {"Univ A", "Univ B"});
  // The blank diagonal cells of coocc come out as 0.000000 in the export.
  EXPECT_EQ(t.fs.GetFile("coocc.dat"),
            "\r\nDL\r\nN=2\r\nFORMAT = FULLMATRIX DIAGONAL PRESENT\r\nLABELS:\r\nUniv A\r\nUniv B"
            "\r\nDATA:\r\n0.000000 0.250000 \r\n0.250000 0.000000 \r\n");
  // The factors are natural logarithms of the column sums, not of the sums of squares: ln 1.5 =
  // 0.405465 and ln 0.5 = -0.693147. The last matrix row has no CR LF after it.
  EXPECT_EQ(t.fs.GetFile("cosine.dat"),
            "\r\n*Vertices 2"
            "\r\n1 \"Univ A\" 0.0 0.0 0.0  x_fact 0.405465 y_fact 0.405465"
            "\r\n2 \"Univ B\" 0.0 0.0 0.0  x_fact -0.693147 y_fact -0.693147"
            "\r\n*Matrix \r\n0.000000 0.447214 \r\n0.447214 0.000000 ");
  EXPECT_EQ(t.fs.GetFile("labels.sps"), "\r\nVariable labels \r\nv1        '" + Pad("Univ A", 50) +
                                            "'/\r\nv2        '" + Pad("Univ B", 50) +
                                            "'/\r\n.\x1a");
  EXPECT_EQ(t.fs.GetFile("matrix.txt"), "1.000,0.000\r\n0.500,0.500\r\n\x1a");

  EXPECT_EQ(Row(10), "     The mean of the cosine of the lower triangle is  :  0.447");
  EXPECT_EQ(Row(11), "     but when the zeros are not included (cosine > 0) :  0.447");
  EXPECT_EQ(Row(13), "     Pearson's r = 0 for  0.671 < cosine < 0.671");
  EXPECT_EQ(Row(14), "     (Vrant & Kravenhusen, JASIST, 2009.)");
  for (int r : {0, 1, 2, 9, 12, 15, 16}) EXPECT_EQ(Row(r), "") << "row " << r;
  EXPECT_FALSE(t.out.console());
}

// The counts are perfect squares, so the ratios are whole numbers and the bounds can be compared
// exactly. The first case has ratios 5, 10 and 7 over 174 records, giving 70 / 174 and 35 / 174.
// The second has a tie, in which both equal ratios must count: 4 * 4 for the lower bound. The
// third puts the extremes at the end.
TEST_F(CosIsiTest, KeepsTheTwoLargestAndSmallestRatios) {
  // Column k holds count[k] records of 1.000 and nothing else, so its
  // ratio is sqrt(count[k]).
  const struct {
    std::vector<int> counts;
    double large1, large2, small1, small2;
  } kCases[] = {
      {{25, 100, 49}, 7, 10, 5, 7},
      {{16, 16, 36}, 6, 4, 4, 4},
      {{9, 4, 1, 16}, 4, 3, 1, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.counts));
    // A fresh runtime for each case keeps the tables of the preceding case out of this one.
    TestRuntime run;
    run.settings.decimals = 6;
    std::vector<std::vector<double>> rows;
    const int n = static_cast<int>(c.counts.size());
    for (int k = 0; k < n; ++k) {
      for (int r = 0; r < c.counts[k]; ++r) {
        rows.emplace_back(n, 0.0);
        rows.back()[k] = 1;
      }
    }
    MakeMatrix(run.rt, rows, n, std::vector<std::string>(n, "X"));
    std::optional<CosineStats> stats;
    run.Run([&stats](Runtime& rt) { stats = CooccurrenceAndCosine(rt); });
    ASSERT_TRUE(stats.has_value());
    const double m = static_cast<double>(rows.size());
    EXPECT_EQ(stats->upper, c.large1 * c.large2 / m);
    EXPECT_EQ(stats->lower, c.small1 * c.small2 / m);
    // No two columns share a publication.
    EXPECT_EQ(stats->vmean, 0.0);
    // With no positive cosine there is nothing to average, and the mean must be 0 rather than the
    // result of 0 / 0.
    EXPECT_EQ(stats->vmean2, 0.0);
    for (const std::vector<double>& row : TableValues(run.rt, "cosine")) {
      for (double v : row) EXPECT_EQ(v, 0.0);
    }
  }
}

// The column sums are 1, 0.5, 0 and 1.5, so the stop comes after two good columns and before
// another one. This shows how far the work has got when the analysis gives up.
TEST_F(CosIsiTest, ZeroColumnInThirdPositionStops) {
  const std::optional<CosineStats> stats =
      FirstHalf({{1, 0, 0, 1}, {0, 0.5, 0, 0.5}}, 4, {"A", "B", "C", "D"});
  EXPECT_FALSE(stats.has_value());
  EXPECT_EQ(Row(10), "     The sumtotal of one of the variables (columns) adds up to zero.");
  EXPECT_EQ(Row(11), "     This can generate problems in the analysis;");
  EXPECT_EQ(Row(12), "     the program execution is therefore interrupted");
  EXPECT_EQ(Row(13), "     and the results will be incomplete.");
  EXPECT_EQ(Row(16), "     The problem is generated by the variable named V3");
  EXPECT_EQ(Row(17), "     Please, return after correction of the problem in the input file.");
  for (const char* table : {"coocc", "cosine"}) {
    SCOPED_TRACE(table);
    const std::vector<std::string> v1 = ColumnTexts(t.rt, table, "v1");
    // Both result tables already have their four records at the stop, one per column, but no cell
    // is filled.
    ASSERT_EQ(v1.size(), 4u);
    for (const std::string& cell : v1) EXPECT_EQ(TRIM(cell), "");
  }
  // The sums of squares of the columns before the third one only.
  EXPECT_EQ(ColumnTexts(t.rt, "matrix2", "v1").back(), Right("1.000", 12));
  EXPECT_EQ(ColumnTexts(t.rt, "matrix2", "v2").back(), Right("0.250", 12));
  EXPECT_EQ(ColumnTexts(t.rt, "matrix2", "v3").back(), std::string(12, ' '));
  // Column 4 has a nonzero sum, yet its cell stays blank because the pass ends at column 3.
  EXPECT_EQ(ColumnTexts(t.rt, "matrix2", "v4").back(), std::string(12, ' '));
  EXPECT_FALSE(t.fs.Exists("coocc.dat"));
}

// One column makes no pair, so the means and both bounds must come out as 0 while the export files
// are still written.
TEST_F(CosIsiTest, SingleInstitution) {
  Whole({{1}, {0.5}}, 1, {"Only Inst"});
  EXPECT_EQ(t.fs.GetFile("coocc.dat"),
            "\r\nDL\r\nN=1\r\nFORMAT = FULLMATRIX DIAGONAL PRESENT\r\nLABELS:\r\nOnly Inst"
            "\r\nDATA:\r\n0.000000 \r\n");
  EXPECT_EQ(ColumnTexts(t.rt, "cosine", "v1"), std::vector<std::string>{Right("0.000000", 10)});
  EXPECT_EQ(Row(10), "     The mean of the cosine of the lower triangle is  :  0.000");
  EXPECT_EQ(Row(11), "     but when the zeros are not included (cosine > 0) :  0.000");
  EXPECT_EQ(Row(13), "     Pearson's r = 0 for  0.000 < cosine < 0.000");
}

// The two records have no fields at all. The stop is a screen message, not a reported error, and
// comes before coocc is created.
TEST_F(CosIsiTest, MatrixWithoutFieldsStopsWithAMessage) {
  Whole({{}, {}}, 0, {});
  EXPECT_EQ(Row(10), "     There are no addresses to analyse.");
  EXPECT_TRUE(t.errors.raised().empty());
  EXPECT_FALSE(t.fs.Exists("coocc.dbf"));
  EXPECT_FALSE(t.fs.Exists("coocc.dat"));
}

// Two identical columns in one record must have cosine 1 whatever the value, so a loss from
// three-decimal storage shows at once. For 0.333 the square 0.110889 is stored as 0.111, which
// would give 0.999.
TEST_F(CosIsiTest, CosinesComeFromTheUnroundedSums) {
  // Sums of squares 0.002025 and 0.000001 are stored as 0.002 and 0.000;
  // dividing by those would give 1.0125 and 0.
  const struct {
    double x;
    std::string q_text;
  } kCases[] = {{0.045, "0.002"}, {0.001, "0.000"}, {0.333, "0.111"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.x);
    TestRuntime run;
    run.settings.decimals = 6;
    MakeMatrix(run.rt, {{c.x, c.x}}, 2, {"A", "B"});
    std::optional<CosineStats> stats;
    run.Run([&stats](Runtime& rt) { stats = CooccurrenceAndCosine(rt); });
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(ColumnTexts(run.rt, "matrix2", "v1").back(), Right(c.q_text, 12));
    EXPECT_EQ(ColumnTexts(run.rt, "cosine", "v2").front(), Right("1.000000", 10));
    // The root and division may be off in the last bits, hence a tolerance here, while the stored
    // text above must match exactly.
    EXPECT_NEAR(stats->vmean, 1.0, 1e-12);
    EXPECT_LE(stats->vmean2, 1.0 + 1e-12);
  }
}

// Labels are padded to 50 characters before the apostrophes are doubled. The first has 16
// characters and gets 34 blanks, the second 13 and 37, so the quoted texts end up 51 and 52 long.
TEST_F(CosIsiTest, ApostropheInALabelIsDoubled) {
  Whole({{1, 0.5}, {0, 0.5}}, 2, {"King'sCollLondon", "O'Neill'sInst"});
  const std::vector<std::string> lines = SplitCrLf(t.fs.GetFile("labels.sps"));
  // The five texts are the empty one before the leading CR LF, the heading, two labels and the
  // closing period with its end mark.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "v1        'King''sCollLondon" + std::string(34, ' ') + "'/");
  EXPECT_EQ(lines[3], "v2        'O''Neill''sInst" + std::string(37, ' ') + "'/");
}

// Pajek readers know no escape inside the quotes; a bare word is read back
// whole (tests/scripts/analysis_clients.sh reads it with the real readers).
TEST_F(CosIsiTest, DoubleQuoteInAVertexLabelIsWrittenBare) {
  Whole({{1, 0.5}, {0, 0.5}}, 2, {"Univ\"Name", "Plain"});
  const std::vector<std::string> lines = SplitCrLf(t.fs.GetFile("cosine.dat"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2].substr(0, 28), "1 Univ\"Name 0.0 0.0 0.0  x_f");
  // The choice is made per label: the plain one keeps its quotes beside a bare neighbour.
  EXPECT_EQ(lines[3].substr(0, 23), "2 \"Plain\" 0.0 0.0 0.0  ");
}

// Sums equal to, above and below 1 cover a zero, a positive and a negative logarithm.
TEST_F(CosIsiTest, LogTextOfColumnSums) {
  // Column sums 1, 3 and 0.5.
  Whole({{1, 1, 0.5}, {0, 1, 0}, {0, 1, 0}}, 3, {"One", "Three", "Half"});
  const std::vector<std::string> lines = SplitCrLf(t.fs.GetFile("cosine.dat"));
  ASSERT_GE(lines.size(), 5u);
  // Vertex k stands at index k + 1, after the leading empty text and the vertex count.
  EXPECT_EQ(lines[2], "1 \"One\" 0.0 0.0 0.0  x_fact 0.000000 y_fact 0.000000");
  EXPECT_EQ(lines[3], "2 \"Three\" 0.0 0.0 0.0  x_fact 1.098612 y_fact 1.098612");
  EXPECT_EQ(lines[4], "3 \"Half\" 0.0 0.0 0.0  x_fact -0.693147 y_fact -0.693147");
}

}  // namespace
}  // namespace wos::testing
