// Replays the table fuzz corpus (seeds and inputs that once failed) through
// the fuzz entry function; a failure shows as a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fuzz/table_fuzz_input.h"

namespace wos {
namespace {

TEST(TableFuzzCorpus, EveryInputRunsThrough) {
  const std::filesystem::path dir =
      std::filesystem::path(WOS_TESTS_DIR) / "fuzz" / "corpus" / "table";
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz::FuzzTableInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

// The seed of a table with memo texts and a deleted record survives the
// open, pack and copy steps of the fuzz function with its records intact.
TEST(TableFuzzCorpus, SeedTableReadsBack) {
  const std::filesystem::path seed = std::filesystem::path(WOS_TESTS_DIR) / "fuzz" /
                                     "corpus" / "table" / "memo_deleted";
  if (!std::filesystem::exists(seed)) GTEST_SKIP() << "no seed";
  std::ifstream in(seed, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  const size_t n = static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
  MemFileSystem fs;
  fs.SetFile("memo.dbf", bytes.substr(2, n));
  fs.SetFile("memo.dbt", bytes.substr(2 + n));
  Settings settings;
  fuzz::DefaultingErrors errors;
  WorkAreas db(fs, errors, settings);
  ASSERT_TRUE(db.DBUSEAREA("memo"));
  EXPECT_EQ(db.LASTREC(), 4);
  db.DBGOTO(3);
  EXPECT_EQ(db.Str("ab"), std::string(600, 'c'));
  db.DBGOTO(2);
  EXPECT_TRUE(db.Deleted());
}

}  // namespace
}  // namespace wos
