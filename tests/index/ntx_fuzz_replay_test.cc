// Replays the index fuzz corpus, and damaged variants of each of its files,
// through the fuzz target's routine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fuzz/index_fuzz_input.h"

namespace wos::testing {
namespace {

std::vector<std::pair<std::string, std::string>> CorpusFiles() {
  const std::filesystem::path dir =
      std::filesystem::path(WOS_TESTS_DIR) / "fuzz" / "corpus" / "index";
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.emplace_back(entry.path().filename().string(), bytes.str());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string RunInput(const std::string& bytes) {
  return fuzz::FuzzIndexInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(NtxFuzzReplayTest, CorpusFilesAgreeWithTheChecker) {
  const auto files = CorpusFiles();
  ASSERT_GE(files.size(), 5u);
  size_t sound = 0;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunInput(bytes), "");
    if (CheckNtxBytes(bytes).ok()) ++sound;
  }
  EXPECT_GT(sound, 0u);
  EXPECT_LT(sound, files.size());  // damaged files are part of the corpus
}

// Every byte of the header and of the first pages, set to a few values in
// turn: no crash, no hang, and sound results wherever the checker finds the
// file sound.
TEST(NtxFuzzReplayTest, DamagedBytesAreHandled) {
  for (const auto& [name, bytes] : CorpusFiles()) {
    const size_t span = std::min<size_t>(bytes.size(), 3 * 1024);
    for (size_t at = 0; at < span; at += (at < 1024 ? 1 : 3)) {
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0x37}, uint8_t{0xFF}}) {
        if (static_cast<uint8_t>(bytes[at]) == value) continue;
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(value);
        const std::string problem = RunInput(damaged);
        ASSERT_EQ(problem, "") << name << " byte " << at << " = " << int{value};
      }
    }
  }
}

}  // namespace
}  // namespace wos::testing
