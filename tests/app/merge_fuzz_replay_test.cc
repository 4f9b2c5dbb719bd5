// Replays the fuzz corpora of the merge and of the command line (seeds and
// inputs that once failed) through the fuzz targets' routines, which compare
// the merge with a plain reading of the same bytes and check the parser's
// results; a disagreement shows as its description, a crash as a sanitizer
// report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/fuzz/command_line_fuzz_input.h"
#include "tests/fuzz/merge_fuzz_input.h"

namespace wos {
namespace {

using FuzzRoutine = std::function<std::string(const uint8_t*, size_t)>;

void ReplayCorpus(const std::string& name, const FuzzRoutine& routine) {
  const std::filesystem::path dir = std::filesystem::path(WOS_TESTS_DIR) / "fuzz" / "corpus" / name;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    EXPECT_EQ(routine(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "");
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

TEST(MergeFuzzReplayTest, EveryMergeInputAgreesWithThePlainReading) {
  ReplayCorpus("merge", fuzz::FuzzMergeInput);
}

TEST(MergeFuzzReplayTest, EveryCommandLineParsesSoundly) {
  ReplayCorpus("command_line", fuzz::FuzzCommandLineInput);
}

// The plain reading is a judge only if it sees the cases the merge handles:
// a repeat dropped, a refusal, an existing data.txt left alone.
TEST(MergeFuzzReplayTest, ThePlainReadingOfASeed) {
  const std::string input = std::string(1, '\0') + "FN x\nPT J\nUT WOS:1\nER\n" +
                            std::string(fuzz::kMergeFuzzSplit) + "PT J\nUT WOS:1\nER\nPT J\nER\nEF";
  const fuzz::MergeFuzzCase c =
      fuzz::SplitMergeInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  ASSERT_EQ(c.inputs.size(), 2u);
  EXPECT_FALSE(c.has_existing);
  const fuzz::ModelMerge model = fuzz::ModelOf(c.inputs);
  EXPECT_EQ(model.bytes, "FN x\r\nPT J\r\nUT WOS:1\r\nER\r\n\r\nPT J\r\nER\r\n\r\nEF");
  EXPECT_EQ(model.records, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(model.duplicates, (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(model.without_ut, (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(fuzz::FuzzMergeInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), "");
}

}  // namespace
}  // namespace wos
