// The matrix kept by the fill: the values of each record by column, the
// column sums, the delimited lines, its temporary file, and the bound on
// what it holds.
#include "app/institution_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "services/mem_file_system.h"

namespace wos {
namespace {

using Records = std::vector<std::vector<std::pair<int32_t, double>>>;

// Every record as a reader gives it; false when the reader failed.
bool ReadAll(const InstitutionMatrix& m, Records* out) {
  out->clear();
  InstitutionMatrix::Reader reader(m);
  InstitutionMatrix::Values values;
  while (reader.Next(&values)) {
    out->emplace_back();
    for (const InstitutionMatrix::Entry e : values) out->back().emplace_back(e.column, e.value);
  }
  return !reader.failed();
}

std::string Line(const InstitutionMatrix& m, int64_t record, int width, int decimals) {
  InstitutionMatrix::Reader reader(m);
  InstitutionMatrix::Values values;
  for (int64_t r = 0; r <= record; ++r) EXPECT_TRUE(reader.Next(&values));
  std::string line;
  m.DelimitedLine(values, width, decimals, &line);
  return line;
}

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
  Records records;
  ASSERT_TRUE(ReadAll(m, &records));
  ASSERT_EQ(records.size(), 3u);
  const auto& first = records[0];
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].first, 0);
  EXPECT_EQ(first[1].first, 1);
  EXPECT_TRUE(std::signbit(first[1].second));
  EXPECT_EQ(first[2].first, 2);
  EXPECT_EQ(first[2].second, 0.333);
  EXPECT_TRUE(records[1].empty());
  EXPECT_TRUE(records[2].empty());
  std::vector<double> sums;
  ASSERT_TRUE(m.ColumnSums(&sums));
  EXPECT_EQ(sums, (std::vector<double>{0.25, 0.0, 0.333, 0.0}));

  EXPECT_EQ(Line(m, 0, 12, 3), "0.250,0.000,0.333,0.000");  // as the export formats -0
  EXPECT_EQ(Line(m, 1, 12, 3), "0.000,0.000,0.000,0.000");
  EXPECT_EQ(Line(m, 1, 12, 1), "0.0,0.0,0.0,0.0");  // another field, another zero

  InstitutionMatrix inner(5);  // zeros before, between and after the values
  inner.StartRecord();
  inner.Set(1, 2.0);
  inner.Set(3, 0.5);
  EXPECT_EQ(Line(inner, 0, 12, 3), "0.000,2.000,0.000,0.500,0.000");
}

// Records beyond what is held in memory go to a temporary file: read back
// whole and in order, by readers one after another or side by side, and the
// file goes with the matrix.
TEST(InstitutionMatrixTest, RecordsBeyondTheHeldBytesAreReadBackFromAFile) {
  MemFileSystem temps;
  Records want;
  {
    InstitutionMatrix m(50, &temps, 4096);
    for (int r = 0; r < 20'000; ++r) {
      m.StartRecord();
      want.emplace_back();
      for (int c = r % 7; c < 50; c += 1 + r % 13) {
        const double value = 0.001 * ((r * 31 + c) % 17);
        m.Set(c, value);
        if (value != 0) want.back().emplace_back(c, value);
      }
    }
    EXPECT_TRUE(temps.Exists("wfmat0.tmp"));
    EXPECT_GT(temps.GetFile("wfmat0.tmp").size(), 1u << 20);
    Records got;
    ASSERT_TRUE(ReadAll(m, &got));
    EXPECT_EQ(got, want);
    ASSERT_TRUE(ReadAll(m, &got));  // a second pass
    EXPECT_EQ(got, want);

    // Two readers side by side, the second at half the pace.
    InstitutionMatrix::Reader a(m), b(m);
    InstitutionMatrix::Values values;
    const auto pairs = [&values] {
      std::vector<std::pair<int32_t, double>> p;
      for (const InstitutionMatrix::Entry e : values) p.emplace_back(e.column, e.value);
      return p;
    };
    for (size_t r = 0; r < want.size(); ++r) {
      ASSERT_TRUE(a.Next(&values));
      ASSERT_EQ(pairs(), want[r]);
      if (r % 2 == 0) {
        ASSERT_TRUE(b.Next(&values));
        ASSERT_EQ(pairs(), want[r / 2]);
      }
    }
    EXPECT_FALSE(a.Next(&values));

    std::vector<double> sums, want_sums(50, 0.0);
    for (const auto& record : want) {
      for (const auto& [c, v] : record) want_sums[static_cast<size_t>(c)] += v;
    }
    ASSERT_TRUE(m.ColumnSums(&sums));
    EXPECT_EQ(sums, want_sums);

    // A file cut short is a failure of the reader, not records of zeros.
    temps.SetFile("wfmat0.tmp", temps.GetFile("wfmat0.tmp").substr(0, 1000));
    EXPECT_FALSE(ReadAll(m, &got));
    EXPECT_FALSE(m.ColumnSums(&sums));
  }
  EXPECT_TRUE(temps.ListPlainFiles().empty());
}

TEST(InstitutionMatrixTest, AFileThatFailsOrTooManyValuesGiveTheMatrixUp) {
  {
    MemFileSystem temps;
    temps.SetWriteBudget(100);
    InstitutionMatrix m(3, &temps, 64);
    for (int r = 0; r < 100 && m.usable(); ++r) {
      m.StartRecord();
      m.Set(1, 1.0);
    }
    EXPECT_FALSE(m.usable());
    EXPECT_EQ(m.records(), 0);
    EXPECT_TRUE(temps.ListPlainFiles().empty());
  }
  InstitutionMatrix m(2);
  // A value of its own in every record: more distinct values than the
  // bound allows.
  for (size_t r = 0; r < InstitutionMatrix::kMaxValueBytes && m.usable(); ++r) {
    m.StartRecord();
    m.Set(1, 1.0 + static_cast<double>(r));
  }
  EXPECT_FALSE(m.usable());
  EXPECT_EQ(m.records(), 0);
  m.StartRecord();  // nothing more is kept
  m.Set(0, 1.0);
  EXPECT_EQ(m.records(), 0);
  Records got;
  EXPECT_TRUE(ReadAll(m, &got));
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace wos
