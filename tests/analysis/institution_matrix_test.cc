// The matrix kept by the fill: the values of each record by column, the
// column sums, the delimited lines, and the bound on what it holds.
#include "app/institution_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wos {
namespace {

TEST(InstitutionMatrixTest, KeepsTheLastValueOfEachColumnOtherThanPlusZero) {
  InstitutionMatrix m(4);
  m.StartRecord();
  m.Set(2, 0.5);
  m.Set(0, 0.25);
  m.Set(2, 0.333);   // the same column again: the last value
  m.Set(3, 0.0);     // +0 is the absent value
  m.Set(1, -0.0);    // -0, as an edited field may give it back: kept
  m.StartRecord();   // a record of zeros
  m.StartRecord();
  m.Set(3, 1.0);
  m.Set(3, 0.0);     // back to +0: gone again
  ASSERT_EQ(m.records(), 3);
  const auto first = m.Record(0);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].column, 0);
  EXPECT_EQ(first[1].column, 1);
  EXPECT_TRUE(std::signbit(first[1].value));
  EXPECT_EQ(first[2].column, 2);
  EXPECT_EQ(first[2].value, 0.333);
  EXPECT_TRUE(m.Record(1).empty());
  EXPECT_TRUE(m.Record(2).empty());
  const std::vector<double> sums = m.ColumnSums();
  EXPECT_EQ(sums, (std::vector<double>{0.25, 0.0, 0.333, 0.0}));

  std::string line;
  m.DelimitedLine(0, 12, 3, &line);
  EXPECT_EQ(line, "0.250,0.000,0.333,0.000");  // as the export formats -0
  line.clear();
  m.DelimitedLine(1, 12, 3, &line);
  EXPECT_EQ(line, "0.000,0.000,0.000,0.000");
  line.clear();
  m.DelimitedLine(1, 12, 1, &line);  // another field, another zero
  EXPECT_EQ(line, "0.0,0.0,0.0,0.0");

  InstitutionMatrix inner(5);  // zeros before, between and after the values
  inner.StartRecord();
  inner.Set(1, 2.0);
  inner.Set(3, 0.5);
  line.clear();
  inner.DelimitedLine(0, 12, 3, &line);
  EXPECT_EQ(line, "0.000,2.000,0.000,0.500,0.000");
}

TEST(InstitutionMatrixTest, AFillBeyondTheBoundGivesTheMatrixUp) {
  InstitutionMatrix m(2);
  // Each record holds at least its start and one entry: more bytes than
  // the bound by far, and a value of its own every 16th record.
  for (size_t r = 0; r < InstitutionMatrix::kMaxBytes / 4 && m.usable(); ++r) {
    m.StartRecord();
    m.Set(1, 1.0 + static_cast<double>(r % 16 == 0 ? r : 0));
  }
  EXPECT_FALSE(m.usable());
  EXPECT_EQ(m.records(), 0);
  m.StartRecord();  // nothing more is kept
  m.Set(0, 1.0);
  EXPECT_EQ(m.records(), 0);
}

}  // namespace
}  // namespace wos
