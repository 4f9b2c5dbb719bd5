// The one-pass sparse sums of COS_ISI against the loops they replace (one
// pass over matrix2 per column and per ordered pair): every table and file
// byte and every statistic must be the same.
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/analysis_helpers.h"
#include "app/institution_matrix.h"
#include "services/value.h"

namespace wos::testing {
namespace {

struct Shape {
  int columns;
  int records;
  double density;  // chance that a cell holds a value
  unsigned seed;
  bool zero_column;  // empty the middle column
};

void PrintTo(const Shape& s, std::ostream* os) {
  *os << s.columns << " columns x " << s.records << " records, density " << s.density
      << ", seed " << s.seed << (s.zero_column ? ", empty middle column" : "");
}

// Fractional-count-like values, small ones included.
std::vector<std::vector<double>> RandomMatrix(const Shape& shape) {
  static const double kValues[] = {1.0, 0.5, 0.333, 0.666, 0.25, 0.125, 0.999, 1.002,
                                   0.001, 0.045, 0.143, 0.2, 0.011, 2.5};
  std::mt19937 rng(shape.seed);
  std::uniform_real_distribution<double> chance(0, 1);
  std::uniform_int_distribution<size_t> pick(0, std::size(kValues) - 1);
  std::vector<std::vector<double>> rows(shape.records, std::vector<double>(shape.columns, 0.0));
  for (auto& row : rows) {
    for (double& x : row) {
      if (chance(rng) < shape.density) x = kValues[pick(rng)];
    }
  }
  // Every column gets a value unless one is meant to be empty.
  for (int j = 0; j < shape.columns; ++j) rows[j % shape.records][j] = 0.5;
  if (shape.zero_column) {
    for (auto& row : rows) row[shape.columns / 2] = 0;
  }
  return rows;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The routes of the analysis: the loops, the one-pass sums over the table,
// and the one-pass sums over the matrix its fill keeps (exports included).
// The kept matrix in memory, in a temporary file, or in a file cut short
// before the analysis reads it (which then reads the table instead).
enum class Route { kReference, kTable, kKept, kKeptInFile, kKeptUnreadable };

// The matrix as the fill keeps it: every field as the table gives it back;
// with `temps`, every record but the last goes to a temporary file.
InstitutionMatrix KeptMatrix(Runtime& rt, FileSystem* temps = nullptr) {
  rt.db.DBSELECTAREA(9);
  rt.db.DBUSEAREA("matrix");
  InstitutionMatrix kept(rt.db.FCOUNT(), temps, temps != nullptr ? 4 : InstitutionMatrix::kHeldBytes);
  for (; !rt.db.Eof(); rt.db.DBSKIP(1)) {
    kept.StartRecord();
    for (int k = 1; k <= rt.db.FCOUNT(); ++k) kept.Set(k - 1, rt.db.NumAt(k).AsDouble());
  }
  rt.db.DBCLOSEAREA();
  rt.db.DBSELECTAREA(1);
  return kept;
}

struct AnalysisRun {
  TestRuntime t;
  std::optional<CosineStats> stats;

  AnalysisRun(const std::vector<std::vector<double>>& rows, int columns, bool fast)
      : AnalysisRun(rows, columns, fast ? Route::kTable : Route::kReference) {}

  AnalysisRun(const std::vector<std::vector<double>>& rows, int columns, Route route) {
    t.settings.decimals = 6;
    std::vector<std::string> names;
    for (int j = 1; j <= columns; ++j) names.push_back("Inst" + std::to_string(j));
    MakeMatrix(t.rt, rows, columns, names);
    // A negative zero and an explicit zero as an edited file may hold them.
    PatchMatrixField(t.fs, "matrix.dbf", columns, 1, columns, "-0.000");
    PatchMatrixField(t.fs, "matrix.dbf", columns, 2, 1, "0.000");
    t.Run([&](Runtime& rt) {
      if (route != Route::kReference && route != Route::kTable) {
        const InstitutionMatrix kept = KeptMatrix(rt, route == Route::kKept ? nullptr : &t.fs);
        if (route != Route::kKept) {
          EXPECT_TRUE(t.fs.Exists("wfmat0.tmp"));
        }
        if (route == Route::kKeptUnreadable) t.fs.SetFile("wfmat0.tmp", "");
        stats = CooccurrenceAndCosine(rt, &kept);
        if (stats) NetworkExports(rt, *stats, &kept);
        return;
      }
      stats = route == Route::kTable ? CooccurrenceAndCosine(rt)
                                     : ReferenceCooccurrenceAndCosine(rt);
      if (stats) NetworkExports(rt, *stats);
    });
  }
};

class ReferenceTest : public ::testing::TestWithParam<Shape> {};

TEST_P(ReferenceTest, SameTablesFilesAndStatistics) {
  const Shape shape = GetParam();
  const std::vector<std::vector<double>> rows = RandomMatrix(shape);
  AnalysisRun fast(rows, shape.columns, true);
  AnalysisRun reference(rows, shape.columns, false);

  ASSERT_EQ(fast.stats.has_value(), reference.stats.has_value());
  EXPECT_EQ(fast.stats.has_value(), !shape.zero_column);
  if (fast.stats) {
    EXPECT_TRUE(SameBits(fast.stats->vmean, reference.stats->vmean));
    EXPECT_TRUE(SameBits(fast.stats->vmean2, reference.stats->vmean2));
    EXPECT_TRUE(SameBits(fast.stats->lower, reference.stats->lower));
    EXPECT_TRUE(SameBits(fast.stats->upper, reference.stats->upper));
    EXPECT_GT(fast.stats->vmean2, 0.0);
  }
  const std::vector<std::string> files = fast.t.fs.ListPlainFiles();
  EXPECT_EQ(files, reference.t.fs.ListPlainFiles());
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fast.t.fs.GetFile(name) == reference.t.fs.GetFile(name));
  }
  for (const Route route : {Route::kKept, Route::kKeptInFile, Route::kKeptUnreadable}) {
    SCOPED_TRACE(static_cast<int>(route));
    AnalysisRun kept(rows, shape.columns, route);
    EXPECT_EQ(kept.t.fs.ListPlainFiles(), files);  // the temporary file gone
    for (const std::string& name : files) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(kept.t.fs.GetFile(name) == reference.t.fs.GetFile(name));
    }
    EXPECT_TRUE(kept.t.fs.Exists("matrix.txt") || shape.zero_column);
    EXPECT_TRUE(kept.t.errors.raised().empty());
  }
  EXPECT_TRUE(fast.t.fs.Exists("matrix2.dbf"));
  EXPECT_TRUE(fast.t.errors.raised().empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReferenceTest,
                         ::testing::Values(Shape{2, 3, 0.5, 1, false}, Shape{3, 10, 0.3, 2, false},
                                           Shape{7, 25, 0.2, 3, false},
                                           Shape{12, 40, 0.1, 4, false},
                                           Shape{9, 30, 0.9, 5, false},
                                           Shape{6, 20, 0.3, 6, true}));

// The column sums behind the log texts of the vertex lines, one pass over
// matrix per words record as the export describes them.
TEST(ColumnSumTest, VertexLinesCarryTheLogOfEachColumnSum) {
  const Shape shape{8, 30, 0.3, 11, false};
  AnalysisRun fast(RandomMatrix(shape), shape.columns, true);
  Runtime& rt = fast.t.rt;
  const std::vector<std::string> lines = SplitCrLf(fast.t.fs.GetFile("cosine.dat"));
  rt.db.DBSELECTAREA(1);
  rt.db.DBUSEAREA("words");
  for (int k = 1; !rt.db.Eof(); ++k, rt.db.DBSKIP(1)) {
    const std::string vname = TRIM(rt.db.Str("varname"));
    rt.db.DBSELECTAREA(2);
    rt.db.DBUSEAREA("matrix");
    Number s = Number::Int(0);
    for (rt.db.DBGOTOP(); !rt.db.Eof(); rt.db.DBSKIP(1)) s = Add(s, rt.db.Num(vname));
    rt.db.DBSELECTAREA(1);
    const std::string log = LTRIM(STR(Log(s, 6)));
    SCOPED_TRACE(vname);
    ASSERT_LT(static_cast<size_t>(k + 1), lines.size());
    EXPECT_EQ(lines[k + 1], std::to_string(k) + " \"Inst" + std::to_string(k) +
                                "\" 0.0 0.0 0.0  x_fact " + log + " y_fact " + log);
  }
  rt.db.DBCLOSEALL();
}

}  // namespace
}  // namespace wos::testing
