// Replays the table fuzz corpus (seeds and inputs that once failed) through
// the fuzz entry function; a failure shows as a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/table_fuzz_input.h"

namespace wos {
namespace {

// Records every error and gives up (Default) where it may.
struct RecordingErrors : ErrorHandler {
  Choice Raise(const ErrorInfo& info) override {
    raised.push_back(info);
    if (info.can_default) return Choice::kDefault;
    throw RunEnd{1};
  }
  std::vector<ErrorInfo> raised;
};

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

// The header checks at open: the damaged headers of the corpus are the
// corruption error; the seeds, and the consistent forms of inputs that once
// failed, still open and so reach the code they were added for.
TEST(TableFuzzCorpus, HeaderChecksSeparateTheCorpus) {
  const struct {
    const char* file;
    bool opens;
  } cases[] = {
      {"structure_rows", true},           {"line_table", true},
      {"copy_wide_memo_consistent", true}, {"huge_integer_field_consistent", true},
      {"copy_wide_memo", false},          {"huge_integer_field", false},
      {"header_length_plus_one", false},  {"header_length_plus_32", false},
      {"header_length_65535", false},     {"field_width_zero", false},
      {"record_length_one_short", false}, {"no_terminator", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(std::filesystem::path(WOS_TESTS_DIR) / "fuzz" / "corpus" / "table" / c.file,
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 2u);
    const size_t n = std::min<size_t>(
        static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8),
        bytes.size() - 2);  // as the fuzz function reads it
    MemFileSystem fs;
    fs.SetFile("t.dbf", bytes.substr(2, n));
    fs.SetFile("t.dbt", bytes.substr(2 + n));
    Settings settings;
    RecordingErrors errors;
    WorkAreas db(fs, errors, settings);
    EXPECT_EQ(db.DBUSEAREA("t"), c.opens);
    if (!c.opens) {
      ASSERT_EQ(errors.raised.size(), 1u);
      EXPECT_EQ(errors.raised[0].gencode, kErrCorruption);
      EXPECT_EQ(errors.raised[0].subcode, 1012);
    }
  }
}

}  // namespace
}  // namespace wos
